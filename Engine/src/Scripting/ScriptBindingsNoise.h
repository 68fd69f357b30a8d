#pragma once

class asIScriptEngine;

// The noise module: Noise_* samples seeded value, gradient, simplex and cellular noise, fractal sums and domain
// warps. The functions are pure: no World, no state, no allocation, no failure.
namespace Orvek::Scripting {

/// The module's sixteen functions; failures are logged and registration goes on.
void RegisterNoiseBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
