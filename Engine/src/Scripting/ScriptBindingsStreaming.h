#pragma once

class asIScriptEngine;

// The streaming module: the enum ChunkState and Streaming_* (force chunks in and out, read their states, switch
// streaming). Every function needs the streaming service and takes its null path (nothing, 0 or false) without.
namespace Orvek::Scripting {

/// The enum and the module's 6 functions; failures are logged and registration goes on.
void RegisterStreamingBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
