/*
 * Registers the pure vector arithmetic nodes, which have no exec pins and touch no engine state.
 * RegisterVectorNode holds the shared builder chain, while OfOne and OfTwo turn a plain function
 * on vectors into a node body that checks its inputs first. Make and Lerp read their inputs
 * themselves because they also take floats. Bad input does not raise an error: the body answers
 * with a zero vector, 0.0 or a per-input default.
 */
#include <cmath>
#include <utility>

#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

using Math::Vector3;
using Inputs = std::vector<Value>;

constexpr NodeLook kVector{NodeCategory::Vector, {0.4f, 0.4f, 0.6f}};

// The sums keep their order: y first, then x, then z.
float Magnitude(const Vector3& v) { return std::sqrt((v.y * v.y + v.x * v.x) + v.z * v.z); }

PinDefinition VectorIn(const char* name) { return MakeVector3Pin(name, In, Vector3{0.0f, 0.0f, 0.0f}); }

/// One Vector3 input; anything else, or a short list, gives `fallback`.
template <typename Op>
EvaluateFunction OfOne(Op op, Value fallback)
{
    // op and fallback are captured by copy because the returned function is kept and runs long
    // after this call has ended.
    return [op, fallback](const ExecutionContext&, const Inputs& in) {
        const Vector3* v = InputAs<Vector3>(in, 0);
        // The pointer test keeps op free of input checks. The fallback should be of the output
        // pin's kind, since it leaves through the same pin as a real result.
        return v != nullptr ? Value(op(*v)) : fallback;
    };
}

/// Two Vector3 inputs, both required.
template <typename Op>
EvaluateFunction OfTwo(Op op, Value fallback)
{
    return [op, fallback](const ExecutionContext&, const Inputs& in) {
        const Vector3* a = InputAs<Vector3>(in, 0);
        const Vector3* b = InputAs<Vector3>(in, 1);
        // One missing vector is enough for the fallback; the other is not used on its own.
        return a != nullptr && b != nullptr ? Value(op(*a, *b)) : fallback;
    };
}

// Flags are a parameter because the nodes differ: Length and Normalize pass kOperator, the others
// kPure.
void RegisterVectorNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                        int flags, std::vector<PinDefinition> inputs, std::vector<PinDefinition> outputs,
                        std::vector<std::string> keywords, EvaluateFunction body)
{
    NodeBuilder(typeId, title, description)
        .Look(kVector)
        .Flags(flags)
        .Inputs(std::move(inputs))
        .Outputs(std::move(outputs))
        .Keywords(std::move(keywords))
        .Evaluate(registry, std::move(body));
}

} // namespace

void RegisterVectorNodes(NodeRegistry& registry)
{
    const Vector3 zero{0.0f, 0.0f, 0.0f};
    RegisterVectorNode(registry, "Vector_Make3", "Make Vector3", "Create a Vector3 from X, Y, Z components", kPure,
                       {MakeFloatPin("X", In, 0.0f), MakeFloatPin("Y", In, 0.0f), MakeFloatPin("Z", In, 0.0f)},
                       {MakeVector3Pin("Vector", Out, zero)}, {"make", "create", "vector", "construct"},
                       [](const ExecutionContext&, const Inputs& in) {
                           // Each component falls back alone, so a Y of another kind still keeps
                           // the given X and Z.
                           return Value(Vector3{InputOr(in, 0, 0.0f), InputOr(in, 1, 0.0f), InputOr(in, 2, 0.0f)});
                       });
    // One value, the x component, reaches all three outputs: a pure node is evaluated, not its pins.
    RegisterVectorNode(registry, "Vector_Break3", "Break Vector3", "Extract X, Y, Z components from a Vector3", kPure,
                       {VectorIn("Vector")},
                       {MakeFloatPin("X", Out, 0.0f), MakeFloatPin("Y", Out, 0.0f), MakeFloatPin("Z", Out, 0.0f)},
                       {"break", "split", "decompose", "vector"},
                       OfOne([](const Vector3& v) { return FloatValue(v.x); }, FloatValue(0.0f)));
    // For (3, 4, 0) Magnitude sums 16 + 9 + 0 and returns 5. Float addition is not associative, so
    // another order of the sum could change the last digits of this and the other results built on
    // it.
    RegisterVectorNode(registry, "Vector_Length", "Vector Length", "Magnitude (length) of a vector", kOperator,
                       {VectorIn("Vector")}, {MakeFloatPin("Length", Out, 0.0f)},
                       {"length", "magnitude", "size", "distance"},
                       OfOne([](const Vector3& v) { return FloatValue(Magnitude(v)); }, FloatValue(0.0f)));
    RegisterVectorNode(registry, "Vector_Normalize", "Normalize", "Unit vector (length = 1)", kOperator,
                       {VectorIn("Vector")}, {MakeVector3Pin("Normalized", Out, zero)},
                       {"normalize", "unit", "direction"},
                       OfOne(
                           [](const Vector3& v) {
                               const float length = Magnitude(v);
                               // Guards the division: a zero or nearly zero vector has no usable
                               // direction and gives the zero vector, so callers can't count on
                               // length 1. Otherwise (0, 3, 4) has length 5 and becomes (0, 0.6,
                               // 0.8). A NaN component fails this comparison and comes out as NaN.
                               return length < kShortestNormalisable
                                          ? Vector3{0.0f, 0.0f, 0.0f}
                                          : Vector3{v.x / length, v.y / length, v.z / length};
                           },
                           Value(zero)));
    // Sums in the same y, x, z order as Magnitude: (1, 2, 3) and (4, 5, 6) give 10 + 4 + 18 = 32.
    RegisterVectorNode(
        registry, "Vector_Dot", "Dot Product", "Dot product of two vectors", kPure, {VectorIn("A"), VectorIn("B")},
        {MakeFloatPin("Result", Out, 0.0f)}, {"dot", "product", "scalar"},
        OfTwo([](const Vector3& a, const Vector3& b) { return FloatValue((a.y * b.y + a.x * b.x) + a.z * b.z); },
              FloatValue(0.0f)));
    RegisterVectorNode(registry, "Vector_Cross", "Cross Product", "Cross product of two vectors", kPure,
                       {VectorIn("A"), VectorIn("B")}, {MakeVector3Pin("Result", Out, zero)},
                       {"cross", "product", "perpendicular"},
                       OfTwo(
                           [](const Vector3& a, const Vector3& b) {
                               // The order of A and B matters, as swapping them flips the sign. X
                               // (1, 0, 0) with Y (0, 1, 0) gives (0, 0, 1); parallel vectors give
                               // zero.
                               return Vector3{a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - a.y * b.x};
                           },
                           Value(zero)));
    RegisterVectorNode(registry, "Vector_Distance", "Distance", "Distance between two points", kPure,
                       {VectorIn("A"), VectorIn("B")}, {MakeFloatPin("Distance", Out, 0.0f)},
                       {"distance", "length", "between"},
                       OfTwo(
                           [](const Vector3& a, const Vector3& b) {
                               // Squaring drops the sign, so A and B may be swapped. From (1, 2,
                               // 3) to (4, 6, 3) the offset is (3, 4, 0) and the distance 5.
                               return FloatValue(Magnitude(Vector3{b.x - a.x, b.y - a.y, b.z - a.z}));
                           },
                           FloatValue(0.0f)));
    RegisterVectorNode(
        registry, "Vector_Lerp", "Lerp Vector", "Linear interpolation between two vectors", kPure,
        {VectorIn("A"), VectorIn("B"), MakeFloatPin("Alpha", In, 0.5f)}, {MakeVector3Pin("Result", Out, zero)},
        {"lerp", "interpolate", "blend", "mix"}, [zero](const ExecutionContext&, const Inputs& in) {
            const Vector3* a = InputAs<Vector3>(in, 0);
            const Vector3* b = InputAs<Vector3>(in, 1);
            // A list without a third entry gives the zero vector, but a third entry of another
            // kind passes this test and becomes 0.5 below.
            if (a == nullptr || b == nullptr || in.size() < 3) {
                return Value(zero);
            }
            const float t = InputOr(in, 2, 0.5f);
            // Alpha is not clamped, so values outside 0 to 1 run past the ends: from 2 to 6, an
            // alpha of 0.25 gives 3 and 1.5 gives 8.
            return Value(Vector3{a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t});
        });
}

} // namespace Orvek::VisualScript
