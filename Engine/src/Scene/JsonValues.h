#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

// How scene records hold vectors, booleans, numbers and strings. Readers never fail on a wrong shape (they
// fall back to zero, the identity or a default); a value of the wrong JSON type raises the JSON library's
// type error, which fails the whole scene load.
namespace Orvek::Scene {

using Json = nlohmann::json;

/// [x, y] of an array with at least 2 numbers, else (0, 0).
Math::Vector2 DeserializeVec2(const Json& value);
/// [x, y, z] of an array with at least 3 numbers, else (0, 0, 0).
Math::Vector3 DeserializeVec3(const Json& value);
/// [x, y, z, w] of an array with at least 4 numbers, else (0, 0, 0, 0).
Math::Vector4 DeserializeVec4(const Json& value);
/// [x, y, z, w] of an array with at least 4 numbers, else the identity.
Math::Quaternion DeserializeQuat(const Json& value);

/// A boolean's value; a number is true when not zero (NaN too); anything else is false. Never raises.
bool JsonToBool(const Json& value);

/// A JSON string cut to at most maxBytes, on a UTF-8 character boundary so the result stays valid text.
/// Raises type error 302 for a value that is not a string.
std::string JsonToBoundedString(const Json& value, std::size_t maxBytes);

/// Length of the longest prefix of text within maxBytes that does not end inside a UTF-8 character.
std::size_t Utf8PrefixLength(const std::string& text, std::size_t maxBytes);

/// A number or boolean as float; magnitudes beyond the float range are limited to the largest float.
float JsonToFloat(const Json& value);
/// A number or boolean as unsigned 32 bits: integers wrap modulo 2^32, fractions are cut toward zero first.
uint32_t JsonToUInt32(const Json& value);
/// A number or boolean as signed 32 bits, with the same wrapping as JsonToUInt32.
int32_t JsonToInt32(const Json& value);
/// A saved entity id (unsigned 64 bits); a boolean raises type error 302 like any non-number.
uint64_t JsonToEntityId(const Json& value);
/// A JSON string; anything else raises type error 302.
std::string JsonToString(const Json& value);

/// x rounded to six decimals in single precision; below 1e-6 in magnitude gives +0; NaN, infinities and
/// values too large to scale come back unchanged.
float RoundFloat(float x);

/// A float for a record: rounded, and a non-finite value written as 0 (with a warning) so that the
/// saved scene can always be read again.
Json WriteFloat(float x);
/// As WriteFloat without the rounding, for the fields written at their exact value.
Json WriteRawFloat(float x);

/// [x, y], each through WriteFloat.
Json SerializeVec2(float x, float y);
Json SerializeVec2(const Math::Vector2& v);
/// [x, y, z], each through WriteFloat.
Json SerializeVec3(float x, float y, float z);
Json SerializeVec3(const Math::Vector3& v);
/// [x, y, z, w], each through WriteFloat; also for four-float colours and tuples.
Json SerializeQuat(float x, float y, float z, float w);
Json SerializeQuat(const Math::Quaternion& q);
Json SerializeQuat(const Math::Vector4& v);

/// 16 numbers in storage order (column by column); anything shorter than 16 elements gives the identity.
Math::Matrix4 DeserializeMatrix4(const Json& value);
/// The 16 floats in storage order, each through WriteFloat.
Json SerializeMatrix4(const Math::Matrix4& m);

/// [x, y, z] of exact (unrounded, finite-guarded) floats, for the records written at their exact value.
Json SerializeRawVec3(const Math::Vector3& v);
/// [x, y, z, w] of exact floats.
Json SerializeRawQuat(const Math::Quaternion& q);

} // namespace Orvek::Scene
