#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;

struct ChannelVolumes;

namespace Orvek::Audio {
class AudioGraphRuntime;
class SimpleAudio;
} // namespace Orvek::Audio
namespace Orvek::InputSystem {
class MIDIInput;
}

/// Sound, the audio graph and MIDI input. The sound service starts after the physics back-ends with the World
/// and reads clips through the game's content source; the graph is attached and MIDI input starts at the end of
/// the splash. All three are stepped every frame from then on, menus open or not.
class AudioService final : public PlayerService {
public:
    explicit AudioService(PlayerServices& services);
    ~AudioService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Starts the engine on the default device and hands it the World.
    void Start();
    void StartMidi();
    void AttachAudioGraph();

    /// The sound service's frame, then the World's audio sources.
    void Update(float dt);
    void UpdateAudioGraph(float dt);
    void UpdateMidi();

    /// The graph lets go of its voices before the sound service stops.
    void Shutdown();
    void ShutdownMidi();

    /// The options' volumes: master, then the music, SFX and voice channels.
    void ApplyVolumes(const ChannelVolumes& volumes);
    /// The World was cleared for another scene: its sources' sounds go with it.
    void OnWorldReplaced();

    Orvek::Audio::SimpleAudio& Audio() { return *m_Audio; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Audio::SimpleAudio> m_Audio;
    std::unique_ptr<Orvek::Audio::AudioGraphRuntime> m_Graph;
    std::unique_ptr<Orvek::InputSystem::MIDIInput> m_Midi;
};
