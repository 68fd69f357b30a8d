#pragma once

class asIScriptEngine;

// The component module: presence tests (HasComponent_<Family>) and the accessors <Family>_<Operation> of the
// rendering, camera, audio, animation, controller, physics, gameplay, level-object, tag and tilemap components.
// Every function reads the scripts' World and answers its default without it; none adds a component.
namespace Orvek::Scripting {

/// The module's functions, family by family in their fixed order; failures are logged and registration goes on.
void RegisterComponentBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
