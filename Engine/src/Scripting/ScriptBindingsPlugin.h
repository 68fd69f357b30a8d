#pragma once

#include <string>

class asIScriptEngine;

// The plug-in module: scripts may ask whether a plug-in is loaded and which version it has, never load or
// unload one. Every query answers false or empty while the context is null.
namespace Orvek::Scripting {

/// Plugin_IsLoaded, Plugin_GetVersion, Plugin_Load, Plugin_Unload; failures are logged and registration goes on.
void RegisterPluginBindings(asIScriptEngine* engine);

/// The refused script calls: each logs one warning and changes nothing.
bool AS_Plugin_Load(const std::string& name);
void AS_Plugin_Unload(const std::string& name);

} // namespace Orvek::Scripting
