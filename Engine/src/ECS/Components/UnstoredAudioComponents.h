#pragma once

// Audio effect, music and control components, and the morph-target weights, that scene files may name but no
// World ever stores: the scene writer knows their records, the loader passes over their keys. They are kept out of the
// component list on purpose, so no storage is ever made for them and every lookup answers absent.

#include <map>
#include <string>
#include <vector>

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

struct AudioCollisionComponent {
    uint8_t material = 0; ///< enumeration code
    std::string impactSoftClip;
    std::string impactHardClip;
    std::string scrapeClip;
    std::string rollClip;
    float softThreshold = 0.0f;
    float hardThreshold = 0.0f;
    float volumeScale = 1.0f;
    float pitchVariance = 0.0f;
    float cooldown = 0.0f;
    float hollowness = 0.0f;
    float mass = 0.0f;
    float lastImpactTime = 0.0f; ///< runtime
    float lastScrapeTime = 0.0f; ///< runtime
    float detailDistance = 0.0f;
    float cullDistance = 0.0f;
    bool enabled = true;
};

struct AudioFidelityComponent {
    uint8_t mode = 0; ///< enumeration code
    float intensity = 0.0f;
    bool autoMatchArtStyle = false;
    float sampleRateReduction = 0.0f;
    float bitDepthReduction = 0.0f;
    float lowPassCutoff = 0.0f;
    float noiseFloor = 0.0f;
    float wobble = 0.0f;
    float wobbleSpeed = 0.0f;
    float saturation = 0.0f;
    float stereoWidth = 0.0f;
    bool enabled = true;
};

struct AudioOcclusionComponent {
    bool enabled = true;
    float lowPassCutoff = 0.0f;
    float volumeReduction = 0.0f;
    float updateRate = 0.0f;
};

struct AudioReactiveComponent {
    std::string busName; ///< a mixer bus
    uint8_t target = 0;  ///< enumeration code
    float threshold = 0.0f;
    float multiplier = 1.0f;
    float smoothing = 0.0f;
    bool invert = false;
    float baseValue = 0.0f;
    float maxValue = 1.0f;
    float currentValue = 0.0f; ///< runtime
    bool enabled = true;
};

struct AudioSnapshotTriggerComponent {
    std::string snapshotName;
    Math::Vector3 halfExtents{0.0f, 0.0f, 0.0f};
    bool isActive = true;
};

struct AudioThresholdTriggerComponent {
    std::string busName; ///< a mixer bus
    float threshold = 0.0f;
    float cooldown = 0.0f;
    uint8_t action = 0; ///< enumeration code
    float effectDuration = 0.0f;
    float effectIntensity = 0.0f;
    std::string eventName;
    float cooldownTimer = 0.0f; ///< runtime
    bool enabled = true;
};

/// The sounds of one pair of materials meeting.
struct MaterialInteraction {
    uint8_t a = 0; ///< enumeration code of the first material
    uint8_t b = 0; ///< of the second
    std::string softClip;
    std::string hardClip;
    std::string scrapeClip;
    float pitchOffset = 0.0f;
    float volumeMultiplier = 1.0f;
};

struct MaterialInteractionTableComponent {
    std::vector<MaterialInteraction> interactions;
};

struct ReverbZoneComponent {
    uint8_t shape = 0; ///< enumeration code
    Math::Vector3 halfExtents{0.0f, 0.0f, 0.0f};
    int32_t priority = 0;
    bool isActive = true;
    bool isGlobal = false;
    float blendRadius = 0.0f;
    float roomSize = 0.0f;
    float damping = 0.0f;
    float wetDryMix = 0.0f;
    float decayTime = 0.0f;
    float preDelay = 0.0f;
    uint8_t preset = 0; ///< enumeration code
};

struct SidechainComponent {
    std::string sourceBus; ///< a mixer bus
    std::string targetBus; ///< a mixer bus
    float threshold = 0.0f;
    float ratio = 1.0f;
    float attackTime = 0.0f;
    float releaseTime = 0.0f;
    float holdTime = 0.0f;
    float envelope = 0.0f; ///< runtime
    bool enabled = true;
    bool isDucking = false; ///< runtime: ducking is in effect now
};

struct BeatClockComponent {
    float bpm = 120.0f;
    int32_t beatsPerBar = 4;
    bool playing = false;
    uint32_t currentBeat = 0;       ///< runtime
    uint32_t currentBar = 0;        ///< runtime
    bool beatThisFrame = false;     ///< runtime: a beat fell in this frame
    bool downbeatThisFrame = false; ///< runtime: the first beat of a bar fell in this frame
};

struct BeatSyncComponent {
    uint8_t mode = 0; ///< enumeration code
    uint32_t beatDivisor = 1;
    uint8_t target = 0; ///< enumeration code
    float baseValue = 0.0f;
    float pulseValue = 1.0f;
    float decaySpeed = 0.0f;
    float currentValue = 0.0f; ///< runtime
    bool enabled = true;
};

/// One music stem of a conductor.
struct ConductorStem {
    std::string clipPath;
    std::string name;
    float currentVolume = 0.0f; ///< runtime
    float fadeSpeed = 1.0f;
    bool playDuringExplore = false;
    bool playDuringCombat = false;
    bool playDuringStealth = false;
    bool playDuringCutscene = false;
};

struct ConductorComponent {
    std::vector<ConductorStem> stems;
    uint8_t currentState = 0; ///< runtime; not part of the record
    bool autoDetect = false;
    float combatRadius = 0.0f;
    float stateTimer = 0.0f; ///< runtime
    float stateChangeDelay = 0.0f;
    float crossfadeTimer = 0.0f; ///< runtime
    float masterVolume = 1.0f;
    float crossfadeTime = 1.0f;
    bool enabled = true;
};

/// One MIDI controller driving one target.
struct MIDIBinding {
    uint8_t source = 0; ///< enumeration code
    uint8_t midiCC = 0;
    uint8_t midiChannel = 0;
    uint8_t target = 0; ///< enumeration code
    std::string customTarget;
    float outputMin = 0.0f;
    float outputMax = 1.0f;
    float smoothing = 0.0f;
};

struct MIDIBindingComponent {
    std::vector<MIDIBinding> bindings;
    bool enabled = true;
};

struct MusicZoneComponent {
    std::string trackPath;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    int32_t priority = 0;
    Math::Vector3 halfExtents{0.0f, 0.0f, 0.0f};
    bool isActive = true;
};

/// One game parameter mapped onto one audio target.
struct RTPCMapping {
    std::string parameterName;
    float paramMin = 0.0f;
    float paramMax = 1.0f;
    uint8_t audioTarget = 0; ///< enumeration code
    float outputMin = 0.0f;
    float outputMax = 1.0f;
    float curve = 1.0f; ///< a number, not a name
};

struct RTPCComponent {
    std::vector<RTPCMapping> mappings;
    std::vector<float> currentValues; ///< runtime; not part of the record
    bool enabled = true;
    std::map<std::string, float> parameterValues; ///< runtime: the current value of each named parameter
};

/// One blend shape of a mesh.
struct MorphTarget {
    std::string name;
};

/// The blend-shape weights of a mesh, one per target in the targets' order.
struct MorphTargetComponent {
    std::vector<MorphTarget> targets;
    std::vector<float> weights;
    bool weightsDirty = false; ///< a weight changed since the renderer last uploaded them

    /// The index of the first target whose name equals name byte for byte; -1 when none.
    int32_t FindTarget(const std::string& targetName) const
    {
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].name == targetName) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }
};

} // namespace Orvek::ECS
