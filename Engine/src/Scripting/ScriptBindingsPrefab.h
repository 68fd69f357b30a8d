#pragma once

class asIScriptEngine;

// The prefab module: Prefab_Instantiate and Prefab_InstantiateEx (which count once against the frame's creation
// cap), Prefab_IsPrefabInstance and Prefab_Unpack, on the process's prefab manager and the scripts' World.
namespace Orvek::Scripting {

/// The module's four functions, in their fixed order; failures are logged and registration goes on.
void RegisterPrefabBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
