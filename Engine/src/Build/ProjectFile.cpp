/*
 * Turns the project file's JSON into the player's scene list and collision group names.
 * ReadProjectFile fetches the text and passes it to ParseProjectFile, which fills the caller's
 * struct and turns a thrown JSON error into false. A section that is absent or not an array is
 * skipped without an error, so "{}" succeeds with nothing read.
 */
#include "Build/ProjectFile.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "Build/ContentSource.h"
#include "Logging/Logger.h"

namespace Orvek::Build {

namespace {

Scene::SceneEntry ReadSceneEntry(const nlohmann::json& element)
{
    Scene::SceneEntry entry;
    // value() insists on an object, so an element of another kind ends the pass with its type error.
    entry.name = element.value("name", std::string("Unnamed Scene"));
    // A default applies only when the key is absent; a key with a value of the wrong type raises
    // an error.
    entry.path = element.value("path", std::string());
    entry.buildIndex = element.value("buildIndex", int32_t{-1});
    entry.isStartScene = element.value("isStartScene", false);
    return entry;
}

} // namespace

bool ParseProjectFile(const std::string& text, ProjectFile& out)
{
    try {
        const nlohmann::json document = nlohmann::json::parse(text);
        if (document.is_object()) {
            const auto scenes = document.find("scenes");
            if (scenes != document.end() && scenes->is_array()) {
                for (const nlohmann::json& element : *scenes) {
                    // Appends without clearing, so a second parse into the same struct adds its
                    // scenes after the first ones.
                    out.scenes.push_back(ReadSceneEntry(element));
                }
            }
            const auto groups = document.find("collisionGroups");
            if (groups != document.end() && groups->is_array()) {
                // Of 40 names the first 32 are taken. Only slots past the array's end keep their
                // existing name: a null element is no string and raises an error.
                for (std::size_t i = 0; i < groups->size() && i < ProjectFile::kCollisionGroupCount; ++i) {
                    out.collisionGroups[i] = (*groups)[i].get<std::string>();
                }
            }
        }
        ORVEK_LOG_INFO(PLAYER, "Loaded %zu scenes from project manifest", out.scenes.size());
        return true;
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(PLAYER, "Failed to parse project manifest: %s", error.what());
        return false;
    }
}

bool ReadProjectFile(const ContentSource& content, ProjectFile& out)
{
    const std::string text = content.ReadPackedText("project.orvekproject");
    if (text.empty()) {
        ORVEK_LOG_WARN(PLAYER, "No project.orvekproject found — SceneManager scene list empty");
        return false;
    }
    return ParseProjectFile(text, out);
}

} // namespace Orvek::Build
