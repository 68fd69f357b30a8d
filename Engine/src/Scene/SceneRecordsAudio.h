/*
 * Declares the conversions between audio components and JSON values, each a free function that
 * works on a single component and needs neither a World nor the record table. The three types with
 * a Deserialize function can make the round trip through a file; for the others there is only the
 * outward step.
 */
#pragma once

#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/UnstoredAudioComponents.h"
#include "Scene/JsonValues.h"

// Records of the audio components: "audioSource", "audioListener" and "footstep", read and written; and the
// written-only effect, music and control records, whose components no World stores (the loader passes over
// their keys).
namespace Orvek::Scene {

// Returns a new component and leaves the record unchanged; giving the result to an entity is up to
// the caller.
ECS::AudioSourceComponent DeserializeAudioSourceComponent(const Json& record);
Json SerializeAudioSourceComponent(const ECS::AudioSourceComponent& source);
ECS::AudioListenerComponent DeserializeAudioListenerComponent(const Json& record);
Json SerializeAudioListenerComponent(const ECS::AudioListenerComponent& listener);
ECS::FootstepComponent DeserializeFootstepComponent(const Json& record);
Json SerializeFootstepComponent(const ECS::FootstepComponent& footstep);

// No reader is declared for the types from here on, so their JSON cannot be turned back into a
// component through this header.
Json SerializeAudioCollisionComponent(const ECS::AudioCollisionComponent& component);
Json SerializeAudioFidelityComponent(const ECS::AudioFidelityComponent& component);
Json SerializeAudioOcclusionComponent(const ECS::AudioOcclusionComponent& component);
Json SerializeAudioReactiveComponent(const ECS::AudioReactiveComponent& component);
Json SerializeAudioSnapshotTriggerComponent(const ECS::AudioSnapshotTriggerComponent& component);
Json SerializeAudioThresholdTriggerComponent(const ECS::AudioThresholdTriggerComponent& component);
Json SerializeMaterialInteractionTableComponent(const ECS::MaterialInteractionTableComponent& component);
Json SerializeReverbZoneComponent(const ECS::ReverbZoneComponent& component);
Json SerializeSidechainComponent(const ECS::SidechainComponent& component);
Json SerializeBeatClockComponent(const ECS::BeatClockComponent& component);
Json SerializeBeatSyncComponent(const ECS::BeatSyncComponent& component);
Json SerializeConductorComponent(const ECS::ConductorComponent& component);
Json SerializeMIDIBindingComponent(const ECS::MIDIBindingComponent& component);
Json SerializeMusicZoneComponent(const ECS::MusicZoneComponent& component);
Json SerializeRTPCComponent(const ECS::RTPCComponent& component);

} // namespace Orvek::Scene
