/*
 * Maps audio components to and from JSON scene records by means of compile-time field lists, each
 * entry pairing a JSON key with a member pointer. The Serialize and Deserialize functions hand a
 * list to the shared record helpers, and RegisterAudioRecords hands the same lists to the scene's
 * record table, so both routes agree on the keys. Three components are read and written; the rest
 * are written only. A member without an entry in its list does not reach the file. The key strings
 * are the stored format: a member may be renamed freely, but a changed key no longer matches
 * records already saved.
 */
#include "Scene/SceneRecordsAudio.h"

#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Limits are in bytes, not characters, and apply when a record is read: a longer string is cut,
// stopping before a character that would be split. A path of 5000 ASCII characters comes back as
// its first 4096.
constexpr std::size_t kPathBytes = 4096;
// Shared by surfaceTag and currentSurface, so an overlong name is cut to the same text in both and
// the two still compare equal after a load.
constexpr std::size_t kNameBytes = 1024;

// The playback state (playing flag, sound handle, the automatic start) is never stored.
constexpr auto kAudioSourceFields = Fields(
    BoundedField("clipPath", &AudioSourceComponent::clipPath, kPathBytes),
    Field("volume", &AudioSourceComponent::volume), Field("pitch", &AudioSourceComponent::pitch),
    Field("minDistance", &AudioSourceComponent::minDistance), Field("maxDistance", &AudioSourceComponent::maxDistance),
    Field("playOnAwake", &AudioSourceComponent::playOnAwake, kFieldAsNumber),
    Field("loop", &AudioSourceComponent::loop), Field("is3D", &AudioSourceComponent::is3D, kFieldAsNumber),
    Field("spatialBlend", &AudioSourceComponent::spatialBlend),
    RangedField("rolloff", &AudioSourceComponent::rolloff, 0, 2),
    RangedField("channel", &AudioSourceComponent::channel, 0, 3), Field("priority", &AudioSourceComponent::priority));

// Neither entry has a range attached, so volumeScale is taken from the file without a check here.
constexpr auto kAudioListenerFields = Fields(Field("isActive", &AudioListenerComponent::isActive),
                                             Field("volumeScale", &AudioListenerComponent::volumeScale));

using FS = FootstepSurfaceSound;
// Describes one element of FootstepComponent::surfaceSounds. It has to stand before
// kFootstepFields, which uses it in a constant expression.
constexpr auto kSurfaceSoundFields = Fields(
    BoundedField("surfaceTag", &FS::surfaceTag, kNameBytes), BoundedField("walkSound", &FS::walkSound, kPathBytes),
    BoundedField("runSound", &FS::runSound, kPathBytes), Field("volumeScale", &FS::volumeScale));

// Nests kSurfaceSoundFields under one key. A component with two surface sounds gives a record of
// eight keys, in which surfaceSounds holds two objects of four keys each: surfaceTag, walkSound,
// runSound and volumeScale.
constexpr auto kFootstepFields =
    Fields(BoundedField("defaultWalkSound", &FootstepComponent::defaultWalkSound, kPathBytes),
           BoundedField("defaultRunSound", &FootstepComponent::defaultRunSound, kPathBytes),
           Field("walkStepInterval", &FootstepComponent::walkStepInterval),
           Field("runStepInterval", &FootstepComponent::runStepInterval), Field("volume", &FootstepComponent::volume),
           Field("pitchVariance", &FootstepComponent::pitchVariance),
           BoundedField("currentSurface", &FootstepComponent::currentSurface, kNameBytes),
           ListField("surfaceSounds", &FootstepComponent::surfaceSounds, kSurfaceSoundFields));

using AC = AudioCollisionComponent;
// From this list down the entries are plain Field or ListField, with no byte limit or code range.
// These records are only written, and the limits matter when text or codes come in from a file. A
// component that is to be loaded as well needs BoundedField and RangedField entries for its
// strings and codes.
constexpr auto kAudioCollisionFields =
    Fields(Field("material", &AC::material), Field("impactSoftClip", &AC::impactSoftClip),
           Field("impactHardClip", &AC::impactHardClip), Field("scrapeClip", &AC::scrapeClip),
           Field("rollClip", &AC::rollClip), Field("softThreshold", &AC::softThreshold),
           Field("hardThreshold", &AC::hardThreshold), Field("volumeScale", &AC::volumeScale),
           Field("pitchVariance", &AC::pitchVariance), Field("cooldown", &AC::cooldown),
           Field("hollowness", &AC::hollowness), Field("mass", &AC::mass), Field("detailDistance", &AC::detailDistance),
           Field("cullDistance", &AC::cullDistance), Field("enabled", &AC::enabled));

using AF = AudioFidelityComponent;
constexpr auto kAudioFidelityFields = Fields(
    Field("mode", &AF::mode), Field("intensity", &AF::intensity), Field("autoMatchArtStyle", &AF::autoMatchArtStyle),
    Field("sampleRateReduction", &AF::sampleRateReduction), Field("bitDepthReduction", &AF::bitDepthReduction),
    Field("lowPassCutoff", &AF::lowPassCutoff), Field("noiseFloor", &AF::noiseFloor), Field("wobble", &AF::wobble),
    Field("wobbleSpeed", &AF::wobbleSpeed), Field("saturation", &AF::saturation),
    Field("stereoWidth", &AF::stereoWidth), Field("enabled", &AF::enabled));

using AO = AudioOcclusionComponent;
constexpr auto kAudioOcclusionFields =
    Fields(Field("enabled", &AO::enabled), Field("lowPassCutoff", &AO::lowPassCutoff),
           Field("volumeReduction", &AO::volumeReduction), Field("updateRate", &AO::updateRate));

using AR = AudioReactiveComponent;
// The two ends baseValue and maxValue are written as they stand, with no check that one is below
// the other.
constexpr auto kAudioReactiveFields =
    Fields(Field("busName", &AR::busName), Field("target", &AR::target), Field("threshold", &AR::threshold),
           Field("multiplier", &AR::multiplier), Field("smoothing", &AR::smoothing), Field("invert", &AR::invert),
           Field("baseValue", &AR::baseValue), Field("maxValue", &AR::maxValue), Field("enabled", &AR::enabled));

using AS = AudioSnapshotTriggerComponent;
// halfExtents gives the size only; the list has no position entry, so the trigger's place is not
// part of this record.
constexpr auto kAudioSnapshotTriggerFields = Fields(
    Field("snapshotName", &AS::snapshotName), Field("halfExtents", &AS::halfExtents), Field("isActive", &AS::isActive));

using AT = AudioThresholdTriggerComponent;
// No entry depends on action: eventName and the effect values are listed for each action alike.
constexpr auto kAudioThresholdTriggerFields = Fields(
    Field("busName", &AT::busName), Field("threshold", &AT::threshold), Field("cooldown", &AT::cooldown),
    Field("action", &AT::action), Field("effectDuration", &AT::effectDuration),
    Field("effectIntensity", &AT::effectIntensity), Field("eventName", &AT::eventName), Field("enabled", &AT::enabled));

using MI = MaterialInteraction;
// Element list for kMaterialInteractionTableFields. It is not registered by itself, so its seven
// keys appear only inside that component's record.
constexpr auto kMaterialInteractionFields =
    Fields(Field("a", &MI::a), Field("b", &MI::b), Field("softClip", &MI::softClip), Field("hardClip", &MI::hardClip),
           Field("scrapeClip", &MI::scrapeClip), Field("pitchOffset", &MI::pitchOffset),
           Field("volumeMultiplier", &MI::volumeMultiplier));

using MT = MaterialInteractionTableComponent;
// The component's one entry is a list, yet the record is an object with the key "interactions" and
// not a bare array, which leaves room for further keys.
constexpr auto kMaterialInteractionTableFields =
    Fields(ListField("interactions", &MT::interactions, kMaterialInteractionFields));

using RZ = ReverbZoneComponent;
// preset and the individual values (roomSize, damping, wetDryMix, decayTime, preDelay) are
// separate entries, so values adjusted after a preset was chosen are not lost in the file.
constexpr auto kReverbZoneFields =
    Fields(Field("shape", &RZ::shape), Field("halfExtents", &RZ::halfExtents), Field("priority", &RZ::priority),
           Field("isActive", &RZ::isActive), Field("isGlobal", &RZ::isGlobal), Field("blendRadius", &RZ::blendRadius),
           Field("roomSize", &RZ::roomSize), Field("damping", &RZ::damping), Field("wetDryMix", &RZ::wetDryMix),
           Field("decayTime", &RZ::decayTime), Field("preDelay", &RZ::preDelay), Field("preset", &RZ::preset));

using SC = SidechainComponent;
constexpr auto kSidechainFields =
    Fields(Field("sourceBus", &SC::sourceBus), Field("targetBus", &SC::targetBus), Field("threshold", &SC::threshold),
           Field("ratio", &SC::ratio), Field("attackTime", &SC::attackTime), Field("releaseTime", &SC::releaseTime),
           Field("holdTime", &SC::holdTime), Field("enabled", &SC::enabled));

using BC = BeatClockComponent;
// Here playing is stored, unlike the playback state of an audio source, so the record shows
// whether the clock was running. The current beat has no entry.
constexpr auto kBeatClockFields =
    Fields(Field("bpm", &BC::bpm), Field("beatsPerBar", &BC::beatsPerBar), Field("playing", &BC::playing));

using BS = BeatSyncComponent;
constexpr auto kBeatSyncFields =
    Fields(Field("mode", &BS::mode), Field("beatDivisor", &BS::beatDivisor), Field("target", &BS::target),
           Field("baseValue", &BS::baseValue), Field("pulseValue", &BS::pulseValue),
           Field("decaySpeed", &BS::decaySpeed), Field("enabled", &BS::enabled));

using CS = ConductorStem;
// The four playDuring flags are independent keys, so one stem can be on in several states, for
// example explore and stealth. A further state needs a key of its own here.
constexpr auto kConductorStemFields =
    Fields(Field("clipPath", &CS::clipPath), Field("name", &CS::name), Field("fadeSpeed", &CS::fadeSpeed),
           Field("playDuringExplore", &CS::playDuringExplore), Field("playDuringCombat", &CS::playDuringCombat),
           Field("playDuringStealth", &CS::playDuringStealth), Field("playDuringCutscene", &CS::playDuringCutscene));

using CC = ConductorComponent;
constexpr auto kConductorFields =
    Fields(Field("enabled", &CC::enabled), Field("masterVolume", &CC::masterVolume),
           Field("crossfadeTime", &CC::crossfadeTime), Field("autoDetect", &CC::autoDetect),
           Field("combatRadius", &CC::combatRadius), Field("stateChangeDelay", &CC::stateChangeDelay),
           ListField("stems", &CC::stems, kConductorStemFields));

using MB = MIDIBinding;
// Element list of a single binding. customTarget is listed whatever target holds.
constexpr auto kMIDIBindingFields =
    Fields(Field("source", &MB::source), Field("midiCC", &MB::midiCC), Field("midiChannel", &MB::midiChannel),
           Field("target", &MB::target), Field("customTarget", &MB::customTarget), Field("outputMin", &MB::outputMin),
           Field("outputMax", &MB::outputMax), Field("smoothing", &MB::smoothing));

using MBC = MIDIBindingComponent;
// The owner's list, not to be confused with the element list above: only this one goes to the
// serializer and the record table.
constexpr auto kMIDIBindingComponentFields =
    Fields(Field("enabled", &MBC::enabled), ListField("bindings", &MBC::bindings, kMIDIBindingFields));

using MZ = MusicZoneComponent;
constexpr auto kMusicZoneFields = Fields(Field("trackPath", &MZ::trackPath), Field("fadeInTime", &MZ::fadeInTime),
                                         Field("fadeOutTime", &MZ::fadeOutTime), Field("priority", &MZ::priority),
                                         Field("halfExtents", &MZ::halfExtents), Field("isActive", &MZ::isActive));

using RM = RTPCMapping;
// Each range is stored as two separate ends that no entry compares, so an output range running
// from 1 down to 0 is written just as given.
constexpr auto kRTPCMappingFields =
    Fields(Field("parameterName", &RM::parameterName), Field("paramMin", &RM::paramMin),
           Field("paramMax", &RM::paramMax), Field("audioTarget", &RM::audioTarget), Field("outputMin", &RM::outputMin),
           Field("outputMax", &RM::outputMax), Field("curve", &RM::curve));

using RC = RTPCComponent;
// enabled belongs to the component as a whole; a single mapping has no such key.
constexpr auto kRTPCFields =
    Fields(Field("enabled", &RC::enabled), ListField("mappings", &RC::mappings, kRTPCMappingFields));

} // namespace

// Builds a new component from the record and returns it by value; no World or entity is touched.
// Codes outside the ranges in the list are refused: a rolloff of 3 or a channel of 4 leaves the
// component's own default.
AudioSourceComponent DeserializeAudioSourceComponent(const Json& record)
{
    return ReadRecordFields<AudioSourceComponent>(record, kAudioSourceFields);
}
// Uses the same list as the reader, which is what keeps a save and the following load symmetrical.
Json SerializeAudioSourceComponent(const AudioSourceComponent& source)
{
    return WriteRecordFields(source, kAudioSourceFields);
}
AudioListenerComponent DeserializeAudioListenerComponent(const Json& record)
{
    return ReadRecordFields<AudioListenerComponent>(record, kAudioListenerFields);
}
Json SerializeAudioListenerComponent(const AudioListenerComponent& listener)
{
    return WriteRecordFields(listener, kAudioListenerFields);
}
// The nested surface sounds are read in the same call, each element through kSurfaceSoundFields
// with its own byte limits.
FootstepComponent DeserializeFootstepComponent(const Json& record)
{
    return ReadRecordFields<FootstepComponent>(record, kFootstepFields);
}
Json SerializeFootstepComponent(const FootstepComponent& footstep)
{
    return WriteRecordFields(footstep, kFootstepFields);
}

// The writers from here on have no Deserialize partner. Changing one of their lists changes both
// the function's result and the record that RegisterAudioRecords adds.
Json SerializeAudioCollisionComponent(const AudioCollisionComponent& c)
{
    return WriteRecordFields(c, kAudioCollisionFields);
}
Json SerializeAudioFidelityComponent(const AudioFidelityComponent& c)
{
    return WriteRecordFields(c, kAudioFidelityFields);
}
Json SerializeAudioOcclusionComponent(const AudioOcclusionComponent& c)
{
    return WriteRecordFields(c, kAudioOcclusionFields);
}
Json SerializeAudioReactiveComponent(const AudioReactiveComponent& c)
{
    return WriteRecordFields(c, kAudioReactiveFields);
}
Json SerializeAudioSnapshotTriggerComponent(const AudioSnapshotTriggerComponent& c)
{
    return WriteRecordFields(c, kAudioSnapshotTriggerFields);
}
Json SerializeAudioThresholdTriggerComponent(const AudioThresholdTriggerComponent& c)
{
    return WriteRecordFields(c, kAudioThresholdTriggerFields);
}
Json SerializeMaterialInteractionTableComponent(const MaterialInteractionTableComponent& c)
{
    return WriteRecordFields(c, kMaterialInteractionTableFields);
}
Json SerializeReverbZoneComponent(const ReverbZoneComponent& c) { return WriteRecordFields(c, kReverbZoneFields); }
Json SerializeSidechainComponent(const SidechainComponent& c) { return WriteRecordFields(c, kSidechainFields); }
Json SerializeBeatClockComponent(const BeatClockComponent& c) { return WriteRecordFields(c, kBeatClockFields); }
Json SerializeBeatSyncComponent(const BeatSyncComponent& c) { return WriteRecordFields(c, kBeatSyncFields); }
Json SerializeConductorComponent(const ConductorComponent& c) { return WriteRecordFields(c, kConductorFields); }
Json SerializeMIDIBindingComponent(const MIDIBindingComponent& c)
{
    return WriteRecordFields(c, kMIDIBindingComponentFields);
}
Json SerializeMusicZoneComponent(const MusicZoneComponent& c) { return WriteRecordFields(c, kMusicZoneFields); }
Json SerializeRTPCComponent(const RTPCComponent& c) { return WriteRecordFields(c, kRTPCFields); }

// Adds one record for each component converted above. The field list goes in as a template
// argument, so it has to be a compile-time constant, and its member pointers have to fit the
// component type named before it. A Serialize function alone does not put a new component into the
// table; it needs a call here too.
void RegisterAudioRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<AudioSourceComponent, kAudioSourceFields>());
    table.Add(MakeListedRecord<AudioListenerComponent, kAudioListenerFields>());
    table.Add(MakeListedRecord<FootstepComponent, kFootstepFields>());
    // Written-only records are given their key as a string, which the listed ones above are not.
    // The string is what appears in the file, so renaming the C++ type leaves the stored key as it
    // was.
    table.Add(MakeWrittenOnlyRecord<AudioCollisionComponent, kAudioCollisionFields>("audioCollision"));
    table.Add(MakeWrittenOnlyRecord<AudioFidelityComponent, kAudioFidelityFields>("audioFidelity"));
    table.Add(MakeWrittenOnlyRecord<AudioOcclusionComponent, kAudioOcclusionFields>("audioOcclusion"));
    table.Add(MakeWrittenOnlyRecord<AudioReactiveComponent, kAudioReactiveFields>("audioReactive"));
    table.Add(
        MakeWrittenOnlyRecord<AudioSnapshotTriggerComponent, kAudioSnapshotTriggerFields>("audioSnapshotTrigger"));
    table.Add(
        MakeWrittenOnlyRecord<AudioThresholdTriggerComponent, kAudioThresholdTriggerFields>("audioThresholdTrigger"));
    table.Add(MakeWrittenOnlyRecord<MaterialInteractionTableComponent, kMaterialInteractionTableFields>(
        "materialInteractionTable"));
    table.Add(MakeWrittenOnlyRecord<ReverbZoneComponent, kReverbZoneFields>("reverbZone"));
    table.Add(MakeWrittenOnlyRecord<SidechainComponent, kSidechainFields>("sidechain"));
    table.Add(MakeWrittenOnlyRecord<BeatClockComponent, kBeatClockFields>("beatClock"));
    table.Add(MakeWrittenOnlyRecord<BeatSyncComponent, kBeatSyncFields>("beatSync"));
    table.Add(MakeWrittenOnlyRecord<ConductorComponent, kConductorFields>("conductor"));
    table.Add(MakeWrittenOnlyRecord<MIDIBindingComponent, kMIDIBindingComponentFields>("midiBinding"));
    table.Add(MakeWrittenOnlyRecord<MusicZoneComponent, kMusicZoneFields>("musicZone"));
    table.Add(MakeWrittenOnlyRecord<RTPCComponent, kRTPCFields>("rtpc"));
}

} // namespace Orvek::Scene
