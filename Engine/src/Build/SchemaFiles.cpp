/*
 * Finds the schema files of a content source by their suffix, parses each and registers the ones
 * with a name. ParseSchemaText lets JSON errors through and RegisterSchemaFiles catches them
 * inside its loop, so one bad file does not stop the rest.
 */
#include "Build/SchemaFiles.h"

#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Assets/DataAsset.h"
#include "Build/ContentSource.h"
#include "Logging/Logger.h"

namespace Orvek::Build {

namespace {

constexpr std::string_view kSchemaSuffix = ".orvschema";

bool HasSchemaSuffix(const std::string& path)
{
    // The size test comes first because the subtraction would wrap on a shorter path. The
    // comparison is case-sensitive.
    return path.size() >= kSchemaSuffix.size() &&
           std::string_view(path).substr(path.size() - kSchemaSuffix.size()) == kSchemaSuffix;
}

} // namespace

void ParseSchemaText(const std::string& text, Assets::DataAssetSchema& out)
{
    const nlohmann::json document = nlohmann::json::parse(text);
    // value() raises a type error unless the document is an object, so an array at the top fails
    // here, before out is touched.
    out.name = document.value("name", std::string());
    out.description = document.value("description", std::string());
    out.fields.clear();
    if (document.is_object()) {
        const auto fields = document.find("fields");
        if (fields != document.end() && fields->is_array()) {
            for (const nlohmann::json& element : *fields) {
                Assets::DataAssetField field;
                field.name = element.value("name", std::string());
                // A field without a type is read as "String".
                field.type = Assets::DataAssetFieldTypeFromName(element.value("type", std::string("String")));
                out.fields.push_back(std::move(field));
            }
        }
    }
}

unsigned RegisterSchemaFiles(const ContentSource& content, Assets::DataAssetRegistry& registry)
{
    unsigned count = 0;
    for (const std::string& path : content.ListFiles()) {
        if (!HasSchemaSuffix(path)) {
            continue;
        }
        try {
            const std::string text = content.ReadPackedText(path);
            // Empty text would be a syntax error for the parser; here it is passed over without a
            // log line.
            if (text.empty()) {
                continue;
            }
            // A fresh schema for each file, so one left half filled by an error is never
            // registered.
            Assets::DataAssetSchema schema;
            ParseSchemaText(text, schema);
            if (!schema.name.empty()) {
                registry.RegisterSchema(schema);
                ++count;
            }
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(PLAYER, "Failed to parse schema '%s': %s", path.c_str(), error.what());
        }
    }
    if (count > 0) {
        ORVEK_LOG_INFO(PLAYER, "Loaded %u schemas and %u data assets", count, 0u);
    }
    return count;
}

} // namespace Orvek::Build
