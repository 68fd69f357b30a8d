#pragma once

class asIScriptEngine;

// The flower module: Flower_* (read and tune the tether, grab, stem and jelly components of an entity). It has no
// service of its own: it reaches the World through the scripts' World. Values are stored as given; the
// flower system reads them on its next update.
namespace Orvek::Scripting {

/// The module's 24 functions; failures are logged and registration goes on.
void RegisterFlowerBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
