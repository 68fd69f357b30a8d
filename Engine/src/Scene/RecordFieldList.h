#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>

#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

// A record described once as a list of (key, member) pairs: the same list drives its reader and its writer,
// so a new record is one line per key. Fields whose reading or writing is unusual stay hand-written beside it.
namespace Orvek::Scene {

/// How a record family writes its floats (and vectors of floats).
enum class FloatStyle : uint8_t {
    Rounded, ///< through WriteFloat
    Exact,   ///< at their exact value
};

/// Per-field exceptions to the plain read and write.
enum FieldFlags : uint16_t {
    kFieldPlain = 0,
    kFieldInPlace = 1 << 0,    ///< vectors: read only from an array of enough numbers, else left as they are
    kFieldAsNumber = 1 << 1,   ///< bools written as the numbers 1.0 and 0.0, integers as floats
    kFieldExact = 1 << 2,      ///< floats and vectors written at their exact value, whatever the family's style
    kFieldAsUnsigned = 1 << 3, ///< signed integers written as unsigned numbers of the same bits
    kFieldOmitEmpty = 1 << 4,  ///< strings written only when not empty
    kFieldExactShape = 1 << 5, ///< vectors: read only from an array of exactly three numbers, else left as they are
    kFieldRanged = 1 << 6,     ///< integers: taken only within [low, high] (set by RangedField)
};

template <typename C, typename M>
struct RecordField {
    const char* key;
    M C::*member;
    uint16_t flags = kFieldPlain;
    int64_t low = 0;          ///< kFieldRanged: the smallest value taken
    int64_t high = 0;         ///< kFieldRanged: the largest value taken
    std::size_t maxBytes = 0; ///< strings: cut to this many bytes when not 0
};

/// One listed field: Field("restLength", &SpringJointComponent::restLength).
template <typename C, typename M>
constexpr RecordField<C, M> Field(const char* key, M C::*member, uint16_t flags = kFieldPlain)
{
    return RecordField<C, M>{key, member, flags};
}

/// An integer code taken only when it lies in [low, high] after its conversion (an 8-bit field keeps the
/// low byte first); otherwise the field keeps its value.
template <typename C, typename M>
constexpr RecordField<C, M> RangedField(const char* key, M C::*member, int64_t low, int64_t high,
                                        uint16_t flags = kFieldPlain)
{
    static_assert(std::is_integral_v<M>);
    return RecordField<C, M>{key, member, static_cast<uint16_t>(flags | kFieldRanged), low, high};
}

/// A string cut to at most maxBytes when read.
template <typename C>
constexpr RecordField<C, std::string> BoundedField(const char* key, std::string C::*member, std::size_t maxBytes)
{
    return RecordField<C, std::string>{key, member, kFieldPlain, 0, 0, maxBytes};
}

/// A record's fields in the order they are read.
template <typename... F>
constexpr std::tuple<F...> Fields(F... fields)
{
    return std::tuple<F...>(fields...);
}

namespace RecordDetail {

template <typename T, typename C, typename M>
void ReadListedField(const Json& record, T& component, const RecordField<C, M>& field)
{
    M& value = component.*field.member;
    if constexpr (std::is_same_v<M, Math::Vector3> || std::is_same_v<M, Math::Quaternion>) {
        if (field.flags & kFieldInPlace) {
            ReadFieldInPlace(record, field.key, value);
            return;
        }
    }
    if constexpr (std::is_same_v<M, Math::Vector3>) {
        if (field.flags & kFieldExactShape) {
            ReadFieldExactShape(record, field.key, value);
            return;
        }
    }
    if constexpr (std::is_same_v<M, std::string>) {
        if (field.maxBytes != 0) {
            ReadBoundedField(record, field.key, value, field.maxBytes);
            return;
        }
    }
    if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
        if (field.flags & kFieldRanged) {
            ReadRangedField(record, field.key, value, field.low, field.high);
            return;
        }
    }
    if constexpr (std::is_enum_v<M>) {
        ReadEnumField(record, field.key, value);
    } else {
        ReadField(record, field.key, value);
    }
}

template <typename T, typename C, typename M>
Json ListedFieldToJson(const T& component, const RecordField<C, M>& field, FloatStyle style)
{
    const M& value = component.*field.member;
    const bool exact = style == FloatStyle::Exact || (field.flags & kFieldExact);
    if constexpr (std::is_same_v<M, bool>) {
        return (field.flags & kFieldAsNumber) ? Json(value ? 1.0 : 0.0) : Json(value);
    } else if constexpr (std::is_enum_v<M>) {
        return Json(static_cast<std::underlying_type_t<M>>(value));
    } else if constexpr (std::is_integral_v<M>) {
        if (field.flags & kFieldAsNumber) {
            return exact ? WriteRawFloat(static_cast<float>(value)) : WriteFloat(static_cast<float>(value));
        }
        if (field.flags & kFieldAsUnsigned) {
            return Json(static_cast<std::make_unsigned_t<M>>(value));
        }
        return FieldToJson(value);
    } else if constexpr (std::is_same_v<M, float>) {
        return exact ? WriteRawFloat(value) : FieldToJson(value);
    } else if constexpr (std::is_same_v<M, Math::Vector3>) {
        return exact ? SerializeRawVec3(value) : FieldToJson(value);
    } else if constexpr (std::is_same_v<M, Math::Quaternion>) {
        return exact ? SerializeRawQuat(value) : FieldToJson(value);
    } else {
        return FieldToJson(value);
    }
}

template <typename T, typename C, typename M>
void WriteListedField(Json& out, const T& component, const RecordField<C, M>& field, FloatStyle style)
{
    if constexpr (std::is_same_v<M, std::string>) {
        if ((field.flags & kFieldOmitEmpty) && (component.*field.member).empty()) {
            return;
        }
    }
    out[field.key] = ListedFieldToJson(component, field, style);
}

} // namespace RecordDetail

/// Reads every listed key that the record holds into the component (fields of a base class included).
template <typename T, typename... F>
void ReadFields(const Json& record, T& component, const std::tuple<F...>& fields)
{
    std::apply([&](const auto&... field) { (RecordDetail::ReadListedField(record, component, field), ...); }, fields);
}

/// Writes every listed field of the component into out (an object).
template <typename T, typename... F>
void WriteFields(Json& out, const T& component, const std::tuple<F...>& fields, FloatStyle style = FloatStyle::Rounded)
{
    std::apply([&](const auto&... field) { (RecordDetail::WriteListedField(out, component, field, style), ...); },
               fields);
}

/// A fresh component: its defaults with every listed key of the record read over them.
template <typename T, typename... F>
T ReadRecordFields(const Json& record, const std::tuple<F...>& fields)
{
    T component;
    ReadFields(record, component, fields);
    return component;
}

/// A new object holding every listed field of the component.
template <typename T, typename... F>
Json WriteRecordFields(const T& component, const std::tuple<F...>& fields, FloatStyle style = FloatStyle::Rounded)
{
    Json out = Json::object();
    WriteFields(out, component, fields, style);
    return out;
}

/// How a listed record adds its component.
enum class RecordAdd : uint8_t {
    AfterRead, ///< read into a fresh value, then added
    InPlace,   ///< added with its defaults (the systems hear of it so), then read in place
};

namespace RecordDetail {

template <typename T, const auto& List>
T ReadListedRecord(const Json& record)
{
    return ReadRecordFields<T>(record, List);
}

template <typename T, const auto& List>
void ReadListedRecordInPlace(const Json& record, T& component)
{
    ReadFields(record, component, List);
}

template <typename T, const auto& List, FloatStyle Style>
Json WriteListedRecord(const T& component)
{
    return WriteRecordFields(component, List, Style);
}

} // namespace RecordDetail

/// The record of component T under key, read and written through the field list List.
template <typename T, const auto& List, FloatStyle Style = FloatStyle::Rounded, RecordAdd Add = RecordAdd::AfterRead>
SceneRecord MakeListedRecord(const char* key)
{
    if constexpr (Add == RecordAdd::InPlace) {
        return MakeSceneRecord<T, &RecordDetail::ReadListedRecordInPlace<T, List>,
                               &RecordDetail::WriteListedRecord<T, List, Style>>(key);
    } else {
        return MakeSceneRecord<T, &RecordDetail::ReadListedRecord<T, List>,
                               &RecordDetail::WriteListedRecord<T, List, Style>>(key);
    }
}

} // namespace Orvek::Scene
