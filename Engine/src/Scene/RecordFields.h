#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "Scene/JsonValues.h"

// The two halves of a record field: read a key into a field (only when the key is present) and turn a field
// into its JSON value. A record reader or writer is then one line per key.
namespace Orvek::Scene {

/// A field's value from its JSON value, by the conversions of JsonValues.h.
inline void ConvertField(const Json& value, float& field) { field = JsonToFloat(value); }
inline void ConvertField(const Json& value, bool& field) { field = JsonToBool(value); }
inline void ConvertField(const Json& value, uint32_t& field) { field = JsonToUInt32(value); }
/// The low byte of the 32-bit conversion, as the JSON library's own 8-bit conversion gives it.
inline void ConvertField(const Json& value, uint8_t& field) { field = static_cast<uint8_t>(JsonToUInt32(value)); }
inline void ConvertField(const Json& value, int32_t& field) { field = JsonToInt32(value); }
inline void ConvertField(const Json& value, uint64_t& field) { field = JsonToEntityId(value); }
inline void ConvertField(const Json& value, std::string& field) { field = JsonToString(value); }
inline void ConvertField(const Json& value, Math::Vector2& field) { field = DeserializeVec2(value); }
inline void ConvertField(const Json& value, Math::Vector3& field) { field = DeserializeVec3(value); }
inline void ConvertField(const Json& value, Math::Vector4& field) { field = DeserializeVec4(value); }
inline void ConvertField(const Json& value, Math::Quaternion& field) { field = DeserializeQuat(value); }
inline void ConvertField(const Json& value, Math::Matrix4& field) { field = DeserializeMatrix4(value); }
inline void ConvertField(const Json& value, std::vector<std::string>& field)
{
    field = value.get<std::vector<std::string>>(); // an array of strings, or type error 302
}

/// record[key] when the record is an object holding key, else null.
const Json* FindField(const Json& record, const char* key);

/// Reads record[key] into field when the record is an object holding key; otherwise the field keeps its value.
template <typename T>
void ReadField(const Json& record, const char* key, T& field)
{
    if (!record.is_object()) {
        return;
    }
    const auto found = record.find(key);
    if (found != record.end()) {
        ConvertField(*found, field);
    }
}

/// Reads an integer code that is taken only when it lies in [low, high] after its conversion; otherwise the
/// field keeps its value.
template <typename T>
void ReadRangedField(const Json& record, const char* key, T& field, int64_t low, int64_t high)
{
    static_assert(std::is_integral_v<T>);
    T value = field;
    ReadField(record, key, value);
    if (static_cast<int64_t>(value) >= low && static_cast<int64_t>(value) <= high) {
        field = value;
    }
}

/// Reads a string cut to at most maxBytes (on a UTF-8 character boundary).
void ReadBoundedField(const Json& record, const char* key, std::string& field, std::size_t maxBytes);

/// Reads an enumeration stored as its number (unsigned or signed by the enum's own type).
template <typename E>
void ReadEnumField(const Json& record, const char* key, E& field)
{
    static_assert(std::is_enum_v<E>);
    std::underlying_type_t<E> raw = static_cast<std::underlying_type_t<E>>(field);
    if constexpr (std::is_signed_v<std::underlying_type_t<E>>) {
        int32_t value = raw;
        ReadField(record, key, value);
        field = static_cast<E>(value);
    } else {
        uint32_t value = raw;
        ReadField(record, key, value);
        field = static_cast<E>(value);
    }
}

/// Vector fields read in place: taken only from an array of at least enough numbers, else left as they are
/// (unlike ReadField, where a wrong shape gives zero).
void ReadFieldInPlace(const Json& record, const char* key, Math::Vector3& field);
void ReadFieldInPlace(const Json& record, const char* key, Math::Quaternion& field);
void ReadFieldInPlace(const Json& record, const char* key, Math::Vector4& field);
/// A vector read only from an array of exactly three numbers (booleans are none), else left as it is.
void ReadFieldExactShape(const Json& record, const char* key, Math::Vector3& field);

/// The one warning of a list cut to its limit while read.
void WarnListCut(const char* recordKey, const char* key, std::size_t held, std::size_t kept);

/// The JSON value a writer stores for a field: floats rounded, vectors as arrays.
inline Json FieldToJson(float value) { return WriteFloat(value); }
inline Json FieldToJson(bool value) { return Json(value); }
inline Json FieldToJson(uint32_t value) { return Json(value); }
inline Json FieldToJson(uint8_t value) { return Json(value); }
inline Json FieldToJson(int32_t value) { return Json(value); }
inline Json FieldToJson(uint64_t value) { return Json(value); }
inline Json FieldToJson(const std::string& value) { return Json(value); }
inline Json FieldToJson(const Math::Vector2& value) { return SerializeVec2(value); }
inline Json FieldToJson(const Math::Vector3& value) { return SerializeVec3(value); }
inline Json FieldToJson(const Math::Vector4& value) { return SerializeQuat(value); }
inline Json FieldToJson(const Math::Quaternion& value) { return SerializeQuat(value); }
inline Json FieldToJson(const Math::Matrix4& value) { return SerializeMatrix4(value); }
inline Json FieldToJson(const std::vector<std::string>& value) { return Json(value); }

} // namespace Orvek::Scene
