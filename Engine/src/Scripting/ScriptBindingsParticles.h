#pragma once

class asIScriptEngine;

// The particle module: playing, stopping and retuning an entity's CPU particle emitter on the scripts' World,
// and its named presets.
namespace Orvek::Scripting {

/// The module's fourteen functions, in their fixed order; failures are logged and registration goes on.
void RegisterParticleBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
