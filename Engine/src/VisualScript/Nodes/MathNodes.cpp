/*
 * Registers the arithmetic, rounding, trigonometry and random nodes of visual scripts. Unary,
 * Binary and Plain turn a small function into the evaluator that RegisterMathNode stores along
 * with the pins; Lerp brings its own lambda. Except for the random nodes, an incomplete input list
 * gives a fixed result before any calculation. Operations that C++ leaves undefined, such as
 * signed overflow, modulo by zero or converting an oversized float, are headed off before they
 * run. Only the random nodes keep state between calls.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

constexpr NodeLook kMath{NodeCategory::Math, {0.3f, 0.5f, 0.3f}};

using Inputs = std::vector<Value>;

// Picks the alternative by position rather than by type, so Int has to stay at index 1 of Value.
Value IntValue(int32_t v) { return Value(std::in_place_index<1>, v); }

/// Converts an already rounded float; NaN and values outside the Int range give INT_MIN instead of the
/// undefined conversion.
int32_t RoundedToInt(float rounded)
{
    // The test is negated so that NaN, which fails both comparisons, is caught too. The lower
    // bound is included because -2147483648 fits an Int. The upper one is excluded because
    // 2147483647 has no exact float, and the next float, 2147483648, is already too large.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

/// Rounds half away from zero. Not std::round: the Windows C runtime's adds 0.5 and floors, which takes
/// 0.49999997 to 1.
float RoundHalfAway(float v)
{
    const float whole = std::trunc(v);
    // Works on the distance from the truncated value, which needs no rounding: -2.5 has whole -2
    // and distance 0.5, so it gives -3, while 2.4 stays at 2 and 0.49999997 at 0. NaN fails the
    // comparison and is returned as it is, for RoundedToInt to catch.
    return std::fabs(v - whole) >= 0.5f ? whole + std::copysign(1.0f, v) : whole;
}

// The kind of the result follows the inputs, not the Float pins: two Ints give an Int and two
// vectors a vector. The matching pairs are tried first, and the Float sum at the end takes
// whatever is left.
Value Add(const Inputs& in)
{
    if (in.size() < 2) {
        return FloatValue(0.0f);
    }
    if (const auto* a = InputAs<float>(in, 0), *b = InputAs<float>(in, 1); a != nullptr && b != nullptr) {
        return FloatValue(*a + *b);
    }
    // Staying in Int keeps large sums exact, which Float could not do above 16777216. 2147483647
    // plus 1 wraps to -2147483648.
    if (const auto* a = InputAs<int32_t>(in, 0), *b = InputAs<int32_t>(in, 1); a != nullptr && b != nullptr) {
        // Wraps through unsigned arithmetic: signed overflow is undefined.
        return IntValue(static_cast<int32_t>(static_cast<uint32_t>(*a) + static_cast<uint32_t>(*b)));
    }
    if (const auto* a = InputAs<Math::Vector3>(in, 0), *b = InputAs<Math::Vector3>(in, 1);
        a != nullptr && b != nullptr) {
        return Math::Vector3{a->x + b->x, a->y + b->y, a->z + b->z};
    }
    // Reached when the inputs differ in kind or are of a kind not handled above. An input that
    // InputOr cannot give as a Float counts as 0.
    return FloatValue(InputOr(in, 0, 0.0f) + InputOr(in, 1, 0.0f));
}

Value Modulo(const Inputs& in)
{
    if (in.size() < 2) {
        return IntValue(0);
    }
    const int32_t a = InputOr<int32_t>(in, 0, 0);
    // The fallback divisor is 1, like the pin's default, which makes the remainder 0.
    const int32_t b = InputOr<int32_t>(in, 1, 1);
    // INT_MIN % -1 traps on x86 although its remainder is 0.
    if (b == 0 || b == -1) {
        // For -1 this is the true remainder; for 0, where % is undefined, it is the agreed answer.
        return IntValue(0);
    }
    // The sign follows A, as in C++: -7 and 3 give -1, not 2.
    return IntValue(a % b);
}

Value Clamp(const Inputs& in)
{
    if (in.size() < 3) {
        return FloatValue(0.0f);
    }
    const float value = InputOr(in, 0, 0.0f);
    const float low = InputOr(in, 1, 0.0f);
    const float high = InputOr(in, 2, 1.0f);
    // Applies the upper bound first. A NaN value takes Max, so with bounds 0 and 1 the node
    // returns 1. A NaN Max makes upper NaN, which fails the next comparison and so yields Min.
    const float upper = (high <= value || std::isnan(high) || std::isnan(value)) ? high : value;
    // The lower bound comes last and therefore wins when the bounds are reversed: value 5 with Min
    // 10 and Max 1 is cut to 1 and then raised to 10.
    return FloatValue(upper > low ? upper : low);
}

Value RandomFloat(const Inputs& in)
{
    // Seeded once, on the first call, and then shared by all Random Float nodes, so each draw
    // moves the sequence on for the others.
    static std::mt19937 sGenerator{std::random_device{}()};
    const float low = InputOr(in, 0, 0.0f);
    const float high = InputOr(in, 1, 1.0f);
    // Dropping 8 of the 32 random bits leaves 24, which a float holds exactly. Scaled by 2 to the
    // power -24, the largest result is 16777215/16777216, so unit stays below 1. With all 32 bits
    // the conversion could round up to 1.
    const float unit = static_cast<float>(sGenerator() >> 8) * 0x1p-24f;
    // Needs no swap for a reversed range: low 5, high 2 and unit 0.5 give 3.5.
    return FloatValue(unit * (high - low) + low);
}

Value RandomInt(const Inputs& in)
{
    // A generator of its own, so drawing Ints does not advance the Float sequence.
    static std::mt19937 sGenerator{std::random_device{}()};
    int32_t low = InputOr<int32_t>(in, 0, 0);
    int32_t high = InputOr<int32_t>(in, 1, 100);
    // The distribution is undefined for a reversed range; draw from the same range the other way round.
    if (low > high) {
        std::swap(low, high);
    }
    // The distribution is rebuilt on each call because the range may change, while the generator
    // carries the state. Both ends can be drawn, and equal ends give that number.
    return IntValue(std::uniform_int_distribution<int32_t>(low, high)(sGenerator));
}

/// A node of one Float input: short list gives `shortList`, else `op` of the value (default 0).
template <typename Op>
EvaluateFunction Unary(Op op, Value shortList)
{
    return [op, shortList](const ExecutionContext&, const Inputs& in) {
        // The op returns a whole Value instead of a float, so the same wrapper serves nodes with
        // Float and with Int results. The shortList passed in should be of the same kind as the
        // op's result.
        return in.empty() ? shortList : Value(op(InputOr(in, 0, 0.0f)));
    };
}

/// A node of two Float inputs with their defaults; short list gives `shortList`.
template <typename Op>
EvaluateFunction Binary(Op op, float defaultA, float defaultB, float shortList)
{
    return [op, defaultA, defaultB, shortList](const ExecutionContext&, const Inputs& in) {
        // The op runs only when both inputs are present; otherwise the result is the fixed Float,
        // whatever the one given input was.
        return in.size() < 2 ? FloatValue(shortList)
                             : FloatValue(op(InputOr(in, 0, defaultA), InputOr(in, 1, defaultB)));
    };
}

// For bodies that need no context and deal with short lists themselves. It takes a plain function
// pointer, so a lambda with captures will not fit.
EvaluateFunction Plain(Value (*body)(const Inputs&))
{
    return [body](const ExecutionContext&, const Inputs& in) { return body(in); };
}

void RegisterMathNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description, int flags,
                      std::vector<PinDefinition> inputs, PinDefinition output, std::vector<std::string> keywords,
                      EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(kMath)
        .Flags(flags)
        .Inputs(std::move(inputs))
        .Outputs({std::move(output)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

// Sets only the pin's default. The fallback inside the node's body is written separately, so a
// change to one needs the same change in the other.
PinDefinition FloatIn(const char* name, float value) { return MakeFloatPin(name, In, value); }
PinDefinition FloatResult() { return MakeFloatPin("Result", Out, 0.0f); }
PinDefinition IntResult() { return MakeIntPin("Result", Out, 0); }

} // namespace

void RegisterMathNodes(NodeRegistry& registry)
{
    RegisterMathNode(registry, "Math_Add", "Add", "A + B (works with Float, Int, or Vector3)", kOperator,
                     {FloatIn("A", 0.0f), FloatIn("B", 0.0f)}, FloatResult(), {"add", "plus", "sum", "+"}, Plain(Add));
    RegisterMathNode(registry, "Math_Subtract", "Subtract", "A - B", kOperator,
                     {FloatIn("A", 0.0f), FloatIn("B", 0.0f)}, FloatResult(), {"subtract", "minus", "difference", "-"},
                     Binary([](float a, float b) { return a - b; }, 0.0f, 0.0f, 0.0f));
    // Both defaults are 1, so an untouched input leaves the other unchanged: 4 times the default
    // gives 4. A short list still gives 0.
    RegisterMathNode(registry, "Math_Multiply", "Multiply", "A * B", kOperator,
                     {FloatIn("A", 1.0f), FloatIn("B", 1.0f)}, FloatResult(), {"multiply", "times", "product", "*"},
                     Binary([](float a, float b) { return a * b; }, 1.0f, 1.0f, 0.0f));
    // The comparison also catches -0.0. Any other divisor is used as it is, however small.
    RegisterMathNode(registry, "Math_Divide", "Divide", "A / B (returns 0 if B is zero)", kOperator,
                     {FloatIn("A", 0.0f), FloatIn("B", 1.0f)}, FloatResult(), {"divide", "quotient", "slash", "/"},
                     Binary([](float a, float b) { return b == 0.0f ? 0.0f : a / b; }, 0.0f, 1.0f, 0.0f));
    RegisterMathNode(registry, "Math_Modulo", "Modulo", "A % B (integer remainder)", kOperator,
                     {MakeIntPin("A", In, 0), MakeIntPin("B", In, 1)}, IntResult(), {"modulo", "remainder", "mod", "%"},
                     Plain(Modulo));
    // Exponent defaults to 2, so the node squares its base until told otherwise: 3 gives 9. The
    // short-list result of 1 is what the defaults give, 1 squared.
    RegisterMathNode(registry, "Math_Power", "Power", "Base raised to Exponent", kOperator,
                     {FloatIn("Base", 1.0f), FloatIn("Exponent", 2.0f)}, FloatResult(),
                     {"power", "pow", "exponent", "^"},
                     Binary([](float base, float exponent) { return std::pow(base, exponent); }, 1.0f, 2.0f, 1.0f));
    // Negative numbers and NaN both fail the comparison and give 0, so no NaN leaves this node.
    RegisterMathNode(registry, "Math_Sqrt", "Square Root", "Square root of Value", kOperator, {FloatIn("Value", 0.0f)},
                     FloatResult(), {"sqrt", "square", "root"},
                     Unary([](float v) { return FloatValue(v >= 0.0f ? std::sqrt(v) : 0.0f); }, FloatValue(0.0f)));
    RegisterMathNode(registry, "Math_Abs", "Absolute", "Absolute value of input", kOperator, {FloatIn("Value", 0.0f)},
                     FloatResult(), {"abs", "absolute", "magnitude"},
                     Unary([](float v) { return FloatValue(std::fabs(v)); }, FloatValue(0.0f)));
    // When either input is NaN the comparison is false and A is returned: a NaN in B is ignored,
    // one in A is passed on. Max below behaves the same way.
    RegisterMathNode(registry, "Math_Min", "Min", "Returns the smaller of A and B", kOperator,
                     {FloatIn("A", 0.0f), FloatIn("B", 0.0f)}, FloatResult(), {"min", "minimum", "smaller"},
                     Binary([](float a, float b) { return b < a ? b : a; }, 0.0f, 0.0f, 0.0f));
    RegisterMathNode(registry, "Math_Max", "Max", "Returns the larger of A and B", kOperator,
                     {FloatIn("A", 0.0f), FloatIn("B", 0.0f)}, FloatResult(), {"max", "maximum", "larger"},
                     Binary([](float a, float b) { return b > a ? b : a; }, 0.0f, 0.0f, 0.0f));
    RegisterMathNode(registry, "Math_Clamp", "Clamp", "Clamps Value between Min and Max", kPure,
                     {FloatIn("Value", 0.0f), FloatIn("Min", 0.0f), FloatIn("Max", 1.0f)}, FloatResult(),
                     {"clamp", "limit", "constrain", "range"}, Plain(Clamp));
    RegisterMathNode(registry, "Math_Lerp", "Lerp", "Linear interpolation between A and B by Alpha", kPure,
                     {FloatIn("A", 0.0f), FloatIn("B", 1.0f), FloatIn("Alpha", 0.5f)}, FloatResult(),
                     {"lerp", "interpolate", "blend", "mix"}, [](const ExecutionContext&, const Inputs& in) {
                         if (in.size() < 3) {
                             return FloatValue(0.0f);
                         }
                         const float a = InputOr(in, 0, 0.0f);
                         // Alpha is not limited to 0 to 1, so the result can lie outside A and B:
                         // from 10 to 20 with Alpha 1.5 gives 25.
                         return FloatValue(a + (InputOr(in, 1, 1.0f) - a) * InputOr(in, 2, 0.5f));
                     });
    // Rounds before converting, since the conversion alone would cut towards zero: -1.5 gives -2
    // here and -1 in Ceil.
    RegisterMathNode(registry, "Math_Floor", "Floor", "Rounds down to nearest integer", kOperator,
                     {FloatIn("Value", 0.0f)}, IntResult(), {"floor", "round", "down", "integer"},
                     Unary([](float v) { return IntValue(RoundedToInt(std::floor(v))); }, IntValue(0)));
    RegisterMathNode(registry, "Math_Ceil", "Ceil", "Rounds up to nearest integer", kOperator, {FloatIn("Value", 0.0f)},
                     IntResult(), {"ceil", "ceiling", "round", "up", "integer"},
                     Unary([](float v) { return IntValue(RoundedToInt(std::ceil(v))); }, IntValue(0)));
    RegisterMathNode(registry, "Math_Round", "Round", "Rounds to nearest integer", kOperator, {FloatIn("Value", 0.0f)},
                     IntResult(), {"round", "nearest", "integer"},
                     Unary([](float v) { return IntValue(RoundedToInt(RoundHalfAway(v))); }, IntValue(0)));
    RegisterMathNode(registry, "Math_Sin", "Sin", "Sine of angle (radians)", kOperator, {FloatIn("Angle", 0.0f)},
                     FloatResult(), {"sin", "sine", "trig", "angle"},
                     Unary([](float v) { return FloatValue(std::sin(v)); }, FloatValue(0.0f)));
    // The short-list result is 1, the cosine of the default angle 0, where the Sin and Tan nodes
    // have 0.
    RegisterMathNode(registry, "Math_Cos", "Cos", "Cosine of angle (radians)", kOperator, {FloatIn("Angle", 0.0f)},
                     FloatResult(), {"cos", "cosine", "trig", "angle"},
                     Unary([](float v) { return FloatValue(std::cos(v)); }, FloatValue(1.0f)));
    RegisterMathNode(registry, "Math_Tan", "Tan", "Tangent of angle (radians)", kOperator, {FloatIn("Angle", 0.0f)},
                     FloatResult(), {"tan", "tangent", "trig", "angle"},
                     Unary([](float v) { return FloatValue(std::tan(v)); }, FloatValue(0.0f)));
    // Uses the signs of both inputs, so it covers the full circle and needs no guard for X = 0: Y
    // 1 and X 0 give about 1.571, Y 1 and X -1 about 2.356.
    RegisterMathNode(registry, "Math_Atan2", "Atan2", "Arctangent of Y/X (returns radians)", kPure,
                     {FloatIn("Y", 0.0f), FloatIn("X", 1.0f)}, FloatResult(), {"atan2", "arctangent", "angle", "trig"},
                     Binary([](float y, float x) { return std::atan2(y, x); }, 0.0f, 1.0f, 0.0f));
    // Carries kPure like Clamp and Lerp, yet each evaluation draws a new number, so evaluating it
    // twice can give two results.
    RegisterMathNode(registry, "Math_RandomFloat", "Random Float", "Random float between Min and Max", kPure,
                     {FloatIn("Min", 0.0f), FloatIn("Max", 1.0f)}, FloatResult(), {"random", "rand", "float", "range"},
                     Plain(RandomFloat));
    RegisterMathNode(registry, "Math_RandomInt", "Random Int", "Random integer between Min and Max (inclusive)", kPure,
                     {MakeIntPin("Min", In, 0), MakeIntPin("Max", In, 100)}, IntResult(),
                     {"random", "rand", "int", "integer", "range"}, Plain(RandomInt));
    RegisterMathNode(registry, "Math_Negate", "Negate", "Returns -Value", kOperator, {FloatIn("Value", 0.0f)},
                     FloatResult(), {"negate", "negative", "minus", "invert"},
                     Unary([](float v) { return FloatValue(-v); }, FloatValue(0.0f)));
}

} // namespace Orvek::VisualScript
