#include "Scripting/ScriptBindingsAudio.h"

#include <angelscript.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Audio/AudioGraphRuntime.h"
#include "Audio/SimpleAudio.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Input/MIDIInput.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

using ECS::AudioChannel;
using ECS::AudioSourceComponent;

Audio::SimpleAudio* sAudio = nullptr;
Audio::AudioGraphRuntime* sAudioGraph = nullptr;
InputSystem::MIDIInput* sMIDI = nullptr;

// The constants' storage: scripts read these bytes.
const uint8_t kChannelSFX = 0;
const uint8_t kChannelMusic = 1;
const uint8_t kChannelUI = 2;
const uint8_t kChannelVoice = 3;

/// The entity's audio source; null without audio, World or component (queued-for-destruction entities answer).
AudioSourceComponent* FindSource(uint64_t entity)
{
    ECS::World* world = GetWorldContext();
    if (sAudio == nullptr || world == nullptr) {
        return nullptr;
    }
    return world->GetComponent<AudioSourceComponent>(entity);
}

void Audio_Play(uint64_t entity)
{
    AudioSourceComponent* source = FindSource(entity);
    if (source == nullptr) {
        return;
    }
    // A scene path, not a script's: it is not validated here.
    const uint32_t clip = sAudio->LoadClip(source->clipPath);
    if (clip == 0) {
        source->isPlaying = false;
        source->soundHandle = 0;
        return;
    }
    const bool play2D = !source->is3D || source->channel == AudioChannel::Music || source->channel == AudioChannel::UI;
    if (play2D) {
        source->soundHandle = sAudio->Play(clip, source->volume, source->pitch, source->loop, source->channel);
    } else {
        Math::Vector3 position{0.0f, 0.0f, 0.0f};
        if (const ECS::TransformComponent* transform =
                GetWorldContext()->GetComponent<ECS::TransformComponent>(entity)) {
            position = transform->position;
        }
        source->soundHandle =
            sAudio->Play3D(clip, position, source->volume, source->minDistance, source->maxDistance, source->channel);
    }
    source->isPlaying = true;
}

void Audio_PlayAtPosition(const std::string& path, const Math::Vector3& position)
{
    if (sAudio == nullptr || !ValidateScriptAssetPath(path, "Audio_PlayAtPosition")) {
        return;
    }
    if (const uint32_t clip = sAudio->LoadClip(path); clip != 0) {
        sAudio->Play3DSimple(clip, position, 1.0f);
    }
}

void Audio_Stop(uint64_t entity)
{
    AudioSourceComponent* source = FindSource(entity);
    if (source == nullptr || source->soundHandle == 0) {
        return;
    }
    sAudio->Stop(source->soundHandle);
    source->isPlaying = false;
    source->soundHandle = 0;
}

void Audio_StopAll()
{
    if (sAudio == nullptr) {
        return;
    }
    sAudio->StopAll();
    ECS::World* world = GetWorldContext();
    if (world == nullptr) {
        return;
    }
    const std::vector<ECS::Entity> entities = world->GetEntitiesWith<AudioSourceComponent>();
    for (const ECS::Entity entity : entities) {
        std::lock_guard lock(world->GetMutex());
        if (AudioSourceComponent* source = world->GetComponent<AudioSourceComponent>(entity)) {
            source->isPlaying = false;
            source->soundHandle = 0;
        }
    }
}

void Audio_SetVolume(uint64_t entity, float volume)
{
    if (AudioSourceComponent* source = FindSource(entity)) {
        source->volume = volume; // kept as given; the sound service clamps what it plays
        if (source->soundHandle != 0) {
            sAudio->SetVolume(source->soundHandle, volume);
        }
    }
}

void Audio_SetPitch(uint64_t entity, float pitch)
{
    if (AudioSourceComponent* source = FindSource(entity)) {
        source->pitch = pitch;
        if (source->soundHandle != 0) {
            sAudio->SetPitch(source->soundHandle, pitch);
        }
    }
}

bool Audio_IsPlaying(uint64_t entity)
{
    const AudioSourceComponent* source = FindSource(entity);
    return source != nullptr && source->soundHandle != 0 && sAudio->IsPlaying(source->soundHandle);
}

void Audio_SetMasterVolume(float volume)
{
    if (sAudio != nullptr) {
        sAudio->SetMasterVolume(volume);
    }
}

float Audio_GetMasterVolume() { return sAudio != nullptr ? sAudio->GetMasterVolume() : 1.0f; }

void Audio_SetChannelVolume(uint8_t channel, float volume)
{
    if (sAudio != nullptr && channel < 4) {
        sAudio->SetChannelVolume(static_cast<AudioChannel>(channel), volume);
    }
}

float Audio_GetChannelVolume(uint8_t channel)
{
    return sAudio != nullptr && channel < 4 ? sAudio->GetChannelVolume(static_cast<AudioChannel>(channel)) : 1.0f;
}

void Audio_StopChannel(uint8_t channel)
{
    if (sAudio != nullptr && channel < 4) {
        sAudio->StopChannel(static_cast<AudioChannel>(channel));
    }
}

void AudioGraph_TriggerEvent(const std::string& name)
{
    if (sAudioGraph != nullptr) {
        sAudioGraph->TriggerEvent(name);
    }
}

void AudioGraph_SetParameter(const std::string& name, float value)
{
    if (sAudioGraph != nullptr) {
        sAudioGraph->SetParameter(name, value);
    }
}

float AudioGraph_GetParameter(const std::string& name)
{
    return sAudioGraph != nullptr ? sAudioGraph->GetParameter(name) : 0.0f;
}

void AudioGraph_StopAll()
{
    if (sAudioGraph != nullptr) {
        sAudioGraph->StopAll();
    }
}

uint32_t MIDI_GetDeviceCount() { return sMIDI != nullptr ? sMIDI->GetDeviceCount() : 0u; }

std::string MIDI_GetDeviceName(uint32_t device) { return sMIDI != nullptr ? sMIDI->GetDeviceName(device) : ""; }

bool MIDI_OpenDevice(uint32_t device) { return sMIDI != nullptr && sMIDI->OpenDevice(device); }

void MIDI_CloseDevice()
{
    if (sMIDI != nullptr) {
        sMIDI->CloseDevice();
    }
}

bool MIDI_IsDeviceOpen() { return sMIDI != nullptr && sMIDI->IsDeviceOpen(); }

bool MIDI_IsNoteOn(uint8_t note, uint8_t channel) { return sMIDI != nullptr && sMIDI->IsNoteOn(note, channel); }

bool MIDI_IsNoteOff(uint8_t note, uint8_t channel) { return sMIDI != nullptr && sMIDI->IsNoteOff(note, channel); }

uint8_t MIDI_GetNoteVelocity(uint8_t note, uint8_t channel)
{
    return sMIDI != nullptr ? sMIDI->GetNoteVelocity(note, channel) : 0;
}

uint8_t MIDI_GetCC(uint8_t controller, uint8_t channel)
{
    return sMIDI != nullptr ? sMIDI->GetCC(controller, channel) : 0;
}

uint8_t MIDI_GetCCValue(uint8_t controller, uint8_t channel)
{
    return sMIDI != nullptr ? sMIDI->GetCCValue(controller, channel) : 0;
}

uint32_t MIDI_GetEventCount() { return sMIDI != nullptr ? static_cast<uint32_t>(sMIDI->GetEventCount()) : 0u; }

struct ConstantRow {
    const char* declaration;
    const uint8_t* value;
    int line;
};

} // namespace

void SetAudioContext(Audio::SimpleAudio* audio) { sAudio = audio; }
void SetAudioGraphContext(Audio::AudioGraphRuntime* graph) { sAudioGraph = graph; }
void SetMIDIContext(InputSystem::MIDIInput* midi) { sMIDI = midi; }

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
