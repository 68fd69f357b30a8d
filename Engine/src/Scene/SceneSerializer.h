#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ECS/Entity.h"
#include "Scene/RenderSettings.h"
#include "Scene/SceneBlocks.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Scene {

struct SavedIdTable;

/// The outcome of one scene load. A failed load is not undone: createdEntities lists what it made.
struct SceneLoadResult {
    bool success = false;
    std::string error;                        ///< empty on success
    std::string path;                         ///< the file load's path; empty for a string load
    std::vector<ECS::Entity> createdEntities; ///< in creation order
};

struct SceneSaveOptions {
    bool prettyPrint = true;         ///< indented output; false: one line
    bool includeMeshGeometry = true; ///< mesh records carry their vertices and indices
    int32_t indent = 2;              ///< spaces per level when pretty; negative gives the compact form
    bool sortEntitiesById = true;    ///< ascending Entity value; false: the World's live-list order
};

/// Loads scene documents into a World and writes the World back as one. Keeps the scene-wide blocks (sky,
/// render settings, content warnings) of the last load for its caller. One load at a time.
class SceneSerializer {
public:
    /// world may be null (every load then fails); it is not owned.
    explicit SceneSerializer(ECS::World* world);

    /// Clears the World when clear is set (before anything is read), then LoadAdditive.
    SceneLoadResult Load(const std::string& path, bool clear);
    /// Adds the scene file's entities to the World. Refuses paths that climb with "..".
    SceneLoadResult LoadAdditive(const std::string& path);
    /// Loads a document held in memory; clear empties the World only once the text parsed and holds an
    /// "entities" array.
    SceneLoadResult LoadFromString(const std::string& text, bool clear);

    /// The whole scene as JSON text, or an empty string on failure (logged).
    std::string SaveToString(const SceneSaveOptions& options) const;
    /// One entity object as compact JSON text (mesh geometry included), or an empty string.
    static std::string SerializeEntityToString(const ECS::World* world, ECS::Entity entity);

    const SkyboxSettings& GetSkyboxSettings() const { return m_Skybox; }
    const RenderSettings& GetRenderSettings() const { return m_RenderSettings; }
    const ContentWarnings& GetContentWarnings() const { return m_ContentWarnings; }
    void SetSkyboxSettings(const SkyboxSettings& sky) { m_Skybox = sky; }
    void SetRenderSettings(const RenderSettings& settings) { m_RenderSettings = settings; }
    void SetContentWarnings(const ContentWarnings& warnings) { m_ContentWarnings = warnings; }

private:
    /// Everything after parsing: version checks, scene blocks, entities. Throws the JSON library's errors.
    void ReadDocument(nlohmann::json& document, SceneLoadResult& result);
    void ReadSceneBlocks(const nlohmann::json& document);
    void ReadEntities(const nlohmann::json& entities, SceneLoadResult& result);
    void BreakParentCycles(const std::vector<ECS::Entity>& created);
    void BuildChildrenLists(const std::vector<ECS::Entity>& created);

    ECS::World* m_World;
    ContentWarnings m_ContentWarnings;
    SkyboxSettings m_Skybox;
    RenderSettings m_RenderSettings;
};

/// Sets the document's "formatVersion" to 1, the one step that upgrades a legacy document.
void MigrateLegacyScene(nlohmann::json& document);

} // namespace Orvek::Scene
