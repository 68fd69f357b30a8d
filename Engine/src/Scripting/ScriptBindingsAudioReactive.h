#pragma once

class asIScriptEngine;

// The audio-reactive module: RTPC parameters, beat clocks, the conductor, audio-reactive values, side-chain
// ducking and morph-target weights of an entity, on the scripts' World. No World stores these components in
// the player, so there every getter answers its default.
namespace Orvek::Scripting {

/// The module's seventeen functions; failures are logged and registration goes on.
void RegisterAudioReactiveBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
