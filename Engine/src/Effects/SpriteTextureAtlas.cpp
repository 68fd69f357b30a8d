/*
 * Packs small sprite images into one RGBA texture and records where each landed. Paths collect in
 * m_Requested through AddTexture. Build then decodes them, sorts them by height, places them with
 * PackShelves, copies the pixels into a staging image and uploads it, after which FindRegion looks
 * a sprite up by its texture path. Initialize must come first, since AddTexture and Build refuse
 * to work without it. m_Excluded remembers the paths that were turned down, so they are not tried
 * again until Invalidate.
 */
#include "Effects/SpriteTextureAtlas.h"

#include <algorithm>
#include <cstring>

#include "Core/IContentReader.h"
#include "Core/ImageDecoder.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"

namespace Orvek::Effects {

namespace {

Renderer::SamplerDesc AtlasSampler()
{
    Renderer::ClampedLinearSamplerDesc sampler;
    sampler.anisotropyEnable = true;
    return sampler;
}

} // namespace

std::vector<AtlasRegion> PackShelves(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint32_t atlasSize)
{
    std::vector<AtlasRegion> regions(sizes.size());
    const auto size = static_cast<float>(atlasSize);
    // 64-bit positions keep x + w + 1 from wrapping, whatever 32-bit sizes come in.
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t shelfHeight = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const uint64_t w = sizes[i].first;
        const uint64_t h = sizes[i].second;
        // The gap texel counts at the atlas edge too. In a 4096 atlas a 512 wide image takes 513
        // texels, so seven fit on a shelf (3591) and the eighth (4104) opens a new one.
        if (x + w + 1 > atlasSize) {
            y += shelfHeight + 1;
            x = 0;
            shelfHeight = 0;
        }
        // Too tall for what is left: skipped, x stays, a shorter image may still fit on this shelf.
        if (y + h + 1 > atlasSize || x + w + 1 > atlasSize) {
            continue;
        }
        AtlasRegion& region = regions[i];
        region.x = static_cast<uint32_t>(x);
        region.y = static_cast<uint32_t>(y);
        region.width = static_cast<uint32_t>(w);
        region.height = static_cast<uint32_t>(h);
        // The coordinates lie on texel borders: an image 512 wide at x = 513 spans 513/4096 to
        // 1025/4096.
        region.uMin = static_cast<float>(x) / size;
        region.vMin = static_cast<float>(y) / size;
        region.uMax = static_cast<float>(x + w) / size;
        region.vMax = static_cast<float>(y + h) / size;
        shelfHeight = std::max(shelfHeight, h);
        x += w + 1;
    }
    return regions;
}

// The owner destroys the atlas with the device idle: nothing in flight samples the texture any more.
SpriteTextureAtlas::~SpriteTextureAtlas() = default;

bool SpriteTextureAtlas::Initialize(Renderer::VulkanContext* context, const IContentReader* content,
                                    RetireFunction retire)
{
    // A repeated call succeeds but keeps the context, content and retire function of the first
    // one.
    if (m_Initialized) {
        return true;
    }
    if (context == nullptr) {
        return false;
    }
    m_Context = context;
    m_Content = content;
    m_Retire = std::move(retire);
    m_Initialized = true;
    m_Dirty = true;
    return true;
}

bool SpriteTextureAtlas::AddTexture(const std::string& path)
{
    if (path.empty() || !m_Initialized || m_Excluded.count(path) != 0) {
        return false;
    }
    if (!m_Requested.insert(path).second) {
        return false;
    }
    m_Dirty = true;
    return true;
}

bool SpriteTextureAtlas::Build()
{
    if (!m_Initialized || m_Context == nullptr) {
        return false;
    }
    // Cleared before the work starts, so a failed build leaves the atlas clean until a new path or
    // Invalidate marks it again.
    m_Dirty = false;
    struct Loaded {
        // Points at the element in m_Requested, which Build does not change, so it stays valid
        // through sorting and packing.
        const std::string* path;
        DecodedImage image;
    };
    std::vector<Loaded> loaded;
    std::vector<uint8_t> bytes;
    for (const std::string& path : m_Requested) {
        if (m_Excluded.count(path) != 0) {
            continue;
        }
        Loaded entry{&path, {}};
        bytes.clear();
        if (m_Content == nullptr || !m_Content->Read(path, bytes) ||
            !DecodeImageMemory(bytes.data(), bytes.size(), entry.image)) {
            ORVEK_LOG_WARN(RENDER, "SpriteTextureAtlas: Failed to load '%s', excluding", path.c_str());
            m_Excluded.insert(path);
            continue;
        }
        if (entry.image.width > kMaxImageSize || entry.image.height > kMaxImageSize) {
            m_Excluded.insert(path);
            continue;
        }
        loaded.push_back(std::move(entry));
    }
    // Nothing to pack counts as success and touches neither regions nor texture, so GetTexture may
    // still be null after a true result.
    if (loaded.empty()) {
        return true;
    }
    // Tallest first lets the first image on a shelf set its height; any other order would still
    // not overlap but would waste space.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Loaded& a, const Loaded& b) { return a.image.height > b.image.height; });
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    sizes.reserve(loaded.size());
    for (const Loaded& entry : loaded) {
        sizes.emplace_back(entry.image.width, entry.image.height);
    }
    const std::vector<AtlasRegion> placed = PackShelves(sizes, kAtlasSize);
    // Zero-filled (64 MiB), so the gaps and unused space are transparent black.
    std::vector<uint8_t> staging(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
    m_Regions.clear();
    for (size_t i = 0; i < loaded.size(); ++i) {
        const AtlasRegion& region = placed[i];
        if (region.width == 0) {
            m_Excluded.insert(*loaded[i].path);
            continue;
        }
        const DecodedImage& image = loaded[i].image;
        for (uint32_t row = 0; row < image.height; ++row) {
            // Rows are copied one by one because the atlas row is longer than the image row. Row 2
            // of an image at (513, 0) starts at byte (2 * 4096 + 513) * 4 = 34820.
            std::memcpy(&staging[(static_cast<size_t>(region.y + row) * kAtlasSize + region.x) * 4],
                        &image.rgba[static_cast<size_t>(row) * image.width * 4], static_cast<size_t>(image.width) * 4);
        }
        m_Regions[*loaded[i].path] = region;
    }
    DropTexture();
    auto texture = std::make_shared<Renderer::Texture>(m_Context);
    if (!texture->CreateFromData(staging.data(), kAtlasSize, kAtlasSize, 4, VK_FORMAT_R8G8B8A8_SRGB, AtlasSampler())) {
        ORVEK_LOG_ERROR(RENDER, "SpriteTextureAtlas: Failed to create GPU texture");
        // The regions were filled before the upload; left in place, FindRegion would return
        // coordinates for a texture that does not exist.
        m_Regions.clear();
        return false;
    }
    m_Texture = std::move(texture);
    ORVEK_LOG_INFO(RENDER, "SpriteTextureAtlas: Built atlas with %zu textures (%zu excluded)", m_Regions.size(),
                   m_Excluded.size());
    return true;
}

const AtlasRegion* SpriteTextureAtlas::FindRegion(const ECS::Sprite2DComponent& sprite) const
{
    if (m_Regions.empty()) {
        return nullptr;
    }
    // The returned pointer leads into m_Regions, so it must not be kept across a Build or
    // Invalidate, which clear the map.
    const auto found = m_Regions.find(sprite.texturePath);
    return found != m_Regions.end() ? &found->second : nullptr;
}

void SpriteTextureAtlas::Invalidate()
{
    m_Dirty = true;
    m_Regions.clear();
    m_Excluded.clear();
    DropTexture();
}

void SpriteTextureAtlas::DropTexture()
{
    if (m_Texture && m_Retire) {
        m_Retire(std::move(m_Texture));
    }
    // Frees our reference when there is no retire function; after the hand-over above the pointer
    // is already null.
    m_Texture.reset();
}

} // namespace Orvek::Effects
