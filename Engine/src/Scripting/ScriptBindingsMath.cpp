/*
 * Defines the arithmetic scripts use and registers it with the engine: three vector types, a
 * quaternion and a set of global functions. The ScriptMath functions outside the unnamed
 * namespaces can be linked from elsewhere; the rest are local wrappers that give the engine one
 * plain address each. Vector3 is registered before Quaternion, whose declarations mention it, and
 * the globals come last because some take or return these types. The random functions share one
 * state, so each draw shifts what later draws return. For vectors, dividing by a near-zero number
 * or normalising a near-zero length gives a default-constructed vector.
 */
#include <angelscript.h>

#include <cmath>
#include <new>

#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptMathFunctions.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

using Math::Quaternion;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

namespace ScriptMath {

namespace {
// Compared with a vector's length, not with its square.
constexpr float kNormaliseEpsilon = 1.1920929e-7f;
// Compared with the divisor's magnitude, so -1e-8 counts as zero just as 1e-8 does.
constexpr float kDivideEpsilon = 1e-7f;
constexpr float kPi = 3.1415927f;
} // namespace

// Angles are in radians and assume a unit quaternion. x and z come from atan2 and cover a full
// turn, while y comes from asin and stays within a quarter turn either way. For x = w = 0.7071 and
// y = z = 0, e.x is atan2(1, 0), about 1.5708, and the other two are 0.
Math::Vector3 ToEuler(const Quaternion& q)
{
    Vector3 e;
    e.x = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const float s = 2.0f * (q.w * q.y - q.z * q.x);
    // Rounding can push s slightly past 1, where asin would return NaN. The ends are pinned
    // instead, so s = 1.0000001 gives 1.5707964.
    e.y = s >= 1.0f ? 1.5707964f : (s <= -1.0f ? -1.5707964f : std::asin(s));
    e.z = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    return e;
}

// Blends from a to inB along the shorter arc. Both should have unit length, because their dot
// product is used as the cosine of the angle between them. t is not clamped here.
Quaternion Slerp(const Quaternion& a, const Quaternion& inB, float t)
{
    Quaternion b = inB;
    float d = a.Dot(b);
    // q and -q stand for the same rotation, so a negative dot means b lies on the long way round.
    // Flipping it turns a dot of -0.8 into 0.8 and shortens the path.
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches 0 and the division below would lose its
    // precision, so the blend is linear and then renormalised. This branch also catches a d that
    // rounding has pushed above 1, where acos would return NaN.
    if (d > 0.9995f) {
        return (a + (b - a) * t).Normalized();
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1. With d = 0.5, theta is 1.0472, and
    // at t = 0.5 each weight is 0.5 / 0.8660, about 0.577.
    return a * (std::sin((1.0f - t) * theta) / s) + b * (std::sin(t * theta) / s);
}

// NaN fails both comparisons and gives 0, as zero itself does.
float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

float MoveTowards(float current, float target, float maxDelta)
{
    const float d = target - current;
    // Lands exactly on target once the step covers the remaining distance, so repeated calls do
    // not overshoot: with a step of 3, 0 towards 10 gives 3, and 9 towards 10 gives 10. A negative
    // maxDelta moves away from the target.
    return maxDelta >= std::fabs(d) ? target : current + Sign(d) * maxDelta;
}

// Returned by reference so that a caller can read or replace the state. It must not be set to 0:
// the shifts and xors in Draw turn 0 into 0, and every later draw would be 0 too. Until something
// else is written, each run starts from the same value and repeats the same sequence.
uint32_t& RandomState()
{
    static uint32_t sState = 2463534242u;
    return sState;
}

namespace {
// One xorshift step. The new state is also the result, so the three shifts must stay in this order
// to keep the sequence reproducible for a given state.
uint32_t Draw()
{
    uint32_t& s = RandomState();
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
} // namespace

// Keeps 31 bits and scales them by about 2^-31. The result runs from 0 up to and including 1,
// because the largest masked draw, 2147483647, rounds up to 2147483648 when converted to float.
float Random() { return static_cast<float>(Draw() & 0x7FFFFFFFu) * 4.656613e-10f; }

// Both ends can be returned. An empty or reversed range gives min without drawing, so the random
// state does not advance in that case.
int32_t RandomInt(int32_t min, int32_t max)
{
    if (max <= min) {
        return min;
    }
    // Unsigned arithmetic wraps where the signed difference could overflow. min = -2 and max = 3
    // give a span of 6.
    const uint32_t span = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
    const uint32_t draw = Draw();
    // The full int range has a span of 2^32, which wraps to 0: the draw itself is then the offset.
    const uint32_t offset = span == 0 ? draw : draw % span;
    // The sum wraps back into the signed range: with min = -2, stored as 4294967294, an offset of
    // 5 gives 3.
    return static_cast<int32_t>(static_cast<uint32_t>(min) + offset);
}

// The standard functions are overloaded; these wrappers each have a single float signature, so
// their address can be taken without a cast.
float Abs(float x) { return std::fabs(x); }
float Sin(float x) { return std::sin(x); }
float Cos(float x) { return std::cos(x); }
float Sqrt(float x) { return std::sqrt(x); }
float Floor(float x) { return std::floor(x); }
float Ceil(float x) { return std::ceil(x); }
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float Round(float x) { return std::round(x); }
float Atan2(float y, float x) { return std::atan2(y, x); }

} // namespace ScriptMath

namespace {

constexpr const char* kMathRegistrar = "Orvek::Scripting::RegisterMathTypes";

template <typename V>
V DivideOrZero(const V& v, float s)
{
    // The test is strict, so only magnitudes below the limit give V{}. Otherwise one reciprocal is
    // computed and applied to the whole vector.
    return std::fabs(s) < ScriptMath::kDivideEpsilon ? V{} : v * (1.0f / s);
}

template <typename V>
V NormalizedOrZero(const V& v)
{
    const float length = v.Length();
    // Written as "greater than" so that a NaN length fails the test and gives V{} as well.
    return length > ScriptMath::kNormaliseEpsilon ? v * (1.0f / length) : V{};
}

// Builds the object in storage the script engine supplies, so nothing is allocated here.
template <typename T>
void ConstructDefault(void* memory)
{
    new (memory) T();
}
// The destination comes last in this and the other constructors because they are registered with
// asCALL_CDECL_OBJLAST.
template <typename T>
void ConstructCopy(const T& other, void* memory)
{
    new (memory) T(other);
}
void ConstructVector2(float x, float y, void* memory) { new (memory) Vector2(x, y); }
void ConstructVector3(float x, float y, float z, void* memory) { new (memory) Vector3(x, y, z); }
void ConstructVector4(float x, float y, float z, float w, void* memory) { new (memory) Vector4(x, y, z, w); }
void ConstructQuaternion(float x, float y, float z, float w, void* memory) { new (memory) Quaternion(x, y, z, w); }
void ConstructAxisAngle(const Vector3& axis, float angle, void* memory)
{
    // A quaternion holds half the rotation angle. A turn of 1.5707964 radians about z gives h =
    // 0.7853982 and the result (0, 0, 0.7071, 0.7071).
    const float h = angle * 0.5f;
    // Normalised first so that the axis's length does not distort the quaternion.
    const Vector3 n = axis.Normalized();
    new (memory) Quaternion(n.x * std::sin(h), n.y * std::sin(h), n.z * std::sin(h), std::cos(h));
}

// The object is the first parameter in these wrappers, as asCALL_CDECL_OBJFIRST requires. Each
// instantiation gives the engine a separate address per vector type.
template <typename V>
V Add(const V& a, const V& b)
{
    return a + b;
}
template <typename V>
V Sub(const V& a, const V& b)
{
    return a - b;
}
template <typename V>
V MulScalar(const V& a, float s)
{
    return a * s;
}
template <typename V>
V Div(const V& a, float s)
{
    return DivideOrZero(a, s);
}
template <typename V>
V Neg(const V& a)
{
    return -a;
}
template <typename V>
float Length(const V& a)
{
    return a.Length();
}
template <typename V>
V Normalized(const V& a)
{
    return NormalizedOrZero(a);
}
template <typename V>
float DotOf(const V& a, const V& b)
{
    return a.Dot(b);
}
Vector3 CrossOf(const Vector3& a, const Vector3& b)
{
    // The order of operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping
    // them gives (0, 0, -1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 QuatRotate(const Quaternion& q, const Vector3& v) { return q.Rotate(v); }
// Forwards to the quaternion's own method; the epsilon test in NormalizedOrZero applies to the
// vector types only.
Quaternion QuatNormalized(const Quaternion& q) { return q.Normalized(); }
Quaternion QuatInverse(const Quaternion& q) { return q.Inverse(); }
Vector3 QuatToEuler(const Quaternion& q) { return ScriptMath::ToEuler(q); }
// Quaternion products do not commute, so the script's left operand must stay a.
Quaternion QuatMul(const Quaternion& a, const Quaternion& b) { return a * b; }

Quaternion QuatIdentity() { return {}; }
Quaternion QuatFromEuler(const Vector3& e) { return Quaternion::FromEuler(e); }
float Tan(float x) { return std::tan(x); }
// Input outside -1 to 1 gives NaN here and in Acos; neither clamps.
float Asin(float x) { return std::asin(x); }
float Acos(float x) { return std::acos(x); }
float Pow(float x, float y) { return std::pow(x, y); }
// If either argument is NaN the comparison fails and b is returned; Max behaves the same way.
float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }
// lo is tested first, so reversed bounds still give a result: Clamp(5, 10, 0) is 10. NaN passes
// through unchanged.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Unlike Slerp, this holds t to 0 through 1: Lerp(10, 20, 1.5) is 20.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp(t, 0.0f, 1.0f); }
// Reversed bounds work too: from 5 to 2, a draw of 0.5 gives 3.5.
float RandomRange(float a, float b) { return a + ScriptMath::Random() * (b - a); }
float Radians(float x) { return x * ScriptMath::kPi / 180.0f; }
float Degrees(float x) { return x * 180.0f / ScriptMath::kPi; }
float Pi() { return ScriptMath::kPi; }

/// The four types are plain floats: the engine must pass them in SSE registers like the compiler does.
constexpr asDWORD kValueFlags = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLFLOATS;

// type and name carry the same text; the string form is there for joining declarations. The joined
// strings are temporaries that last until each registration call returns.
template <typename V>
void RegisterVectorOperators(asIScriptEngine* engine, const char* type, const std::string& name)
{
    const std::string ref = "const " + name + " &in";
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " opAdd(" + ref + ") const").c_str(),
                                                                asFUNCTION(Add<V>), asCALL_CDECL_OBJFIRST));
    // The script's left operand arrives as a, so v1 - v2 calls Sub(v1, v2).
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " opSub(" + ref + ") const").c_str(),
                                                                asFUNCTION(Sub<V>), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " opMul(float) const").c_str(),
                                                                asFUNCTION(MulScalar<V>), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " opDiv(float) const").c_str(),
                                                                asFUNCTION(Div<V>), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " opNeg() const").c_str(),
                                                                asFUNCTION(Neg<V>), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, "float Length() const", asFUNCTION(Length<V>),
                                                                asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, (name + " Normalized() const").c_str(),
                                                                asFUNCTION(Normalized<V>), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod(type, ("float Dot(" + ref + ") const").c_str(),
                                                                asFUNCTION(DotOf<V>), asCALL_CDECL_OBJFIRST));
}

// Has to run before anything else is attached to the type, since behaviours, properties and
// methods need a type the engine already knows. The types are registered as POD, so no destructor
// or assignment is supplied.
template <typename T>
void RegisterValueType(asIScriptEngine* engine, const char* type)
{
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectType(type, sizeof(T), kValueFlags));
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectBehaviour(type, asBEHAVE_CONSTRUCT, "void f()",
                                                   asFUNCTION(ConstructDefault<T>), asCALL_CDECL_OBJLAST));
    const std::string copy = std::string("void f(const ") + type + " &in)";
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectBehaviour(type, asBEHAVE_CONSTRUCT, copy.c_str(),
                                                                   asFUNCTION(ConstructCopy<T>), asCALL_CDECL_OBJLAST));
}

// Pairs a script declaration with a function address whose C++ signature has been erased.
struct GlobalFunction {
    const char* declaration;
    asSFuncPtr function;
};

} // namespace

void RegisterMathTypes(asIScriptEngine* engine)
{
    RegisterValueType<Vector2>(engine, "Vector2");
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectBehaviour("Vector2", asBEHAVE_CONSTRUCT, "void f(float, float)",
                                                   asFUNCTION(ConstructVector2), asCALL_CDECL_OBJLAST));
    // The offset gives scripts direct access to the C++ field, for reading and writing.
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector2", "float x", asOFFSET(Vector2, x)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector2", "float y", asOFFSET(Vector2, y)));
    RegisterVectorOperators<Vector2>(engine, "Vector2", "Vector2");

    RegisterValueType<Vector3>(engine, "Vector3");
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
                                                   asFUNCTION(ConstructVector3), asCALL_CDECL_OBJLAST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector3", "float x", asOFFSET(Vector3, x)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector3", "float y", asOFFSET(Vector3, y)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector3", "float z", asOFFSET(Vector3, z)));
    RegisterVectorOperators<Vector3>(engine, "Vector3", "Vector3");
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod("Vector3", "Vector3 Cross(const Vector3 &in) const",
                                                                asFUNCTION(CrossOf), asCALL_CDECL_OBJFIRST));

    // Only construction and the four fields are registered for Vector4 here;
    // RegisterVectorOperators is not called for it.
    RegisterValueType<Vector4>(engine, "Vector4");
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectBehaviour("Vector4", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
                                                   asFUNCTION(ConstructVector4), asCALL_CDECL_OBJLAST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector4", "float x", asOFFSET(Vector4, x)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector4", "float y", asOFFSET(Vector4, y)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector4", "float z", asOFFSET(Vector4, z)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Vector4", "float w", asOFFSET(Vector4, w)));

    RegisterValueType<Quaternion>(engine, "Quaternion");
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectBehaviour(
                                       "Quaternion", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
                                       asFUNCTION(ConstructQuaternion), asCALL_CDECL_OBJLAST));
    // Told apart from the four-float constructor by its parameters: an axis and an angle in
    // radians.
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(const Vector3 &in, float)",
                                                   asFUNCTION(ConstructAxisAngle), asCALL_CDECL_OBJLAST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Quaternion", "float x", asOFFSET(Quaternion, x)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Quaternion", "float y", asOFFSET(Quaternion, y)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Quaternion", "float z", asOFFSET(Quaternion, z)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectProperty("Quaternion", "float w", asOFFSET(Quaternion, w)));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod("Quaternion", "Vector3 Rotate(const Vector3 &in) const",
                                                                asFUNCTION(QuatRotate), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod("Quaternion", "Quaternion Normalized() const",
                                                                asFUNCTION(QuatNormalized), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod("Quaternion", "Quaternion Inverse() const",
                                                                asFUNCTION(QuatInverse), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar, engine->RegisterObjectMethod("Quaternion", "Vector3 ToEuler() const",
                                                                asFUNCTION(QuatToEuler), asCALL_CDECL_OBJFIRST));
    ORVEK_AS_CHECK(kMathRegistrar,
                   engine->RegisterObjectMethod("Quaternion", "Quaternion opMul(const Quaternion &in) const",
                                                asFUNCTION(QuatMul), asCALL_CDECL_OBJFIRST));

    // asFUNCTION drops the C++ signature, so a declaration that disagrees with its function is not
    // caught at compile time. Change both together.
    static const GlobalFunction kGlobals[] = {
        {"Quaternion Quaternion_Identity()", asFUNCTION(QuatIdentity)},
        {"Quaternion Quaternion_FromEuler(const Vector3 &in)", asFUNCTION(QuatFromEuler)},
        {"Quaternion Quaternion_Slerp(const Quaternion &in, const Quaternion &in, float)",
         asFUNCTION(ScriptMath::Slerp)},
        {"float Abs(float)", asFUNCTION(ScriptMath::Abs)},
        {"float Sin(float)", asFUNCTION(ScriptMath::Sin)},
        {"float Cos(float)", asFUNCTION(ScriptMath::Cos)},
        {"float Tan(float)", asFUNCTION(Tan)},
        {"float Asin(float)", asFUNCTION(Asin)},
        {"float Acos(float)", asFUNCTION(Acos)},
        {"float Atan2(float, float)", asFUNCTION(ScriptMath::Atan2)},
        {"float Sqrt(float)", asFUNCTION(ScriptMath::Sqrt)},
        {"float Pow(float, float)", asFUNCTION(Pow)},
        {"float Floor(float)", asFUNCTION(ScriptMath::Floor)},
        {"float Ceil(float)", asFUNCTION(ScriptMath::Ceil)},
        {"float Round(float)", asFUNCTION(ScriptMath::Round)},
        {"float Min(float, float)", asFUNCTION(Min)},
        {"float Max(float, float)", asFUNCTION(Max)},
        {"float Clamp(float, float, float)", asFUNCTION(Clamp)},
        {"float Lerp(float, float, float)", asFUNCTION(Lerp)},
        {"float MoveTowards(float, float, float)", asFUNCTION(ScriptMath::MoveTowards)},
        {"float Sign(float)", asFUNCTION(ScriptMath::Sign)},
        {"float Random()", asFUNCTION(ScriptMath::Random)},
        {"float RandomRange(float, float)", asFUNCTION(RandomRange)},
        {"int   RandomInt(int, int)", asFUNCTION(ScriptMath::RandomInt)},
        {"float Radians(float)", asFUNCTION(Radians)},
        {"float Degrees(float)", asFUNCTION(Degrees)},
        {"float PI()", asFUNCTION(Pi)},
    };
    // One calling convention serves the whole table, so each entry must be a plain free function.
    for (const GlobalFunction& global : kGlobals) {
        ORVEK_AS_CHECK(kMathRegistrar,
                       engine->RegisterGlobalFunction(global.declaration, global.function, asCALL_CDECL));
    }
}

} // namespace Orvek::Scripting
