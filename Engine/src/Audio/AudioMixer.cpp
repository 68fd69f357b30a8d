/*
 * Keeps a tree of volume buses under one master and fades one music track against the next. Buses
 * live in a map and point at their parents, so a gain is found by walking from a bus up to its
 * root. Update copies the front snapshot's targets into the buses, then moves each volume one
 * step; meters arrive separately through SetBusMeter. The crossfader shares no state with the
 * buses and only turns elapsed time into two gains.
 */
#include "Audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"

namespace Orvek::Audio {

float AudioBus::ChainGain() const
{
    float gain = 1.0f;
    // A bus never becomes its own ancestor (CreateBus refuses that), so the walk ends at a root.
    for (const AudioBus* bus = this; bus != nullptr; bus = bus->parent) {
        if (bus->muted) {
            return 0.0f;
        }
        gain *= bus->volume;
    }
    return gain;
}

AudioMixer::AudioMixer()
{
    // The name must be set before the first CreateBus, since GetBus finds the master by comparing
    // with it; otherwise the four buses would get no parent.
    m_Master.name = "Master";
    for (const char* channel : {"SFX", "Music", "UI", "Voice"}) {
        CreateBus(channel, "Master");
    }
    ORVEK_LOG_INFO(AUDIO, "AudioMixer initialized (Master + 4 default buses)");
}

AudioBus* AudioMixer::CreateBus(const std::string& name, const std::string& parentName)
{
    if (name == m_Master.name) {
        return &m_Master;
    }
    // An existing bus returns here, before parentName is read, so a second call cannot move it
    // under another parent.
    if (const auto found = m_Buses.find(name); found != m_Buses.end()) {
        return &found->second;
    }
    AudioBus& bus = m_Buses[name];
    bus.name = name;
    // A bus named as its own parent would be its own ancestor and every gain walk would never end.
    if (parentName != name) {
        if (AudioBus* parent = GetBus(parentName)) {
            bus.parent = parent;
            parent->children.push_back(&bus);
        }
    }
    RebuildBusList();
    return &bus;
}

AudioBus* AudioMixer::GetBus(const std::string& name)
{
    if (name == m_Master.name) {
        return &m_Master;
    }
    const auto found = m_Buses.find(name);
    return found == m_Buses.end() ? nullptr : &found->second;
}

void AudioMixer::RebuildBusList()
{
    m_AllBuses.clear();
    m_AllBuses.push_back(&m_Master);
    for (auto& [name, bus] : m_Buses) {
        m_AllBuses.push_back(&bus);
    }
}

void AudioMixer::Update(float dt)
{
    if (!m_Snapshots.empty()) {
        // The front snapshot is written again on each update, so for a bus it names, a
        // targetVolume set elsewhere is overwritten here.
        for (const auto& [name, target] : m_Snapshots.front().targets) {
            if (AudioBus* bus = GetBus(name)) {
                bus->targetVolume = target;
            }
        }
    }
    for (AudioBus* bus : m_AllBuses) {
        if (bus->volume != bus->targetVolume) {
            const float step = dt * bus->fadeRate;
            const float distance = std::fabs(bus->targetVolume - bus->volume);
            // Snapping on the last step keeps the volume from swinging around the target: at rate
            // 5 and dt 0.016 the step is 0.08, so a fade from 1.0 to 0.5 reaches 0.52 after six
            // updates and lands on 0.5 in the seventh.
            if (step >= distance) {
                bus->volume = bus->targetVolume;
            } else {
                bus->volume += bus->targetVolume > bus->volume ? step : -step;
            }
        }
        bus->peak *= 0.95f;
        if (bus->level > bus->peak) {
            bus->peak = bus->level;
        }
    }
}

AudioBus* AudioMixer::SetBusMeter(const std::string& name, float level, int voiceCount)
{
    AudioBus* bus = GetBus(name);
    if (bus == nullptr) {
        return nullptr;
    }
    bus->level = level;
    bus->voiceCount = voiceCount;
    bus->peak = std::max(bus->peak, level);
    return bus;
}

void MusicCrossfader::Update(float dt)
{
    if (state == CrossfadeState::Idle) {
        return;
    }
    elapsed += dt;
    // A duration of zero or less gives t = 1, which completes the fade on this update and avoids
    // the division.
    const float t = duration > 0.0f ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
    switch (state) {
    case CrossfadeState::FadingIn:
        currentGain = curve == CrossfadeCurve::EqualPower ? std::sqrt(t) : t;
        if (t >= 1.0f) {
            state = CrossfadeState::Playing;
        }
        break;
    case CrossfadeState::Playing: currentGain = 1.0f; break;
    case CrossfadeState::Crossfading:
        switch (curve) {
        case CrossfadeCurve::Linear:
            currentGain = 1.0f - t;
            nextGain = t;
            break;
        case CrossfadeCurve::EqualPower:
            // The squares of the two gains add up to 1, which keeps the summed power steady: at t
            // = 0.25 they are 0.87 and 0.5.
            currentGain = std::sqrt(1.0f - t);
            nextGain = std::sqrt(t);
            break;
        case CrossfadeCurve::Sequential:
            if (t < 0.5f) {
                currentGain = 1.0f - 2.0f * t;
                nextGain = 0.0f;
            } else {
                currentGain = 0.0f;
                nextGain = 2.0f * (t - 0.5f);
            }
            break;
        }
        if (t >= 1.0f) {
            currentTrack = std::move(nextTrack);
            nextTrack.clear();
            currentHandle = nextHandle;
            nextHandle = 0;
            currentGain = 1.0f;
            nextGain = 0.0f;
            state = CrossfadeState::Playing;
        }
        break;
    case CrossfadeState::FadingOut:
        currentGain = 1.0f - t;
        if (t >= 1.0f) {
            currentTrack.clear();
            currentGain = 0.0f;
            currentHandle = 0;
            state = CrossfadeState::Idle;
        }
        break;
    case CrossfadeState::Idle: break;
    }
}

} // namespace Orvek::Audio
