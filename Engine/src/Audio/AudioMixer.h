#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Named volume buses rooted at "Master". A gain model, not a signal path: the sound service multiplies a
// sound's volume by the gains of its channel's bus chain whenever it pushes a volume to the sound.
namespace Orvek::Audio {

/// One equaliser band; carried, not applied.
struct AudioBusBand {
    float frequency = 1000.0f; ///< Hz
    float gain = 0.0f;
    float q = 1.0f;
};

struct AudioBus {
    std::string name;
    float volume = 1.0f;       ///< current gain
    float targetVolume = 1.0f; ///< the gain volume moves toward
    float fadeRate = 5.0f;     ///< gain units per second
    bool muted = false;        ///< gain 0 for this bus and every bus below it
    float level = 0.0f;        ///< last meter level
    float peak = 0.0f;         ///< decaying peak of level
    int voiceCount = 0;        ///< last meter voice count
    AudioBusBand bands[3] = {{200.0f, 0.0f, 1.0f}, {1000.0f, 0.0f, 1.0f}, {5000.0f, 0.0f, 1.0f}};
    AudioBus* parent = nullptr; ///< null for "Master" and for a bus whose parent did not exist
    std::vector<AudioBus*> children;

    /// volume times that of every ancestor; 0 as soon as one of them (or this bus) is muted.
    float ChainGain() const;
};

/// Target volumes by bus name, applied on every mixer update while it is the first snapshot.
struct MixerSnapshot {
    std::string name;
    std::map<std::string, float> targets;
};

class AudioMixer {
public:
    /// "Master", then "SFX", "Music", "UI" and "Voice" under it.
    AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// The bus of that name, made under parentName when new (no parent when that bus does not exist, or when
    /// it is the new bus itself). An existing bus comes back unchanged.
    AudioBus* CreateBus(const std::string& name, const std::string& parentName);
    /// Null when there is no such bus (exact, case-sensitive name).
    AudioBus* GetBus(const std::string& name);
    /// Moves volumes toward their targets and lets the peaks decay (once per update, whatever dt is).
    void Update(float dt);
    /// Stores a channel's meter; null (nothing changed) for an unknown bus.
    AudioBus* SetBusMeter(const std::string& name, float level, int voiceCount);

    /// The master first, then the other buses by name.
    const std::vector<AudioBus*>& AllBuses() const { return m_AllBuses; }
    std::vector<MixerSnapshot>& Snapshots() { return m_Snapshots; }

private:
    void RebuildBusList();

    AudioBus m_Master;
    std::map<std::string, AudioBus> m_Buses; ///< nodes never move, so pointers to buses stay valid
    std::vector<AudioBus*> m_AllBuses;
    std::vector<MixerSnapshot> m_Snapshots;
};

enum class CrossfadeState : uint8_t { Idle = 0, FadingIn = 1, Playing = 2, Crossfading = 3, FadingOut = 4 };
enum class CrossfadeCurve : uint8_t { Linear = 0, EqualPower = 1, Sequential = 2 };

/// Fades one music track in, out or over to the next; computes two gains per update.
struct MusicCrossfader {
    CrossfadeState state = CrossfadeState::Idle;
    CrossfadeCurve curve = CrossfadeCurve::EqualPower;
    std::string currentTrack;
    std::string nextTrack;
    float currentGain = 0.0f;
    float nextGain = 0.0f;
    float elapsed = 0.0f;  ///< seconds accumulated while not idle; not reset when a fade completes
    float duration = 1.0f; ///< seconds of a fade
    uint32_t currentHandle = 0;
    uint32_t nextHandle = 0;

    void Update(float dt);
};

} // namespace Orvek::Audio
