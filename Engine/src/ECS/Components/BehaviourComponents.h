#pragma once

// Components that drive behaviour: the built-in AI brain, behaviour trees, scripts, state machines,
// visual scripts, and the follow and look-at helpers.

#include <memory>
#include <variant>

#include "ECS/Components/ComponentValueTypes.h"
#include "ECS/Components/ScriptObjectRef.h"
#include "ECS/Data/NodeGraph.h"
#include "ECS/Data/NodeValueCache.h"
#include "ECS/Data/PinValueMap.h"
#include "ECS/Data/VisualScriptValue.h"

namespace Orvek::VisualScript {
class GraphIndex;
}
namespace Orvek::AI {
class BehaviorTreeChildren;
}

namespace Orvek::ECS {

/// Behaviour state of the built-in AI; the names are also script constants.
enum class AIState : uint8_t { AI_IDLE = 0, AI_PATROL, AI_CHASE, AI_ATTACK, AI_FLEE, AI_DEAD };

struct AIControllerComponent {
    AIState state = AIState::AI_IDLE;
    Entity target{};        ///< being chased or attacked; 0 none
    Vector3 targetPosition; ///< last known position of the target
    float detectionRange = 10.0f;
    float attackRange = 2.0f;
    float loseTargetRange = 15.0f; ///< a chased target beyond it is dropped
    float fieldOfView = 120.0f;    ///< full view cone, degrees
    float moveSpeed = 3.0f;        ///< patrol speed
    float turnSpeed = 180.0f;      ///< degrees per second
    float stoppingDistance = 1.0f;
    float attackCooldown = 1.0f; ///< seconds between attacks
    float cooldownTimer = 0.0f;  ///< written by the behaviour-tree attack action
    float attackDamage = 10.0f;
    std::vector<Vector3> patrolPoints;
    uint64_t patrolIndex = 0;
    float patrolWaitTime = 2.0f; ///< seconds at each point
    bool patrolLoop = true;      ///< false: walk the route back and forth
    bool useNavmesh = true;
    float repathInterval = 0.5f; ///< seconds between path searches while chasing
    float arrivalRadius = 0.5f;
    float chaseSpeed = 5.0f;
    float fleeSpeed = 6.0f;
    float fleeDistance = 15.0f;
    bool is2D = false;
    float stateTime = 0.0f; ///< seconds in the current state
    bool debugDrawPath = false;
    bool debugDrawDetection = false;
};

/// A blackboard entry's value; the index is its type tag: bool, int32, float, string, Vector3, entity.
using BlackboardValue = std::variant<bool, int32_t, float, std::string, Vector3, uint64_t>;

/// The typed store of one behaviour tree, by key.
using Blackboard = std::unordered_map<std::string, BlackboardValue>;

struct BlackboardDefault {
    std::string key;
    BlackboardValue value;
};

struct BehaviorTreeNodeMeta {
    uint8_t nodeType = 0;                          ///< behaviour-tree node type, 0 to 19
    std::map<std::string, std::string> properties; ///< parameters such as "duration", "count", "policy"
    uint8_t lastStatus = 3;                        ///< run-time: the node's last result; 3 until first ticked
};

struct BehaviorTreeComponent {
    VisualScript::NodeGraph graph;
    std::unordered_map<uint32_t, BehaviorTreeNodeMeta> nodeMeta;
    uint32_t rootNodeId = 0;                           ///< node where each tick starts
    std::vector<BlackboardDefault> blackboardDefaults; ///< in scene order
    bool enabled = true;
    float tickInterval = 0.0f; ///< seconds between ticks; 0 every frame
    bool debugEnabled = false;
    // Run-time state of the behaviour-tree system; built on the first tick, cleared by a reset.
    Blackboard blackboard;
    bool blackboardInitialized = false;
    float tickTimer = 0.0f;
    std::unordered_map<uint32_t, uint8_t> nodeStatus; ///< last result of each node ticked
    std::unordered_map<uint32_t, float> nodeTimers;   ///< seconds accumulated by Wait and Timeout nodes
    std::unordered_map<uint32_t, int32_t> repeatCounters;
    uint32_t runningNodeId = 0;     ///< last node that returned Running
    bool visitBudgetWarned = false; ///< a tick ran out of node visits and said so once
    /// Each node's children, derived from graph by the executor; rebuilt whenever the graph is replaced.
    std::shared_ptr<AI::BehaviorTreeChildren> childrenIndex;
};

/// A property value with one member per kind; the property's type says which one is meant.
struct ScriptPropertyValue {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    bool boolValue = false;
    std::string stringValue;
    Vector2 vector2Value;
    Vector3 vector3Value;
    Vector4 vector4Value;
    uint64_t entityValue = 0;
    std::vector<std::string> stringList;
};

/// A designer-set value of a script class's field.
struct ScriptProperty {
    std::string name;
    uint8_t type = 1;                 ///< ScriptPropertyType; 1 float
    ScriptPropertyValue defaultValue; ///< declared in the script source
    ScriptPropertyValue value;        ///< set by the scene
    bool overridden = false;          ///< value is used instead of defaultValue
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    bool hasRange = false; ///< the script's annotation gave a valid range
    std::string tooltip;
    std::string header;
};

inline constexpr size_t kScriptLifecycleMethodCount = 13;

/// One script class attached to an entity.
struct ScriptInstance {
    std::string path;
    std::string className; ///< scene key "class"
    bool enabled = true;
    std::vector<ScriptProperty> properties;
    // Run-time state of the script system. Each copy of the instance holds its own reference to the object.
    ScriptObjectRef object;
    std::array<int32_t, kScriptLifecycleMethodCount> lifecycleIds = MakeNoLifecycleIds(); ///< -1: method absent
    bool initialized = false;
    bool started = false;
    bool hasError = false;
    std::string lastError;

    static constexpr std::array<int32_t, kScriptLifecycleMethodCount> MakeNoLifecycleIds()
    {
        std::array<int32_t, kScriptLifecycleMethodCount> ids{};
        ids.fill(-1);
        return ids;
    }
};

struct ScriptComponent {
    std::vector<ScriptInstance> scripts;
};

/// The test a state-machine condition makes; the first four need the named parameter to exist.
enum class StateMachineConditionType : uint8_t {
    BoolTrue = 0,
    BoolFalse,
    FloatGreater,
    FloatLess,
    IntEquals,
    IntNotEquals,
    Trigger,
};

struct StateMachineCondition {
    std::string param; ///< parameter or trigger name
    StateMachineConditionType type = StateMachineConditionType::Trigger;
    float threshold = 0.0f;
    int32_t intValue = 0;
};

/// A transition is taken when all its conditions hold.
struct StateMachineTransition {
    std::string toState;
    std::vector<StateMachineCondition> conditions;
};

/// A state; the three hooks name script methods "void <name>()" called on enter, every frame and on exit.
struct StateMachineState {
    std::string name;
    std::vector<StateMachineTransition> transitions;
    Vector2 editorPosition;
    std::string onEnter;
    std::string onUpdate;
    std::string onExit;
};

struct StateMachineComponent {
    std::vector<StateMachineState> states; ///< the first is entered while currentState is empty
    std::string currentState;
    std::string previousState;
    float timeInState = 0.0f;
    std::map<std::string, bool> boolParams;
    std::map<std::string, float> floatParams;
    std::map<std::string, int32_t> intParams;
    std::vector<std::string> triggers; ///< set and not yet consumed
};

struct VisualScriptVariable {
    std::string name;
    uint8_t type = static_cast<uint8_t>(VisualScript::PinType::Float);
    VisualScript::Value value;
    bool exposed = false; ///< shown for editing
};

struct VisualScriptNodeMeta {
    std::string nodeType; ///< registered node type id
    std::string customEventName;
    std::map<std::string, std::string> properties; ///< per-node settings that are not pins ("variableName")
    /// Run time only: what the node wrote to each data output pin (by pin id) the last time it ran.
    VisualScript::PinValueMap outputValues;
};

using VisualScriptNodeMetaMap = std::unordered_map<uint32_t, VisualScriptNodeMeta>;

/// A suspended flow, stored under the latent node's id.
struct VisualScriptLatentWait {
    float remaining = 0.0f; ///< seconds; delays only
    bool waiting = true;    ///< false once its condition holds
    uint32_t resumePin = 0; ///< the waiting node's first execution output; 0 none
    Entity entity{};        ///< whose component is polled; 0 the script's own entity
};

/// A function subgraph that "Function_Call" nodes enter by name.
struct VisualScriptFunction {
    std::string name;
    VisualScript::NodeGraph graph;
    VisualScriptNodeMetaMap nodeMeta;
    std::shared_ptr<VisualScript::GraphIndex> graphIndex; ///< derived by the executor, as the component's
};

struct VisualScriptComponent {
    VisualScript::NodeGraph graph;
    std::vector<VisualScriptVariable> variables;
    std::unordered_map<uint8_t, uint32_t> eventNodes; ///< built-in event id to the node it starts
    std::unordered_map<std::string, uint32_t> customEventNodes;
    VisualScriptNodeMetaMap nodeMeta;
    bool enabled = true;
    // Run-time state of the visual-script runtime; never saved.
    bool started = false;                                             ///< the start event has been fired
    bool firstUpdateDone = false;                                     ///< the first-update event has been fired
    VisualScript::NodeValueCache valueCache;                          ///< pure results of this run, by node id
    std::unordered_map<uint32_t, VisualScriptLatentWait> latentWaits; ///< by the latent node's id
    std::vector<VisualScriptFunction> functions;
    /// Lookups derived from graph and nodeMeta by the executor, rebuilt whenever the graph is replaced.
    std::shared_ptr<VisualScript::GraphIndex> graphIndex;

    /// The first variable of that exact name, in list order, or null.
    VisualScriptVariable* FindVariable(const std::string& name)
    {
        for (VisualScriptVariable& variable : variables) {
            if (variable.name == name) {
                return &variable;
            }
        }
        return nullptr;
    }
    const VisualScriptVariable* FindVariable(const std::string& name) const
    {
        return const_cast<VisualScriptComponent*>(this)->FindVariable(name);
    }
};

/// Keeps the entity near a target entity.
struct FollowTargetComponent {
    Entity target{};
    float followDistance = 3.0f;
    float minDistance = 1.0f;
    float maxDistance = 20.0f;
    float moveSpeed = 5.0f;
    float smoothTime = 0.3f; ///< seconds
    bool matchTargetRotation = false;
    float rotationSpeed = 360.0f; ///< degrees per second
    Vector3 offset;
    bool useLocalOffset = false; ///< offset is in the target's space
    Vector3 currentVelocity;     ///< state of the smoothing
};

/// Turns the entity toward a target entity or a world point.
struct LookAtTargetComponent {
    Entity target{};
    Vector3 worldTarget;
    bool useWorldTarget = false;
    float rotationSpeed = 180.0f; ///< degrees per second
    bool instant = false;
    bool constrainX = false;
    bool constrainY = false;
    bool constrainZ = true;
    float minYaw = -180.0f;
    float maxYaw = 180.0f;
    float minPitch = -89.0f;
    float maxPitch = 89.0f;
};

} // namespace Orvek::ECS
