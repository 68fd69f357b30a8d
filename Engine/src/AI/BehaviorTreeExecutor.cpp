/*
 * Evaluates one entity's behaviour tree, from the root down, on each TickTree call. TickNode
 * recurses through composites and decorators to the actions and conditions, and their statuses
 * travel back up to decide what the parents return. One context is shared by the whole recursion,
 * so the visit budget counts for the tree as a whole and not per branch. What must survive until
 * the next tick (timers, repeat counters, blackboard, statuses) lives in the component, with
 * timers and counters keyed by node id.
 */
#include "AI/BehaviorTreeExecutor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "AI/BehaviorTreeChildren.h"
#include "AI/PropertyNumbers.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::AI {

using ECS::BehaviorTreeComponent;
using ECS::BehaviorTreeNodeMeta;
using ECS::BlackboardValue;
using Math::Vector3;

namespace {

// The root is at depth 0, so depths 0 to 64 run and 65 fails. This also ends the recursion when
// links form a cycle.
constexpr int kMaxDepth = 64;

/// The property's text, or null when the node does not have it.
const std::string* FindProperty(const BehaviorTreeNodeMeta& meta, const char* name)
{
    const auto found = meta.properties.find(name);
    return found != meta.properties.end() ? &found->second : nullptr;
}

// The absent value stands in only for a missing property; text that is present always goes through
// the parser.
double PropertyFloat(const BehaviorTreeNodeMeta& meta, const char* name, double absent)
{
    const std::string* text = FindProperty(meta, name);
    return text != nullptr ? ParsePropertyFloat(*text) : absent;
}

/// Adds dt to the node's timer; true (and the timer back at 0) once it reaches duration.
bool AdvanceTimer(BehaviorTreeContext& context, uint32_t nodeId, double duration)
{
    // A node's first use creates its timer at 0. With duration 1.0 and dt 0.4 the timer reads 0.4,
    // 0.8, then 1.2, so the third call returns true and the surplus 0.2 is dropped.
    float& timer = context.tree->nodeTimers[nodeId];
    timer += context.dt;
    if (duration <= timer) {
        timer = 0.0f;
        return true;
    }
    return false;
}

/// Steps the entity's position straight towards point by dt x moveSpeed (not clamped to the distance).
BTStatus MoveTowards(BehaviorTreeContext& context, const Vector3& point)
{
    // Callers must have checked that both transform and ai are set.
    Vector3& position = context.transform->position;
    const float distance = Math::Distance(position, point);
    if (distance <= context.ai->stoppingDistance) {
        return BTStatus::Success;
    }
    // Matters when the stopping distance is below 1e-4: the division by distance further down
    // would otherwise blow up close to the point.
    if (distance < 1e-4f) {
        return BTStatus::Running;
    }
    // The division gives a unit direction. At distance 10 with dt 0.5 and speed 4, the entity
    // moves 2 units.
    position += (point - position) / distance * (context.dt * context.ai->moveSpeed);
    return BTStatus::Running;
}

/// The target's position when the agent has a target with a transform.
std::optional<Vector3> TargetPosition(const BehaviorTreeContext& context)
{
    // A returned position therefore implies that ai is not null, which TargetInDetectionRange
    // relies on.
    if (context.ai == nullptr || context.ai->target == ECS::kNullEntity) {
        return std::nullopt;
    }
    const auto* target = context.world->GetComponent<ECS::TransformComponent>(context.ai->target);
    if (target == nullptr) {
        return std::nullopt;
    }
    return target->position;
}

// An operator text outside these six compares as false, so the condition node fails.
template <typename T>
bool CompareOrdered(const T& left, const T& right, const std::string& op)
{
    if (op == "==") {
        return left == right;
    }
    if (op == "!=") {
        return left != right;
    }
    if (op == "<") {
        return left < right;
    }
    if (op == ">") {
        return left > right;
    }
    if (op == "<=") {
        return left <= right;
    }
    if (op == ">=") {
        return left >= right;
    }
    return false;
}

bool CompareBlackboardEntry(const BlackboardValue& entry, const std::string& op, const std::string& value)
{
    // The cases follow the order of the variant's alternatives: bool, int32_t, float, string.
    // Reordering them there means reordering them here.
    switch (entry.index()) {
    case 0:
        if (op == "==" || op == "!=") {
            // Any text other than "true" counts as false, so a stored false with value "no" passes
            // "==" and fails "!=". The outer comparison flips the result for "!=".
            return (std::get<bool>(entry) == (value == "true")) == (op == "==");
        }
        return false;
    case 1: return CompareOrdered<long>(std::get<int32_t>(entry), ParsePropertyLong(value), op);
    case 2: return CompareOrdered<double>(std::get<float>(entry), ParsePropertyFloat(value), op);
    case 3:
        if (op == "==" || op == "!=") {
            return (std::get<std::string>(entry) == value) == (op == "==");
        }
        return false;
    default: return false; // vectors and entities have no comparison
    }
}

BTStatus FromBool(bool success) { return success ? BTStatus::Success : BTStatus::Failure; }

} // namespace

// Maps the stored type number to the group that handles it. Numbers outside 1 to 19 fall through
// to Root and simply tick their first child. The ranges must stay in step with BTNodeType, because
// the handlers' default branches take whatever type is left in their group.
BTNodeCategory BehaviorTreeExecutor::GetNodeCategory(uint8_t nodeType)
{
    if (nodeType >= 1 && nodeType <= 3) {
        return BTNodeCategory::Composite;
    }
    if (nodeType >= 4 && nodeType <= 8) {
        return BTNodeCategory::Decorator;
    }
    if (nodeType >= 9 && nodeType <= 14) {
        return BTNodeCategory::Action;
    }
    if (nodeType >= 15 && nodeType <= 19) {
        return BTNodeCategory::Condition;
    }
    return BTNodeCategory::Root;
}

BTStatus BehaviorTreeExecutor::TickTree(ECS::World& world, ECS::Entity entity, BehaviorTreeComponent& tree,
                                        float dt) const
{
    // Node id 0 means that no root is set.
    if (!tree.enabled || tree.rootNodeId == 0) {
        return BTStatus::Failure;
    }
    if (!tree.blackboardInitialized) {
        // Values written before the first tick are dropped: the defaults are the tree's starting state.
        Blackboard::Clear(tree.blackboard);
        for (const ECS::BlackboardDefault& entry : tree.blackboardDefaults) {
            Blackboard::Set(tree.blackboard, entry.key, entry.value);
        }
        // Later ticks keep what the nodes wrote; the defaults return only after this flag has been
        // cleared.
        tree.blackboardInitialized = true;
    }
    BehaviorTreeContext context;
    context.world = &world;
    context.entity = entity;
    context.tree = &tree;
    // Either component may be missing. The nodes that need one check for null and fail, so the
    // rest of the tree still runs.
    context.ai = world.GetComponent<ECS::AIControllerComponent>(entity);
    context.transform = world.GetComponent<ECS::TransformComponent>(entity);
    context.dt = dt;
    const BTStatus status = TickNode(context, tree.rootNodeId, 0);
    // The flag is raised by a refused visit, not by the last allowed one: a tree that needs
    // exactly 10000 visits gives no warning.
    if (context.budgetExhausted && !tree.visitBudgetWarned) {
        tree.visitBudgetWarned = true;
        ORVEK_LOG_WARN(EDITOR,
                       "BehaviorTreeSystem: tree of entity %llu needed more than %u node visits in one tick; "
                       "the rest failed",
                       static_cast<unsigned long long>(entity), kTickVisitBudget);
    }
    return status;
}

BTStatus BehaviorTreeExecutor::TickNode(BehaviorTreeContext& context, uint32_t nodeId, int depth) const
{
    // Both refusals, for depth and for budget, return before anything is recorded, so such a node
    // keeps its status from an earlier visit.
    if (depth > kMaxDepth) {
        return BTStatus::Failure;
    }
    if (context.visitsLeft == 0) {
        context.budgetExhausted = true;
        return BTStatus::Failure;
    }
    // Charged before the look-up, so a link to a missing node costs a visit too.
    --context.visitsLeft;
    BehaviorTreeComponent& tree = *context.tree;
    const auto metaEntry = tree.nodeMeta.find(nodeId);
    if (metaEntry == tree.nodeMeta.end()) {
        return BTStatus::Failure;
    }
    // The map does not change during a tick (nodes only write timers, counters and statuses), so the meta
    // reference stays valid across the children's ticks.
    BehaviorTreeNodeMeta& meta = metaEntry->second;
    BTStatus status = BTStatus::Failure;
    switch (GetNodeCategory(meta.nodeType)) {
    case BTNodeCategory::Root: {
        // A root ticks only its topmost child; further children are ignored.
        const std::vector<uint32_t>& children = GetSortedChildren(context, nodeId);
        status = children.empty() ? BTStatus::Failure : TickNode(context, children.front(), depth + 1);
        break;
    }
    case BTNodeCategory::Composite: status = TickComposite(context, nodeId, meta, depth); break;
    case BTNodeCategory::Decorator: status = TickDecorator(context, nodeId, meta, depth); break;
    case BTNodeCategory::Action: status = TickAction(context, nodeId, meta); break;
    case BTNodeCategory::Condition: status = TickCondition(context, nodeId, meta); break;
    }
    // Recorded after the children have returned, in the map and in the node's own meta, so the two
    // agree.
    tree.nodeStatus[nodeId] = static_cast<uint8_t>(status);
    meta.lastStatus = static_cast<uint8_t>(status);
    // Parents write after their children: with leaf 7 Running under sequence 3 under root 1, the
    // field takes 7, 3 and ends as 1.
    if (status == BTStatus::Running) {
        tree.runningNodeId = nodeId;
    }
    return status;
}

const std::vector<uint32_t>& BehaviorTreeExecutor::GetSortedChildren(const BehaviorTreeContext& context,
                                                                     uint32_t nodeId) const
{
    // The first call for a graph builds the index, later ones are a hash look-up. Callers hold the
    // reference while they tick children, so nothing reached during a tick may change the graph's
    // node or link lists.
    return ChildrenIndexOf(*context.tree).Of(nodeId);
}

BTStatus BehaviorTreeExecutor::TickComposite(BehaviorTreeContext& context, uint32_t nodeId,
                                             const BehaviorTreeNodeMeta& meta, int depth) const
{
    const std::vector<uint32_t>& children = GetSortedChildren(context, nodeId);
    if (children.empty()) {
        return BTStatus::Failure;
    }
    switch (static_cast<BTNodeType>(meta.nodeType)) {
    case BTNodeType::Selector:
        // Tries children from the top on every tick, so an upper child that stops failing takes
        // over from a lower one that was Running. Failure, Running, Success returns Running and
        // never ticks the third child.
        for (const uint32_t child : children) {
            if (const BTStatus status = TickNode(context, child, depth + 1); status != BTStatus::Failure) {
                return status;
            }
        }
        return BTStatus::Failure;
    case BTNodeType::Sequence:
        // Starts from the first child even when a later one was Running, so the earlier children
        // must succeed again on this tick before the later one is reached.
        for (const uint32_t child : children) {
            if (const BTStatus status = TickNode(context, child, depth + 1); status != BTStatus::Success) {
                return status;
            }
        }
        return BTStatus::Success;
    default: { // Parallel
        std::size_t successes = 0;
        std::size_t failures = 0;
        // Every child is ticked before the policy is applied; there is no early exit, so side
        // effects of all children happen even when the result is already settled.
        for (const uint32_t child : children) {
            const BTStatus status = TickNode(context, child, depth + 1);
            successes += status == BTStatus::Success;
            failures += status == BTStatus::Failure;
        }
        const std::string* policy = FindProperty(meta, "policy");
        if (policy != nullptr && *policy == "RequireAll") {
            // As the trees authored for it expect: "RequireAll" succeeds as soon as one child succeeded.
            if (successes > 0) {
                return BTStatus::Success;
            }
            // Without a success, Failure, Failure, Running gives Running; only when all three fail
            // does the node fail.
            return failures == children.size() ? BTStatus::Failure : BTStatus::Running;
        }
        // Any other policy, or none, needs every child to succeed. A single failure outweighs
        // children still Running, while Success with Running stays Running.
        if (successes == children.size()) {
            return BTStatus::Success;
        }
        return failures > 0 ? BTStatus::Failure : BTStatus::Running;
    }
    }
}

BTStatus BehaviorTreeExecutor::TickDecorator(BehaviorTreeContext& context, uint32_t nodeId,
                                             const BehaviorTreeNodeMeta& meta, int depth) const
{
    const std::vector<uint32_t>& children = GetSortedChildren(context, nodeId);
    if (children.empty()) {
        return BTStatus::Failure;
    }
    // Decorators wrap one child: the topmost is used and any others are never ticked.
    const uint32_t child = children.front();
    switch (static_cast<BTNodeType>(meta.nodeType)) {
    case BTNodeType::Inverter: {
        const BTStatus status = TickNode(context, child, depth + 1);
        // Running has no opposite, so it passes through unchanged.
        if (status == BTStatus::Running) {
            return status;
        }
        return status == BTStatus::Success ? BTStatus::Failure : BTStatus::Success;
    }
    case BTNodeType::Repeater: {
        const std::string* countText = FindProperty(meta, "count");
        // A missing count becomes 0, which repeats without end.
        const long count = countText != nullptr ? ParsePropertyLong(*countText) : 0;
        const BTStatus status = TickNode(context, child, depth + 1);
        if (status == BTStatus::Running) {
            return status;
        }
        // Counts finished runs of the child, whether they succeeded or failed; a tick that leaves
        // it Running is not counted. With count 3, the first two finishes return Running so that
        // the next tick starts the child again, and the third returns the child's own status and
        // clears the counter.
        int32_t& counter = context.tree->repeatCounters[nodeId];
        ++counter;
        if (count <= 0 || counter < count) {
            return BTStatus::Running;
        }
        counter = 0;
        return status;
    }
    case BTNodeType::Timeout: {
        // Time is added before the child runs, and the child is not ticked on the call that
        // reaches the limit. With duration 1.0 and dt 0.5 the child is ticked once, then the
        // second call fails.
        if (AdvanceTimer(context, nodeId, PropertyFloat(meta, "duration", 5.0))) {
            return BTStatus::Failure;
        }
        const BTStatus status = TickNode(context, child, depth + 1);
        if (status != BTStatus::Running) {
            // The child finished in time, so its next run gets the full duration again.
            context.tree->nodeTimers[nodeId] = 0.0f;
        }
        return status;
    }
    case BTNodeType::ForceSuccess: {
        const BTStatus status = TickNode(context, child, depth + 1);
        // Only a finished result is replaced; hiding Running would make the parent treat
        // unfinished work as done.
        return status == BTStatus::Running ? status : BTStatus::Success;
    }
    default: { // ForceFailure
        const BTStatus status = TickNode(context, child, depth + 1);
        return status == BTStatus::Running ? status : BTStatus::Failure;
    }
    }
}

BTStatus BehaviorTreeExecutor::TickAction(BehaviorTreeContext& context, uint32_t nodeId,
                                          const BehaviorTreeNodeMeta& meta) const
{
    switch (static_cast<BTNodeType>(meta.nodeType)) {
    case BTNodeType::MoveToTarget:
        if (context.ai == nullptr || context.transform == nullptr) {
            return BTStatus::Failure;
        }
        // Heads for the position stored in the controller, not for the target entity's transform
        // that the range conditions measure against.
        return MoveTowards(context, context.ai->targetPosition);
    case BTNodeType::AttackTarget:
        // Damage is the controller's attack state's business; the action only starts the cooldown.
        if (context.ai == nullptr) {
            return BTStatus::Failure;
        }
        // Neither target nor range is checked here; a tree that needs those tests puts condition
        // nodes ahead. Each call sets the cooldown back to its full length.
        context.ai->cooldownTimer = context.ai->attackCooldown;
        return BTStatus::Success;
    case BTNodeType::Patrol: {
        if (context.ai == nullptr || context.transform == nullptr || context.ai->patrolPoints.empty()) {
            return BTStatus::Failure;
        }
        ECS::AIControllerComponent& ai = *context.ai;
        // An index past a list that shrank at run time wraps instead of reading past its end.
        const uint64_t count = ai.patrolPoints.size();
        // The empty list was turned away above, so the modulo never divides by zero. Index 5 with
        // three points selects point 2.
        const Vector3 point = ai.patrolPoints[ai.patrolIndex % count];
        // Arrival is tested here and not left to MoveTowards, because it must advance the index.
        // The entity stands still for that tick, and after the last point the index returns to 0.
        if (Math::Distance(context.transform->position, point) <= ai.stoppingDistance) {
            ai.patrolIndex = (ai.patrolIndex + 1) % count;
            return BTStatus::Running;
        }
        MoveTowards(context, point);
        return BTStatus::Running; // a patrol never ends
    }
    case BTNodeType::Wait:
        // Time passes only on ticks that reach this node. If another branch takes over midway, the
        // timer keeps its value and the wait later goes on from there.
        return AdvanceTimer(context, nodeId, PropertyFloat(meta, "duration", 1.0)) ? BTStatus::Success
                                                                                   : BTStatus::Running;
    case BTNodeType::PlayAnimation: {
        const std::string* clip = FindProperty(meta, "animation");
        auto* animator = context.world->GetComponent<ECS::AnimatorComponent>(context.entity);
        if (clip == nullptr || animator == nullptr) {
            return BTStatus::Failure;
        }
        // Success means the clip was started; the node does not wait for it to end.
        animator->player.Play(*clip, 0.0f);
        return BTStatus::Success;
    }
    default: { // SetBlackboard
        const std::string* key = FindProperty(meta, "key");
        const std::string* value = FindProperty(meta, "value");
        if (key == nullptr || value == nullptr) {
            return BTStatus::Failure;
        }
        const std::string* typeText = FindProperty(meta, "type");
        // A missing or unknown type stores the text as it is.
        const std::string type = typeText != nullptr ? *typeText : "string";
        BlackboardValue stored;
        if (type == "bool") {
            stored = *value == "true";
        } else if (type == "int") {
            stored = static_cast<int32_t>(ParsePropertyLong(*value));
        } else if (type == "float") {
            stored = static_cast<float>(ParsePropertyFloat(*value));
        } else {
            stored = *value;
        }
        // The stored type decides which comparisons work later: "3" kept as an int can be ordered
        // with "<", but kept as a string it only supports "==" and "!=".
        Blackboard::Set(context.tree->blackboard, *key, std::move(stored));
        return BTStatus::Success;
    }
    }
}

BTStatus BehaviorTreeExecutor::TickCondition(BehaviorTreeContext& context, uint32_t /*nodeId*/,
                                             const BehaviorTreeNodeMeta& meta) const
{
    switch (static_cast<BTNodeType>(meta.nodeType)) {
    case BTNodeType::TargetInDetectionRange: {
        if (context.transform == nullptr) {
            return BTStatus::Failure;
        }
        const std::optional<Vector3> target = TargetPosition(context);
        // The test of target comes first and guards both dereferences: without a controller there
        // is no position, so ai is not touched.
        return FromBool(target && Math::Distance(context.transform->position, *target) <= context.ai->detectionRange);
    }
    case BTNodeType::TargetInRange: {
        if (context.ai == nullptr || context.transform == nullptr) {
            return BTStatus::Failure;
        }
        // A node without its own range uses the controller's attack range. The controller must be
        // checked before this line because the fallback reads it.
        const double range = PropertyFloat(meta, "range", context.ai->attackRange);
        const std::optional<Vector3> target = TargetPosition(context);
        return FromBool(target && Math::Distance(context.transform->position, *target) <= range);
    }
    // Looks only at the stored id. A target without a transform passes here but fails both range
    // conditions.
    case BTNodeType::HasTarget: return FromBool(context.ai != nullptr && context.ai->target != ECS::kNullEntity);
    case BTNodeType::BlackboardCompare: {
        const std::string* key = FindProperty(meta, "key");
        if (key == nullptr) {
            return BTStatus::Failure;
        }
        const auto entry = context.tree->blackboard.find(*key);
        // An unset key fails under every operator, "!=" included.
        if (entry == context.tree->blackboard.end()) {
            return BTStatus::Failure;
        }
        const std::string* op = FindProperty(meta, "operator");
        const std::string* value = FindProperty(meta, "value");
        return FromBool(CompareBlackboardEntry(entry->second,
                                               op != nullptr ? *op : "==", value != nullptr ? *value : std::string()));
    }
    default: { // IsAlive
        const auto* health = context.world->GetComponent<ECS::HealthComponent>(context.entity);
        // An entity without a health component counts as alive. With one, positive health and a
        // clear isDead flag are both required.
        return FromBool(health == nullptr || (health->currentHealth > 0.0f && !health->isDead));
    }
    }
}

} // namespace Orvek::AI
