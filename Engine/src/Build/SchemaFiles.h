#pragma once

#include <string>

namespace Orvek::Assets {
struct DataAssetSchema;
class DataAssetRegistry;
} // namespace Orvek::Assets

namespace Orvek::Build {

class ContentSource;

/// Reads a data-asset schema file (".orvschema") into out. Raises the JSON library's errors on bad text
/// or a value of the wrong type.
void ParseSchemaText(const std::string& text, Assets::DataAssetSchema& out);

/// The schema pass: registers every ".orvschema" file of the content source that has a name; files that
/// fail to parse are logged and skipped. Returns the number registered.
unsigned RegisterSchemaFiles(const ContentSource& content, Assets::DataAssetRegistry& registry);

} // namespace Orvek::Build
