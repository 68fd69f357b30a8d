/*
 * Runs quests made of a flat objective list, stored in QuestStateComponent. The calls by quest id
 * change or read the matching components at once, while Update adds time and turns an Active quest
 * into a Completed one. Ticking the last objective therefore leaves the quest Active until the
 * next Update of an enabled system. The queries look at the first match only, whereas the changing
 * calls reach every match.
 */
#include "Gameplay/QuestStateSystem.h"

#include <algorithm>
#include <vector>

#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"

namespace Orvek::Gameplay {

using namespace ECS;

namespace {

// The visitor returns true to go on to the next match and false to stop. Entities whose component
// can no longer be found are skipped.
template <typename Visit>
void ForEachMatching(World& world, const std::string& questId, Visit visit)
{
    // A copy: a visit may not change the storage, but the lookups lock one at a time.
    const std::vector<Entity> entities = world.GetEntitiesWith<QuestStateComponent>();
    for (const Entity e : entities) {
        if (auto* quest = world.GetComponent<QuestStateComponent>(e); quest != nullptr && quest->questId == questId) {
            if (!visit(*quest)) {
                return;
            }
        }
    }
}

} // namespace

// The numbers must follow the values of QuestStatus, because AdvanceQuestFlow passes that enum
// cast to a byte.
const char* QuestStatusName(uint8_t status)
{
    switch (status) {
    case 0: return "Inactive";
    case 1: return "Active";
    case 2: return "Completed";
    case 3: return "Failed";
    default: return "Unknown";
    }
}

void QuestStateSystem::StartQuest(World* world, const std::string& questId)
{
    if (world == nullptr) {
        return;
    }
    ForEachMatching(*world, questId, [](QuestStateComponent& quest) {
        // Only Inactive quests start, so a repeated call does not reset the time of a running
        // quest, nor does it revive a failed or completed one.
        if (quest.status == QuestStatus::Inactive) {
            quest.status = QuestStatus::Active;
            quest.timeElapsed = 0.0f;
        }
        return true;
    });
}

void QuestStateSystem::CompleteObjective(World* world, const std::string& questId, int32_t objectiveIndex)
{
    if (world == nullptr || objectiveIndex < 0) {
        return;
    }
    ForEachMatching(*world, questId, [objectiveIndex](QuestStateComponent& quest) {
        const auto count = static_cast<int32_t>(quest.objectiveFlags.size());
        if (quest.status == QuestStatus::Active && objectiveIndex < count) {
            quest.objectiveFlags[static_cast<std::size_t>(objectiveIndex)].complete = true;
            // Follows the objective ticked last, not the first one still open. With three
            // objectives, ticking index 2 gives 3, the count itself, and ticking index 0
            // afterwards gives 1.
            quest.currentObjective = std::min(count, objectiveIndex + 1);
        }
        return true;
    });
}

void QuestStateSystem::FailQuest(World* world, const std::string& questId)
{
    if (world == nullptr) {
        return;
    }
    ForEachMatching(*world, questId, [](QuestStateComponent& quest) {
        quest.status = QuestStatus::Failed;
        return true;
    });
}

bool QuestStateSystem::IsQuestActive(World* world, const std::string& questId) const
{
    bool active = false;
    if (world != nullptr) {
        ForEachMatching(*world, questId, [&active](QuestStateComponent& quest) {
            active = quest.status == QuestStatus::Active;
            // Stops at the first match, so later quests with the same id do not affect the answer;
            // without a match the result stays false.
            return false;
        });
    }
    return active;
}

bool QuestStateSystem::IsQuestComplete(World* world, const std::string& questId) const
{
    bool complete = false;
    if (world != nullptr) {
        ForEachMatching(*world, questId, [&complete](QuestStateComponent& quest) {
            complete = quest.status == QuestStatus::Completed;
            return false;
        });
    }
    return complete;
}

void QuestStateSystem::Update(World* world, float dt)
{
    // The system starts out disabled, so no time is counted and no quest completes here until
    // SetEnabled(true) is called.
    if (!m_Enabled || world == nullptr) {
        return;
    }
    const std::vector<Entity> entities = world->GetEntitiesWith<QuestStateComponent>();
    for (const Entity e : entities) {
        auto* quest = world->GetComponent<QuestStateComponent>(e);
        if (quest == nullptr || quest->status != QuestStatus::Active) {
            continue;
        }
        quest->timeElapsed += dt;
        const auto& objectives = quest->objectiveFlags;
        // all_of is true for an empty list, so without the empty check a quest with no objectives
        // would complete on its first update.
        if (!objectives.empty() &&
            std::all_of(objectives.begin(), objectives.end(), [](const QuestObjective& o) { return o.complete; })) {
            quest->status = QuestStatus::Completed;
        }
    }
}

} // namespace Orvek::Gameplay
