/*
 * Steps a quest node graph held in an entity's QuestFlowComponent. AdvanceQuestFlow starts an
 * inactive flow, then visits the nodes that were active when the step began and finishes those
 * whose requirement is met. Finishing a node moves it from the active set to the completed set and
 * activates the nodes linked to its outputs, until an end node sets the final status. Objective
 * counters are raised from outside through AddQuestObjectiveProgress and read on the next visit.
 * ResetQuestFlow returns the component to the state from which the next step starts over.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/QuestStateSystem.h"
#include "Logging/Logger.h"

namespace Orvek::Gameplay {

using namespace ECS;

namespace {

// These values are compared with the nodeType stored in the node's meta, so renumbering them
// changes how existing node data runs.
enum FlowNodeType : uint8_t {
    kStart = 0,
    kObjective = 1,
    kTimer = 2,
    kEvent = 3,
    kCondition = 4,
    kConditionAlt = 5,
    kReward = 6,
    kEnd = 7,
};

// The fallback stands in for a missing key only. A key present with empty text returns that empty
// text, which the parsers below read as 0.
std::string Property(const QuestNodeMeta& meta, const char* key, const char* fallback)
{
    const auto found = meta.properties.find(key);
    return found != meta.properties.end() ? found->second : std::string(fallback);
}

/// Whole numbers and seconds as text; what does not parse reads as 0.
long ParseWhole(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
float ParseSeconds(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// Looks the node up without inserting, so a node lacking meta gets no entry and references into
// nodeMeta held by the caller stay valid.
void MarkReached(QuestFlowComponent& flow, uint32_t nodeId)
{
    if (const auto meta = flow.nodeMeta.find(nodeId); meta != flow.nodeMeta.end()) {
        meta->second.reached = true;
    }
}

/// Activates every node across the links of pin; completed nodes stay completed, so every flow settles.
void ActivateLinked(QuestFlowComponent& flow, uint32_t pinId)
{
    for (const uint32_t linkId : flow.graph.GetLinksForPin(pinId)) {
        const VisualScript::GraphLink* link = flow.graph.FindLink(linkId);
        if (link == nullptr) {
            continue;
        }
        // The pin may sit at either end of the link, so the node to activate is the one at the
        // opposite end.
        const uint32_t otherPin = link->startPinId == pinId ? link->endPinId : link->startPinId;
        const uint32_t nodeId = flow.graph.GetPinNodeId(otherPin);
        // Node id 0 means the pin belongs to no node. A node with several incoming links is
        // activated by the first one reached; it does not wait for the others.
        if (nodeId != 0 && !flow.completedNodes.contains(nodeId)) {
            flow.activeNodes.insert(nodeId);
            MarkReached(flow, nodeId);
        }
    }
}

void CompleteNode(QuestFlowComponent& flow, uint32_t nodeId)
{
    // The node is recorded as completed before its outputs are walked, so a link leading back to
    // it cannot activate it again.
    flow.activeNodes.erase(nodeId);
    flow.completedNodes.insert(nodeId);
    if (const VisualScript::GraphNode* node = flow.graph.FindNode(nodeId)) {
        // A copy of the pin ids: activation does not touch the graph, but keep the walk independent of it.
        for (const VisualScript::NodePin& pin : node->outputs) {
            ActivateLinked(flow, pin.id);
        }
    }
}

// A node without a conditionType, or with a type not handled here, counts as holding and so
// follows its first output.
bool EvaluateCondition(const QuestFlowComponent& flow, const QuestNodeMeta& meta)
{
    const auto type = meta.properties.find("conditionType");
    if (type == meta.properties.end()) {
        return true;
    }
    // "key", "operator" and "value" are carried for the editor; no condition compares them yet.
    if (type->second == "questComplete") {
        return flow.status == QuestStatus::Completed;
    }
    return true;
}

} // namespace

void AdvanceQuestFlow(World* world, Entity entity, float dt)
{
    if (world == nullptr) {
        return;
    }
    QuestFlowComponent* flow = world->GetComponent<QuestFlowComponent>(entity);
    if (flow == nullptr || !flow->enabled) {
        return;
    }
    // There is no return after starting, so the start node is already visited in this same step.
    // With start linked to an objective, step 1 completes the start and step 2 is the first to
    // check the objective.
    if (flow->status == QuestStatus::Inactive) {
        flow->status = QuestStatus::Active;
        // Without a start node the flow still becomes Active, but nothing is added for it to
        // visit.
        if (flow->startNodeId != 0) {
            const auto start = static_cast<uint32_t>(flow->startNodeId);
            flow->activeNodes.insert(start);
            MarkReached(*flow, start);
        }
    }
    // A Completed or Failed flow stays as it is until ResetQuestFlow makes it Inactive again.
    if (flow->status != QuestStatus::Active) {
        return;
    }
    // Nodes activated during this visit wait for the next frame.
    const std::vector<uint32_t> visit(flow->activeNodes.begin(), flow->activeNodes.end());
    // Points into the component's own string, so questId must not be changed while the loop below
    // runs.
    const char* questId = flow->questId.c_str();
    for (const uint32_t nodeId : visit) {
        if (flow->completedNodes.contains(nodeId)) {
            continue;
        }
        const auto metaFound = flow->nodeMeta.find(nodeId);
        // A node without meta cannot be run; it stays in the active set and is passed over.
        if (metaFound == flow->nodeMeta.end()) {
            continue;
        }
        const QuestNodeMeta& meta = metaFound->second;
        switch (meta.nodeType) {
        case kObjective: {
            // The target is at least 1, so "0", a negative number or unreadable text all ask for
            // one unit of progress. With "3", counters of 1 and 2 keep the node active and 3
            // completes it.
            const long target = std::max(1L, ParseWhole(Property(meta, "targetCount", "1")));
            if (flow->nodeCounters[nodeId] >= target) {
                CompleteNode(*flow, nodeId);
            }
            break;
        }
        case kTimer: {
            float duration = ParseSeconds(Property(meta, "duration", "1"));
            // Written as a negated comparison so that NaN also falls back to one second, along
            // with zero and negative durations.
            if (!(duration > 0.0f)) {
                duration = 1.0f;
            }
            float& timer = flow->nodeTimers[nodeId];
            // Time counts only on visits, so a timer activated in this step gets its first dt in
            // the next one. With duration 1 and dt 0.4 it completes on its third visit, at 1.2;
            // the surplus 0.2 is not passed on.
            timer += dt;
            if (timer >= duration) {
                CompleteNode(*flow, nodeId);
            }
            break;
        }
        case kEvent: {
            const std::string eventName = Property(meta, "eventName", "");
            if (!eventName.empty()) {
                ORVEK_LOG_INFO(EDITOR, "Quest '%s': Event fired - '%s'", questId, eventName.c_str());
            }
            CompleteNode(*flow, nodeId);
            break;
        }
        case kCondition:
        case kConditionAlt: {
            const bool holds = EvaluateCondition(*flow, meta);
            // CompleteNode is not used here because it would activate the nodes behind every
            // output, while a condition must follow just one.
            flow->activeNodes.erase(nodeId);
            flow->completedNodes.insert(nodeId);
            if (const VisualScript::GraphNode* node = flow->graph.FindNode(nodeId)) {
                // Output 0 is the branch for a condition that holds, output 1 for one that does
                // not. If that output does not exist the node still completes, but leads nowhere.
                const std::size_t branch = holds ? 0 : 1;
                if (branch < node->outputs.size()) {
                    ActivateLinked(*flow, node->outputs[branch].id);
                }
            }
            break;
        }
        case kReward: {
            const std::string rewardType = Property(meta, "rewardType", "custom");
            const std::string amount = Property(meta, "amount", "1");
            ORVEK_LOG_INFO(EDITOR, "Quest '%s': Reward granted - %s x%s", questId, rewardType.c_str(), amount.c_str());
            CompleteNode(*flow, nodeId);
            break;
        }
        case kEnd: {
            // Only the exact text "failed" fails the quest; any other endStatus completes it.
            flow->status =
                Property(meta, "endStatus", "complete") == "failed" ? QuestStatus::Failed : QuestStatus::Completed;
            flow->activeNodes.clear();
            ORVEK_LOG_INFO(EDITOR, "Quest '%s': %s", questId, QuestStatusName(static_cast<uint8_t>(flow->status)));
            // Leaves the remaining nodes of this visit unrun, so nothing can be activated after
            // the quest has ended.
            return;
        }
        default: // the start node, and types the reader turned into it
            CompleteNode(*flow, nodeId);
            break;
        }
    }
}

void ResetQuestFlow(World* world, Entity entity)
{
    QuestFlowComponent* flow = world != nullptr ? world->GetComponent<QuestFlowComponent>(entity) : nullptr;
    if (flow == nullptr) {
        return;
    }
    flow->status = QuestStatus::Inactive;
    flow->activeNodes.clear();
    flow->completedNodes.clear();
    flow->nodeTimers.clear();
    flow->nodeCounters.clear();
    // The meta entries describe the graph and are kept; only their reached mark belongs to the
    // run.
    for (auto& [id, meta] : flow->nodeMeta) {
        meta.reached = false;
    }
}

bool AddQuestObjectiveProgress(World* world, Entity entity, uint32_t nodeId, int32_t amount)
{
    QuestFlowComponent* flow = world != nullptr ? world->GetComponent<QuestFlowComponent>(entity) : nullptr;
    if (flow == nullptr || !flow->nodeMeta.contains(nodeId)) {
        return false;
    }
    // Neither the flow's status nor the node's type is checked, so progress added before an
    // objective becomes active still counts once it is visited. The first addition starts from 0.
    flow->nodeCounters[nodeId] += amount;
    return true;
}

} // namespace Orvek::Gameplay
