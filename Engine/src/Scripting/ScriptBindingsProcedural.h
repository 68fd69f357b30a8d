#pragma once

class asIScriptEngine;

// The procedural module: ProceduralGen_* runs the level and terrain generators, keeps the last grid for reading
// cell by cell, and turns a byte grid into "Wall" and "Floor" entities of the World. Requests past a generator's
// bounds generate nothing and are logged once.
namespace Orvek::Scripting {

/// The module's fourteen functions; failures are logged and registration goes on.
void RegisterProceduralBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
