/*
 * Tests the Math_, Logic_ and Vector_ nodes from single calls up to small graphs. Result tables go
 * through EvaluateNode and are compared by Same, with Show writing the values of a failed row. A
 * contract table fixes the pins, defaults and flags, and compares the set of its type ids with the
 * registry in both directions. The graph tests at the end run through the executor, which is where
 * unlinked pins take their defaults and several readers share the value of one node.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Support/NonFinite.h"
#include "TestNodes.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/VisualScriptExecutor.h"

namespace {

using namespace Orvek;
using Math::Vector2;
using Math::Vector3;
using Testing::EvaluateNode;
using Testing::GraphBuilder;
using VisualScript::NodeDefinition;
using VisualScript::PinType;
using VisualScript::Value;

using Orvek::Testing::kNaN;
// Also the result the rounding nodes must give for NaN and for floats beyond the Int range, as the
// rows for Math_Floor, Math_Ceil and Math_Round show.
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;
using Testing::Vec;

/// Equal alternatives and equal contents; floats bit for bit, so -0.0 is not 0.0, and any NaN matches a NaN.
bool Same(const Value& a, const Value& b)
{
    // Has to come first: std::get<float>(b) throws when b holds another alternative.
    if (a.index() != b.index()) {
        return false;
    }
    // The Math_Negate rows expecting -0.0 and the rows expecting kNaN depend on this branch. With
    // plain == the former would accept 0.0 too, and the latter could not pass at all.
    if (const float* x = std::get_if<float>(&a)) {
        const float y = std::get<float>(b);
        return (std::isnan(*x) && std::isnan(y)) || std::bit_cast<uint32_t>(*x) == std::bit_cast<uint32_t>(y);
    }
    // Vectors are left to their own operator, so the bitwise rule for floats does not reach their
    // components.
    return a == b;
}

std::string Show(const Value& v)
{
    // A kind added to Value needs an overload here. Without one, std::visit either does not
    // compile or converts the value to a neighbouring number type and shows it under the wrong
    // name.
    struct Visitor {
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return "Int " + std::to_string(i); }
        // std::to_string writes six decimals, so 0.49999997 shows as 0.500000. A failed row can
        // therefore print the same text for two floats that Same tells apart.
        std::string operator()(float f) const { return "Float " + std::to_string(f) + (std::signbit(f) ? " (-)" : ""); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const Vector2& w) const { return "Vector2 " + std::to_string(w.x); }
        std::string operator()(const Vector3& w) const
        {
            return "Vector3 " + std::to_string(w.x) + " " + std::to_string(w.y) + " " + std::to_string(w.z);
        }
        std::string operator()(const Math::Vector4&) const { return "Vector4"; }
        std::string operator()(uint64_t e) const { return "uint64 " + std::to_string(e); }
    };
    return std::visit(Visitor{}, v);
}

// The inputs may be fewer than the node's pins or of another kind than the pins ask for; many rows
// are there for just that.
struct EvalCase {
    const char* typeId;
    std::vector<Value> inputs;
    Value expected;
};

// GoogleTest finds this function through the namespace of EvalCase, so the two must stay in the
// same one. Without it, a failed row would be printed as raw bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.typeId << " -> " << Show(c.expected); }

class PureNodeTable : public ::testing::TestWithParam<EvalCase> {};

// The inputs go to the evaluate function as they stand. No executor fills in pin defaults, so a
// short list reaches the node short, and the node itself has to cope with it.
TEST_P(PureNodeTable, GivesItsResultForTheInputs)
{
    const Value result = EvaluateNode(GetParam().typeId, GetParam().inputs);
    EXPECT_TRUE(Same(result, GetParam().expected)) << "got " << Show(result);
}

// The index is needed because a type id has many rows, and GoogleTest wants unique names of
// letters, digits and underscores: the first row becomes Math_Add_0. The count starts again for
// each table.
auto CaseName = [](const auto& info) { return std::string(info.param.typeId) + "_" + std::to_string(info.index); };

// Exact results: operations whose single-precision result is exact, wrong alternatives, short lists.
const EvalCase kMathCases[] = {
    {"Math_Add", {Int(2), Float(3.5f)}, Float(3.5f)},
    {"Math_Add", {Int(2), Int(3)}, Int(5)},
    {"Math_Add", {Int(kIntMax), Int(1)}, Int(kIntMin)},
    {"Math_Add", {Int(kIntMin), Int(-1)}, Int(kIntMax)},
    {"Math_Add", {Vec(1, 2, 3), Vec(4, 5, 6)}, Vec(5, 7, 9)},
    {"Math_Add", {Vec(1, 2, 3), Float(0.0f)}, Float(0.0f)},
    {"Math_Add", {Vector2{1, 2}, Vector2{3, 4}}, Float(0.0f)},
    {"Math_Add", {Float(1.5f), Float(2.0f)}, Float(3.5f)},
    {"Math_Add", {Float(1.5f)}, Float(0.0f)},
    {"Math_Subtract", {Int(5), Float(2.0f)}, Float(-2.0f)},
    {"Math_Subtract", {Float(5.0f)}, Float(0.0f)},
    {"Math_Multiply", {Float(1.0f), Float(1.0f)}, Float(1.0f)},
    {"Math_Multiply", {Text("x"), Float(3.0f)}, Float(3.0f)}, // A reads as its default 1.0
    {"Math_Multiply", {Float(4.0f)}, Float(0.0f)},
    {"Math_Divide", {Float(7.0f), Float(2.0f)}, Float(3.5f)},
    {"Math_Divide", {Float(7.0f), Float(0.0f)}, Float(0.0f)},
    {"Math_Divide", {Float(7.0f), Float(-0.0f)}, Float(0.0f)},
    {"Math_Divide", {Float(7.0f), Int(0)}, Float(7.0f)}, // B reads as its default 1.0
    {"Math_Divide", {Float(7.0f)}, Float(0.0f)},
    {"Math_Modulo", {Int(7), Int(3)}, Int(1)},
    {"Math_Modulo", {Int(-7), Int(3)}, Int(-1)},
    {"Math_Modulo", {Int(7), Int(-3)}, Int(1)},
    {"Math_Modulo", {Int(7), Int(0)}, Int(0)},
    {"Math_Modulo", {Int(kIntMin), Int(-1)}, Int(0)},
    {"Math_Modulo", {Int(7), Float(3.0f)}, Int(0)}, // B reads as its default 1
    {"Math_Modulo", {Int(7)}, Int(0)},
    {"Math_Power", {Float(2.0f), Float(10.0f)}, Float(1024.0f)},
    {"Math_Power", {Float(-8.0f), Float(0.5f)}, Float(kNaN)},
    {"Math_Power", {Float(3.0f), Int(5)}, Float(9.0f)}, // Exponent reads as its default 2.0
    {"Math_Power", {Float(3.0f)}, Float(1.0f)},
    {"Math_Sqrt", {Float(-4.0f)}, Float(0.0f)},
    {"Math_Sqrt", {Float(kNaN)}, Float(0.0f)},
    {"Math_Sqrt", {Float(9.0f)}, Float(3.0f)},
    {"Math_Sqrt", {}, Float(0.0f)},
    {"Math_Abs", {Float(-2.5f)}, Float(2.5f)},
    {"Math_Abs", {Float(-0.0f)}, Float(0.0f)},
    {"Math_Min", {Float(3.0f), Float(-1.0f)}, Float(-1.0f)},
    {"Math_Min", {Float(kNaN), Float(1.0f)}, Float(kNaN)}, // B < NaN is false: A
    {"Math_Max", {Float(3.0f), Float(-1.0f)}, Float(3.0f)},
    {"Math_Max", {Float(1.0f), Float(kNaN)}, Float(1.0f)},
    {"Math_Max", {Float(1.0f)}, Float(0.0f)},
    {"Math_Clamp", {Float(0.5f), Float(0.0f), Float(1.0f)}, Float(0.5f)},
    {"Math_Clamp", {Float(3.0f), Float(5.0f), Float(1.0f)}, Float(5.0f)},
    {"Math_Clamp", {Float(-9.0f), Float(5.0f), Float(1.0f)}, Float(5.0f)},
    {"Math_Clamp", {Float(9.0f), Float(5.0f), Float(1.0f)}, Float(5.0f)},
    {"Math_Clamp", {Float(kNaN), Float(0.0f), Float(1.0f)}, Float(1.0f)},
    {"Math_Clamp", {Float(7.0f), Float(0.0f), Int(4)}, Float(1.0f)}, // Max reads as its default 1.0
    {"Math_Clamp", {Float(0.5f), Float(0.0f)}, Float(0.0f)},
    {"Math_Lerp", {Float(0.0f), Float(1.0f), Float(2.0f)}, Float(2.0f)},
    {"Math_Lerp", {Float(2.0f), Float(4.0f), true}, Float(3.0f)}, // Alpha reads as 0.5
    {"Math_Lerp", {Float(2.0f), Float(4.0f)}, Float(0.0f)},
    {"Math_Round", {Float(2.5f)}, Int(3)},
    {"Math_Round", {Float(-2.5f)}, Int(-3)},
    {"Math_Round", {Float(0.49999997f)}, Int(0)},
    {"Math_Round", {Float(1.5f)}, Int(2)},
    {"Math_Round", {Float(kNaN)}, Int(kIntMin)},
    {"Math_Floor", {Float(-0.5f)}, Int(-1)},
    {"Math_Floor", {Float(3.0e9f)}, Int(kIntMin)},
    {"Math_Floor", {Float(-3.0e9f)}, Int(kIntMin)},
    {"Math_Floor", {Float(2147483648.0f)}, Int(kIntMin)},
    {"Math_Floor", {Float(-2147483648.0f)}, Int(kIntMin)},
    {"Math_Floor", {Float(2147483520.0f)}, Int(2147483520)}, // the largest float below 2^31
    {"Math_Floor", {Float(std::numeric_limits<float>::infinity())}, Int(kIntMin)},
    {"Math_Floor", {Int(5)}, Int(0)},
    {"Math_Ceil", {Float(-0.5f)}, Int(0)},
    {"Math_Ceil", {Float(1.25f)}, Int(2)},
    {"Math_Ceil", {Float(kNaN)}, Int(kIntMin)},
    {"Math_Ceil", {}, Int(0)},
    {"Math_Cos", {}, Float(1.0f)},
    {"Math_Sin", {}, Float(0.0f)},
    {"Math_Tan", {}, Float(0.0f)},
    {"Math_Sin", {Int(3)}, Float(0.0f)},
    {"Math_Atan2", {Float(0.0f), Float(1.0f)}, Float(0.0f)},
    {"Math_Atan2", {Float(1.0f)}, Float(0.0f)},
    {"Math_Negate", {Float(0.0f)}, Float(-0.0f)},
    {"Math_Negate", {Int(4)}, Float(-0.0f)},
    {"Math_Negate", {Float(-2.0f)}, Float(2.0f)},
    {"Math_Negate", {}, Float(0.0f)},
};

// In these rows a value of the wrong kind reads as the pin's default: Int 2 plus Float 3.5 is 0 +
// 3.5. Two Ints stay Int and wrap, so kIntMax + 1 is kIntMin. Math_Clamp with crossed limits ends
// at Min, as if Max were applied first: 9 becomes 1, then 5. Math_Round sends halves away from
// zero, and 0.49999997 must give 0, although adding 0.5 in single precision would reach 1. kIntMin
// modulo -1 needs care in the node, since C++ leaves that division undefined.
INSTANTIATE_TEST_SUITE_P(Math, PureNodeTable, ::testing::ValuesIn(kMathCases), CaseName);

// Equality has a tolerance: 0.00005 apart is equal, 0.0002 is not. NaN makes both Logic_Equal and
// Logic_NotEqual false, so neither may be written as the negation of the other. Int 3 equals Int 5
// because the pins are Float and both values read as 0. A list that is too short is not filled
// with defaults: Logic_Equal with a lone 0.0 is false, although the default of B is 0.0.
// Logic_Nand answers true in that case.
const EvalCase kLogicCases[] = {
    {"Logic_Equal", {Float(1.0f), Float(1.00005f)}, true},
    {"Logic_Equal", {Float(1.0f), Float(1.0002f)}, false},
    {"Logic_NotEqual", {Float(1.0f), Float(1.00005f)}, false},
    {"Logic_NotEqual", {Float(1.0f), Float(1.0002f)}, true},
    {"Logic_Equal", {Float(kNaN), Float(1.0f)}, false},
    {"Logic_NotEqual", {Float(kNaN), Float(1.0f)}, false},
    {"Logic_Equal", {Int(3), Int(5)}, true},
    {"Logic_Equal", {Text("a"), Id(9)}, true},
    {"Logic_Equal", {Vec(1, 2, 3), Float(0.0f)}, true},
    {"Logic_Equal", {Float(0.0f)}, false},
    {"Logic_NotEqual", {Float(1.0f)}, false},
    {"Logic_Greater", {Float(2.0f), Int(1)}, true},
    {"Logic_Greater", {Int(1), Float(-1.0f)}, true},
    {"Logic_Greater", {Float(1.0f), Float(1.0f)}, false},
    {"Logic_Greater", {Float(kNaN), Float(-1.0f)}, false},
    {"Logic_Greater", {Float(2.0f)}, false},
    {"Logic_Less", {Float(1.0f), Float(2.0f)}, true},
    {"Logic_Less", {Float(2.0f), Float(1.0f)}, false},
    {"Logic_GreaterEqual", {Float(1.0f), Float(1.0f)}, true},
    {"Logic_GreaterEqual", {Float(kNaN), Float(kNaN)}, false},
    {"Logic_LessEqual", {Float(1.0f), Float(1.0f)}, true},
    {"Logic_LessEqual", {Float(2.0f), Float(1.0f)}, false},
    {"Logic_LessEqual", {Float(0.0f)}, false},
    {"Logic_Not", {}, true},
    {"Logic_Not", {Int(1)}, true},
    {"Logic_Not", {true}, false},
    {"Logic_And", {true, true}, true},
    {"Logic_And", {true, Float(1.0f)}, false},
    {"Logic_And", {true}, false},
    {"Logic_Or", {false, true}, true},
    {"Logic_Or", {Int(1), Int(1)}, false},
    {"Logic_Or", {true}, false},
    {"Logic_Nand", {true, true}, false},
    {"Logic_Nand", {true, false}, true},
    {"Logic_Nand", {true}, true},
    {"Logic_Xor", {true, true}, false},
    {"Logic_Xor", {true, Float(1.0f)}, true},
    {"Logic_Xor", {true}, false},
};

// The three tables share one test class, so each instantiation needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Logic, PureNodeTable, ::testing::ValuesIn(kLogicCases), CaseName);

// Vector_Make3 puts 0 for a missing or wrong component and keeps the others. Vector_Distance
// differs from the rule of the Math rows: from (3, 4, 0) to an Int it gives 0, not the 5 that a
// default zero vector would give. Vector_Normalize turns a vector as short as 0.00005 into zero
// instead of stretching it. Vector_Lerp does not limit Alpha, so -1 runs backwards to (-2, -4,
// -6), and without an Alpha input the result is zero, not the halfway point.
const EvalCase kVectorCases[] = {
    {"Vector_Make3", {}, Vec(0, 0, 0)},
    {"Vector_Make3", {Float(2.0f)}, Vec(2, 0, 0)},
    {"Vector_Make3", {Float(1.0f), Int(5), Float(3.0f)}, Vec(1, 0, 3)},
    {"Vector_Break3", {Vec(1, 2, 3)}, Float(1.0f)},
    {"Vector_Break3", {Vector2{1, 2}}, Float(0.0f)},
    {"Vector_Break3", {}, Float(0.0f)},
    {"Vector_Length", {Vec(3, 4, 0)}, Float(5.0f)},
    {"Vector_Length", {Vector2{3, 4}}, Float(0.0f)},
    {"Vector_Normalize", {Vec(0, 0, 0)}, Vec(0, 0, 0)},
    {"Vector_Normalize", {Vec(0.00005f, 0, 0)}, Vec(0, 0, 0)},
    {"Vector_Normalize", {Vec(0, 3, 4)}, Vec(0, 3.0f / 5.0f, 4.0f / 5.0f)},
    {"Vector_Normalize", {Float(1.0f)}, Vec(0, 0, 0)},
    {"Vector_Dot", {Vec(1, 2, 3), Vec(4, 5, 6)}, Float(32.0f)},
    {"Vector_Dot", {Vec(1, 2, 3), Float(1.0f)}, Float(0.0f)},
    {"Vector_Cross", {Vec(1, 0, 0), Vec(0, 1, 0)}, Vec(0, 0, 1)},
    {"Vector_Cross", {Vec(0, 1, 0), Vec(1, 0, 0)}, Vec(0, 0, -1)},
    {"Vector_Cross", {Vec(1, 0, 0)}, Vec(0, 0, 0)},
    {"Vector_Distance", {Vec(1, 1, 1), Vec(4, 5, 1)}, Float(5.0f)},
    {"Vector_Distance", {Vec(3, 4, 0), Int(1)}, Float(0.0f)},
    {"Vector_Lerp", {Vec(0, 0, 0), Vec(2, 4, 6), Float(0.5f)}, Vec(1, 2, 3)},
    {"Vector_Lerp", {Vec(0, 0, 0), Vec(2, 4, 6), Float(-1.0f)}, Vec(-2, -4, -6)},
    {"Vector_Lerp", {Vec(0, 0, 0), Vec(2, 4, 6), Int(1)}, Vec(1, 2, 3)}, // Alpha reads as 0.5
    {"Vector_Lerp", {Vec(0, 0, 0), Vec(2, 4, 6)}, Vec(0, 0, 0)},
    {"Vector_Lerp", {Vec(0, 0, 0), Vector2{2, 4}, Float(0.5f)}, Vec(0, 0, 0)},
};

INSTANTIATE_TEST_SUITE_P(Vector, PureNodeTable, ::testing::ValuesIn(kVectorCases), CaseName);

// The math library's last digit may differ from a hand-written constant: compare within a few ulps.
struct TrigCase {
    // The expected value is a bare float here, because it is compared with EXPECT_NEAR and not
    // with Same.
    const char* typeId;
    std::vector<Value> inputs;
    float expected;
};

TEST(MathTrigonometryTest, AnglesInRadiansWithinATolerance)
{
    constexpr float kPi = 3.14159265f;
    const TrigCase cases[] = {
        {"Math_Sin", {Float(kPi / 2)}, 1.0f},
        {"Math_Sin", {Float(kPi / 6)}, 0.5f},
        {"Math_Cos", {Float(kPi)}, -1.0f},
        {"Math_Cos", {Float(kPi / 3)}, 0.5f},
        {"Math_Tan", {Float(kPi / 4)}, 1.0f},
        {"Math_Atan2", {Float(1.0f), Float(0.0f)}, kPi / 2},
        {"Math_Atan2", {Float(-1.0f), Float(-1.0f)}, -3 * kPi / 4},
        {"Math_Atan2", {Float(1.0f), Int(0)}, kPi / 4}, // X reads as its default 1.0
    };
    for (const TrigCase& c : cases) {
        const Value result = EvaluateNode(c.typeId, c.inputs);
        // Stops before std::get, which would throw if the node gave anything but a Float.
        ASSERT_TRUE(std::holds_alternative<float>(result)) << c.typeId;
        EXPECT_NEAR(std::get<float>(result), c.expected, 1e-6f) << c.typeId << " " << Show(c.inputs[0]);
    }
    // No float is exactly half of pi, so the tangent there is huge but finite. Its sign depends on
    // the side to which the angle was rounded, hence the test of the magnitude alone.
    EXPECT_GT(std::fabs(std::get<float>(EvaluateNode("Math_Tan", {Float(kPi / 2)}))), 1.0e6f);
}

// What stored graphs depend on: kind, flags, data input pins with their types and defaults in order, and the
// output pins.
struct MathContract {
    // One row for each node type. The inputs stand in pin order, each with its type and default,
    // so swapping two pins of different type or default breaks the row.
    const char* typeId;
    int flags;
    std::vector<std::pair<PinType, Value>> inputs;
    std::vector<const char*> outputs;
};

const Value F0 = Float(0.0f);
const Value F1 = Float(1.0f);
const Value V0 = Vec(0, 0, 0);

// Spares the rows from spelling out the type for nodes whose inputs are all Float: {0, 1, 0.5f}
// makes the three pins of Math_Lerp.
std::vector<std::pair<PinType, Value>> Floats(std::vector<float> defaults)
{
    std::vector<std::pair<PinType, Value>> pins;
    for (float d : defaults) {
        pins.emplace_back(PinType::Float, Float(d));
    }
    return pins;
}

// A new Math_, Logic_ or Vector_ node needs a row here and a higher count at the end of the
// contract test. The result tables lean on these defaults as well: B of Math_Divide is 1, so 7
// divided by a value of the wrong kind stays 7.
const std::vector<MathContract>& MathContracts()
{
    static const std::vector<MathContract> table = {
        {"Math_Add", 33, Floats({0, 0}), {"Result"}},
        {"Math_Subtract", 33, Floats({0, 0}), {"Result"}},
        {"Math_Multiply", 33, Floats({1, 1}), {"Result"}},
        {"Math_Divide", 33, Floats({0, 1}), {"Result"}},
        {"Math_Modulo", 33, {{PinType::Int, Int(0)}, {PinType::Int, Int(1)}}, {"Result"}},
        {"Math_Power", 33, Floats({1, 2}), {"Result"}},
        {"Math_Sqrt", 33, Floats({0}), {"Result"}},
        {"Math_Abs", 33, Floats({0}), {"Result"}},
        {"Math_Min", 33, Floats({0, 0}), {"Result"}},
        {"Math_Max", 33, Floats({0, 0}), {"Result"}},
        {"Math_Clamp", 1, Floats({0, 0, 1}), {"Result"}},
        {"Math_Lerp", 1, Floats({0, 1, 0.5f}), {"Result"}},
        {"Math_Floor", 33, Floats({0}), {"Result"}},
        {"Math_Ceil", 33, Floats({0}), {"Result"}},
        {"Math_Round", 33, Floats({0}), {"Result"}},
        {"Math_Sin", 33, Floats({0}), {"Result"}},
        {"Math_Cos", 33, Floats({0}), {"Result"}},
        {"Math_Tan", 33, Floats({0}), {"Result"}},
        {"Math_Atan2", 1, Floats({0, 1}), {"Result"}},
        {"Math_RandomFloat", 1, Floats({0, 1}), {"Result"}},
        {"Math_RandomInt", 1, {{PinType::Int, Int(0)}, {PinType::Int, Int(100)}}, {"Result"}},
        {"Math_Negate", 33, Floats({0}), {"Result"}},
        {"Logic_Greater", 33, Floats({0, 0}), {"Result"}},
        {"Logic_Less", 33, Floats({0, 0}), {"Result"}},
        {"Logic_Not", 33, {{PinType::Bool, false}}, {"Result"}},
        {"Logic_And", 33, {{PinType::Bool, false}, {PinType::Bool, false}}, {"Result"}},
        {"Logic_Or", 33, {{PinType::Bool, false}, {PinType::Bool, false}}, {"Result"}},
        {"Logic_Nand", 33, {{PinType::Bool, false}, {PinType::Bool, false}}, {"Result"}},
        {"Logic_Xor", 33, {{PinType::Bool, false}, {PinType::Bool, false}}, {"Result"}},
        {"Logic_Equal", 33, Floats({0, 0}), {"Result"}},
        {"Logic_NotEqual", 33, Floats({0, 0}), {"Result"}},
        {"Logic_GreaterEqual", 33, Floats({0, 0}), {"Result"}},
        {"Logic_LessEqual", 33, Floats({0, 0}), {"Result"}},
        {"Vector_Make3", 1, Floats({0, 0, 0}), {"Vector"}},
        {"Vector_Break3", 1, {{PinType::Vector3, V0}}, {"X", "Y", "Z"}},
        {"Vector_Length", 33, {{PinType::Vector3, V0}}, {"Length"}},
        {"Vector_Normalize", 33, {{PinType::Vector3, V0}}, {"Normalized"}},
        {"Vector_Dot", 1, {{PinType::Vector3, V0}, {PinType::Vector3, V0}}, {"Result"}},
        {"Vector_Cross", 1, {{PinType::Vector3, V0}, {PinType::Vector3, V0}}, {"Result"}},
        {"Vector_Distance", 1, {{PinType::Vector3, V0}, {PinType::Vector3, V0}}, {"Distance"}},
        {"Vector_Lerp", 1, {{PinType::Vector3, V0}, {PinType::Vector3, V0}, {PinType::Float, Float(0.5f)}}, {"Result"}},
    };
    return table;
}

// Works in two directions: first each row is looked up in the registry and compared, then each
// registered node of the three families must be among the rows.
TEST(MathLogicVectorContractTest, PinsFlagsAndLookAsStoredGraphsExpect)
{
    const VisualScript::NodeRegistry& registry = VisualScript::NodeRegistry::Instance();
    std::set<std::string> listed;
    for (const MathContract& contract : MathContracts()) {
        SCOPED_TRACE(contract.typeId);
        listed.insert(contract.typeId);
        const NodeDefinition* node = registry.FindNode(contract.typeId);
        // A type that is gone ends the whole test here, as the lines below follow the pointer.
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(static_cast<bool>(node->evaluate));
        EXPECT_EQ(node->flags, contract.flags);
        // Asserted, not just expected, because the loop indexes both lists with the same k.
        ASSERT_EQ(node->inputs.size(), contract.inputs.size());
        for (std::size_t k = 0; k < node->inputs.size(); ++k) {
            EXPECT_EQ(node->inputs[k].type, contract.inputs[k].first) << "input " << k;
            // Same also compares the kind, so an Int 0 as the default of a Float pin would fail.
            EXPECT_TRUE(Same(node->inputs[k].defaultValue, contract.inputs[k].second)) << "input " << k;
        }
        ASSERT_EQ(node->outputs.size(), contract.outputs.size());
        for (std::size_t k = 0; k < node->outputs.size(); ++k) {
            EXPECT_EQ(node->outputs[k].name, contract.outputs[k]);
            // These nodes are read for their values and have no flow of their own, so an execution
            // pin among the outputs is an error.
            EXPECT_NE(node->outputs[k].type, PinType::Exec);
        }
        // The family is the text before the first underscore: Vector_Make3 gives "Vector". The
        // last branch below takes whatever is neither Math nor Logic, which fits as long as the
        // table holds just these three families.
        const std::string family = std::string(contract.typeId).substr(0, std::string(contract.typeId).find('_'));
        const auto [category, colour] =
            family == "Math"    ? std::pair{VisualScript::NodeCategory::Math, Vector3{0.3f, 0.5f, 0.3f}}
            : family == "Logic" ? std::pair{VisualScript::NodeCategory::Logic, Vector3{0.5f, 0.4f, 0.3f}}
                                : std::pair{VisualScript::NodeCategory::Vector, Vector3{0.4f, 0.4f, 0.6f}};
        EXPECT_EQ(node->category, category);
        EXPECT_EQ(node->headerColor, colour);
    }
    // Without this pass, a node could be registered and never get its pins fixed by a row.
    for (const NodeDefinition* node : registry.All()) {
        const std::string family = node->typeId.substr(0, node->typeId.find('_'));
        if (family == "Math" || family == "Logic" || family == "Vector") {
            EXPECT_TRUE(listed.contains(node->typeId)) << node->typeId << " has no contract row";
        }
    }
    // 22 Math, 11 Logic and 8 Vector types. The set holds each id once, so a row entered twice
    // does not make up for one that was dropped.
    EXPECT_EQ(listed.size(), 41u);
}

// Random nodes: bounds only, no statistics.
TEST(MathRandomTest, DrawsStayInTheirRangeWhicheverWayRoundItIs)
{
    // Collects the faces thrown. A fair die misses a given face in 2000 throws with a chance of
    // (5/6) to the power of 2000, so a face missing at the end points to a wrong range and not to
    // bad luck.
    std::set<int32_t> dice;
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 2000; ++i) {
        const float unit = std::get<float>(EvaluateNode("Math_RandomFloat", {}));
        EXPECT_TRUE(unit >= 0.0f && unit < 1.0f) << unit;
        // With the bounds swapped, the open end changes sides: a draw u from 0 up to but not
        // including 1 gives 1 - u, which can be 1 but not 0.
        const float reversed = std::get<float>(EvaluateNode("Math_RandomFloat", {Float(1.0f), Float(0.0f)}));
        EXPECT_TRUE(reversed > 0.0f && reversed <= 1.0f) << reversed;
        const float ranged = std::get<float>(EvaluateNode("Math_RandomFloat", {Float(-3.0f), Int(9)})); // Max 1.0
        EXPECT_TRUE(ranged >= -3.0f && ranged <= 1.0f) << ranged;
        // Equal bounds leave a range of no width; the result must be the bound itself, bit for
        // bit.
        EXPECT_TRUE(Same(EvaluateNode("Math_RandomFloat", {Float(5.0f), Float(5.0f)}), Float(5.0f)));

        const int32_t die = std::get<int32_t>(EvaluateNode("Math_RandomInt", {Int(1), Int(6)}));
        EXPECT_TRUE(die >= 1 && die <= 6) << die;
        dice.insert(die);
        // Swapped Int bounds must cover the same six numbers, both ends included.
        const int32_t back = std::get<int32_t>(EvaluateNode("Math_RandomInt", {Int(6), Int(1)}));
        EXPECT_TRUE(back >= 1 && back <= 6) << back;
        // The Float is no use as Min and Max is missing, so both bounds are the defaults 0 and
        // 100. Here a short list does take the pin defaults, unlike in Math_Add.
        const int32_t fallback = std::get<int32_t>(EvaluateNode("Math_RandomInt", {Float(50.0f)}));
        EXPECT_TRUE(fallback >= 0 && fallback <= 100) << fallback;
        EXPECT_EQ(EvaluateNode("Math_RandomInt", {Int(-4), Int(-4)}), Int(-4));
        // The full range has 2 to the power of 32 values, one more than 32 bits can count. A node
        // that computed max - min + 1 in 32 bits would get 0 or overflow.
        const int32_t any = std::get<int32_t>(EvaluateNode("Math_RandomInt", {Int(kIntMin), Int(kIntMax)}));
        negative |= any < 0;
        positive |= any >= 0;
    }
    EXPECT_EQ(dice, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(negative && positive) << "the whole Int range draws from both halves";
}

// Each test gets a new world and one entity to carry its graph. The recorded values are shared by
// all tests, so they are cleared for each one.
class NodeGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes Test_Record known; the tests add it to their graphs, and GraphBuilder throws for
        // unknown types.
        Testing::RegisterTestNodes();
        Testing::RecordedValues().clear();
        entity = world.CreateEntity();
    }

    /// Runs the start event once; returns what the Test_Record nodes saw in this run.
    std::vector<Value> Run(GraphBuilder& graph)
    {
        // The graph is built into a component on the first call. Later calls fire that same
        // component, so changes made to the builder after the first run have no effect.
        ECS::VisualScriptComponent* component = world.GetComponent<ECS::VisualScriptComponent>(entity);
        if (component == nullptr) {
            component = world.AddComponent(entity, graph.Build());
        }
        // Drops what an earlier run recorded; otherwise the sizes the tests assert would grow with
        // each run.
        Testing::RecordedValues().clear();
        executor.FireEvent(&world, entity, component, 0, 0.0f, ECS::kNullEntity);
        return Testing::RecordedValues();
    }

    ECS::World world;
    ECS::Entity entity = 0;
    VisualScript::VisualScriptExecutor executor{10000};
};

// Follows values through linked nodes. The three record nodes are chained by execution links, so
// the recorded values come in the order first, second, third.
TEST_F(NodeGraphTest, LinkedPureNodesUsePinDefaultsAndBreak3GivesOneValueOnEveryOutput)
{
    GraphBuilder graph;
    // The start node is the first one added and so has id 1, the number passed to Then below.
    graph.On(0, graph.Add("Event_OnStart"));
    const uint32_t first = graph.Add("Test_Record");
    const uint32_t second = graph.Add("Test_Record");
    const uint32_t third = graph.Add("Test_Record");
    graph.Then(1, first).Then(first, second).Then(second, third);
    // Lerp of its defaults (0 to 1 by 0.5) on Make3's Y; Multiply of its defaults (1 x 1) on X.
    const uint32_t lerp = graph.Add("Math_Lerp");
    const uint32_t multiply = graph.Add("Math_Multiply");
    const uint32_t make = graph.Add("Vector_Make3");
    const uint32_t split = graph.Add("Vector_Break3");
    // Multiply gives 1 for X, Lerp gives 0.5 for Y, and Z stays at its default 0. Vector_Break3
    // then hands X to each of its outputs, so the records on Y and Z both expect 1, not 0.5 and 0.
    graph.Link(multiply, "Result", make, "X").Link(lerp, "Result", make, "Y").Link(make, "Vector", split, "Vector");
    graph.Link(split, "Y", first, "Value").Link(split, "Z", second, "Value");
    const uint32_t divide = graph.Add("Math_Divide");
    // Lerp feeds a second reader besides Vector_Make3, and the division by the default B gives 0.5
    // / 1 = 0.5.
    graph.Link(lerp, "Result", divide, "A").Link(divide, "Result", third, "Value");
    const std::vector<Value> seen = Run(graph);
    // Guards the indexing below: a broken execution link would leave fewer values.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(Same(seen[0], Float(1.0f))) << Show(seen[0]);
    EXPECT_TRUE(Same(seen[1], Float(1.0f))) << Show(seen[1]);
    EXPECT_TRUE(Same(seen[2], Float(0.5f))) << Show(seen[2]); // B unlinked: its default 1.0
}

// A random node must be evaluated once in a run and not once for each reader, or two nodes fed by
// the same pin would work with different numbers.
TEST_F(NodeGraphTest, OneRandomNodeGivesItsReadersOneValueAndTheNextRunDrawsAgain)
{
    GraphBuilder graph;
    graph.On(0, graph.Add("Event_OnStart"));
    const uint32_t first = graph.Add("Test_Record");
    const uint32_t second = graph.Add("Test_Record");
    graph.Then(1, first).Then(first, second);
    const uint32_t random = graph.Add("Math_RandomFloat");
    // Both records read the same output pin, so equal values show that the second read did not
    // draw again.
    graph.Link(random, "Result", first, "Value").Link(random, "Result", second, "Value");
    std::set<float> draws;
    // Run keeps using one component, so a value held over from an earlier run would turn up here
    // as four equal draws.
    for (int run = 0; run < 4; ++run) {
        const std::vector<Value> seen = Run(graph);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(Same(seen[0], seen[1])) << Show(seen[0]) << " vs " << Show(seen[1]);
        draws.insert(std::get<float>(seen[0]));
    }
    // Four draws of 24 bits: all equal only when the node kept its value across runs.
    EXPECT_GT(draws.size(), 1u);
}

} // namespace
