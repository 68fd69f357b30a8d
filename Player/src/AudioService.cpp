/*
 * Owns the sound service, the audio graph and MIDI input, and passes the player's start, frame and
 * stop calls on to them. Start must come before the first Update, and Shutdown detaches everything
 * again. The graph works on the sound service through a plain pointer, which fixes the order in
 * which the two are stopped and destroyed.
 */
#include "AudioService.h"

#include "Audio/AudioGraphRuntime.h"
#include "Audio/SimpleAudio.h"
#include "Build/ContentSource.h"
#include "ContentService.h"
#include "ECS/Components/AudioComponents.h"
#include "Input/MIDIInput.h"
#include "MenuSettings.h"
#include "Scripting/ScriptBindingsAudio.h"
#include "Scripting/ScriptServices.h"
#include "WorldService.h"

using Orvek::ECS::AudioChannel;

AudioService::AudioService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Graph(std::make_unique<Orvek::Audio::AudioGraphRuntime>()),
      m_Midi(std::make_unique<Orvek::InputSystem::MIDIInput>())
{
    Orvek::Audio::SimpleAudioConfig config;
    // The content service is made before this one and outlives it; its source object never changes.
    config.content = &services.Get<ContentService>().Source();
    m_Audio = std::make_unique<Orvek::Audio::SimpleAudio>(config);
}

// Members die in reverse order of declaration, so the graph goes before the sound service it
// points to.
AudioService::~AudioService() = default;

void AudioService::Start()
{
    m_Audio->Initialize();
    m_Audio->SetWorld(m_WorldService.World());
}

void AudioService::StartMidi() { m_Midi->Initialize(); }

void AudioService::AttachAudioGraph() { m_Graph->Attach(m_Audio.get()); }

void AudioService::Update(float dt)
{
    m_Audio->Update(dt);
    m_Audio->UpdateAudioSources();
}

void AudioService::UpdateAudioGraph(float dt) { m_Graph->Update(dt); }

void AudioService::UpdateMidi() { m_Midi->Update(); }

void AudioService::Shutdown()
{
    // Must come first: the graph still holds voices of the sound service, which the next line
    // stops.
    m_Graph->Reset();
    m_Audio->Shutdown();
    // Drops the World pointer given in Start, so none is left behind once the World is destroyed.
    m_Audio->SetWorld(nullptr);
}

void AudioService::ShutdownMidi() { m_Midi->Shutdown(); }

void AudioService::ApplyVolumes(const ChannelVolumes& volumes)
{
    m_Audio->SetMasterVolume(volumes.master);
    m_Audio->SetChannelVolume(AudioChannel::Music, volumes.music);
    m_Audio->SetChannelVolume(AudioChannel::SFX, volumes.sfx);
    m_Audio->SetChannelVolume(AudioChannel::Voice, volumes.voice);
}

void AudioService::OnWorldReplaced() { m_Audio->StopAll(); }

void AudioService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    // These are borrowed pointers: ownership stays here, and they are valid only while this
    // service lives.
    services.audio = m_Audio.get();
    services.audioGraph = m_Graph.get();
    services.midi = m_Midi.get();
}
