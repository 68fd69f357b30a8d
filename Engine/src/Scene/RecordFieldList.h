#pragma once

#include <tuple>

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
enum FieldFlags : uint8_t {
    kFieldPlain = 0,
    kFieldInPlace = 1 << 0,  ///< vectors: read only from an array of enough numbers, else left as they are
    kFieldAsNumber = 1 << 1, ///< bools written as the numbers 1.0 and 0.0
};

template <typename C, typename M>
struct RecordField {
    const char* key;
    M C::*member;
    uint8_t flags = kFieldPlain;
};

/// One listed field: Field("restLength", &SpringJointComponent::restLength).
template <typename C, typename M>
constexpr RecordField<C, M> Field(const char* key, M C::*member, uint8_t flags = kFieldPlain)
{
    return RecordField<C, M>{key, member, flags};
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
    if constexpr (std::is_same_v<M, bool>) {
        return (field.flags & kFieldAsNumber) ? Json(value ? 1.0 : 0.0) : Json(value);
    } else if constexpr (std::is_enum_v<M>) {
        return Json(static_cast<std::underlying_type_t<M>>(value));
    } else if constexpr (std::is_same_v<M, float>) {
        return style == FloatStyle::Exact ? WriteRawFloat(value) : FieldToJson(value);
    } else if constexpr (std::is_same_v<M, Math::Vector3>) {
        return style == FloatStyle::Exact ? SerializeRawVec3(value) : FieldToJson(value);
    } else if constexpr (std::is_same_v<M, Math::Quaternion>) {
        return style == FloatStyle::Exact ? SerializeRawQuat(value) : FieldToJson(value);
    } else {
        return FieldToJson(value);
    }
}

} // namespace RecordDetail

/// Reads every listed key that the record holds into the component (fields of a base class included).
template <typename T, typename... F>
void ReadFields(const Json& record, T& component, const std::tuple<F...>& fields)
{
    std::apply([&](const auto&... field) { (RecordDetail::ReadListedField(record, component, field), ...); },
               fields);
}

/// Writes every listed field of the component into out (an object).
template <typename T, typename... F>
void WriteFields(Json& out, const T& component, const std::tuple<F...>& fields,
                 FloatStyle style = FloatStyle::Rounded)
{
    std::apply([&](const auto&... field) { ((out[field.key] = RecordDetail::ListedFieldToJson(component, field, style)), ...); },
               fields);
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
    T component;
    ReadFields(record, component, List);
    return component;
}

template <typename T, const auto& List>
void ReadListedRecordInPlace(const Json& record, T& component)
{
    ReadFields(record, component, List);
}

template <typename T, const auto& List, FloatStyle Style>
Json WriteListedRecord(const T& component)
{
    Json out = Json::object();
    WriteFields(out, component, List, Style);
    return out;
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
