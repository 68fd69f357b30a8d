/*
 * Converts between JSON values and the engine's numbers, strings, vectors, quaternions and
 * matrices. Scalar readers switch on the stored JSON type to give out-of-range numbers a defined
 * result, and the vector, quaternion and matrix readers take each element through JsonToFloat.
 * Floats are written through one finite-number check, either rounded first or raw. An array that
 * is too short gives a default value, while a non-numeric element inside a long enough array
 * raises the library's type error.
 */
#include "Scene/JsonValues.h"

#include <cfloat>
#include <cmath>

#include "Logging/Logger.h"

namespace Orvek::Scene {

namespace {

/// Truncates a double toward zero to 64 bits the way the processor does (out of range gives the minimum),
/// without the undefined behaviour of a plain cast.
int64_t TruncateToInt64(double value)
{
    // The upper bound is 2^63 itself, the first double that no longer fits, hence >=; -2^63 does
    // fit, hence <. NaN fails both comparisons and needs its own test.
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

// Callers check the size first, because indexing a const JSON array past its end is undefined.
float ElementAt(const Json& array, std::size_t index) { return JsonToFloat(array[index]); }

Json FiniteNumber(float value)
{
    // JSON has no form for NaN or infinity, so 0 keeps the element a number that the readers
    // accept.
    if (!std::isfinite(value)) {
        ORVEK_LOG_WARN(ASSET, "SceneSerializer: non-finite value %f written as 0", static_cast<double>(value));
        return Json(0.0);
    }
    return Json(static_cast<double>(value));
}

} // namespace

Math::Vector2 DeserializeVec2(const Json& value)
{
    // Longer arrays are accepted and their extra elements ignored.
    if (value.is_array() && value.size() >= 2) {
        return {ElementAt(value, 0), ElementAt(value, 1)};
    }
    return {};
}

Math::Vector3 DeserializeVec3(const Json& value)
{
    if (value.is_array() && value.size() >= 3) {
        return {ElementAt(value, 0), ElementAt(value, 1), ElementAt(value, 2)};
    }
    return {};
}

Math::Vector4 DeserializeVec4(const Json& value)
{
    if (value.is_array() && value.size() >= 4) {
        return {ElementAt(value, 0), ElementAt(value, 1), ElementAt(value, 2), ElementAt(value, 3)};
    }
    return {};
}

// Elements are passed on in stored order; SerializeQuat stores x, y, z, w.
Math::Quaternion DeserializeQuat(const Json& value)
{
    if (value.is_array() && value.size() >= 4) {
        return {ElementAt(value, 0), ElementAt(value, 1), ElementAt(value, 2), ElementAt(value, 3)};
    }
    return {};
}

// Strings, null, arrays and objects give false here, whereas the other scalar readers raise an
// error for them.
bool JsonToBool(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0; // NaN compares unequal, so it counts as true
    default: return false;
    }
}

std::size_t Utf8PrefixLength(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text.size();
    }
    // Step back over at most three continuation bytes to the start of the character that would be split.
    std::size_t cut = maxBytes;
    // text[cut] is the first byte to be dropped, and it exists because the text is longer than
    // maxBytes. With bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, so cut moves to
    // 1, finds the lead byte C3 and stops, leaving just the first character.
    for (int step = 0; step < 3 && cut > 0; ++step) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0u) != 0x80u) {
            break;
        }
        --cut;
    }
    if ((static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) {
        return maxBytes; // not UTF-8 here anyway: keep the byte limit
    }
    return cut;
}

std::string JsonToBoundedString(const Json& value, std::size_t maxBytes)
{
    std::string text = value.get<std::string>();
    text.resize(Utf8PrefixLength(text, maxBytes));
    return text;
}

float JsonToFloat(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? 1.0f : 0.0f;
    case Json::value_t::number_integer: return static_cast<float>(value.get<int64_t>());
    case Json::value_t::number_unsigned: return static_cast<float>(value.get<uint64_t>());
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // Casting a double beyond float range is undefined, so 1e300 and infinity are clamped to
        // FLT_MAX. NaN passes both tests and stays NaN.
        if (number > FLT_MAX) {
            return FLT_MAX;
        }
        if (number < -FLT_MAX) {
            return -FLT_MAX;
        }
        return static_cast<float>(number);
    }
    default: return value.get<float>(); // raises the library's "type must be number" error
    }
}

// Keeps the low 32 bits: -1 gives 4294967295, 4294967301 gives 5, and -1.5 is first cut to -1. A
// float beyond 64 bits becomes INT64_MIN, whose low half is 0.
uint32_t JsonToUInt32(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::boolean: return value.get<bool>() ? 1u : 0u;
    case Json::value_t::number_integer: return static_cast<uint32_t>(value.get<int64_t>());
    case Json::value_t::number_unsigned: return static_cast<uint32_t>(value.get<uint64_t>());
    case Json::value_t::number_float: return static_cast<uint32_t>(TruncateToInt64(value.get<double>()));
    default: return value.get<uint32_t>();
    }
}

// Reusing the unsigned bits brings -5 back as -5, while 4294967295 becomes -1.
int32_t JsonToInt32(const Json& value) { return static_cast<int32_t>(JsonToUInt32(value)); }

uint64_t JsonToEntityId(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer: return static_cast<uint64_t>(value.get<int64_t>());
    case Json::value_t::number_unsigned: return value.get<uint64_t>();
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // The limit is 2^64, the first double too large for the type. NaN fails this test and the
        // next, and so gives 0.
        if (number >= 0.0 && number < 18446744073709551616.0) {
            return static_cast<uint64_t>(number);
        }
        // Casting a negative double straight to unsigned is undefined, so it goes through int64_t;
        // -1.0 then gives the same id as the integer -1.
        if (number > -9223372036854775808.0 && number < 0.0) {
            return static_cast<uint64_t>(static_cast<int64_t>(number));
        }
        return 0; // out of range: names no entity
    }
    default: return value.get<uint64_t>(); // booleans and non-numbers raise type error 302
    }
}

std::string JsonToString(const Json& value) { return value.get<std::string>(); }

// Rounds to six decimals: 0.12345678 scales to about 123456.78, rounds to 123457 and returns
// 0.123457.
float RoundFloat(float x)
{
    if (!std::isfinite(x)) {
        return x;
    }
    // Anything smaller than one millionth becomes plain zero, so 0.0000007 is not rounded up, and
    // negative zero loses its sign.
    if (std::fabs(x) < 1e-6f) {
        return 0.0f;
    }
    const float scaled = x * 1000000.0f;
    // Scaling can overflow: 1e35 times a million exceeds the float range, so such a value is
    // returned unrounded.
    if (!std::isfinite(scaled)) {
        return x;
    }
    return std::round(scaled) / 1000000.0f;
}

// RoundFloat passes NaN and infinity through, leaving FiniteNumber to replace them.
Json WriteFloat(float x) { return FiniteNumber(RoundFloat(x)); }

Json WriteRawFloat(float x) { return FiniteNumber(x); }

Json SerializeVec2(float x, float y) { return Json::array({WriteFloat(x), WriteFloat(y)}); }

Json SerializeVec2(const Math::Vector2& v) { return SerializeVec2(v.x, v.y); }

Json SerializeVec3(float x, float y, float z) { return Json::array({WriteFloat(x), WriteFloat(y), WriteFloat(z)}); }

Json SerializeVec3(const Math::Vector3& v) { return SerializeVec3(v.x, v.y, v.z); }

Json SerializeQuat(float x, float y, float z, float w)
{
    return Json::array({WriteFloat(x), WriteFloat(y), WriteFloat(z), WriteFloat(w)});
}

Json SerializeQuat(const Math::Quaternion& q) { return SerializeQuat(q.x, q.y, q.z, q.w); }

Json SerializeQuat(const Math::Vector4& v) { return SerializeQuat(v.x, v.y, v.z, v.w); }

Math::Matrix4 DeserializeMatrix4(const Json& value)
{
    Math::Matrix4 m;
    // Fewer than 16 elements leave the default-constructed matrix. Elements use the same flat
    // index order as SerializeMatrix4, so the two loops must stay in step.
    if (value.is_array() && value.size() >= 16) {
        for (int i = 0; i < 16; ++i) {
            m[i] = ElementAt(value, static_cast<std::size_t>(i));
        }
    }
    return m;
}

Json SerializeMatrix4(const Math::Matrix4& m)
{
    Json array = Json::array();
    for (int i = 0; i < 16; ++i) {
        array.push_back(WriteFloat(m[i]));
    }
    return array;
}

// Without rounding, finite components read back through DeserializeVec3 as the same floats, even
// those below one millionth that WriteFloat would turn into 0.
Json SerializeRawVec3(const Math::Vector3& v)
{
    return Json::array({WriteRawFloat(v.x), WriteRawFloat(v.y), WriteRawFloat(v.z)});
}

Json SerializeRawQuat(const Math::Quaternion& q)
{
    return Json::array({WriteRawFloat(q.x), WriteRawFloat(q.y), WriteRawFloat(q.z), WriteRawFloat(q.w)});
}

} // namespace Orvek::Scene
