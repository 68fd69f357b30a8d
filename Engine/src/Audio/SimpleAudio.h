#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Audio/AudioControl.h"
#include "Math/Vector3.h"

namespace Orvek {
class IContentReader;
}
namespace Orvek::ECS {
class World;
enum class AudioChannel : uint8_t;
} // namespace Orvek::ECS

// The game's sound service over the miniaudio engine: clips registered by content path, 2D and 3D sounds under
// numeric handles, per-sound, channel, bus and master volumes, finished sounds reaped once a frame, and the
// play-on-awake audio sources of the World. Main thread only; the library mixes on its own device thread.
namespace Orvek::Audio {

class AudioMixer;
struct AudioBus;
struct MusicCrossfader;
using ECS::AudioChannel;

struct SimpleAudioConfig {
    /// Clips are read through it, so packed games sound too; null reads plain files. Not owned; must outlive
    /// the service's sounds.
    const IContentReader* content = nullptr;
    /// An engine with no device (48 kHz stereo), advanced only by ReadFrames: deterministic, for tests.
    bool noDevice = false;
};

/// One playing sound's record.
struct ActiveSound {
    uint32_t clip = 0;
    float volume = 1.0f; ///< requested, clamped to [0, 1]
    float pitch = 1.0f;  ///< clamped to [0.1, 3]; 1 for 3D sounds
    bool loop = false;   ///< 2D sounds only
    bool spatial = false;
    AudioChannel channel{};
    Math::Vector3 position{0.0f, 0.0f, 0.0f};
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    bool playing = true;
    bool hasDeviceSound = false; ///< false: a silent record (no engine, missing file, failed start)
};

class SimpleAudio final : public IAudioControl {
public:
    static constexpr std::size_t kMaxActiveSounds = 256;

    explicit SimpleAudio(SimpleAudioConfig config = {});
    ~SimpleAudio();
    SimpleAudio(const SimpleAudio&) = delete;
    SimpleAudio& operator=(const SimpleAudio&) = delete;

    /// Starts the engine once; always true (a failed engine is logged and every sound is a silent record).
    bool Initialize();
    /// Stops every sound, forgets the clips and ends the engine; handle counters keep their values.
    void Shutdown();
    /// The World whose audio sources UpdateAudioSources starts and follows; not owned, null for none.
    void SetWorld(ECS::World* world) { m_World = world; }

    /// The clip of a content path (the same handle for the same bytes); a missing file is registered all the
    /// same, logged once, and its sounds are silent.
    uint32_t LoadClip(const std::string& path) override;
    /// A 2D sound; 0 for an unknown clip or when 256 sounds are active.
    uint32_t Play(uint32_t clip, float volume, float pitch, bool loop, AudioChannel channel) override;
    /// A sound at a world position, heard from the listener at the origin; once, at pitch 1.
    uint32_t Play3D(uint32_t clip, const Math::Vector3& position, float volume, float minDistance, float maxDistance,
                    AudioChannel channel) override;
    /// Play3D with distances 1 and 500 on the SFX channel.
    uint32_t Play3DSimple(uint32_t clip, const Math::Vector3& position, float volume) override;

    void Stop(uint32_t handle) override;
    void StopAll() override;
    void StopChannel(AudioChannel channel) override;
    /// False for an unknown handle; a silent record counts as playing until it is reaped or stopped.
    bool IsPlaying(uint32_t handle) const override;
    void SetVolume(uint32_t handle, float volume) override;
    void SetPitch(uint32_t handle, float pitch) override;
    void SetMasterVolume(float volume) override;
    float GetMasterVolume() const override { return m_MasterVolume; }
    /// Channels above 3 are ignored.
    void SetChannelVolume(AudioChannel channel, float volume) override;
    /// 1 for a channel above 3.
    float GetChannelVolume(AudioChannel channel) const override;
    /// volume through the channel's bus chain, the channel volume and the master volume.
    float GetEffectiveVolume(float volume, AudioChannel channel);
    /// Told the file name of every sound that starts; an empty function clears it.
    void SetSoundPlayedCallback(std::function<void(const std::string&)> callback);

    /// Mixer and crossfader, bus meters, then finished sounds are reaped.
    void Update(float dt);
    /// Starts the World's play-on-awake sources, moves their 3D sounds with them and clears ended ones.
    void UpdateAudioSources();

    /// No-device engines: mixes frameCount frames as the device would; the frames read (0 without an engine).
    uint64_t ReadFrames(uint32_t frameCount);

    bool IsInitialized() const { return m_Initialized; }
    bool EngineRunning() const;
    /// The record of a handle, null when it is unknown; valid until the next call that changes sounds.
    const ActiveSound* FindSound(uint32_t handle) const;
    std::size_t ActiveSoundCount() const;
    std::size_t ClipCount() const;
    AudioMixer& Mixer() { return *m_Mixer; }
    MusicCrossfader& Crossfader() { return *m_Crossfader; }

private:
    struct Impl;
    struct Sound;

    uint32_t NextSoundHandle();
    void ApplyEffectiveVolume(Sound& sound);
    void StartDeviceSound(Sound& sound, const std::string& path);
    void NotifyPlayed(uint32_t clip);
    void StopAndForget(Sound& sound);

    std::unique_ptr<Impl> m_Impl; ///< the engine, clips and sounds
    std::unique_ptr<AudioMixer> m_Mixer;
    std::unique_ptr<MusicCrossfader> m_Crossfader;
    ECS::World* m_World = nullptr;
    bool m_Initialized = false;
    uint32_t m_NextClip = 1;
    uint32_t m_NextSound = 1;
    std::function<void(const std::string&)> m_SoundPlayed;
    float m_MasterVolume = 1.0f;
    float m_ChannelVolumes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool m_ChannelBusesLooked = false;
    AudioBus* m_ChannelBuses[4] = {};
};

/// The bare file name of a clip path: what follows the last '/' or '\', or the whole path.
std::string_view ClipFileName(std::string_view path);

} // namespace Orvek::Audio
