#pragma once

class asIScriptEngine;

// The portal module: NG_* functions over one web-game portal client. The player never hands it a client, so in
// the player every function returns false or "" and no request is sent.
namespace Orvek::Scripting {

/// The nine NG_ functions in their fixed order; nothing for a null engine.
void RegisterNewgroundsBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
