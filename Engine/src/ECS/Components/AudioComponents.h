#pragma once

// Sound sources, the listener and footstep sounds.

#include <span>

#include "Core/CodeName.h"
#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// Sound channels; Music and UI sources always play as 2D sounds.
enum class AudioChannel : uint8_t { SFX = 0, Music = 1, UI = 2, Voice = 3 };

inline constexpr CodeName<AudioChannel> kAudioChannelNames[] = {
    {AudioChannel::SFX, "sound effects"},
    {AudioChannel::Music, "music"},
    {AudioChannel::UI, "UI"},
    {AudioChannel::Voice, "voice"},
};
constexpr std::span<const CodeName<AudioChannel>> CodeNames(AudioChannel) { return kAudioChannelNames; }

struct AudioSourceComponent {
    std::string clipPath; ///< nothing plays while empty
    float volume = 1.0f;
    float pitch = 1.0f;         ///< of a 2D sound
    float minDistance = 1.0f;   ///< full volume of a 3D sound within it
    float maxDistance = 500.0f; ///< a 3D sound is not heard beyond it
    bool playOnAwake = false;   ///< starts by itself, once
    bool loop = false;          ///< a 2D sound repeats
    bool is3D = true;           ///< placed at the entity
    AudioChannel channel = AudioChannel::SFX;
    float spatialBlend = 1.0f;
    uint8_t rolloff = 0; ///< distance model, 0 to 2
    bool isPlaying = false;
    uint32_t soundHandle = 0; ///< of the playing sound in the sound service; 0 none
    bool hasStarted = false;  ///< the one automatic start has been dealt with
    int32_t priority = 128;
};

struct AudioListenerComponent {
    bool isActive = true;
    float volumeScale = 1.0f;
};

/// Walk and run sounds of one surface.
struct FootstepSurfaceSound {
    std::string surfaceTag;
    std::string walkSound;
    std::string runSound;
    float volumeScale = 1.0f;
};

/// Footstep sounds, played through the entity's audio source.
struct FootstepComponent {
    std::vector<FootstepSurfaceSound> surfaceSounds;
    std::string defaultWalkSound; ///< used when the surface has no walk sound
    std::string defaultRunSound;
    float walkStepInterval = 0.5f; ///< seconds between steps
    float runStepInterval = 0.3f;
    float stepTimer = 0.0f;
    float volume = 0.8f;
    float pitchVariance = 0.1f; ///< pitch is 1 + r * pitchVariance, r in [-1, 1)
    bool isMoving = false;
    bool isRunning = false;
    std::string currentSurface = "default"; ///< matched against surfaceTag
};

} // namespace Orvek::ECS
