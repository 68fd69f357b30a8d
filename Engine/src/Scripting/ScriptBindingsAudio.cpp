/*
 * Lets scripts drive entity audio sources, one-shot sounds, master and channel volumes, the audio
 * graph and MIDI input through free functions that forward to the services from
 * ActiveScriptServices(). The services are fetched anew on each call, so nothing is cached here.
 * The entity functions share FindSource and meet in AudioSourceComponent::soundHandle, where 0
 * means there is no sound to address: Audio_Play stores the handle, the stop, volume, pitch and
 * is-playing functions reach the sound through it, and stopping resets it. The three Register
 * functions at the end hand the declarations and function pointers to an engine, which must happen
 * before scripts using them are compiled.
 */
#include "Scripting/ScriptBindingsAudio.h"

#include <angelscript.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Audio/AudioControl.h"
#include "Audio/AudioGraphControl.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Input/MIDIControl.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::AudioChannel;
using ECS::AudioSourceComponent;

// The constants' storage: scripts read these bytes.
const uint8_t kChannelSFX = 0;
// Scripts pass these values back to the channel functions, which cast them straight to
// AudioChannel, so each one has to equal the value of its enumerator.
const uint8_t kChannelMusic = 1;
const uint8_t kChannelUI = 2;
const uint8_t kChannelVoice = 3;

/// The entity's audio source; null without audio, World or component (queued-for-destruction entities answer).
AudioSourceComponent* FindSource(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    ECS::World* world = services.world;
    // The audio service is tested here although only the World is used below. Callers rely on it:
    // a non-null result means that both services.audio and services.world can be dereferenced
    // without another check. Dropping the test would break Audio_Play, Audio_Stop and the setters.
    if (services.audio == nullptr || world == nullptr) {
        return nullptr;
    }
    return world->GetComponent<AudioSourceComponent>(entity);
}

void Audio_Play(uint64_t entity)
{
    const ScriptServices& services = ActiveScriptServices();
    AudioSourceComponent* source = FindSource(entity);
    if (source == nullptr) {
        return;
    }
    // A scene path, not a script's: it is not validated here.
    const uint32_t clip = services.audio->LoadClip(source->clipPath);
    // Clip 0 means nothing was loaded. Clearing both fields keeps the component consistent with
    // that: Audio_IsPlaying then answers false and Audio_Stop returns early.
    if (clip == 0) {
        source->isPlaying = false;
        source->soundHandle = 0;
        return;
    }
    // Music and UI sources play without a position even when is3D is set. For example, is3D with
    // channel Music takes the 2D branch, while is3D with channel SFX goes on to Play3D.
    const bool play2D = !source->is3D || source->channel == AudioChannel::Music || source->channel == AudioChannel::UI;
    if (play2D) {
        source->soundHandle = services.audio->Play(clip, source->volume, source->pitch, source->loop, source->channel);
    } else {
        // An entity without a transform is still heard, placed at the world origin. The World
        // needs no null check because FindSource has already found a component in it.
        Math::Vector3 position{0.0f, 0.0f, 0.0f};
        if (const ECS::TransformComponent* transform = services.world->GetComponent<ECS::TransformComponent>(entity)) {
            position = transform->position;
        }
        source->soundHandle = services.audio->Play3D(clip, position, source->volume, source->minDistance,
                                                     source->maxDistance, source->channel);
    }
    source->isPlaying = true;
}

void Audio_PlayAtPosition(const std::string& path, const Math::Vector3& position)
{
    const ScriptServices& services = ActiveScriptServices();
    // Unlike the clip path in Audio_Play, this path comes from the script, so it must pass
    // validation before it reaches LoadClip. The function name is handed along with it to identify
    // the caller.
    if (services.audio == nullptr || !ValidateScriptAssetPath(path, "Audio_PlayAtPosition")) {
        return;
    }
    if (const uint32_t clip = services.audio->LoadClip(path); clip != 0) {
        // Nothing is stored for this sound, so Audio_Stop, Audio_SetVolume and Audio_SetPitch,
        // which work through an entity's handle, cannot address it.
        services.audio->Play3DSimple(clip, position, 1.0f);
    }
}

void Audio_Stop(uint64_t entity)
{
    AudioSourceComponent* source = FindSource(entity);
    if (source == nullptr || source->soundHandle == 0) {
        return;
    }
    // The handle must be passed to the service before it is zeroed below, as the component holds
    // the copy used here. After the reset a second Audio_Stop does nothing.
    ActiveScriptServices().audio->Stop(source->soundHandle);
    source->isPlaying = false;
    source->soundHandle = 0;
}

void Audio_StopAll()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.audio == nullptr) {
        return;
    }
    services.audio->StopAll();
    // The sounds are already stopped at this point. The World is needed only to reset the
    // components, so its absence does not prevent the stop itself.
    ECS::World* world = services.world;
    if (world == nullptr) {
        return;
    }
    const std::vector<ECS::Entity> entities = world->GetEntitiesWith<AudioSourceComponent>();
    for (const ECS::Entity entity : entities) {
        std::lock_guard lock(world->GetMutex());
        // The entity list is a copy made before the loop, so the component is looked up again for
        // each entity, and one that has lost it in the meantime is skipped. Clearing the handle
        // keeps later calls from addressing a stopped sound.
        if (AudioSourceComponent* source = world->GetComponent<AudioSourceComponent>(entity)) {
            source->isPlaying = false;
            source->soundHandle = 0;
        }
    }
}

void Audio_SetVolume(uint64_t entity, float volume)
{
    // The value goes to the component first, so it also works on a silent source: a volume of 0.5
    // set before Audio_Play is what Audio_Play passes on. Only a source with a handle is changed
    // at once.
    if (AudioSourceComponent* source = FindSource(entity)) {
        source->volume = volume; // kept as given; the sound service clamps what it plays
        if (source->soundHandle != 0) {
            ActiveScriptServices().audio->SetVolume(source->soundHandle, volume);
        }
    }
}

void Audio_SetPitch(uint64_t entity, float pitch)
{
    if (AudioSourceComponent* source = FindSource(entity)) {
        source->pitch = pitch;
        // With no handle there is no sound to adjust, and the pitch just waits in the component.
        if (source->soundHandle != 0) {
            ActiveScriptServices().audio->SetPitch(source->soundHandle, pitch);
        }
    }
}

bool Audio_IsPlaying(uint64_t entity)
{
    const AudioSourceComponent* source = FindSource(entity);
    // The service is asked about the handle, and the component's isPlaying flag is not consulted,
    // so the answer does not depend on that flag being up to date. The order of the tests matters:
    // a non-null source is what guarantees that the audio service exists.
    return source != nullptr && source->soundHandle != 0 &&
           ActiveScriptServices().audio->IsPlaying(source->soundHandle);
}

void Audio_SetMasterVolume(float volume)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.audio != nullptr) {
        services.audio->SetMasterVolume(volume);
    }
}

float Audio_GetMasterVolume()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.audio != nullptr ? services.audio->GetMasterVolume() : 1.0f;
}

void Audio_SetChannelVolume(uint8_t channel, float volume)
{
    const ScriptServices& services = ActiveScriptServices();
    // Scripts can pass any uint8, so the range is checked before the cast. Channels 0 to 3 match
    // the four constants above; 4 and up are ignored. A fifth channel would need this limit raised
    // here, in the getter and in Audio_StopChannel.
    if (services.audio != nullptr && channel < 4) {
        services.audio->SetChannelVolume(static_cast<AudioChannel>(channel), volume);
    }
}

float Audio_GetChannelVolume(uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    // An unknown channel gets the same answer as a missing service, 1.0, so a script cannot tell
    // either from a channel at that volume.
    return services.audio != nullptr && channel < 4
               ? services.audio->GetChannelVolume(static_cast<AudioChannel>(channel))
               : 1.0f;
}

void Audio_StopChannel(uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.audio != nullptr && channel < 4) {
        services.audio->StopChannel(static_cast<AudioChannel>(channel));
    }
}

void AudioGraph_TriggerEvent(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    // The graph is a service of its own: these functions work without services.audio, and
    // Audio_StopAll does not call it.
    if (services.audioGraph != nullptr) {
        services.audioGraph->TriggerEvent(name);
    }
}

void AudioGraph_SetParameter(const std::string& name, float value)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.audioGraph != nullptr) {
        services.audioGraph->SetParameter(name, value);
    }
}

float AudioGraph_GetParameter(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.audioGraph != nullptr ? services.audioGraph->GetParameter(name) : 0.0f;
}

void AudioGraph_StopAll()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.audioGraph != nullptr) {
        services.audioGraph->StopAll();
    }
}

uint32_t MIDI_GetDeviceCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? services.midi->GetDeviceCount() : 0u;
}

std::string MIDI_GetDeviceName(uint32_t device)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? services.midi->GetDeviceName(device) : "";
}

bool MIDI_OpenDevice(uint32_t device)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr && services.midi->OpenDevice(device);
}

void MIDI_CloseDevice()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.midi != nullptr) {
        services.midi->CloseDevice();
    }
}

bool MIDI_IsDeviceOpen()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr && services.midi->IsDeviceOpen();
}

bool MIDI_IsNoteOn(uint8_t note, uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr && services.midi->IsNoteOn(note, channel);
}

bool MIDI_IsNoteOff(uint8_t note, uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    // This is a separate query to the service, not the negation of MIDI_IsNoteOn. Without a MIDI
    // service both answer false.
    return services.midi != nullptr && services.midi->IsNoteOff(note, channel);
}

uint8_t MIDI_GetNoteVelocity(uint8_t note, uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? services.midi->GetNoteVelocity(note, channel) : 0;
}

uint8_t MIDI_GetCC(uint8_t controller, uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? services.midi->GetCC(controller, channel) : 0;
}

uint8_t MIDI_GetCCValue(uint8_t controller, uint8_t channel)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? services.midi->GetCCValue(controller, channel) : 0;
}

uint32_t MIDI_GetEventCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.midi != nullptr ? static_cast<uint32_t>(services.midi->GetEventCount()) : 0u;
}

// One script constant: its declaration, the address scripts read it from, and the source line of
// its row, so that a failed registration is reported at that row and not at the shared loop.
struct ConstantRow {
    const char* declaration;
    const uint8_t* value;
    int line;
};

} // namespace

// Registers the functions first, then the channel constants. The declarations use string and
// Vector3, so both types must already be registered with the engine. AngelScript cannot check a
// declaration against the C++ function behind it, so a changed parameter has to be changed in both
// places.
void RegisterAudioBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterAudioBindings";
    // In registration order.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Audio_Play(uint64)", Audio_Play),
        ORVEK_SCRIPT_ROW("void Audio_PlayAtPosition(const string &in, const Vector3 &in)", Audio_PlayAtPosition),
        ORVEK_SCRIPT_ROW("void Audio_Stop(uint64)", Audio_Stop),
        ORVEK_SCRIPT_ROW("void Audio_StopAll()", Audio_StopAll),
        ORVEK_SCRIPT_ROW("void Audio_SetVolume(uint64, float)", Audio_SetVolume),
        ORVEK_SCRIPT_ROW("void Audio_SetPitch(uint64, float)", Audio_SetPitch),
        ORVEK_SCRIPT_ROW("bool Audio_IsPlaying(uint64)", Audio_IsPlaying),
        ORVEK_SCRIPT_ROW("void Audio_SetMasterVolume(float)", Audio_SetMasterVolume),
        ORVEK_SCRIPT_ROW("float Audio_GetMasterVolume()", Audio_GetMasterVolume),
        ORVEK_SCRIPT_ROW("void Audio_SetChannelVolume(uint8, float)", Audio_SetChannelVolume),
        ORVEK_SCRIPT_ROW("float Audio_GetChannelVolume(uint8)", Audio_GetChannelVolume),
        ORVEK_SCRIPT_ROW("void Audio_StopChannel(uint8)", Audio_StopChannel),
    };
    RegisterGlobalFunctions(engine, kFunction, kRows);
    static const ConstantRow kConstants[] = {
        {"const uint8 AUDIO_CHANNEL_SFX", &kChannelSFX, __LINE__},
        {"const uint8 AUDIO_CHANNEL_MUSIC", &kChannelMusic, __LINE__},
        {"const uint8 AUDIO_CHANNEL_UI", &kChannelUI, __LINE__},
        {"const uint8 AUDIO_CHANNEL_VOICE", &kChannelVoice, __LINE__},
    };
    // The engine keeps the address and not a copy of the value, which is why the values are
    // namespace-scope constants rather than locals.
    for (const ConstantRow& constant : kConstants) {
        // The engine takes a writable pointer; a const declaration keeps scripts from writing through it.
        ReportRegistration(engine->RegisterGlobalProperty(constant.declaration, const_cast<uint8_t*>(constant.value)),
                           kFunction, __FILE__, constant.line);
    }
}

void RegisterAudioGraphBindings(asIScriptEngine* engine)
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void AudioGraph_TriggerEvent(const string &in)", AudioGraph_TriggerEvent),
        ORVEK_SCRIPT_ROW("void AudioGraph_SetParameter(const string &in, float)", AudioGraph_SetParameter),
        ORVEK_SCRIPT_ROW("float AudioGraph_GetParameter(const string &in)", AudioGraph_GetParameter),
        ORVEK_SCRIPT_ROW("void AudioGraph_StopAll()", AudioGraph_StopAll),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterAudioGraphBindings", kRows);
}

void RegisterMIDIBindings(asIScriptEngine* engine)
{
    // The default arguments exist only in these declarations; the C++ functions receive both
    // values on every call. A script that omits the channel sends 0xFF, except for
    // MIDI_GetCCValue, where it sends 0.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("uint32 MIDI_GetDeviceCount()", MIDI_GetDeviceCount),
        ORVEK_SCRIPT_ROW("string MIDI_GetDeviceName(uint32)", MIDI_GetDeviceName),
        ORVEK_SCRIPT_ROW("bool MIDI_OpenDevice(uint32)", MIDI_OpenDevice),
        ORVEK_SCRIPT_ROW("void MIDI_CloseDevice()", MIDI_CloseDevice),
        ORVEK_SCRIPT_ROW("bool MIDI_IsDeviceOpen()", MIDI_IsDeviceOpen),
        ORVEK_SCRIPT_ROW("bool MIDI_IsNoteOn(uint8, uint8 = 0xFF)", MIDI_IsNoteOn),
        ORVEK_SCRIPT_ROW("bool MIDI_IsNoteOff(uint8, uint8 = 0xFF)", MIDI_IsNoteOff),
        ORVEK_SCRIPT_ROW("uint8 MIDI_GetNoteVelocity(uint8, uint8 = 0xFF)", MIDI_GetNoteVelocity),
        ORVEK_SCRIPT_ROW("uint8 MIDI_GetCC(uint8, uint8 = 0xFF)", MIDI_GetCC),
        ORVEK_SCRIPT_ROW("uint8 MIDI_GetCCValue(uint8, uint8 = 0)", MIDI_GetCCValue),
        ORVEK_SCRIPT_ROW("uint32 MIDI_GetEventCount()", MIDI_GetEventCount),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterMIDIBindings", kRows);
}

} // namespace Orvek::Scripting
