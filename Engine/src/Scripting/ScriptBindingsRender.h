#pragma once

#include <functional>

class asIScriptEngine;

namespace Orvek::ECS {
struct PostProcessSettings;
}

// The rendering module: PostProcess_* (the post-processing settings scripts start from). Every function does
// nothing and returns its default while its context is null.
namespace Orvek::Scripting {

/// The module's functions, each setter followed by its getter; failures are logged and registration goes on.
void RegisterRenderBindings(asIScriptEngine* engine);

/// The block the PostProcess_* functions read and write: the scene's settings, from which the player rebuilds
/// the block it draws with (so a script value never undoes an accessibility choice). changed runs after every
/// write and does that rebuild; it may be empty. Not owned; null for none.
void SetPostProcessContext(ECS::PostProcessSettings* settings, std::function<void()> changed = {});

} // namespace Orvek::Scripting
