#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Assets {

/// Kind of a data-asset field; the numbers are part of the schema files' meaning.
enum class DataAssetFieldType : uint8_t {
    String = 0,
    Float = 1,
    Int = 2,
    Bool = 3,
    Vector3 = 4,
    Vector4 = 5,
    StringArray = 6,
    FloatArray = 7,
};

/// One typed value; the variant index equals the DataAssetFieldType number. Starts as an empty string.
using DataAssetValue = std::variant<std::string, float, int32_t, bool, Math::Vector3, Math::Vector4,
                                    std::vector<std::string>, std::vector<float>>;

/// The kind named by a schema file's "type" text (exact, case-sensitive); anything else is String.
DataAssetFieldType DataAssetFieldTypeFromName(const std::string& name);

struct DataAssetField {
    std::string name;
    DataAssetFieldType type = DataAssetFieldType::String;
    DataAssetValue defaultValue; ///< left at the empty string by the schema reader
};

struct DataAssetSchema {
    std::string name;
    std::string description;
    std::vector<DataAssetField> fields; ///< in file order
};

struct DataAsset {
    std::unordered_map<std::string, DataAssetValue> fields;
};

/// The process-wide table of data-asset schemas and assets, read through typed getters that fall back to
/// the caller's default. Main thread only.
class DataAssetRegistry {
public:
    /// The single registry, constructed on first use and destroyed at process exit.
    static DataAssetRegistry& Instance();

    /// Stores a copy of the schema under its name, replacing one of the same name.
    void RegisterSchema(const DataAssetSchema& schema);
    /// Stores an asset under its name, replacing one of the same name (the player itself adds none).
    void RegisterAsset(const std::string& assetName, const DataAsset& asset);

    /// The asset of that name, or null; the pointer stays valid while the asset is not replaced.
    const DataAsset* FindAsset(const std::string& assetName) const;
    /// The schema of that name, or null.
    const DataAssetSchema* FindSchema(const std::string& schemaName) const;

    bool GetBool(const std::string& assetName, const std::string& fieldName, bool defaultValue) const;
    /// A Float field, or an Int field converted; else the default.
    float GetFloat(const std::string& assetName, const std::string& fieldName, float defaultValue) const;
    /// An Int field, or a Float field cut toward zero (out of range or NaN gives INT32_MIN); else the default.
    int32_t GetInt(const std::string& assetName, const std::string& fieldName, int32_t defaultValue) const;
    std::string GetString(const std::string& assetName, const std::string& fieldName,
                          const std::string& defaultValue) const;
    Math::Vector3 GetVector3(const std::string& assetName, const std::string& fieldName,
                             const Math::Vector3& defaultValue) const;

    std::size_t GetSchemaCount() const { return m_Schemas.size(); }

private:
    const DataAssetValue* FindValue(const std::string& assetName, const std::string& fieldName) const;

    std::unordered_map<std::string, DataAssetSchema> m_Schemas;
    std::unordered_map<std::string, DataAsset> m_Assets;
};

} // namespace Orvek::Assets
