#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ECS/Data/VisualScriptValue.h"
#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
struct VisualScriptComponent;
} // namespace Orvek::ECS
namespace Orvek::Scripting {
struct ScriptServices;
}

// The vocabulary shared by the registry, the executor and every node body.
namespace Orvek::VisualScript {

enum class PinDirection : uint8_t { Input = 0, Output = 1 };

/// One pin of a node type.
struct PinDefinition {
    std::string name; ///< execution pins are unnamed unless the node names them ("True", "Then 0")
    PinType type = PinType::Any;
    PinDirection direction = PinDirection::Input;
    Value defaultValue; ///< what an unlinked input delivers; informative on outputs
};

PinDefinition MakeExecInputPin(const std::string& name);
PinDefinition MakeExecOutputPin(const std::string& name);
PinDefinition MakeBoolPin(const std::string& name, PinDirection direction, bool defaultValue);
PinDefinition MakeIntPin(const std::string& name, PinDirection direction, int32_t defaultValue);
PinDefinition MakeFloatPin(const std::string& name, PinDirection direction, float defaultValue);
PinDefinition MakeStringPin(const std::string& name, PinDirection direction, const std::string& defaultValue);
PinDefinition MakeVector2Pin(const std::string& name, PinDirection direction, const Math::Vector2& defaultValue);
PinDefinition MakeVector3Pin(const std::string& name, PinDirection direction, const Math::Vector3& defaultValue);
/// Default uint64 0, the entity alternative.
PinDefinition MakeEntityPin(const std::string& name, PinDirection direction);
PinDefinition MakeAnyPin(const std::string& name, PinDirection direction);

/// Groups node types for a browser; the runtime stores it and never reads it.
enum class NodeCategory : uint8_t {
    Event = 0,
    Flow,
    Variable,
    Math,
    Logic,
    Vector,
    Transform,
    Entity,
    Physics,
    Component,
    Audio,
    Debug,
    Script,
    Gameplay,
    Network,
    Input,
    Scene,
    Noise,
    Streaming,
    Procedural,
};

/// Node flag bits; the runtime reads Pure alone, the rest are for tools.
enum class NodeFlag : int {
    Pure = 1,
    Event = 2,  ///< a flow starts here
    Latent = 4, ///< suspends its flow
    DebugPrint = 8,
    Operator = 32, ///< a one- or two-operand operator; always with Pure
};

/// Flags combine by plain bitwise or into the definition's int.
constexpr int operator|(NodeFlag a, NodeFlag b) { return static_cast<int>(a) | static_cast<int>(b); }
constexpr int operator|(int a, NodeFlag b) { return a | static_cast<int>(b); }
constexpr int FlagBits(NodeFlag flag) { return static_cast<int>(flag); }

/// What every node function is handed; built by the executor for each run.
struct ExecutionContext {
    ECS::World* world = nullptr;
    ECS::Entity self = ECS::kNullEntity; ///< owner of the running component
    ECS::VisualScriptComponent* component = nullptr;
    float deltaTime = 0.0f;                              ///< seconds of the frame that started the run; 0 without one
    ECS::Entity other = ECS::kNullEntity;                ///< the other party of a contact event
    int32_t nextExecIndex = 0;                           ///< the execution output to follow; -1 stops the flow
    const Scripting::ScriptServices* services = nullptr; ///< the executor's; not owned

    /// The bound services, or a value with every pointer null when none are bound.
    const Scripting::ScriptServices& Services() const;
};

/// Body of a node on the execution path: reads inputs (one per data input pin), sizes and fills the outputs
/// (one per data output pin) and chooses the execution output through the context.
using ExecuteFunction = std::function<void(ExecutionContext&, const std::vector<Value>&, std::vector<Value>&)>;
/// Body of a pure node: one value, delivered on every output pin.
using EvaluateFunction = std::function<Value(const ExecutionContext&, const std::vector<Value>&)>;

/// One node type.
struct NodeDefinition {
    std::string typeId; ///< family prefix, underscore, PascalCase name ("Math_Add")
    std::string title;
    std::string description;
    NodeCategory category = NodeCategory::Script;
    Math::Vector3 headerColor{0.3f, 0.3f, 0.6f};
    int flags = 0;
    std::vector<PinDefinition> inputs; ///< execution and data pins mixed, in display order
    std::vector<PinDefinition> outputs;
    ExecuteFunction execute;
    EvaluateFunction evaluate;
    std::vector<std::string> keywords;

    bool IsPure() const { return (flags & FlagBits(NodeFlag::Pure)) != 0; }
};

} // namespace Orvek::VisualScript
