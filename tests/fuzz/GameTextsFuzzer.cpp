// Feeds arbitrary text to the readers of the text files a game or a player's folder supplies. The first byte picks
// the reader (its value modulo six): the accessibility file, the network settings, the build manifest, the project
// file, a data-asset schema file (".orvschema"), a script's source with property annotations; the rest of the input
// is the file. An accessibility file read whole is written and must read whole again, to the same text: the writer
// may never produce what the reader refuses. Annotations are parsed, turned into properties and merged twice into
// an instance's; a short text is also taken as an initialiser of every type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "AccessibilityFile.h"
#include "Assets/DataAsset.h"
#include "Build/BuildManifest.h"
#include "Build/ProjectFile.h"
#include "Build/SchemaFiles.h"
#include "ECS/Components/BehaviourComponents.h"
#include "Networking/NetworkConfig.h"
#include "Scripting/ScriptPropertyParser.h"

namespace {

void ReadAccessibility(const std::string& text)
{
    Orvek::Accessibility::AccessibilitySettings settings;
    Orvek::Accessibility::AlternativeInputSettings alternativeInput;
    if (!AccessibilityFile::Read(text, settings, alternativeInput)) {
        return;
    }
    const std::string written = AccessibilityFile::Write(settings);
    Orvek::Accessibility::AccessibilitySettings reread;
    Orvek::Accessibility::AlternativeInputSettings rereadInput;
    if (!AccessibilityFile::Read(written, reread, rereadInput)) {
        std::abort(); // a written file did not read again
    }
    if (AccessibilityFile::Write(reread) != written) {
        std::abort(); // reading the written file changed a setting
    }
}

void ReadNetworkSettings(const std::string& text)
{
    // The settings are read from a file; tmpfs keeps the per-input write cheap.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/orvek-fuzz-network-" + std::to_string(::getpid()) + ".json";
    static const bool sCleanupRegistered = [] { return std::atexit([] { ::unlink(path.c_str()); }) == 0; }();
    (void)sCleanupRegistered;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    Orvek::Networking::NetworkConfig config;
    (void)config.LoadFromFile(path);
}

void ReadManifest(const std::string& text)
{
    // As the content service reads it: any error the JSON library raises is reported, not fatal.
    Orvek::Build::BuildManifest manifest;
    try {
        Orvek::Build::ParseManifestJson(nlohmann::json::parse(text), manifest);
    } catch (const std::exception&) {
        return;
    }
    (void)manifest.EffectiveVSync();
}

void ReadProject(const std::string& text)
{
    Orvek::Build::ProjectFile project;
    (void)Orvek::Build::ParseProjectFile(text, project);
}

void ReadSchema(const std::string& text)
{
    Orvek::Assets::DataAssetSchema schema;
    try {
        Orvek::Build::ParseSchemaText(text, schema);
    } catch (const std::exception&) {
        return;
    }
    if (schema.name.empty()) {
        return;
    }
    Orvek::Assets::DataAssetRegistry registry;
    registry.RegisterSchema(schema);
    for (const Orvek::Assets::DataAssetField& field : schema.fields) {
        (void)registry.GetString(schema.name, field.name, "fallback");
        (void)registry.GetInt(schema.name, field.name, 0);
    }
}

void ReadScriptProperties(const std::string& text)
{
    using namespace Orvek::Scripting;
    const std::vector<ParsedScriptProperty> parsed = ParseScriptProperties(text);
    std::vector<Orvek::ECS::ScriptProperty> properties;
    for (const ParsedScriptProperty& property : parsed) {
        properties.push_back(ToScriptProperty(property));
    }
    MergeScriptProperties(properties, parsed);
    MergeScriptProperties(properties, parsed);
    if (text.size() <= 256) {
        for (uint8_t type = 0; type <= static_cast<uint8_t>(ScriptPropertyType::Enum); ++type) {
            (void)ParseDefaultValue(text, static_cast<ScriptPropertyType>(type));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: ReadAccessibility(text); break;
    case 1: ReadNetworkSettings(text); break;
    case 2: ReadManifest(text); break;
    case 3: ReadProject(text); break;
    case 4: ReadSchema(text); break;
    default: ReadScriptProperties(text); break;
    }
    return 0;
}
