#include "Scene/RecordFields.h"

namespace Orvek::Scene {

namespace {

const Json* FindArray(const Json& record, const char* key, std::size_t minimumSize)
{
    if (!record.is_object()) {
        return nullptr;
    }
    const auto found = record.find(key);
    if (found == record.end() || !found->is_array() || found->size() < minimumSize) {
        return nullptr;
    }
    return &*found;
}

} // namespace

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

} // namespace Orvek::Scene
