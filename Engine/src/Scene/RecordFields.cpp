/*
 * Looks up a key in a JSON record and overwrites the caller's field when the key is there and, for
 * the vector readers, when the value has a fitting shape. Otherwise the field keeps what it held,
 * so a caller sets its default before the read. Array readers go through FindArray, which builds
 * on FindField.
 */
#include "Scene/RecordFields.h"

#include <algorithm>

#include "Logging/Logger.h"

namespace Orvek::Scene {

namespace {

// The size is a lower bound: with a minimum of 3, an array of five passes. The types of the
// elements are not looked at here.
const Json* FindArray(const Json& record, const char* key, std::size_t minimumSize)
{
    const Json* found = FindField(record, key);
    return found != nullptr && found->is_array() && found->size() >= minimumSize ? found : nullptr;
}

} // namespace

const Json* FindField(const Json& record, const char* key)
{
    if (!record.is_object()) {
        return nullptr;
    }
    const auto found = record.find(key);
    // Points into the record itself, so it holds only while the record lives and is not changed.
    return found == record.end() ? nullptr : &*found;
}

void ReadFieldInPlace(const Json& record, const char* key, Math::Vector3& field)
{
    if (const Json* array = FindArray(record, key, 3)) {
        field = DeserializeVec3(*array);
    }
}

void ReadFieldInPlace(const Json& record, const char* key, Math::Quaternion& field)
{
    if (const Json* array = FindArray(record, key, 4)) {
        field = DeserializeQuat(*array);
    }
}

void ReadFieldInPlace(const Json& record, const char* key, Math::Vector4& field)
{
    if (const Json* array = FindArray(record, key, 4)) {
        field = DeserializeVec4(*array);
    }
}

void ReadFieldExactShape(const Json& record, const char* key, Math::Vector3& field)
{
    const Json* array = FindArray(record, key, 3);
    // FindArray lets longer arrays through, hence the second size test: [1, 2, 3, 4] is refused
    // here but taken by ReadFieldInPlace.
    if (array != nullptr && array->size() == 3 &&
        std::all_of(array->begin(), array->end(), [](const Json& v) { return v.is_number(); })) {
        field = DeserializeVec3(*array);
    }
}

void ReadBoundedField(const Json& record, const char* key, std::string& field, std::size_t maxBytes)
{
    if (const Json* found = FindField(record, key)) {
        field = JsonToBoundedString(*found, maxBytes);
    }
}

void WarnListCut(const char* recordKey, const char* key, std::size_t held, std::size_t kept)
{
    ORVEK_LOG_WARN(ASSET, "SceneSerializer: \"%s\" record's \"%s\" holds %zu entries; the first %zu are kept",
                   recordKey, key, held, kept);
}

} // namespace Orvek::Scene
