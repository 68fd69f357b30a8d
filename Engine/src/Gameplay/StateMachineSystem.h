#pragma once

#include <string>

namespace Orvek::ECS {
class World;
struct StateMachineComponent;
struct StateMachineCondition;
} // namespace Orvek::ECS

namespace Orvek::Scripting {
class ScriptEngine;
}

namespace Orvek::Gameplay {

/// Runs the entities' state-machine components: enters the first state, takes at most one transition a
/// frame and calls the states' enter, update and exit methods on the entity's scripts.
class StateMachineSystem {
public:
    /// State methods run on this engine; null (the default) skips them.
    void SetScriptEngine(Scripting::ScriptEngine* engine) { m_ScriptEngine = engine; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    void Update(ECS::World& world, float dt);

private:
    Scripting::ScriptEngine* m_ScriptEngine = nullptr;
    bool m_Enabled = true;
    std::string m_Declaration; ///< reused from frame to frame
};

/// Whether the condition holds against the machine's parameters and set triggers.
bool StateMachineConditionHolds(const ECS::StateMachineComponent& machine, const ECS::StateMachineCondition& condition);

} // namespace Orvek::Gameplay
