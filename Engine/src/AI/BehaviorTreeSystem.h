#pragma once

#include "AI/BehaviorTreeExecutor.h"
#include "ECS/System.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::AI {

/// Ticks every enabled behaviour tree of the World once per frame, or once per tree's tick interval. The player
/// calls it directly while a game is played; it is never one of the World's systems (those run with dt 0).
class BehaviorTreeSystem final : public ECS::ISystem {
public:
    /// The World whose trees run; not owned, null to forget it.
    void SetWorld(ECS::World* world) { m_World = world; }
    ECS::World* GetWorld() const { return m_World; }

    /// Resets every tree's run-time state and logs how many trees there are; nothing without a World.
    void Initialize();
    /// The same reset, silently.
    void Shutdown();
    /// Ticks the trees with the frame's dt; nothing while switched off or without a World.
    void Update(float dt) override;

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    const BehaviorTreeExecutor& Executor() const { return m_Executor; }

private:
    void ResetAll();

    ECS::World* m_World = nullptr;
    BehaviorTreeExecutor m_Executor;
    bool m_Enabled = true;
};

} // namespace Orvek::AI
