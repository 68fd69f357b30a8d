#pragma once

#include <cstdint>
#include <string>

#include "ECS/Entity.h"
#include "Scripting/ScriptBindingsGameplay.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Gameplay {

/// Objective-list quests, matched by quest id (exactly) over every QuestStateComponent in storage order. A null
/// World, an unknown id or an objective index out of range changes nothing.
class QuestStateSystem final : public Scripting::IQuestControl {
public:
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// Every matching Inactive quest becomes Active with its time at 0.
    void StartQuest(ECS::World* world, const std::string& questId) override;
    /// Ticks off one objective of every matching Active quest.
    void CompleteObjective(ECS::World* world, const std::string& questId, int32_t objectiveIndex) override;
    /// Every matching quest fails, whatever its status.
    void FailQuest(ECS::World* world, const std::string& questId) override;
    /// The first matching quest's status is Active.
    bool IsQuestActive(ECS::World* world, const std::string& questId) const override;
    bool IsQuestComplete(ECS::World* world, const std::string& questId) const override;
    /// Active quests count their time and complete once every objective is.
    void Update(ECS::World* world, float dt);

private:
    bool m_Enabled = false;
};

/// Display name of a quest status, "Unknown" past Failed.
const char* QuestStatusName(uint8_t status);

/// One step of the entity's quest flow; nothing without a QuestFlowComponent or while it is disabled.
void AdvanceQuestFlow(ECS::World* world, ECS::Entity entity, float dt);
/// Clears the flow's run: Inactive, no active or completed nodes, no timers or counters, nothing reached.
void ResetQuestFlow(ECS::World* world, ECS::Entity entity);
/// Adds amount to an objective node's progress counter; false when the entity has no flow or the node no meta.
bool AddQuestObjectiveProgress(ECS::World* world, ECS::Entity entity, uint32_t nodeId, int32_t amount = 1);

} // namespace Orvek::Gameplay
