/*
 * Runs the behaviour trees of one World. Update visits each entity that has a tree, holds back
 * those whose interval has not passed, and hands the rest to the executor; the interval timer
 * lives on the component, so trees keep separate rhythms. Initialize and Shutdown share one reset.
 */
#include "AI/BehaviorTreeSystem.h"

#include <vector>

#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::AI {

void BehaviorTreeSystem::ResetAll()
{
    for (const ECS::Entity entity : m_World->GetEntitiesWith<ECS::BehaviorTreeComponent>()) {
        if (auto* tree = m_World->GetComponent<ECS::BehaviorTreeComponent>(entity)) {
            ResetBehaviorTree(*tree);
        }
    }
}

void BehaviorTreeSystem::Initialize()
{
    if (m_World == nullptr) {
        return;
    }
    ResetAll();
    ORVEK_LOG_INFO(EDITOR, "BehaviorTreeSystem initialized (%zu trees)",
                   m_World->GetEntitiesWith<ECS::BehaviorTreeComponent>().size());
}

void BehaviorTreeSystem::Shutdown()
{
    if (m_World != nullptr) {
        ResetAll();
    }
}

void BehaviorTreeSystem::Update(float dt)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    // A copy: a tree's actions may lead to components being added elsewhere, which can move the live list.
    const std::vector<ECS::Entity> entities = m_World->GetEntitiesWith<ECS::BehaviorTreeComponent>();
    for (const ECS::Entity entity : entities) {
        // Fetched anew for each entity, since an earlier tree's actions may have removed it.
        ECS::BehaviorTreeComponent* tree = m_World->GetComponent<ECS::BehaviorTreeComponent>(entity);
        if (tree == nullptr || !tree->enabled) {
            continue;
        }
        // With interval 0.1 and dt 0.04 the timer reads 0.04, 0.08, 0.12, so the tree runs on the
        // third frame.
        if (tree->tickInterval > 0.0f) {
            tree->tickTimer += dt;
            if (tree->tickInterval > tree->tickTimer) {
                continue;
            }
            tree->tickTimer = 0.0f;
        }
        m_Executor.TickTree(*m_World, entity, *tree, dt);
    }
}

} // namespace Orvek::AI
