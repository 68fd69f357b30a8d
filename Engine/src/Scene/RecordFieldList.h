#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/CodeName.h"
#include "Scene/RecordFieldInfo.h"
#include "Scene/RecordFields.h"
#include "Scene/RecordTextWriter.h"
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
    kFieldInPlace = 1 << 0,       ///< vectors: read only from an array of enough numbers, else left as they are
    kFieldAsNumber = 1 << 1,      ///< bools written as the numbers 1.0 and 0.0, integers as floats
                                  ///< (an enumeration's flags are those of its underlying integer)
    kFieldExact = 1 << 2,         ///< floats and vectors written at their exact value, whatever the family's style
    kFieldAsUnsigned = 1 << 3,    ///< signed integers written as unsigned numbers of the same bits
    kFieldOmitEmpty = 1 << 4,     ///< strings and lists written only when not empty
    kFieldExactShape = 1 << 5,    ///< vectors: read only from an array of exactly three numbers, else left as they are
    kFieldRanged = 1 << 6,        ///< integers: taken only within [low, high] (set by RangedField)
    kFieldWide = 1 << 7,          ///< ranged narrow codes: compared at their 32-bit conversion, not their low byte
    kFieldAsSigned = 1 << 8,      ///< unsigned integers written as signed numbers
    kFieldAtMost = 1 << 9,        ///< integers: the 32-bit unsigned conversion limited to high (set by AtMost)
    kFieldAtLeast = 1 << 10,      ///< floats: raised to floor, NaN included (set by AtLeast)
    kFieldStrictArray = 1 << 11,  ///< lists: a value that is no array raises type error 302 (else it is ignored)
    kFieldAnyContainer = 1 << 12, ///< lists: object members count as elements in key order, null as none and
                                  ///< any other single value as one element
};

template <typename C, typename M>
struct RecordField {
    const char* key;
    M C::*member;
    uint16_t flags = kFieldPlain;
    int64_t low = 0;                         ///< kFieldRanged: the smallest value taken
    int64_t high = 0;                        ///< kFieldRanged: the largest value taken; kFieldAtMost: the limit
    std::size_t maxBytes = 0;                ///< strings: cut to this many bytes when not 0
    float floor = 0.0f;                      ///< kFieldAtLeast: the smallest value kept
    bool (*writtenWhen)(const C&) = nullptr; ///< written only when this holds (null: always)

    /// Read as 32-bit unsigned and limited to limit, so a negative number becomes limit too.
    constexpr RecordField AtMost(uint32_t limit) const
    {
        static_assert((std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>);
        RecordField field = *this;
        field.flags = static_cast<uint16_t>(field.flags | kFieldAtMost);
        field.high = limit;
        return field;
    }

    /// Read and raised to at least minimum; NaN gives minimum.
    constexpr RecordField AtLeast(float minimum) const
    {
        static_assert(std::is_same_v<M, float>);
        RecordField field = *this;
        field.flags = static_cast<uint16_t>(field.flags | kFieldAtLeast);
        field.floor = minimum;
        return field;
    }

    /// Written only when condition holds for the component; read whenever present.
    constexpr RecordField WrittenWhen(bool (*condition)(const C&)) const
    {
        RecordField field = *this;
        field.writtenWhen = condition;
        return field;
    }
};

/// Element fields of a list of plain values (numbers, bools, entity ids, vectors).
struct PlainElements {};

/// A list field: its elements are plain values, or nested records read and written through the field list
/// that Nested points to. An optional limit keeps the first entries and warns once, naming record and key.
template <typename C, typename E, typename Nested = PlainElements>
struct RecordListField {
    const char* key;
    std::vector<E> C::*member;
    const Nested* elementFields = nullptr;
    uint16_t flags = kFieldPlain;
    const char* recordKey = nullptr;               ///< names the record in the limit's warning
    std::size_t maxEntries = SIZE_MAX;             ///< a fixed limit
    std::size_t (*entryLimit)(const C&) = nullptr; ///< a limit that follows fields read before the list
    bool (*writtenWhen)(const C&) = nullptr;       ///< written only when this holds (null: always)

    /// Keeps at most limit entries; record names the record in the warning.
    constexpr RecordListField AtMostEntries(std::size_t limit, const char* record) const
    {
        RecordListField field = *this;
        field.maxEntries = limit;
        field.recordKey = record;
        return field;
    }

    /// Keeps at most limit(component) entries, computed from the fields read before the list.
    constexpr RecordListField AtMostEntries(std::size_t (*limit)(const C&), const char* record) const
    {
        RecordListField field = *this;
        field.entryLimit = limit;
        field.recordKey = record;
        return field;
    }

    constexpr RecordListField WrittenWhen(bool (*condition)(const C&)) const
    {
        RecordListField field = *this;
        field.writtenWhen = condition;
        return field;
    }

    std::size_t Limit(const C& component) const { return entryLimit != nullptr ? entryLimit(component) : maxEntries; }
};

/// One listed field: Field("restLength", &SpringJointComponent::restLength).
template <typename C, typename M>
constexpr RecordField<C, M> Field(const char* key, M C::*member, uint16_t flags = kFieldPlain)
{
    return RecordField<C, M>{key, member, flags};
}

/// An integer or enumeration code taken only when it lies in [low, high] after its conversion (an 8-bit field
/// keeps the low byte first); otherwise the field keeps its value.
template <typename C, typename M>
constexpr RecordField<C, M> RangedField(const char* key, M C::*member, int64_t low, int64_t high,
                                        uint16_t flags = kFieldPlain)
{
    static_assert(std::is_integral_v<M> || std::is_enum_v<M>);
    return RecordField<C, M>{key, member, static_cast<uint16_t>(flags | kFieldRanged), low, high};
}

/// A string cut to at most maxBytes when read.
template <typename C>
constexpr RecordField<C, std::string> BoundedField(const char* key, std::string C::*member, std::size_t maxBytes,
                                                   uint16_t flags = kFieldPlain)
{
    return RecordField<C, std::string>{key, member, flags, 0, 0, maxBytes};
}

template <typename T>
struct IsFieldList : std::false_type {
};
template <typename... F>
struct IsFieldList<std::tuple<F...>> : std::true_type {
};

/// A list of plain values: ListField("tiles", &TilemapComponent::tiles). Bool elements must be JSON booleans.
template <typename C, typename E>
constexpr RecordListField<C, E> ListField(const char* key, std::vector<E> C::*member, uint16_t flags = kFieldPlain)
{
    return RecordListField<C, E>{key, member, nullptr, flags};
}

/// A list of nested records, each read from its defaults and written through elementFields.
template <typename C, typename E, typename Nested>
requires IsFieldList<Nested>::value constexpr RecordListField<C, E, Nested>
ListField(const char* key, std::vector<E> C::*member, const Nested& elementFields, uint16_t flags = kFieldPlain)
{
    return RecordListField<C, E, Nested>{key, member, &elementFields, flags};
}

/// A record's fields in the order they are read.
template <typename... F>
constexpr std::tuple<F...> Fields(F... fields)
{
    return std::tuple<F...>(fields...);
}

/// Reads every listed key that the record holds into the component (fields of a base class included).
template <typename T, typename... F>
void ReadFields(const Json& record, T& component, const std::tuple<F...>& fields);

/// A new object holding every listed field of the component.
template <typename T, typename... F>
Json WriteRecordFields(const T& component, const std::tuple<F...>& fields, FloatStyle style = FloatStyle::Rounded);

namespace RecordDetail {

template <typename T, typename C, typename M>
void ReadListedField(const Json& record, T& component, const RecordField<C, M>& field)
{
    M& value = component.*field.member;
    if constexpr (std::is_same_v<M, Math::Vector3> || std::is_same_v<M, Math::Vector4> ||
                  std::is_same_v<M, Math::Quaternion>) {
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
    if constexpr (std::is_same_v<M, float>) {
        if (field.flags & kFieldAtLeast) {
            if (const Json* found = FindField(record, field.key)) {
                const float read = JsonToFloat(*found);
                value = read >= field.floor ? read : field.floor;
            }
            return;
        }
    }
    if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) {
        if (field.flags & (kFieldAtMost | kFieldWide)) {
            if (const Json* found = FindField(record, field.key)) {
                const uint32_t wide = JsonToUInt32(*found);
                if (field.flags & kFieldAtMost) {
                    value = static_cast<M>(std::min<uint32_t>(wide, static_cast<uint32_t>(field.high)));
                } else if (wide >= field.low && wide <= field.high) {
                    value = static_cast<M>(wide);
                }
            }
            return;
        }
        if (field.flags & kFieldRanged) {
            ReadRangedField(record, field.key, value, field.low, field.high);
            return;
        }
    }
    if constexpr (std::is_enum_v<M>) {
        if (field.flags & kFieldAtMost) {
            if (const Json* found = FindField(record, field.key)) {
                const uint32_t wide = JsonToUInt32(*found);
                value = static_cast<M>(std::min<uint32_t>(wide, static_cast<uint32_t>(field.high)));
            }
            return;
        }
        if ((field.flags & kFieldRanged) && (field.flags & kFieldWide)) {
            if (const Json* found = FindField(record, field.key)) {
                const uint32_t wide = JsonToUInt32(*found);
                if (wide >= field.low && wide <= field.high) {
                    value = static_cast<M>(wide);
                }
            }
            return;
        }
        if (field.flags & kFieldRanged) {
            // The stored number as the enum's own width (an 8-bit code keeps its low byte), then the range.
            std::underlying_type_t<M> raw = static_cast<std::underlying_type_t<M>>(value);
            ReadRangedField(record, field.key, raw, field.low, field.high);
            value = static_cast<M>(raw);
            return;
        }
        ReadEnumField(record, field.key, value);
    } else {
        ReadField(record, field.key, value);
    }
}

template <typename E, typename Nested>
E ReadListElement(const Json& element, const Nested* elementFields)
{
    E value{};
    if constexpr (std::is_same_v<Nested, PlainElements>) {
        if constexpr (std::is_same_v<E, bool>) {
            value = element.get<bool>(); // strictly a boolean
        } else {
            ConvertField(element, value);
        }
    } else {
        ReadFields(element, value, *elementFields);
    }
    return value;
}

template <typename T, typename C, typename E, typename Nested>
void ReadListedField(const Json& record, T& component, const RecordListField<C, E, Nested>& field)
{
    const Json* found = FindField(record, field.key);
    if (found == nullptr) {
        return;
    }
    if (!found->is_array() && !(field.flags & kFieldAnyContainer)) {
        if (field.flags & kFieldStrictArray) {
            (void)found->get<std::vector<Json>>(); // raises "type must be array"
        }
        return;
    }
    // size() counts what iteration visits: a null is empty, a single value is one element.
    std::size_t kept = found->size();
    if (const std::size_t limit = field.Limit(component); kept > limit) {
        WarnListCut(field.recordKey, field.key, kept, limit);
        kept = limit;
    }
    std::vector<E> list;
    list.reserve(kept);
    for (const Json& element : *found) {
        if (list.size() == kept) {
            break;
        }
        list.push_back(ReadListElement<E>(element, field.elementFields));
    }
    component.*field.member = std::move(list);
}

/// An integer field (or an enumeration's underlying integer) as its flags write it.
template <typename I>
Json IntegerFieldToJson(I value, uint16_t flags)
{
    if (flags & kFieldAsNumber) {
        // Unrounded: the rounding moves whole numbers from about 1075 on off their value.
        return WriteRawFloat(static_cast<float>(value));
    }
    if (flags & kFieldAsUnsigned) {
        return Json(static_cast<std::make_unsigned_t<I>>(value));
    }
    if (flags & kFieldAsSigned) {
        return Json(static_cast<int64_t>(value));
    }
    return FieldToJson(value);
}

template <typename T, typename C, typename M>
Json ListedFieldToJson(const T& component, const RecordField<C, M>& field, FloatStyle style)
{
    const M& value = component.*field.member;
    const bool exact = style == FloatStyle::Exact || (field.flags & kFieldExact);
    if constexpr (std::is_same_v<M, bool>) {
        return (field.flags & kFieldAsNumber) ? Json(value ? 1.0 : 0.0) : Json(value);
    } else if constexpr (std::is_enum_v<M>) {
        return IntegerFieldToJson(static_cast<std::underlying_type_t<M>>(value), field.flags);
    } else if constexpr (std::is_integral_v<M>) {
        return IntegerFieldToJson(value, field.flags);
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
    if (field.writtenWhen != nullptr && !field.writtenWhen(component)) {
        return;
    }
    if constexpr (std::is_same_v<M, std::string>) {
        if ((field.flags & kFieldOmitEmpty) && (component.*field.member).empty()) {
            return;
        }
    }
    out[field.key] = ListedFieldToJson(component, field, style);
}

template <typename T, typename C, typename E, typename Nested>
void WriteListedField(Json& out, const T& component, const RecordListField<C, E, Nested>& field, FloatStyle style)
{
    const std::vector<E>& list = component.*field.member;
    if ((field.writtenWhen != nullptr && !field.writtenWhen(component)) ||
        ((field.flags & kFieldOmitEmpty) && list.empty())) {
        return;
    }
    const bool exact = style == FloatStyle::Exact || (field.flags & kFieldExact);
    Json array = Json::array();
    for (const auto& element : list) {
        if constexpr (!std::is_same_v<Nested, PlainElements>) {
            array.push_back(WriteRecordFields(element, *field.elementFields, style));
        } else if constexpr (std::is_same_v<E, float>) {
            array.push_back(exact ? WriteRawFloat(element) : WriteFloat(element));
        } else {
            array.push_back(FieldToJson(static_cast<E>(element)));
        }
    }
    out[field.key] = std::move(array);
}

} // namespace RecordDetail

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

template <typename T, typename... F>
Json WriteRecordFields(const T& component, const std::tuple<F...>& fields, FloatStyle style)
{
    Json out = Json::object();
    WriteFields(out, component, fields, style);
    return out;
}

/// One listed field's direct writer: its key (for the byte order of the object) and a call that writes the
/// member when the field is written for this component.
template <typename T>
struct FieldTextEntry {
    const char* key;
    const void* list;
    void (*write)(RecordTextWriter& out, const T& component, const void* list, FloatStyle style);
};

namespace RecordDetail {

/// A plain value (a list element or a field without flags) as FieldToJson stores it.
template <typename E>
void AppendPlainText(RecordTextWriter& out, const E& value)
{
    if constexpr (std::is_same_v<E, bool>) {
        out.Bool(value);
    } else if constexpr (std::is_enum_v<E>) {
        AppendPlainText(out, static_cast<std::underlying_type_t<E>>(value));
    } else if constexpr (std::is_integral_v<E> && std::is_signed_v<E>) {
        out.Signed(value);
    } else if constexpr (std::is_integral_v<E>) {
        out.Unsigned(value);
    } else if constexpr (std::is_same_v<E, float>) {
        out.Float(value);
    } else if constexpr (std::is_same_v<E, std::string>) {
        out.String(value);
    } else if constexpr (std::is_same_v<E, Math::Vector2>) {
        out.Vec2(value);
    } else if constexpr (std::is_same_v<E, Math::Vector3>) {
        out.Vec3(value);
    } else if constexpr (std::is_same_v<E, Math::Vector4>) {
        out.Vec4(value);
    } else if constexpr (std::is_same_v<E, Math::Quaternion>) {
        out.Quat(value);
    } else if constexpr (std::is_same_v<E, std::vector<std::string>>) {
        out.BeginArray();
        for (const std::string& text : value) {
            out.String(text);
        }
        out.EndArray();
    } else {
        out.Value(FieldToJson(value));
    }
}

/// The text twin of IntegerFieldToJson.
template <typename I>
void AppendIntegerFieldText(RecordTextWriter& out, I value, uint16_t flags)
{
    if (flags & kFieldAsNumber) {
        out.RawFloat(static_cast<float>(value));
    } else if (flags & kFieldAsUnsigned) {
        out.Unsigned(static_cast<std::make_unsigned_t<I>>(value));
    } else if (flags & kFieldAsSigned) {
        out.Signed(static_cast<int64_t>(value));
    } else {
        AppendPlainText(out, value);
    }
}

/// The text twin of ListedFieldToJson.
template <typename T, typename C, typename M>
void AppendListedFieldText(RecordTextWriter& out, const T& component, const RecordField<C, M>& field, FloatStyle style)
{
    const M& value = component.*field.member;
    const bool exact = style == FloatStyle::Exact || (field.flags & kFieldExact);
    if constexpr (std::is_same_v<M, bool>) {
        if (field.flags & kFieldAsNumber) {
            out.Number(value ? 1.0 : 0.0);
        } else {
            out.Bool(value);
        }
    } else if constexpr (std::is_enum_v<M>) {
        AppendIntegerFieldText(out, static_cast<std::underlying_type_t<M>>(value), field.flags);
    } else if constexpr (std::is_integral_v<M>) {
        AppendIntegerFieldText(out, value, field.flags);
    } else if constexpr (std::is_same_v<M, float>) {
        exact ? out.RawFloat(value) : out.Float(value);
    } else if constexpr (std::is_same_v<M, Math::Vector3>) {
        exact ? out.RawVec3(value) : out.Vec3(value);
    } else if constexpr (std::is_same_v<M, Math::Quaternion>) {
        exact ? out.RawQuat(value) : out.Quat(value);
    } else {
        AppendPlainText(out, value);
    }
}

template <typename T, typename C, typename M>
void WriteListedFieldText(RecordTextWriter& out, const T& component, const RecordField<C, M>& field, FloatStyle style)
{
    if (field.writtenWhen != nullptr && !field.writtenWhen(component)) {
        return;
    }
    if constexpr (std::is_same_v<M, std::string>) {
        if ((field.flags & kFieldOmitEmpty) && (component.*field.member).empty()) {
            return;
        }
    }
    out.Key(field.key);
    AppendListedFieldText(out, component, field, style);
}

template <typename T, typename... F>
void WriteRecordFieldsText(RecordTextWriter& out, const T& component, const std::tuple<F...>& fields, FloatStyle style);

template <typename T, typename C, typename E, typename Nested>
void WriteListedFieldText(RecordTextWriter& out, const T& component, const RecordListField<C, E, Nested>& field,
                          FloatStyle style)
{
    const std::vector<E>& list = component.*field.member;
    if ((field.writtenWhen != nullptr && !field.writtenWhen(component)) ||
        ((field.flags & kFieldOmitEmpty) && list.empty())) {
        return;
    }
    const bool exact = style == FloatStyle::Exact || (field.flags & kFieldExact);
    out.Key(field.key);
    out.BeginArray();
    for (const auto& element : list) {
        if constexpr (!std::is_same_v<Nested, PlainElements>) {
            WriteRecordFieldsText(out, element, *field.elementFields, style);
        } else if constexpr (std::is_same_v<E, float>) {
            exact ? out.RawFloat(element) : out.Float(element);
        } else {
            AppendPlainText(out, static_cast<E>(element));
        }
    }
    out.EndArray();
}

template <typename T, typename Tuple, std::size_t I>
void WriteNthFieldText(RecordTextWriter& out, const T& component, const void* list, FloatStyle style)
{
    WriteListedFieldText(out, component, std::get<I>(*static_cast<const Tuple*>(list)), style);
}

template <typename T, typename Tuple, std::size_t... I>
void AppendFieldEntries(const Tuple& list, FieldTextEntry<T>* out, std::index_sequence<I...>)
{
    ((out[I] = FieldTextEntry<T>{std::get<I>(list).key, &list, &WriteNthFieldText<T, Tuple, I>}), ...);
}

template <typename T>
void SortByKey(FieldTextEntry<T>* begin, FieldTextEntry<T>* end)
{
    // The library's objects order their keys as std::string does: by bytes.
    std::sort(begin, end, [](const FieldTextEntry<T>& a, const FieldTextEntry<T>& b) {
        return std::string_view(a.key) < std::string_view(b.key);
    });
}

template <typename T, typename... F>
void WriteRecordFieldsText(RecordTextWriter& out, const T& component, const std::tuple<F...>& fields, FloatStyle style)
{
    // Nested lists are short records: their order is worked out on each write.
    std::array<FieldTextEntry<T>, sizeof...(F)> entries;
    AppendFieldEntries<T>(fields, entries.data(), std::index_sequence_for<F...>{});
    SortByKey(entries.data(), entries.data() + entries.size());
    out.BeginObject();
    for (const FieldTextEntry<T>& entry : entries) {
        entry.write(out, component, entry.list, style);
    }
    out.EndObject();
}

} // namespace RecordDetail

/// The listed fields of one or more lists, in the byte order of their keys: a record's members as the library
/// prints them. Worked out once per combination.
template <typename T, const auto&... Lists>
const std::vector<FieldTextEntry<T>>& SortedFieldEntries()
{
    static const std::vector<FieldTextEntry<T>> sEntries = [] {
        std::vector<FieldTextEntry<T>> entries;
        const auto append = [&](const auto& list) {
            using Tuple = std::decay_t<decltype(list)>;
            const std::size_t at = entries.size();
            entries.resize(at + std::tuple_size_v<Tuple>);
            RecordDetail::AppendFieldEntries<T>(list, entries.data() + at,
                                                std::make_index_sequence<std::tuple_size_v<Tuple>>{});
        };
        (append(Lists), ...);
        RecordDetail::SortByKey(entries.data(), entries.data() + entries.size());
        return entries;
    }();
    return sEntries;
}

/// Writes the members of entries (key-ordered) as they stand inside an object already begun.
template <typename T>
void WriteFieldEntriesText(RecordTextWriter& out, const T& component, const std::vector<FieldTextEntry<T>>& entries,
                           FloatStyle style = FloatStyle::Rounded)
{
    for (const FieldTextEntry<T>& entry : entries) {
        entry.write(out, component, entry.list, style);
    }
}

/// The direct twin of WriteRecordFields over the fields of Lists, merged into one object.
template <typename T, FloatStyle Style, const auto&... Lists>
void WriteListedRecordText(RecordTextWriter& out, const T& component)
{
    out.BeginObject();
    WriteFieldEntriesText(out, component, SortedFieldEntries<T, Lists...>(), Style);
    out.EndObject();
}

namespace RecordDetail {

template <typename M>
std::string FieldTypeName()
{
    if constexpr (std::is_same_v<M, bool>) {
        return "bool";
    } else if constexpr (std::is_enum_v<M>) {
        return FieldTypeName<std::underlying_type_t<M>>();
    } else if constexpr (std::is_integral_v<M>) {
        return std::string(std::is_signed_v<M> ? "int" : "uint") + std::to_string(sizeof(M) * 8);
    } else if constexpr (std::is_same_v<M, float>) {
        return "float";
    } else if constexpr (std::is_same_v<M, double>) {
        return "double";
    } else if constexpr (std::is_same_v<M, std::string>) {
        return "string";
    } else if constexpr (std::is_same_v<M, Math::Vector2>) {
        return "Vector2";
    } else if constexpr (std::is_same_v<M, Math::Vector3>) {
        return "Vector3";
    } else if constexpr (std::is_same_v<M, Math::Vector4>) {
        return "Vector4";
    } else if constexpr (std::is_same_v<M, Math::Quaternion>) {
        return "Quaternion";
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
        return "list of string";
    } else {
        return "value";
    }
}

template <typename T, typename... F>
void DescribeFields(std::vector<RecordFieldInfo>& out, const T& defaults, const std::tuple<F...>& fields,
                    FloatStyle style);

/// The field's default as the writer writes it; empty when the writer leaves it out.
template <typename T, typename Field>
std::string WrittenDefault(const T& defaults, const Field& field, FloatStyle style)
{
    Json out = Json::object();
    WriteListedField(out, defaults, field, style);
    const auto found = out.find(field.key);
    return found == out.end() ? std::string() : found->dump();
}

template <typename T, typename C, typename M>
RecordFieldInfo DescribeField(const T& defaults, const RecordField<C, M>& field, FloatStyle style)
{
    RecordFieldInfo info;
    info.key = field.key;
    info.type = FieldTypeName<M>();
    info.defaultValue = WrittenDefault(defaults, field, style);
    if (field.flags & kFieldRanged) {
        info.ranged = true;
        info.low = field.low;
        info.high = field.high;
        info.limits = std::to_string(field.low) + " to " + std::to_string(field.high) + ", else ignored";
    } else if (field.flags & kFieldAtMost) {
        info.limits =
            "at most " + std::to_string(field.high) + " (a negative number gives " + std::to_string(field.high) + ")";
    } else if (field.flags & kFieldAtLeast) {
        info.limits = "at least " + Json(field.floor).dump();
    } else if (field.maxBytes != 0) {
        info.limits = "cut to " + std::to_string(field.maxBytes) + " bytes";
    } else if (field.flags & (kFieldInPlace | kFieldExactShape)) {
        info.limits = "an array of the wrong length is ignored";
    }
    if constexpr (std::is_same_v<M, bool>) {
        if (field.flags & kFieldAsNumber) {
            info.type = "bool (written 1.0 or 0.0)";
        }
    }
    if constexpr (NamedCode<M>) {
        for (const CodeName<M>& code : CodeNames(M{})) {
            info.codeNames.emplace_back(static_cast<int64_t>(code.value), code.name);
        }
    }
    return info;
}

template <typename T, typename C, typename E, typename Nested>
RecordFieldInfo DescribeField(const T& defaults, const RecordListField<C, E, Nested>& field, FloatStyle style)
{
    RecordFieldInfo info;
    info.key = field.key;
    info.defaultValue = WrittenDefault(defaults, field, style);
    if constexpr (std::is_same_v<Nested, PlainElements>) {
        info.type = "list of " + FieldTypeName<E>();
    } else {
        info.type = "list of records";
        DescribeFields(info.elements, E{}, *field.elementFields, style);
    }
    if (field.maxEntries != SIZE_MAX) {
        info.limits = "the first " + std::to_string(field.maxEntries) + " entries kept";
    } else if (field.entryLimit != nullptr) {
        info.limits = "entries past a limit set by the fields before it dropped";
    }
    if (field.flags & kFieldStrictArray) {
        info.limits += info.limits.empty() ? "a non-array fails the load" : "; a non-array fails the load";
    }
    return info;
}

template <typename T, typename... F>
void DescribeFields(std::vector<RecordFieldInfo>& out, const T& defaults, const std::tuple<F...>& fields,
                    FloatStyle style)
{
    std::apply([&](const auto&... field) { (out.push_back(DescribeField(defaults, field, style)), ...); }, fields);
}

template <typename T, FloatStyle Style, const auto&... Lists>
void DescribeListedRecord(std::vector<RecordFieldInfo>& out)
{
    const T defaults{};
    (DescribeFields(out, defaults, Lists, Style), ...);
}

} // namespace RecordDetail

/// record, described for the reference pages by the field lists Lists (for a record written by hand around
/// them).
template <typename T, const auto&... Lists>
SceneRecord DescribedBy(SceneRecord record)
{
    record.describe = &RecordDetail::DescribeListedRecord<T, FloatStyle::Rounded, Lists...>;
    return record;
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

/// The record of component T under key (by default the key the component list gives T), read and written through
/// the field list List.
template <typename T, const auto& List, FloatStyle Style = FloatStyle::Rounded, RecordAdd Add = RecordAdd::AfterRead>
SceneRecord MakeListedRecord(const char* key = ECS::RecordKeyOf<T>())
{
    SceneRecord record;
    if constexpr (Add == RecordAdd::InPlace) {
        record = WithTextWriter<T, &WriteListedRecordText<T, Style, List>>(
            MakeSceneRecord<T, &RecordDetail::ReadListedRecordInPlace<T, List>,
                            &RecordDetail::WriteListedRecord<T, List, Style>>(key));
    } else {
        record = WithTextWriter<T, &WriteListedRecordText<T, Style, List>>(
            MakeSceneRecord<T, &RecordDetail::ReadListedRecord<T, List>,
                            &RecordDetail::WriteListedRecord<T, List, Style>>(key));
    }
    record.describe = &RecordDetail::DescribeListedRecord<T, Style, List>;
    return record;
}

/// A key the writer knows and the loader passes over: no World stores the component, and reading would add it.
template <typename T, const auto& List>
SceneRecord MakeWrittenOnlyRecord(const char* key)
{
    SceneRecord record;
    record.key = key;
    record.write = &RecordDetail::WriteRecord<T, &RecordDetail::WriteListedRecord<T, List, FloatStyle::Rounded>>;
    record.describe = &RecordDetail::DescribeListedRecord<T, FloatStyle::Rounded, List>;
    return record;
}

} // namespace Orvek::Scene
