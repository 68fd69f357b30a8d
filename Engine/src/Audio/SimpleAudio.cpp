/*
 * Plays clips through miniaudio and keeps a record of each started sound, with or without a device
 * sound behind it. LoadClip turns a path into a clip handle; Play and Play3D turn that into a
 * sound handle, which the setters, Stop and IsPlaying take. When the engine did not start, the
 * file is missing or its header is refused, the sound becomes a silent record, so callers still
 * get a handle. Update has to be called regularly, since it removes finished sounds and frees
 * their places. UpdateAudioSources starts and follows the sounds of world entities.
 */
#include "Audio/SimpleAudio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Audio/AudioFileHeader.h"
#include "Audio/AudioMixer.h"
#include "Audio/ContentVfs.h"
#include "Core/IContentReader.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Platform/AlsaLog.h"
#include "Platform/JackClient.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Audio {

namespace {

// Indexed by the numeric value of AudioChannel. The names have to match the buses AudioMixer
// creates, or the lookup yields null and the channel plays with a bus gain of 1.
constexpr const char* kChannelBusNames[4] = {"SFX", "Music", "UI", "Voice"};

/// A script's 0/0 must not reach the library or a clamp (std::clamp passes NaN through).
float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Infinity is not finite either, so it becomes 0 and not full volume; 1.5 is clamped to 1.
float ClampVolume(float volume) { return std::clamp(FiniteOr(volume, 0.0f), 0.0f, 1.0f); }

float ClampPitch(float pitch) { return std::clamp(FiniteOr(pitch, 1.0f), 0.1f, 3.0f); }

// One bad coordinate discards all three: (5, NaN, 2) becomes (0, 0, 0).
Math::Vector3 FiniteOrOrigin(const Math::Vector3& position)
{
    if (std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) {
        return position;
    }
    return {0.0f, 0.0f, 0.0f};
}

std::size_t ChannelIndex(AudioChannel channel) { return static_cast<std::size_t>(channel); }

bool HasChannel(AudioChannel channel) { return ChannelIndex(channel) < 4; }

} // namespace

// Accepts both separators, and a path without one comes back whole. The result is a view into
// path, so it must be copied if it has to outlive that string.
std::string_view ClipFileName(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// What is known about one registered path. The exists flag is settled in LoadClip and the header
// verdict on the first play; neither is looked up again while the clip stays registered.
struct AudioClipInfo {
    std::string path;
    bool exists = false;
    bool headerChecked = false; ///< the file's header was read once, on the first play
    std::string headerFault;    ///< why the header cannot be played; empty when it can
};

namespace {

/// Whether the clip's header may go to the audio library; reads the file on the first call only.
bool HeaderPlayable(AudioClipInfo& clip, const IContentReader* content)
{
    if (!clip.headerChecked) {
        // Set before the read, so a refused file is neither read nor logged again on the next
        // play.
        clip.headerChecked = true;
        std::vector<uint8_t> bytes;
        if (content != nullptr) {
            content->Read(clip.path, bytes);
        } else if (std::ifstream file(Platform::PathFromUtf8(clip.path), std::ios::binary); file) {
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        clip.headerFault = CheckAudioFileHeader(bytes);
        if (!clip.headerFault.empty()) {
            ORVEK_LOG_ERROR(AUDIO, "SimpleAudio: Refused audio file '%s': %s", clip.path.c_str(),
                            clip.headerFault.c_str());
        }
    }
    return clip.headerFault.empty();
}

} // namespace

// One started sound. The ma_sound sits on the heap because the engine keeps its address, while the
// Sound around it is built as a local and then moved into the map.
struct SimpleAudio::Sound {
    ActiveSound record;
    std::unique_ptr<ma_sound> device; ///< null for a silent record
};

// Lives behind a pointer, so the engine and the VFS it refers to keep their addresses. A service
// can be initialized while engineRunning is false; it then keeps silent records only.
struct SimpleAudio::Impl {
    SimpleAudioConfig config;
    ma_engine engine{};
    bool engineRunning = false;
    ContentVfs vfs{};
    std::map<uint32_t, AudioClipInfo> clips;
    /// The handle of each registered path: a walk over every clip cost each load more than the one before.
    std::unordered_map<std::string, uint32_t> clipsByPath;
    std::map<uint32_t, Sound> sounds;
};

SimpleAudio::SimpleAudio(SimpleAudioConfig config)
    : m_Impl(std::make_unique<Impl>()), m_Mixer(std::make_unique<AudioMixer>()),
      m_Crossfader(std::make_unique<MusicCrossfader>())
{
    m_Impl->config = config;
}

SimpleAudio::~SimpleAudio() { Shutdown(); }

// Returns true even when the engine fails to start; the error is logged and sounds then become
// silent records. EngineRunning tells whether there is an engine.
bool SimpleAudio::Initialize()
{
    if (m_Initialized) {
        return true;
    }
    // ALSA reports its probing failures (no sound card) on stderr; they belong in the log.
    Platform::RouteAlsaMessagesToLog();
    Platform::KeepJackClientLoaded();
    ma_engine_config engineConfig = ma_engine_config_init();
    if (m_Impl->config.content != nullptr) {
        InitContentVfs(m_Impl->vfs, *m_Impl->config.content);
        engineConfig.pResourceManagerVFS = &m_Impl->vfs;
    }
    if (m_Impl->config.noDevice) {
        // Without a device there is no hardware format to adopt, so miniaudio needs the channel
        // count and sample rate spelled out.
        engineConfig.noDevice = MA_TRUE;
        engineConfig.channels = 2;
        engineConfig.sampleRate = 48000;
    }
    const ma_result result = ma_engine_init(&engineConfig, &m_Impl->engine);
    if (result != MA_SUCCESS) {
        ORVEK_LOG_ERROR(AUDIO, "Failed to initialize miniaudio engine (error %d)", static_cast<int>(result));
    } else {
        m_Impl->engineRunning = true;
        ORVEK_LOG_INFO(AUDIO, "SimpleAudio initialized (miniaudio backend)");
        if (ma_device* device = ma_engine_get_device(&m_Impl->engine)) {
            ORVEK_LOG_INFO(AUDIO, "Audio back-end: %s", ma_get_backend_name(device->pContext->backend));
        } else {
            ORVEK_LOG_INFO(AUDIO, "Audio back-end: none (no device)");
        }
    }
    m_Initialized = true;
    return true;
}

// Releases the library's side of a sound but leaves the map entry, which the callers erase.
// ma_sound has no destructor, so freeing its memory without ma_sound_uninit would leave the engine
// pointing at it.
void SimpleAudio::StopAndForget(Sound& sound)
{
    if (sound.device) {
        ma_sound_stop(sound.device.get());
        ma_sound_uninit(sound.device.get());
        sound.device.reset();
    }
    sound.record.playing = false;
    sound.record.hasDeviceSound = false;
}

void SimpleAudio::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    // Sounds go before the engine, because uninitialising a sound still touches the engine it is
    // attached to.
    for (auto& [handle, sound] : m_Impl->sounds) {
        StopAndForget(sound);
    }
    m_Impl->sounds.clear();
    // The handle counters are not reset, so until the numbers wrap, a clip handle kept from before
    // does not name a clip loaded after a restart.
    m_Impl->clips.clear();
    m_Impl->clipsByPath.clear();
    if (m_Impl->engineRunning) {
        ma_engine_uninit(&m_Impl->engine);
        m_Impl->engineRunning = false;
    }
    m_Initialized = false;
    ORVEK_LOG_INFO(AUDIO, "SimpleAudio shutdown");
}

// Gives the same handle for the same path string; two spellings of one file become two clips. A
// missing file still gets a handle, and playing it makes a silent record.
uint32_t SimpleAudio::LoadClip(const std::string& path)
{
    if (const auto found = m_Impl->clipsByPath.find(path); found != m_Impl->clipsByPath.end()) {
        return found->second;
    }
    const uint32_t handle = m_NextClip;
    m_NextClip = m_NextClip == UINT32_MAX ? 1 : m_NextClip + 1;
    AudioClipInfo clip;
    clip.path = path;
    if (const IContentReader* content = m_Impl->config.content) {
        clip.exists = content->Exists(path);
    } else {
        clip.exists = std::ifstream(Platform::PathFromUtf8(path), std::ios::binary).is_open();
    }
    if (!clip.exists) {
        ORVEK_LOG_WARN(AUDIO, "Audio file not found: %s", path.c_str());
    }
    // After a handle wrap the number may still be taken; the path then stays unregistered, as the walk had it.
    if (m_Impl->clips.emplace(handle, std::move(clip)).second) {
        m_Impl->clipsByPath.emplace(path, handle);
    }
    ORVEK_LOG_INFO(AUDIO, "Registered audio clip: %s (handle: %u)", path.c_str(), handle);
    return handle;
}

// The search ends because live sounds are capped at kMaxActiveSounds, far below the range of
// handles. The wrap goes to 1 since Play returns 0 for a refused start.
uint32_t SimpleAudio::NextSoundHandle()
{
    uint32_t handle = m_NextSound;
    m_NextSound = m_NextSound == UINT32_MAX ? 1 : m_NextSound + 1;
    // After a wrap a long-lived sound may still hold the number; skip it rather than replace it.
    while (m_Impl->sounds.count(handle) != 0) {
        handle = m_NextSound;
        m_NextSound = m_NextSound == UINT32_MAX ? 1 : m_NextSound + 1;
    }
    return handle;
}

// Tries to back the record with a device sound. On failure it logs and returns with device still
// null, and the caller stores the sound as a silent record all the same.
void SimpleAudio::StartDeviceSound(Sound& sound, const std::string& path)
{
    const bool spatial = sound.record.spatial;
    auto device = std::make_unique<ma_sound>();
    const ma_uint32 flags = spatial ? 0u : static_cast<ma_uint32>(MA_SOUND_FLAG_NO_SPATIALIZATION);
    const auto clip = m_Impl->clips.find(sound.record.clip);
    const ma_result result =
        clip != m_Impl->clips.end() && !HeaderPlayable(clip->second, m_Impl->config.content)
            ? MA_INVALID_FILE
            : ma_sound_init_from_file(&m_Impl->engine, path.c_str(), flags, nullptr, nullptr, device.get());
    if (result != MA_SUCCESS) {
        if (spatial) {
            ORVEK_LOG_ERROR(AUDIO, "Failed to play 3D audio '%s' (error %d)", path.c_str(), static_cast<int>(result));
        } else {
            ORVEK_LOG_ERROR(AUDIO, "Failed to play audio '%s' (error %d)", path.c_str(), static_cast<int>(result));
        }
        return;
    }
    sound.device = std::move(device);
    sound.record.hasDeviceSound = true;
    ma_sound* played = sound.device.get();
    // Settings go in before ma_sound_start, so the first samples mixed already have the right
    // volume, place and pitch.
    ma_sound_set_volume(played, GetEffectiveVolume(sound.record.volume, sound.record.channel));
    if (spatial) {
        const Math::Vector3& p = sound.record.position;
        ma_sound_set_position(played, p.x, p.y, p.z);
        ma_sound_set_min_distance(played, sound.record.minDistance);
        ma_sound_set_max_distance(played, sound.record.maxDistance);
        // Gain falls as minimum over distance between the two limits: with a minimum of 1, a sound
        // 10 units away has a tenth of its volume, and past the maximum it falls no further.
        ma_sound_set_attenuation_model(played, ma_attenuation_model_inverse);
    } else {
        ma_sound_set_pitch(played, sound.record.pitch);
        ma_sound_set_looping(played, sound.record.loop ? MA_TRUE : MA_FALSE);
    }
    ma_sound_start(played);
}

// Runs on the caller's thread once the sound is in the map, for silent records too.
// UpdateAudioSources starts sounds while it holds the world mutex, so the callback then runs under
// that lock.
void SimpleAudio::NotifyPlayed(uint32_t clip)
{
    if (!m_SoundPlayed) {
        return;
    }
    const auto found = m_Impl->clips.find(clip);
    if (found != m_Impl->clips.end()) {
        m_SoundPlayed(std::string(ClipFileName(found->second.path)));
    }
}

// A result of 0 means refusal: an unknown clip or no free place. A nonzero handle does not promise
// audible output, as it may belong to a silent record, which the next Update removes unless it
// loops.
uint32_t SimpleAudio::Play(uint32_t clip, float volume, float pitch, bool loop, AudioChannel channel)
{
    const auto clipInfo = m_Impl->clips.find(clip);
    if (clipInfo == m_Impl->clips.end()) {
        ORVEK_LOG_WARN(AUDIO, "Tried to play invalid clip: %u", clip);
        return 0;
    }
    if (m_Impl->sounds.size() >= kMaxActiveSounds) {
        ORVEK_LOG_WARN(AUDIO, "Max active sounds reached (%zu), cannot play", kMaxActiveSounds);
        return 0;
    }
    const uint32_t handle = NextSoundHandle();
    Sound sound;
    sound.record.clip = clip;
    sound.record.volume = ClampVolume(volume);
    sound.record.pitch = ClampPitch(pitch);
    sound.record.loop = loop;
    sound.record.spatial = false;
    sound.record.channel = channel;
    if (m_Impl->engineRunning && clipInfo->second.exists) {
        StartDeviceSound(sound, clipInfo->second.path);
    }
    m_Impl->sounds.emplace(handle, std::move(sound));
    ORVEK_LOG_DEBUG(AUDIO, "Playing sound (handle: %u, clip: %u, vol: %.2f)", handle, clip,
                    static_cast<double>(ClampVolume(volume)));
    NotifyPlayed(clip);
    return handle;
}

uint32_t SimpleAudio::Play3D(uint32_t clip, const Math::Vector3& position, float volume, float minDistance,
                             float maxDistance, AudioChannel channel)
{
    const auto clipInfo = m_Impl->clips.find(clip);
    if (clipInfo == m_Impl->clips.end()) {
        return 0;
    }
    if (m_Impl->sounds.size() >= kMaxActiveSounds) {
        ORVEK_LOG_WARN(AUDIO, "Max active sounds reached (%zu), cannot play 3D sound", kMaxActiveSounds);
        return 0;
    }
    const uint32_t handle = NextSoundHandle();
    Sound sound;
    sound.record.clip = clip;
    sound.record.volume = ClampVolume(volume);
    sound.record.pitch = 1.0f;
    sound.record.loop = false;
    sound.record.spatial = true;
    sound.record.channel = channel;
    sound.record.position = FiniteOrOrigin(position);
    // Keeps the minimum above zero and the maximum beyond it: a minimum of 0 becomes 0.01, and a
    // minimum of 5 with a maximum of 2 gives a maximum of 5.01.
    sound.record.minDistance = std::max(FiniteOr(minDistance, 1.0f), 0.01f);
    sound.record.maxDistance = std::max(FiniteOr(maxDistance, 500.0f), sound.record.minDistance + 0.01f);
    if (m_Impl->engineRunning && clipInfo->second.exists) {
        StartDeviceSound(sound, clipInfo->second.path);
    }
    const Math::Vector3 at = sound.record.position;
    m_Impl->sounds.emplace(handle, std::move(sound));
    ORVEK_LOG_DEBUG(AUDIO, "Playing 3D sound at (%.1f, %.1f, %.1f)", static_cast<double>(at.x),
                    static_cast<double>(at.y), static_cast<double>(at.z));
    NotifyPlayed(clip);
    return handle;
}

uint32_t SimpleAudio::Play3DSimple(uint32_t clip, const Math::Vector3& position, float volume)
{
    return Play3D(clip, position, volume, 1.0f, 500.0f, AudioChannel::SFX);
}

void SimpleAudio::Stop(uint32_t handle)
{
    const auto found = m_Impl->sounds.find(handle);
    if (found == m_Impl->sounds.end()) {
        return;
    }
    StopAndForget(found->second);
    m_Impl->sounds.erase(found);
}

void SimpleAudio::StopAll()
{
    for (auto& [handle, sound] : m_Impl->sounds) {
        StopAndForget(sound);
    }
    m_Impl->sounds.clear();
}

void SimpleAudio::StopChannel(AudioChannel channel)
{
    for (auto it = m_Impl->sounds.begin(); it != m_Impl->sounds.end();) {
        if (it->second.record.channel == channel) {
            StopAndForget(it->second);
            it = m_Impl->sounds.erase(it);
        } else {
            ++it;
        }
    }
}

// Asks the library when there is a device sound, so one that has ended reads as not playing even
// before Update removes it. A silent record answers with its own flag, and an unknown handle with
// false.
bool SimpleAudio::IsPlaying(uint32_t handle) const
{
    const auto found = m_Impl->sounds.find(handle);
    if (found == m_Impl->sounds.end()) {
        return false;
    }
    if (found->second.device) {
        return ma_sound_is_playing(found->second.device.get()) == MA_TRUE;
    }
    return found->second.record.playing;
}

void SimpleAudio::ApplyEffectiveVolume(Sound& sound)
{
    if (sound.device) {
        ma_sound_set_volume(sound.device.get(), GetEffectiveVolume(sound.record.volume, sound.record.channel));
    }
}

void SimpleAudio::SetVolume(uint32_t handle, float volume)
{
    const auto found = m_Impl->sounds.find(handle);
    if (found == m_Impl->sounds.end()) {
        return;
    }
    // The record keeps the sound's own volume without the bus, channel and master factors, so
    // those can change later without losing it.
    found->second.record.volume = ClampVolume(volume);
    ApplyEffectiveVolume(found->second);
}

void SimpleAudio::SetPitch(uint32_t handle, float pitch)
{
    const auto found = m_Impl->sounds.find(handle);
    if (found == m_Impl->sounds.end()) {
        return;
    }
    found->second.record.pitch = ClampPitch(pitch);
    if (found->second.device) {
        ma_sound_set_pitch(found->second.device.get(), found->second.record.pitch);
    }
}

void SimpleAudio::SetMasterVolume(float volume)
{
    m_MasterVolume = ClampVolume(volume);
    for (auto& [handle, sound] : m_Impl->sounds) {
        ApplyEffectiveVolume(sound);
    }
}

void SimpleAudio::SetChannelVolume(AudioChannel channel, float volume)
{
    if (!HasChannel(channel)) {
        return;
    }
    m_ChannelVolumes[ChannelIndex(channel)] = ClampVolume(volume);
    for (auto& [handle, sound] : m_Impl->sounds) {
        if (sound.record.channel == channel) {
            ApplyEffectiveVolume(sound);
        }
    }
}

float SimpleAudio::GetChannelVolume(AudioChannel channel) const
{
    return HasChannel(channel) ? m_ChannelVolumes[ChannelIndex(channel)] : 1.0f;
}

// Looks the buses up on first use and keeps the pointers, which stay valid because the mixer
// neither moves nor removes a bus. Bus chain 0.5, volume 0.8, channel 0.5 and master 1 give 0.2. A
// channel outside the four gets 1 for both its bus and its channel factor.
float SimpleAudio::GetEffectiveVolume(float volume, AudioChannel channel)
{
    if (!m_ChannelBusesLooked) {
        for (std::size_t i = 0; i < 4; ++i) {
            m_ChannelBuses[i] = m_Mixer->GetBus(kChannelBusNames[i]);
        }
        m_ChannelBusesLooked = true;
    }
    float busGain = 1.0f;
    if (HasChannel(channel) && m_ChannelBuses[ChannelIndex(channel)] != nullptr) {
        busGain = m_ChannelBuses[ChannelIndex(channel)]->ChainGain();
    }
    return busGain * volume * GetChannelVolume(channel) * m_MasterVolume;
}

void SimpleAudio::SetSoundPlayedCallback(std::function<void(const std::string&)> callback)
{
    m_SoundPlayed = std::move(callback);
}

void SimpleAudio::Update(float dt)
{
    // The meters are written after the mixer's step, so the peak decay there works with the levels
    // of the previous call.
    m_Mixer->Update(dt);
    m_Crossfader->Update(dt);
    for (std::size_t channel = 0; channel < 4; ++channel) {
        int count = 0;
        float sum = 0.0f;
        // The level is estimated from requested volumes, not measured: sounds at 1.0 and 0.5 give
        // (0.5 + 0.25) / 2 = 0.375. Counting comes before the removal below, so a sound that ended
        // since the last call can still be included once.
        for (const auto& [handle, sound] : m_Impl->sounds) {
            if (ChannelIndex(sound.record.channel) == channel && sound.record.playing) {
                ++count;
                sum += sound.record.volume * 0.5f;
            }
        }
        m_Mixer->SetBusMeter(kChannelBusNames[channel], count > 0 ? sum / static_cast<float>(count) : 0.0f, count);
    }
    for (auto it = m_Impl->sounds.begin(); it != m_Impl->sounds.end();) {
        Sound& sound = it->second;
        bool reap = false;
        if (sound.device) {
            reap = ma_sound_at_end(sound.device.get()) == MA_TRUE;
        } else {
            // A silent one-shot would otherwise count as playing forever and hold one of the 256 places.
            reap = !sound.record.playing || !sound.record.loop;
        }
        if (reap) {
            StopAndForget(sound);
            it = m_Impl->sounds.erase(it);
        } else {
            ++it;
        }
    }
}

void SimpleAudio::UpdateAudioSources()
{
    if (m_World == nullptr) {
        return;
    }
    const std::vector<ECS::Entity> entities = m_World->GetEntitiesWith<ECS::AudioSourceComponent>();
    for (const ECS::Entity entity : entities) {
        // The list was gathered before the loop, so an entity may be gone by its turn; the
        // component is checked again under the lock for the same reason.
        if (!m_World->IsValid(entity)) {
            continue;
        }
        std::lock_guard lock(m_World->GetMutex());
        ECS::AudioSourceComponent* source = m_World->GetComponent<ECS::AudioSourceComponent>(entity);
        if (source == nullptr) {
            continue;
        }
        Math::Vector3 position{0.0f, 0.0f, 0.0f};
        if (const ECS::TransformComponent* transform = m_World->GetComponent<ECS::TransformComponent>(entity)) {
            position = transform->position;
        }
        if (source->playOnAwake && !source->isPlaying && !source->hasStarted) {
            if (!source->clipPath.empty()) {
                const uint32_t clip = LoadClip(source->clipPath);
                const bool play2D =
                    !source->is3D || source->channel == AudioChannel::Music || source->channel == AudioChannel::UI;
                source->soundHandle = play2D ? Play(clip, source->volume, source->pitch, source->loop, source->channel)
                                             : Play3D(clip, position, source->volume, source->minDistance,
                                                      source->maxDistance, source->channel);
                // A refused start (every slot taken) plays nothing; marked playing, nothing would ever clear it
                // and a wait for its end would never end.
                source->isPlaying = source->soundHandle != 0;
            }
            // Set even when the path was empty or the start was refused, so a source gets one
            // attempt and is not retried on every call.
            source->hasStarted = true;
        }
        if (source->is3D && source->isPlaying && source->soundHandle != 0) {
            const auto found = m_Impl->sounds.find(source->soundHandle);
            if (found != m_Impl->sounds.end()) {
                const Math::Vector3 at = FiniteOrOrigin(position);
                found->second.record.position = at;
                if (found->second.device) {
                    ma_sound_set_position(found->second.device.get(), at.x, at.y, at.z);
                }
            }
        }
        // Also true once Update has removed the sound, as an unknown handle counts as not playing.
        // hasStarted stays set, so the source is not started again on the next call.
        if (source->isPlaying && source->soundHandle != 0 && !IsPlaying(source->soundHandle)) {
            source->isPlaying = false;
        }
    }
}

// Pulls mixed frames out of the engine, drops them and returns how many were read. In noDevice
// mode no device draws frames, so playback advances through this call. With two channels, 480
// frames need 960 floats and cover 10 ms at 48000 Hz.
uint64_t SimpleAudio::ReadFrames(uint32_t frameCount)
{
    if (!m_Impl->engineRunning) {
        return 0;
    }
    std::vector<float> frames(static_cast<std::size_t>(frameCount) * ma_engine_get_channels(&m_Impl->engine));
    ma_uint64 read = 0;
    ma_engine_read_pcm_frames(&m_Impl->engine, frames.data(), frameCount, &read);
    return read;
}

bool SimpleAudio::EngineRunning() const { return m_Impl->engineRunning; }

// The pointer aims into the map and is valid until that sound is removed by Stop, StopAll,
// StopChannel, Update or Shutdown.
const ActiveSound* SimpleAudio::FindSound(uint32_t handle) const
{
    const auto found = m_Impl->sounds.find(handle);
    return found == m_Impl->sounds.end() ? nullptr : &found->second.record;
}

std::size_t SimpleAudio::ActiveSoundCount() const { return m_Impl->sounds.size(); }

std::size_t SimpleAudio::ClipCount() const { return m_Impl->clips.size(); }

} // namespace Orvek::Audio
