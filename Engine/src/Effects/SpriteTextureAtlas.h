#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {
class Texture;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::ECS {
struct Sprite2DComponent;
}

namespace Orvek::Effects {

/// Where one image lies in the atlas, in texels and in texture coordinates.
struct AtlasRegion {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 0.0f;
    float vMax = 0.0f;
};

/// Places images of the given sizes (already tallest first) on shelves of an atlasSize square, one texel
/// apart; an image that does not fit gets no region (width 0).
std::vector<AtlasRegion> PackShelves(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint32_t atlasSize);

/// Packs the scene's small sprite images into one texture, so that the sprites drawing them share one
/// binding. Images that cannot be read, are larger than kMaxImageSize or do not fit are excluded and drawn
/// with their own texture.
class SpriteTextureAtlas {
public:
    static constexpr uint32_t kAtlasSize = 4096;
    static constexpr uint32_t kMaxImageSize = 512;

    SpriteTextureAtlas() = default;
    ~SpriteTextureAtlas();
    SpriteTextureAtlas(const SpriteTextureAtlas&) = delete;
    SpriteTextureAtlas& operator=(const SpriteTextureAtlas&) = delete;

    /// Keeps a replaced texture alive while frames in flight may sample it; without one it is dropped.
    using RetireFunction = std::function<void(std::shared_ptr<Renderer::Texture>)>;

    /// Neither pointer is owned; content reads the image files. False without a context.
    bool Initialize(Renderer::VulkanContext* context, const IContentReader* content, RetireFunction retire = {});
    /// Offers a sprite image; true when it is new (the next build packs it), false for an empty, excluded or
    /// known path or before Initialize.
    bool AddTexture(const std::string& path);
    /// Repacks every requested path and uploads the texture; false before Initialize or when the GPU
    /// texture cannot be made (then nothing is in the atlas).
    bool Build();
    /// The sprite's image region, or null when its image is not packed.
    const AtlasRegion* FindRegion(const ECS::Sprite2DComponent& sprite) const;
    /// Forgets the packing and the exclusions: the next build reads every requested file again.
    void Invalidate();

    bool IsDirty() const { return m_Dirty; }
    bool IsExcluded(const std::string& path) const { return m_Excluded.count(path) != 0; }
    size_t GetRegionCount() const { return m_Regions.size(); }
    /// The atlas texture; null before a build succeeds.
    Renderer::Texture* GetTexture() const { return m_Texture.get(); }

private:
    /// Hands the texture to the retire function (or drops it).
    void DropTexture();

    Renderer::VulkanContext* m_Context = nullptr;
    const IContentReader* m_Content = nullptr;
    RetireFunction m_Retire;
    std::shared_ptr<Renderer::Texture> m_Texture;
    std::unordered_map<std::string, AtlasRegion> m_Regions;
    std::unordered_set<std::string> m_Requested;
    std::unordered_set<std::string> m_Excluded;
    bool m_Dirty = false;
    bool m_Initialized = false;
};

} // namespace Orvek::Effects
