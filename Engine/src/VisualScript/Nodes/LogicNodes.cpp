/*
 * Registers the comparison and boolean nodes of visual scripts. Comparison and Gate each wrap a
 * small lambda into a function that reads two inputs and returns a Bool, and RegisterLogicNode
 * gives those nodes the same A, B and Result pins. Not has a single input and is built on its own.
 * A list that is too short never reaches the operation: Nand and Not then give true, the other
 * nodes false.
 */
#include <cmath>
#include <utility>

#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

constexpr NodeLook kLogic{NodeCategory::Logic, {0.5f, 0.4f, 0.3f}};
// An absolute distance, not one scaled to the operands: 1 and 1.00005 count as equal. Near 10000
// neighbouring floats are already about 0.001 apart, so there only identical values do.
constexpr float kEqualTolerance = 0.0001f;

using Inputs = std::vector<Value>;

/// Two Float inputs (default 0) compared; a short list gives false.
template <typename Compare>
EvaluateFunction Comparison(Compare compare)
{
    // The length test comes before the defaults, so A <= B gives false on a short list although 0
    // <= 0 would be true.
    return [compare](const ExecutionContext&, const Inputs& in) {
        return Value(in.size() >= 2 && compare(InputOr(in, 0, 0.0f), InputOr(in, 1, 0.0f)));
    };
}

/// Two Bool inputs (default false) combined; a short list gives `shortList`.
template <typename Combine>
EvaluateFunction Gate(Combine combine, bool shortList)
{
    // Callers pass as shortList what the gate gives for two false inputs, so a missing input acts
    // like the pins' defaults.
    return [combine, shortList](const ExecutionContext&, const Inputs& in) {
        return Value(in.size() < 2 ? shortList : combine(InputOr(in, 0, false), InputOr(in, 1, false)));
    };
}

// The floats flag selects the pin type and has to suit the body: true with Comparison, which reads
// Floats, and false with Gate, which reads Bools.
void RegisterLogicNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                       bool floats, std::vector<std::string> keywords, EvaluateFunction body)
{
    std::vector<PinDefinition> inputs;
    if (floats) {
        inputs = {MakeFloatPin("A", In, 0.0f), MakeFloatPin("B", In, 0.0f)};
    } else {
        inputs = {MakeBoolPin("A", In, false), MakeBoolPin("B", In, false)};
    }
    NodeBuilder(typeId, title, description)
        .Look(kLogic)
        .Flags(kOperator)
        .Inputs(std::move(inputs))
        .Outputs({MakeBoolPin("Result", Out, false)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

} // namespace

void RegisterLogicNodes(NodeRegistry& registry)
{
    RegisterLogicNode(registry, "Logic_Greater", "Greater Than", "A > B", true,
                      {"greater", "more", "larger", ">", "compare"},
                      Comparison([](float a, float b) { return a > b; }));
    RegisterLogicNode(registry, "Logic_Less", "Less Than", "A < B", true, {"less", "smaller", "<", "compare"},
                      Comparison([](float a, float b) { return a < b; }));
    NodeBuilder("Logic_Not", "Not", "Boolean NOT (inverts true/false)")
        .Look(kLogic)
        .Flags(kOperator)
        .Inputs({MakeBoolPin("Value", In, false)})
        .Outputs({MakeBoolPin("Result", Out, false)})
        .Keywords({"not", "invert", "negate", "!", "opposite"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            // An empty list counts as a false input, hence the true result.
            return Value(in.empty() || !InputOr(in, 0, false));
        });
    RegisterLogicNode(registry, "Logic_And", "And", "A AND B (both must be true)", false, {"and", "both", "&&"},
                      Gate([](bool a, bool b) { return a && b; }, false));
    RegisterLogicNode(registry, "Logic_Or", "Or", "A OR B (either can be true)", false, {"or", "either", "||"},
                      Gate([](bool a, bool b) { return a || b; }, false));
    // The only gate here with true for a short list, because NOT (false AND false) is true.
    RegisterLogicNode(registry, "Logic_Nand", "Nand", "NOT (A AND B)", false, {"nand", "not and"},
                      Gate([](bool a, bool b) { return !(a && b); }, true));
    // For two Bools, being unequal is the same as exactly one being true.
    RegisterLogicNode(registry, "Logic_Xor", "Xor", "A XOR B (exactly one must be true)", false,
                      {"xor", "exclusive", "^"}, Gate([](bool a, bool b) { return a != b; }, false));
    // Both tests are written so that a NaN makes each of them false.
    RegisterLogicNode(registry, "Logic_Equal", "Equal", "A == B", true, {"equal", "equals", "same", "==", "compare"},
                      Comparison([](float a, float b) { return std::fabs(a - b) < kEqualTolerance; }));
    // For ordinary numbers this is the exact opposite of Equal: a distance below the tolerance
    // counts there, one at or above it counts here. The two must keep using the same constant.
    RegisterLogicNode(registry, "Logic_NotEqual", "Not Equal", "A != B", true,
                      {"not equal", "different", "!=", "compare"},
                      Comparison([](float a, float b) { return std::fabs(a - b) >= kEqualTolerance; }));
    // The ordering nodes use no tolerance, so 1.00005 is both Equal to 1 and Greater than 1.
    RegisterLogicNode(registry, "Logic_GreaterEqual", "Greater or Equal", "A >= B", true,
                      {"greater", "equal", ">=", "compare"}, Comparison([](float a, float b) { return a >= b; }));
    RegisterLogicNode(registry, "Logic_LessEqual", "Less or Equal", "A <= B", true, {"less", "equal", "<=", "compare"},
                      Comparison([](float a, float b) { return a <= b; }));
}

} // namespace Orvek::VisualScript
