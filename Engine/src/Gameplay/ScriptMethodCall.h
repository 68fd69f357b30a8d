#pragma once

#include <string>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Scripting {
class ScriptEngine;
}

namespace Orvek::Gameplay {

/// Calls "void <name>()" on each initialised script instance of the entity that has it; nothing without an
/// engine, a name or a script component. The script component is fetched again after every call: the method
/// may add components (moving the pool) or destroy the entity. declaration is a reused text buffer.
void CallScriptMethod(Scripting::ScriptEngine* engine, ECS::World& world, ECS::Entity entity, const std::string& name,
                      std::string& declaration);

} // namespace Orvek::Gameplay
