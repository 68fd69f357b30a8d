#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Assets/FileWatcher.h"
#include "ECS/Entity.h"

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {
class BindlessResourceManager;
class DeferredReleaseQueue;
class Texture;
class VulkanContext;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class World;

/// The scene's textures: each file path loaded once (a failed path is not tried again) through the game's
/// content reader, reloaded when its loose file changes (packed ones never do), the rendered text textures of
/// entities, and their slots in the bindless table. A texture that frames in flight may still sample goes
/// through the release queue.
class SceneTextureCache {
public:
    static constexpr uint32_t kNoBindlessSlot = 0xFFFFFFFFu;
    static constexpr float kFileWatchInterval = 5.0f; ///< seconds of frame time between polls of the files

    /// None is owned; textures are made on the renderer's current context (none without a renderer).
    SceneTextureCache(World* world, Renderer::VulkanRenderer* renderer, Renderer::DeferredReleaseQueue& releaseQueue);
    ~SceneTextureCache();
    SceneTextureCache(const SceneTextureCache&) = delete;
    SceneTextureCache& operator=(const SceneTextureCache&) = delete;

    /// The bindless table new textures register in (not owned, may be null) and the white texture's slot,
    /// which stands for textures without one.
    void SetBindless(Renderer::BindlessResourceManager* bindless, uint32_t whiteTextureSlot);
    /// Where texture files are read from (not owned; null reads none). Set before the first load.
    void SetContentReader(const IContentReader* content) { m_Content = content; }
    /// The reader handed to the other loaders of the scene's files (fonts), or null.
    const IContentReader* GetContentReader() const { return m_Content; }
    /// Drops every texture at once; the device must be idle.
    void Clear();
    /// Adds dt to the watch timer and polls the watched files every kFileWatchInterval seconds.
    void Update(float dt);

    /// The cached texture of path; null for an empty, failed or unloadable path (never retried).
    std::shared_ptr<Renderer::Texture> GetOrLoad(const std::string& path);
    /// Reloads a cached texture whose file changed; its old image goes once no frame in flight can use it.
    void OnFileChanged(const std::string& path);
    /// The bindless slot of texture, registered on first use; the white texture's slot for null or a full table.
    uint32_t GetBindlessIndex(Renderer::Texture* texture);
    /// Keeps a texture alive until the frames in flight that may sample it have finished.
    void Retire(std::shared_ptr<Renderer::Texture> texture);

    /// The entity's text texture slot, made empty on first use; a replaced texture must be retired.
    std::shared_ptr<Renderer::Texture>& TextTextureSlot(Entity entity) { return m_TextTextures[entity]; }
    /// The entity's text texture, or null.
    Renderer::Texture* FindTextTexture(Entity entity) const;
    /// Retires the entity's text texture, if any.
    void RetireTextTexture(Entity entity);
    /// True when the entity has a text texture entry.
    bool HasTextTexture(Entity entity) const { return m_TextTextures.count(entity) != 0; }

private:
    Renderer::VulkanContext* Context() const;
    /// A new texture from the file at path (image or SVG); null after the loader's own failure line.
    std::shared_ptr<Renderer::Texture> Load(const std::string& path) const;

    World* m_World;
    Renderer::VulkanRenderer* m_Renderer;
    Renderer::DeferredReleaseQueue& m_ReleaseQueue;
    const IContentReader* m_Content = nullptr;
    Renderer::BindlessResourceManager* m_Bindless = nullptr;
    uint32_t m_WhiteTextureSlot = kNoBindlessSlot;
    std::unordered_map<std::string, uint32_t> m_IndexByPath;
    std::vector<std::shared_ptr<Renderer::Texture>> m_Textures;
    std::unordered_set<std::string> m_FailedPaths;
    Assets::FileWatcher m_Watcher;
    float m_WatchTimer = 0.0f; ///< seconds of frame time since the files were polled
    std::unordered_map<uint64_t, std::shared_ptr<Renderer::Texture>> m_TextTextures;
    std::unordered_map<const Renderer::Texture*, uint32_t> m_BindlessIndexByTexture;
};

} // namespace Orvek::ECS
