#pragma once

class asIScriptEngine;

// The sprite module: texture, colour, opacity, flipping, order and visibility of an entity's 2D sprite, and
// playing or stopping its frame animation, on the scripts' World.
namespace Orvek::Scripting {

/// The module's thirteen functions, in their fixed order; failures are logged and registration goes on.
void RegisterSpriteBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
