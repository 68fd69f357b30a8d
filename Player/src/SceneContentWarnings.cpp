/*
 * Reads the content warnings out of a scene's JSON text, separately from the scene loader. Reading
 * is all or nothing: the JSON library throws on a wrong type, and the one handler at the end turns
 * that into no result.
 */
#include "SceneContentWarnings.h"

#include <exception>

#include <nlohmann/json.hpp>

std::optional<Orvek::Scene::ContentWarnings> ReadSceneContentWarnings(const std::string& sceneText)
{
    try {
        const nlohmann::json document = nlohmann::json::parse(sceneText);
        if (!document.is_object() || !document.contains("contentWarnings")) {
            return std::nullopt;
        }
        Orvek::Scene::ContentWarnings warnings;
        const nlohmann::json& block = document.at("contentWarnings");
        if (block.is_object()) {
            if (block.contains("flags")) {
                const nlohmann::json& flags = block.at("flags");
                if (flags.is_boolean()) {
                    // A boolean is accepted as well: true sets only the lowest bit.
                    warnings.flags = flags.get<bool>() ? 1u : 0u;
                } else if (flags.is_number_float()) {
                    // Goes through a signed integer because converting a negative double straight
                    // to unsigned is undefined: -1.0 becomes 0xFFFFFFFF, and 2.9 becomes 2.
                    warnings.flags = static_cast<uint32_t>(static_cast<int32_t>(flags.get<double>()));
                } else {
                    // Throws for text, null, arrays and objects, which rejects the whole block.
                    warnings.flags = static_cast<uint32_t>(flags.get<int32_t>());
                }
            }
            const auto custom = block.find("customWarnings");
            if (custom != block.end() && custom->is_array()) {
                for (const nlohmann::json& element : *custom) {
                    // One element that is not a string throws and discards the flags and warnings
                    // read so far.
                    warnings.customWarnings.push_back(element.get<std::string>());
                }
            }
        }
        return warnings;
    } catch (const std::exception&) {
        // An unreadable block leaves the screen as it was; the scene itself still loaded.
        return std::nullopt;
    }
}
