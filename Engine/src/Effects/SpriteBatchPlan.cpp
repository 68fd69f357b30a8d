/*
 * Turns the sprites of a World into a list of instances and the batches that draw them, without
 * touching the GPU. GatherSpriteSources takes a snapshot of each sprite's placement;
 * BuildSpritePlan filters and sorts it, then emits the shadows and after them the sprites through
 * Append, which cuts the list into runs of equal textures. Plans hold pointers to sources, sprites
 * and key strings rather than copies, so these must stay in place and unchanged while a plan is in
 * use.
 */
#include "Effects/SpriteBatchPlan.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"
#include "Effects/SpriteTextureAtlas.h"

namespace Orvek::Effects {

const std::string kAtlasKey = "__atlas__";

namespace {

// Batches keep the address of their key, so the shadows' normal key needs static lifetime; a local
// string would dangle once the plan is built.
const std::string kNoKey;

bool UsableSize(float value) { return std::isfinite(value) && value > 0.0f; }

/// The sprite's quad with its own transform; false when it has no drawable size.
bool BuildInstance(const SpriteDrawEntry& entry, const WorldMatrixFunction& worldMatrix, float extraScale,
                   SpriteInstance& out)
{
    const ECS::Sprite2DComponent& sprite = *entry.sprite;
    const SpriteSource& source = *entry.source;
    float sizeX = sprite.size.x * extraScale;
    float sizeY = sprite.size.y * extraScale;
    // Without a matrix function a parented sprite falls through to the branch below and uses its
    // local transform.
    if (source.parented && worldMatrix) {
        const Math::Matrix4 m = worldMatrix(entry.entity);
        out.position[0] = m[12];
        out.position[1] = m[13];
        out.position[2] = m[14];
        // The matrix keeps its x axis in m[0..2] and its y axis in m[4..6]. The angle is that of
        // the x axis, and the axis lengths in the x-y plane scale the size: m[0] = 0, m[1] = 2
        // gives a quarter turn and a doubled width.
        out.rotation = std::atan2(m[1], m[0]);
        sizeX *= std::sqrt(m[0] * m[0] + m[1] * m[1]);
        sizeY *= std::sqrt(m[4] * m[4] + m[5] * m[5]);
    } else {
        // A root sprite is drawn at its own size: the transform's scale is not applied.
        out.position[0] = source.position.x;
        out.position[1] = source.position.y;
        out.position[2] = source.position.z;
        const Math::Quaternion& q = source.rotation;
        // Takes only the turn about z from the quaternion: w = z = 0.7071 with x = y = 0 gives
        // atan2(1, 0), a quarter turn.
        out.rotation = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    }
    // Tested after scaling, so a zero parent scale or shadow scale also leaves the quad out, as
    // does an infinite size.
    if (!UsableSize(sizeX) || !UsableSize(sizeY)) {
        return false;
    }
    out.size[0] = sizeX;
    out.size[1] = sizeY;
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float w = sprite.textureWidth;
    const float h = sprite.textureHeight;
    // A source rectangle in pixels becomes texture coordinates: x 64 and width 64 in a texture 256
    // wide give u from 0.25 to 0.5. If either extent or either texture dimension is not positive,
    // the whole image is used.
    if (sprite.srcWidth > 0.0f && sprite.srcHeight > 0.0f && w > 0.0f && h > 0.0f) {
        rect[0] = sprite.srcX / w;
        rect[1] = sprite.srcY / h;
        rect[2] = (sprite.srcX + sprite.srcWidth) / w;
        rect[3] = (sprite.srcY + sprite.srcHeight) / h;
    }
    if (const AtlasRegion* region = entry.atlasRegion) {
        // Squeezes the rectangle into the atlas region, the first pass for left and top, the
        // second for right and bottom. With a region from u 0.5 to 0.75, a u of 0.25 becomes 0.5 +
        // 0.25 * 0.25 = 0.5625.
        for (int i = 0; i < 4; i += 2) {
            rect[i] = region->uMin + rect[i] * (region->uMax - region->uMin);
            rect[i + 1] = region->vMin + rect[i + 1] * (region->vMax - region->vMin);
        }
    }
    std::copy(rect, rect + 4, out.uvRect);
    out.tintAlpha[0] = sprite.tint.x;
    out.tintAlpha[1] = sprite.tint.y;
    out.tintAlpha[2] = sprite.tint.z;
    out.tintAlpha[3] = sprite.alpha;
    out.flipFlags = (sprite.flipX ? 1 : 0) | (sprite.flipY ? 2 : 0);
    return true;
}

const std::string& TextureKeyOf(const SpriteDrawEntry& entry)
{
    // Returns a reference to a lasting string, since callers store its address in the plan.
    return entry.atlasRegion != nullptr ? kAtlasKey : entry.sprite->texturePath;
}

/// Appends instance to the plan's open batch with these keys, or starts a new one.
void Append(SpriteFramePlan& plan, const SpriteInstance& instance, const std::string& texture,
            const std::string& normal, bool shadow, uint32_t batchLimit)
{
    // Only the last batch is considered, which preserves the draw order: textures A, B, A make
    // three batches. Keys are compared as strings, so sprites holding equal paths share a batch
    // even though their strings are separate objects.
    SpriteBatch* open = plan.batches.empty() ? nullptr : &plan.batches.back();
    if (open == nullptr || open->shadow != shadow || *open->textureKey != texture || *open->normalKey != normal ||
        open->instanceCount >= batchLimit) {
        // firstInstance is the list size before the push below, and the count starts at 0 because
        // the shared increment also covers a new batch.
        plan.batches.push_back({&texture, &normal, static_cast<uint32_t>(plan.instances.size()), 0, shadow});
        open = &plan.batches.back();
    }
    plan.instances.push_back(instance);
    ++open->instanceCount;
}

} // namespace

uint64_t HashPath(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended, which would change the hash
        // where char is signed.
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Atlas sprites skip the texture hash because they share one image. Sprites equal in all keys
// compare false both ways, leaving their order to the stable sort. A hash collision can only cost
// extra batches, since Append compares the full strings.
bool SpriteDrawsBefore(const SpriteDrawEntry& a, const SpriteDrawEntry& b)
{
    if (a.sortingLayer != b.sortingLayer) {
        return a.sortingLayer < b.sortingLayer;
    }
    if (a.orderInLayer != b.orderInLayer) {
        return a.orderInLayer < b.orderInLayer;
    }
    const bool aAtlas = a.atlasRegion != nullptr;
    const bool bAtlas = b.atlasRegion != nullptr;
    if (aAtlas != bAtlas) {
        return aAtlas;
    }
    if (!aAtlas && a.texturePathHash != b.texturePathHash) {
        return a.texturePathHash < b.texturePathHash;
    }
    return a.normalMapPathHash < b.normalMapPathHash;
}

void GatherSpriteSources(const ECS::World& world, std::vector<SpriteSource>& sources)
{
    sources.clear();
    const ECS::ComponentPool<ECS::Sprite2DComponent>* sprites = world.FindPool<ECS::Sprite2DComponent>();
    if (sprites == nullptr) {
        return;
    }
    const ECS::ComponentPool<ECS::TransformComponent>* transforms = world.FindPool<ECS::TransformComponent>();
    const ECS::ComponentPool<ECS::TilemapComponent>* tilemaps = world.FindPool<ECS::TilemapComponent>();
    const ECS::ComponentPool<ECS::ParentComponent>* parents = world.FindPool<ECS::ParentComponent>();
    const std::vector<Entity>& entities = sprites->GetEntities();
    const auto components = sprites->GetComponents();
    sources.reserve(entities.size());
    for (size_t i = 0; i < entities.size(); ++i) {
        // Added before the checks, so a sprite that is not drawn still gets an entry, with placed
        // left false, and sources[i] matches the pool's i-th sprite.
        SpriteSource& source = sources.emplace_back();
        source.entity = entities[i];
        source.sprite = &components[i];
        const ECS::TransformComponent* transform = transforms != nullptr ? transforms->Get(entities[i]) : nullptr;
        if (transform == nullptr || !transform->visible || (tilemaps != nullptr && tilemaps->Has(entities[i]))) {
            continue;
        }
        source.placed = true;
        source.position = transform->position;
        source.rotation = transform->rotation;
        const ECS::ParentComponent* parent = parents != nullptr ? parents->Get(entities[i]) : nullptr;
        source.parented = parent != nullptr && parent->parent != kNullEntity;
    }
}

void BuildSpritePlan(std::span<const SpriteSource> sources, const SpriteTextureAtlas* atlas,
                     const WorldMatrixFunction& worldMatrix, uint32_t capacity, uint32_t batchLimit,
                     SpriteFramePlan& plan)
{
    plan.entries.clear();
    plan.instances.clear();
    plan.batches.clear();
    plan.dropped = 0;
    batchLimit = std::max(batchLimit, 1u);
    plan.entries.reserve(sources.size());
    for (const SpriteSource& source : sources) {
        const ECS::Sprite2DComponent* sprite = source.sprite;
        if (!source.placed || sprite == nullptr || !sprite->visible) {
            continue;
        }
        SpriteDrawEntry entry;
        entry.entity = source.entity;
        entry.source = &source;
        entry.sortingLayer = sprite->sortingLayer;
        entry.orderInLayer = sprite->orderInLayer;
        entry.sprite = sprite;
        entry.atlasRegion = atlas != nullptr ? atlas->FindRegion(*sprite) : nullptr;
        entry.texturePathHash = HashPath(sprite->texturePath);
        entry.normalMapPathHash = HashPath(sprite->normalMapPath);
        plan.entries.push_back(entry);
    }
    if (plan.entries.empty()) {
        return;
    }
    // Stable, so sprites with equal keys keep the order of sources and do not swap from frame to
    // frame.
    std::stable_sort(plan.entries.begin(), plan.entries.end(), SpriteDrawsBefore);
    // Each entry yields at most two instances, a shadow and the sprite itself.
    plan.instances.reserve(std::min<size_t>(capacity, plan.entries.size() * 2));

    // Shadows go first, grouped by texture so each texture binds once; ties keep draw order.
    struct ShadowKey {
        const std::string* key;
        SpriteInstance instance;
    };
    std::vector<ShadowKey> shadows;
    for (const SpriteDrawEntry& entry : plan.entries) {
        if (!entry.sprite->dropShadow) {
            continue;
        }
        SpriteInstance instance;
        if (!BuildInstance(entry, worldMatrix, entry.sprite->shadowScale, instance)) {
            continue;
        }
        // Added after the rotation and scale were worked out, so the offset runs along the world
        // axes and does not turn with the sprite.
        instance.position[0] += entry.sprite->shadowOffset.x;
        instance.position[1] += entry.sprite->shadowOffset.y;
        // Sets the shadow at a slightly different depth from its sprite.
        instance.position[2] -= 0.001f;
        const Math::Vector4& shadow = entry.sprite->shadowColor;
        instance.tintAlpha[0] = shadow.x;
        instance.tintAlpha[1] = shadow.y;
        instance.tintAlpha[2] = shadow.z;
        instance.tintAlpha[3] = shadow.w;
        shadows.push_back({&TextureKeyOf(entry), instance});
    }
    std::stable_sort(shadows.begin(), shadows.end(),
                     [](const ShadowKey& a, const ShadowKey& b) { return *a.key < *b.key; });
    for (const ShadowKey& shadow : shadows) {
        // Shadows use up the capacity first: with room for 5, 3 shadows and 4 sprites, 2 sprites
        // are planned and dropped is 2. The loop goes on when full to keep counting.
        if (plan.instances.size() >= capacity) {
            ++plan.dropped;
            continue;
        }
        Append(plan, shadow.instance, *shadow.key, kNoKey, true, batchLimit);
    }

    for (const SpriteDrawEntry& entry : plan.entries) {
        SpriteInstance instance;
        // Comes before the capacity check so that sprites without a drawable size are not counted
        // as dropped.
        if (!BuildInstance(entry, worldMatrix, 1.0f, instance)) {
            continue;
        }
        if (plan.instances.size() >= capacity) {
            ++plan.dropped;
            continue;
        }
        Append(plan, instance, TextureKeyOf(entry), entry.sprite->normalMapPath, false, batchLimit);
    }
}

} // namespace Orvek::Effects
