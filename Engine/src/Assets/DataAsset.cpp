/*
 * Looks up data-asset fields by asset and field name and hands them out as plain typed values.
 * Schemas and assets sit in two separate maps, and neither registering nor reading an asset
 * consults its schema, so the type a getter sees is whatever the stored variant holds. Each typed
 * getter goes through FindValue, which goes through FindAsset, then tests the variant and falls
 * back to the caller's default on a missing asset, missing field or unsuitable type.
 */
#include "Assets/DataAsset.h"

#include <cmath>
#include <limits>

#include "Logging/Logger.h"

namespace Orvek::Assets {

namespace {

// Each row carries its own type, so row order is free; a kind without a row here would be read as
// String.
constexpr std::pair<const char*, DataAssetFieldType> kFieldTypeNames[] = {
    {"String", DataAssetFieldType::String},
    {"Float", DataAssetFieldType::Float},
    {"Int", DataAssetFieldType::Int},
    {"Bool", DataAssetFieldType::Bool},
    {"Vector3", DataAssetFieldType::Vector3},
    {"Vector4", DataAssetFieldType::Vector4},
    {"StringArray", DataAssetFieldType::StringArray},
    {"FloatArray", DataAssetFieldType::FloatArray},
};

} // namespace

DataAssetFieldType DataAssetFieldTypeFromName(const std::string& name)
{
    for (const auto& [text, type] : kFieldTypeNames) {
        if (name == text) {
            return type;
        }
    }
    // The caller cannot tell an unknown name from a real "String".
    return DataAssetFieldType::String;
}

DataAssetRegistry& DataAssetRegistry::Instance()
{
    static DataAssetRegistry sRegistry;
    return sRegistry;
}

void DataAssetRegistry::RegisterSchema(const DataAssetSchema& schema)
{
    m_Schemas[schema.name] = schema;
    ORVEK_LOG_INFO(SCRIPT, "Registered DataAsset schema: %s (%zu fields)", schema.name.c_str(), schema.fields.size());
}

void DataAssetRegistry::RegisterAsset(const std::string& assetName, const DataAsset& asset)
{
    // Adding other assets leaves pointers to this entry valid, as unordered_map keeps its elements
    // in place through a rehash. Registering the same name again overwrites the entry, so pointers
    // to its old field values must not be kept.
    m_Assets[assetName] = asset;
}

const DataAsset* DataAssetRegistry::FindAsset(const std::string& assetName) const
{
    const auto found = m_Assets.find(assetName);
    return found == m_Assets.end() ? nullptr : &found->second;
}

const DataAssetSchema* DataAssetRegistry::FindSchema(const std::string& schemaName) const
{
    const auto found = m_Schemas.find(schemaName);
    return found == m_Schemas.end() ? nullptr : &found->second;
}

const DataAssetValue* DataAssetRegistry::FindValue(const std::string& assetName, const std::string& fieldName) const
{
    // A missing asset and a missing field both come back as null, so the getters treat them alike.
    const DataAsset* asset = FindAsset(assetName);
    if (asset == nullptr) {
        return nullptr;
    }
    const auto found = asset->fields.find(fieldName);
    return found == asset->fields.end() ? nullptr : &found->second;
}

bool DataAssetRegistry::GetBool(const std::string& assetName, const std::string& fieldName, bool defaultValue) const
{
    const DataAssetValue* value = FindValue(assetName, fieldName);
    if (value != nullptr) {
        // No conversion from numbers: an Int field holding 1 gives the default, not true.
        if (const bool* held = std::get_if<bool>(value)) {
            return *held;
        }
    }
    return defaultValue;
}

float DataAssetRegistry::GetFloat(const std::string& assetName, const std::string& fieldName, float defaultValue) const
{
    const DataAssetValue* value = FindValue(assetName, fieldName);
    if (value != nullptr) {
        if (const float* held = std::get_if<float>(value)) {
            return *held;
        }
        // Whole numbers beyond 2^24 may round: 16777217 becomes 16777216.
        if (const int32_t* held = std::get_if<int32_t>(value)) {
            return static_cast<float>(*held);
        }
    }
    return defaultValue;
}

int32_t DataAssetRegistry::GetInt(const std::string& assetName, const std::string& fieldName,
                                  int32_t defaultValue) const
{
    const DataAssetValue* value = FindValue(assetName, fieldName);
    if (value != nullptr) {
        if (const int32_t* held = std::get_if<int32_t>(value)) {
            return *held;
        }
        if (const float* held = std::get_if<float>(value)) {
            // Out-of-range floats and NaN give the minimum, as the hardware conversion does, without UB.
            const float truncated = std::trunc(*held);
            // NaN needs its own test because it fails both comparisons. The upper bound is 2^31
            // with >=, since INT32_MAX has no exact float; the largest float let through is
            // 2147483520, while -2.7 has become -2 by now.
            if (std::isnan(truncated) || truncated < -2147483648.0f || truncated >= 2147483648.0f) {
                return std::numeric_limits<int32_t>::min();
            }
            return static_cast<int32_t>(truncated);
        }
    }
    return defaultValue;
}

std::string DataAssetRegistry::GetString(const std::string& assetName, const std::string& fieldName,
                                         const std::string& defaultValue) const
{
    const DataAssetValue* value = FindValue(assetName, fieldName);
    if (value != nullptr) {
        if (const std::string* held = std::get_if<std::string>(value)) {
            return *held;
        }
    }
    return defaultValue;
}

Math::Vector3 DataAssetRegistry::GetVector3(const std::string& assetName, const std::string& fieldName,
                                            const Math::Vector3& defaultValue) const
{
    const DataAssetValue* value = FindValue(assetName, fieldName);
    if (value != nullptr) {
        // Only an exact Vector3 counts; a Vector4 field gives the default.
        if (const Math::Vector3* held = std::get_if<Math::Vector3>(value)) {
            return *held;
        }
    }
    return defaultValue;
}

} // namespace Orvek::Assets
