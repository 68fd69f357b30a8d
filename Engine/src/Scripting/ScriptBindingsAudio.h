#pragma once

class asIScriptEngine;

// The audio modules: Audio_* (entity audio sources, one-shot sounds at a position, master and channel volumes)
// with the AUDIO_CHANNEL_* constants, AudioGraph_* (events and parameters of the audio graph) and MIDI_* (the
// MIDI input device and this frame's notes and controllers). Each function does nothing and returns its default
// while its service is null.
namespace Orvek::Scripting {

void RegisterAudioBindings(asIScriptEngine* engine);
void RegisterAudioGraphBindings(asIScriptEngine* engine);
void RegisterMIDIBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
