/*
 * Collects from the World, once per frame, what the renderer needs: lights, meshes, draws, shadow
 * casters, probes, skins, traced meshes and view cameras. The work is split by how often it
 * changes: GatherStructure caches component addresses and side lists while the World's structure
 * version stays the same, and the other steps read current values through those addresses.
 * m_MeshByIndex links an entity to its place in m_Meshes, and FindMesh, on which many steps rely,
 * goes through it. Draws are numbered during the gather, but their records are built on demand.
 */
#include "ECS/Systems/SceneGather.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/PrefetchLine.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/World.h"
#include "Math/SameBits.h"

namespace Orvek::ECS {

namespace {

// Marks an entity index without a mesh. As the largest value it fails the range checks against the
// mesh lists, so no test of its own is needed.
constexpr uint32_t kNone = ~0u;

/// T's pool when it holds any: an empty one is left out, whose look-ups would each read the index for nothing.
template <typename T>
ComponentPool<T>* Occupied(const World& world)
{
    ComponentPool<T>* pool = world.FindPool<T>();
    return pool != nullptr && pool->Size() > 0 ? pool : nullptr;
}

// Passes a missing pool on as a missing component, so callers can look up in pools that may not
// exist.
template <typename T>
T* Lookup(ComponentPool<T>* pool, Entity entity)
{
    return pool != nullptr ? pool->Get(entity) : nullptr;
}

// Shared by the meshes that have no rare component, so ExtrasOf can return a reference in every
// case.
const GatheredMeshExtras kNoExtras{};

using Math::SameBits;

/// A rare component a mesh's extras point to: the entity's own, or null.
template <typename T, typename Field>
struct ExtraRow {
    ExtraRow(ComponentPool<T>* inPool, Field GatheredMeshExtras::*inField) : pool(inPool), field(inField) {}
    bool HasPool() const { return pool != nullptr; }
    // Writes the field even when nothing is found, so the extras never keep a value from
    // elsewhere. The result tells GatherExtras whether the mesh needs a record at all.
    bool Take(Entity entity, GatheredMeshExtras& extras) const
    {
        T* found = pool != nullptr ? pool->Get(entity) : nullptr;
        extras.*field = found;
        return found != nullptr;
    }

    ComponentPool<T>* pool;
    Field GatheredMeshExtras::*field;
};

/// The animator's skin matrices.
struct SkinRow {
    bool HasPool() const { return pool != nullptr; }
    bool Take(Entity entity, GatheredMeshExtras& extras) const
    {
        const AnimatorComponent* animator = pool != nullptr ? pool->Get(entity) : nullptr;
        // Points at the animator's own matrices instead of copying them, so a pose updated later
        // is seen without another structure gather. The address is good for as long as the
        // component stays where it is.
        extras.skin = animator != nullptr ? &animator->player.pose.skinMatrices : nullptr;
        return animator != nullptr;
    }

    const ComponentPool<AnimatorComponent>* pool;
};

/// Whether the mesh sways in the wind.
struct VegetationRow {
    bool HasPool() const { return pool != nullptr; }
    bool Take(Entity entity, GatheredMeshExtras& extras) const
    {
        extras.vegetation = pool != nullptr && pool->Has(entity);
        return extras.vegetation;
    }

    const ComponentPool<VegetationComponent>* pool;
};

/// The reflection probes that have a transform, in the World's order. The list keeps its length from the last
/// frame, so that a steady scene's probes are written in place: no element is built before it is written.
void GatherProbes(const World& world, const ComponentPool<TransformComponent>* transforms,
                  std::vector<Renderer::PlacedReflectionProbe>& out)
{
    const ComponentPool<ReflectionProbeComponent>* probes = world.FindPool<ReflectionProbeComponent>();
    if (probes == nullptr || transforms == nullptr) {
        out.clear();
        return;
    }
    const Entity* entities = probes->GetEntities().data();
    const std::span<const ReflectionProbeComponent> components = probes->GetComponents();
    // Sized for the case that every probe has a transform, then cut to what was written. With
    // three probes of which the second has none, the first and third land in slots 0 and 1 and the
    // list ends with length 2.
    out.resize(components.size());
    Renderer::PlacedReflectionProbe* next = out.data();
    for (size_t i = 0; i < components.size(); ++i) {
        if (const TransformComponent* transform = transforms->Get(entities[i])) {
            next->entity = entities[i];
            next->position = transform->position;
            next->probe = components[i];
            ++next;
        }
    }
    out.resize(static_cast<size_t>(next - out.data()));
}

} // namespace

// Picks a level with a dead band around each threshold, so that a viewer near a limit does not
// make the mesh flicker between two levels. With limits 10 and 20 and hysteresis 0.1, level 0
// gives way to level 1 beyond 11, and level 1 returns to level 0 below 9. At 9.5 or 10.5 the
// current level stays.
int32_t ChooseLevelOfDetail(const LODComponent& lod, float distance)
{
    const int32_t current = lod.currentLOD;
    const float h = lod.hysteresis;
    int32_t chosen = current;
    // The last level has no level after it, so its limit is not read: three levels give j = 0 and
    // 1. The second bound keeps the index inside the array if levelCount is larger than the array.
    for (int32_t j = 0; j + 1 < lod.levelCount && j + 1 < static_cast<int32_t>(kMaxLODLevels); ++j) {
        const float threshold = lod.levels[j].maxDistance;
        if (j < current) {
            // Finer levels are tried from the finest up and the first that fits wins, so a viewer
            // who jumps close goes from level 2 straight to level 0.
            if (distance < threshold - threshold * h) {
                chosen = j;
                break;
            }
        } else if (distance > threshold + threshold * h) {
            // No break here: the walk goes on to the next limit, so a large jump away can pass
            // several levels in one call.
            chosen = j + 1;
        } else {
            break;
        }
    }
    return chosen;
}

// Shorthand for callers without split-screen views or a player; those parts of the request keep
// their defaults.
void SceneGather::Gather(const World& world, bool shadows, std::optional<Math::Vector3> viewer, bool traced)
{
    SceneGatherRequest request;
    request.shadows = shadows;
    request.viewer = viewer;
    request.traced = traced;
    Gather(world, request);
}

// The order matters. The structure comes first, because lights, casters, draws and traced meshes
// all read the lists and addresses it caches. Casters come after the lights, since they are
// skipped when no light casts.
void SceneGather::Gather(const World& world, const SceneGatherRequest& request)
{
    // Cleared ahead of the shadow test, so a frame that skips the casters has an empty list and
    // not the last frame's.
    m_Casters.clear();
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    // The cached addresses point into this World's pools and are used without further checks, so
    // another World or a new structure version has to rebuild them before anything below reads
    // them.
    if (m_World != &world || m_Structure != world.GetStructureVersion()) {
        GatherStructure(world);
        m_World = &world;
        m_Structure = world.GetStructureVersion();
    }
    GatherLights(world);
    GatherProbes(world, transforms, m_Probes);
    // Without a light that casts no shadow map is drawn, and the casters are not looked at.
    const bool anyCasting = std::any_of(m_Lights.begin(), m_Lights.end(),
                                        [](const GatheredLight& light) { return light.light.castShadows; });
    if (request.shadows && anyCasting) {
        GatherCasters(world);
    }
    GatherDraws(request.viewer);
    m_Traced.clear();
    if (request.traced) {
        GatherTraced();
    }
    Effects::GatherSpriteSources(world, m_Sprites);
    // Reset first, so a missing player, or one without a transform, leaves no position from an
    // earlier frame.
    m_PlayerPosition.reset();
    if (const TransformComponent* player =
            request.player != kNullEntity && transforms != nullptr ? transforms->Get(request.player) : nullptr) {
        m_PlayerPosition = player->position;
    }
    GatherViews(world, request.views);
}

void SceneGather::GatherLights(const World& world)
{
    const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>();
    const auto components = lights != nullptr ? lights->GetComponents() : std::span<const LightComponent>();
    // Each record written once, in place: the list keeps its size from frame to frame (a record appended anew
    // is first zeroed whole, one string store per light), and the loop keeps its own pointers (its stores
    // would otherwise have it load them again per light).
    m_Lights.resize(components.size());
    GatheredLight* out = m_Lights.data();
    const Entity* entity = lights != nullptr ? lights->GetEntities().data() : nullptr;
    // Walked in step with the pool: entry i was looked up for the pool's i-th light in
    // GatherStructure. The two agree as long as each change to the pool raises the structure
    // version. Without lights the loop does not run, so the null entity pointer is not read.
    const TransformComponent* const* transform = m_LightTransforms.data();
    for (const LightComponent& light : components) {
        const TransformComponent* placed = *transform++;
        out->entity = *entity++;
        out->light = light;
        // A light without a transform is still listed, at the origin and marked as not placed, so
        // that a user of the list can choose its own default direction.
        out->placed = placed != nullptr;
        out->position = placed != nullptr ? placed->position : Math::Vector3{};
        out->rotation = placed != nullptr ? placed->rotation : Math::Quaternion{};
        ++out;
    }
}

// Rebuilds everything that depends on which entities have which components, and on where those
// components lie in memory. Values that may change without a structure change, such as visibility
// or position, are left to the steps that run each frame.
void SceneGather::GatherStructure(const World& world)
{
    // The lights' transforms, found once: their addresses hold until the structure changes.
    m_LightTransforms.clear();
    if (const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>()) {
        ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
        for (const Entity entity : lights->GetEntities()) {
            m_LightTransforms.push_back(Lookup(transforms, entity));
        }
    }
    // A mesh that stays keeps its transform's stamp: a component added anywhere is no change of its transform.
    std::vector<GatheredMesh> previous;
    std::vector<LocalTransform> previousLocals;
    // The old lists are set aside and not dropped, because m_MeshByIndex still holds places in
    // them; that is how a mesh that stays finds its stamp again.
    previous.swap(m_Meshes);
    previousLocals.swap(m_Locals);
    m_MeshEntities.clear();
    if (ComponentPool<MeshComponent>* meshes = world.FindPool<MeshComponent>()) {
        m_MeshEntities.assign(meshes->GetEntities().begin(), meshes->GetEntities().end());
        ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
        ComponentPool<MaterialComponent>* materials = world.FindPool<MaterialComponent>();
        const ComponentPool<Sprite2DComponent>* sprites = Occupied<Sprite2DComponent>(world);
        const ComponentPool<TilemapComponent>* tilemaps = Occupied<TilemapComponent>(world);
        const ComponentPool<TextComponent>* texts = Occupied<TextComponent>(world);
        const std::span<MeshComponent> components = meshes->GetComponents();
        m_Meshes.resize(components.size());
        m_Locals.resize(components.size());
        for (size_t i = 0; i < components.size(); ++i) {
            const Entity entity = m_MeshEntities[i];
            GatheredMesh& mesh = m_Meshes[i];
            mesh.entity = entity;
            mesh.mesh = &components[i];
            mesh.material = Lookup(materials, entity);
            mesh.transform = Lookup(transforms, entity);
            mesh.extras = GatheredMesh::kNoExtras;
            mesh.draw = GatheredMesh::kNoDraw;
            // These kinds last until the next structure change. GatherDraws keeps them and sets
            // the frame's own flags anew beside them.
            mesh.flags = (sprites != nullptr && sprites->Has(entity) ? GatheredMesh::kSprite : 0u) |
                         (tilemaps != nullptr && tilemaps->Has(entity) ? GatheredMesh::kTilemap : 0u) |
                         (texts != nullptr && texts->Has(entity) ? GatheredMesh::kText : 0u);
            const uint32_t index = EntityIndex(entity);
            if (index >= m_MeshByIndex.size()) {
                // At least doubles, so that rising indices do not cause a resize each time: index
                // 100 in a table of 64 gives max(101, 128) = 128 entries. New entries are kNone
                // and so name no previous mesh.
                m_MeshByIndex.resize(std::max<size_t>(static_cast<size_t>(index) + 1, m_MeshByIndex.size() * 2), kNone);
            }
            // Its entry still names its place in the previous list, if it had one.
            const uint32_t before = m_MeshByIndex[index];
            // The range test rejects kNone and old places past the end. The entity test rejects an
            // entry that another entity left at the same index.
            if (before < previous.size() && previous[before].entity == entity) {
                mesh.transformStamp = previous[before].transformStamp;
                // Takes over the old copy and not the present transform. If the mesh also moved
                // since the last gather, GatherDraws still sees the difference and gives it a new
                // stamp.
                m_Locals[i] = previousLocals[before];
            } else {
                mesh.transformStamp = ++m_LastStamp;
                m_Locals[i] =
                    mesh.transform != nullptr
                        ? LocalTransform{mesh.transform->position, mesh.transform->rotation, mesh.transform->scale}
                        : LocalTransform{};
            }
            // Written after the old entry was read above; the other way round, the previous place
            // would be lost and every mesh would look new.
            m_MeshByIndex[index] = static_cast<uint32_t>(i);
        }
    }
    // These come after the mesh loop: the extras are written into m_Meshes, and the base colour
    // sources and skins call FindMesh, which needs the new list and its index table.
    GatherExtras(world);
    GatherBaseColorSources(world);
    GatherSkins(world);
    Effects::GatherEffectSources(world, m_Effects);
}

// Brings each mesh up to date for the frame: its flags, its transform stamp, its draw number and a
// possible change of level. No draw record is made here; the numbers and the count are enough to
// build them later.
void SceneGather::GatherDraws(std::optional<Math::Vector3> viewer)
{
    uint32_t drawn = 0;
    m_AnyLevelChange = false;
    constexpr size_t kTransformsAhead = 12;
    for (size_t i = 0; i < m_Meshes.size(); ++i) {
        // The walk waits on each transform it compares: they are asked for a few meshes ahead, so that their
        // misses overlap.
        if (i + kTransformsAhead < m_Meshes.size()) {
            PrefetchLine(m_Meshes[i + kTransformsAhead].transform);
        }
        GatheredMesh& mesh = m_Meshes[i];
        // Drops last frame's states and keeps the sprite, tilemap and text kinds. The flags are
        // built in a local and stored on each way out of the loop body.
        uint32_t flags = mesh.flags & ~(GatheredMesh::kDrawn | GatheredMesh::kParented | GatheredMesh::kTeleported);
        const GatheredMeshExtras* extras = mesh.extras != GatheredMesh::kNoExtras ? &m_Extras[mesh.extras] : nullptr;
        if (extras != nullptr && extras->parent != nullptr && extras->parent->parent != kNullEntity) {
            flags |= GatheredMesh::kParented;
        }
        mesh.draw = GatheredMesh::kNoDraw;
        mesh.level = GatheredDraw::kKeepLevel;
        const TransformComponent* transform = mesh.transform;
        if (transform == nullptr) {
            mesh.flags = flags;
            continue;
        }
        LocalTransform& local = m_Locals[i];
        // Stands before the visibility test, so a hidden mesh that moves gets its new stamp too,
        // and its copy is already right when it is shown again.
        if (!SameBits(local.position, transform->position) || !SameBits(local.rotation, transform->rotation) ||
            !SameBits(local.scale, transform->scale)) {
            local = {transform->position, transform->rotation, transform->scale};
            mesh.transformStamp = ++m_LastStamp;
        }
        if (transform->teleported) {
            flags |= GatheredMesh::kTeleported;
        }
        if (!transform->visible) {
            mesh.flags = flags;
            continue;
        }
        mesh.flags = flags | GatheredMesh::kDrawn;
        // Numbers the visible meshes without gaps: visible, hidden, visible gives 0, none, 1.
        // MakeDrawsNow relies on this to fill each slot once.
        mesh.draw = drawn++;
        // Without a viewer there is no distance to choose by, so the level is kept.
        const LODComponent* lod = viewer && extras != nullptr ? extras->lod : nullptr;
        if (lod != nullptr && lod->enabled && lod->levelCount > 1) {
            const int32_t chosen = ChooseLevelOfDetail(*lod, Math::Distance(*viewer, transform->position));
            // A level without geometry keeps the current one.
            if (chosen != lod->currentLOD && chosen < lod->levelCount && !lod->levels[chosen].mesh.vertices.empty() &&
                !lod->levels[chosen].mesh.indices.empty()) {
                // The choice is noted on the mesh alone; the component's currentLOD is read here
                // and not written. The flag lets a user find out that no level changes without
                // walking the meshes.
                mesh.level = chosen;
                m_AnyLevelChange = true;
            }
        }
    }
    m_DrawCount = drawn;
    // Marks the records of the last frame as out of date; they are rebuilt when they are first
    // asked for.
    m_DrawsMade = false;
}

// Builds the draw records from the gathered meshes, behind a const interface, so a frame that
// never asks for them does not pay for them. Records kept by the resize belong to an earlier build
// and are written over, since every slot below m_DrawCount has one mesh.
void SceneGather::MakeDrawsNow() const
{
    m_Draws.resize(m_DrawCount);
    for (size_t i = 0; i < m_Meshes.size(); ++i) {
        const GatheredMesh& mesh = m_Meshes[i];
        if (mesh.draw == GatheredMesh::kNoDraw) {
            continue;
        }
        // The position the gather saw, as its own copy of the transform holds it.
        GatheredDraw& draw = m_Draws[mesh.draw];
        draw.entity = mesh.entity;
        draw.position = m_Locals[i].position;
        draw.material = mesh.material;
        draw.sprite = mesh.Has(GatheredMesh::kSprite);
        draw.level = mesh.level;
    }
    m_DrawsMade = true;
}

// Gives a record to each mesh that has at least one rare component, so the common mesh carries no
// more than an index. It needs m_Meshes with their extras already reset to kNoExtras, as the
// meshes it passes over are not written.
void SceneGather::GatherExtras(const World& world)
{
    m_Extras.clear();
    m_AnyMeshRenderer = Occupied<MeshRendererComponent>(world) != nullptr;
    // One row per rare component: its pool when it holds any, and what a mesh's extras keep of it.
    const auto rows = std::make_tuple(
        ExtraRow(Occupied<Sprite2DComponent>(world), &GatheredMeshExtras::sprite),
        ExtraRow(Occupied<TextComponent>(world), &GatheredMeshExtras::text),
        ExtraRow(Occupied<TilemapComponent>(world), &GatheredMeshExtras::tilemap),
        ExtraRow(Occupied<ArtStyleComponent>(world), &GatheredMeshExtras::artStyle),
        ExtraRow(Occupied<ElementalSurfaceComponent>(world), &GatheredMeshExtras::elemental),
        ExtraRow(Occupied<WaterVolumeComponent>(world), &GatheredMeshExtras::waterVolume),
        ExtraRow(Occupied<Water3DComponent>(world), &GatheredMeshExtras::water3D),
        ExtraRow(Occupied<MeshRendererComponent>(world), &GatheredMeshExtras::meshRenderer),
        ExtraRow(Occupied<MaterialSlotsComponent>(world), &GatheredMeshExtras::materialSlots),
        ExtraRow(Occupied<LODComponent>(world), &GatheredMeshExtras::lod),
        ExtraRow(Occupied<ParentComponent>(world), &GatheredMeshExtras::parent),
        SkinRow{Occupied<AnimatorComponent>(world)}, VegetationRow{Occupied<VegetationComponent>(world)});
    // With all the pools empty no mesh can have extras, and the walk over the meshes is saved.
    if (!std::apply([](const auto&... row) { return (... || row.HasPool()); }, rows)) {
        return;
    }
    for (GatheredMesh& mesh : m_Meshes) {
        GatheredMeshExtras extras;
        // The single bar is needed: it evaluates every row, where a double bar would stop at the
        // first hit. A mesh with a sprite and a parent would then lose its parent.
        const bool any = std::apply([&](const auto&... row) { return (... | row.Take(mesh.entity, extras)); }, rows);
        if (any) {
            // An index and not an address, because the list may move its elements as it grows.
            mesh.extras = static_cast<uint32_t>(m_Extras.size());
            m_Extras.push_back(extras);
        }
    }
}

void SceneGather::GatherBaseColorSources(const World& world)
{
    m_BaseColorSources.clear();
    const ComponentPool<TextComponent>* texts = world.FindPool<TextComponent>();
    const ComponentPool<TilemapComponent>* tilemaps = world.FindPool<TilemapComponent>();
    // An entity in more than one of the lists is taken from the first.
    auto consider = [&](const std::vector<Entity>& entities, bool skipTexts, bool skipTilemaps) {
        for (const Entity entity : entities) {
            // Entities without a mesh in this gather are left out, whichever list they come from.
            if (FindMesh(entity) == nullptr || (skipTexts && texts != nullptr && texts->Has(entity)) ||
                (skipTilemaps && tilemaps != nullptr && tilemaps->Has(entity))) {
                continue;
            }
            m_BaseColorSources.push_back(entity);
        }
    };
    consider(world.GetEntitiesWith<TextComponent>(), false, false);
    consider(world.GetEntitiesWith<TilemapComponent>(), true, false);
    consider(world.GetEntitiesWith<Sprite2DComponent>(), true, true);
}

void SceneGather::GatherSkins(const World& world)
{
    m_Skins.clear();
    const ComponentPool<AnimatorComponent>* animators = world.FindPool<AnimatorComponent>();
    if (animators == nullptr) {
        return;
    }
    const std::vector<Entity>& entities = animators->GetEntities();
    const auto components = animators->GetComponents();
    m_Skins.reserve(components.size());
    for (size_t i = 0; i < components.size(); ++i) {
        // An animator without a mesh is listed too, with the last value telling the two cases
        // apart. The matrices are pointed to and not copied, as in the extras.
        m_Skins.push_back({entities[i], &components[i].player.pose.skinMatrices, FindMesh(entities[i]) != nullptr});
    }
}

// Copies the camera and transform of each split-screen view, so the records can be read later
// without the World's lock. Views beyond the largest supported number are ignored.
void SceneGather::GatherViews(const World& world, std::span<const ViewportRecord> views)
{
    m_ViewCameras.clear();
    const size_t count = std::min<size_t>(views.size(), SplitScreenViews::kMaxViews);
    for (size_t v = 0; v < count; ++v) {
        // Added before the look-up, so that entry v stays the record of view v even when an
        // earlier view has no usable camera.
        GatheredViewCamera& out = m_ViewCameras.emplace_back();
        // Held for one view at a time and released at the end of each pass, also when the pass is
        // cut short; the components are copied while it is held.
        std::lock_guard lock(world.GetMutex());
        const CameraComponent* camera = world.GetComponent<CameraComponent>(views[v].cameraEntity);
        const TransformComponent* transform = world.GetComponent<TransformComponent>(views[v].cameraEntity);
        if (camera == nullptr || transform == nullptr) {
            continue;
        }
        out.found = true;
        out.camera = *camera;
        out.position = transform->position;
        out.rotation = transform->rotation;
    }
}

// Lists the meshes for tracing, with other rules than the draws: a mesh without a transform is
// kept and marked so, while a hidden one or one without vertices or indices is left out.
void SceneGather::GatherTraced()
{
    m_Traced.reserve(m_Meshes.size());
    for (const GatheredMesh& mesh : m_Meshes) {
        const TransformComponent* transform = mesh.transform;
        if ((transform != nullptr && !transform->visible) || mesh.mesh->vertices.empty() ||
            mesh.mesh->indices.empty()) {
            continue;
        }
        m_Traced.push_back({mesh.entity, transform != nullptr, mesh.material, transform});
    }
}

const GatheredDraw* SceneGather::FindDraw(Entity entity) const
{
    // A mesh that is not drawn has no draw, and asks for none to be made.
    const GatheredMesh* mesh = FindMesh(entity);
    if (mesh == nullptr || mesh->draw == GatheredMesh::kNoDraw) {
        return nullptr;
    }
    MakeDraws();
    // The address points into m_Draws and holds until the records are built again or cleared.
    return mesh->draw < m_Draws.size() ? &m_Draws[mesh->draw] : nullptr;
}

const GatheredMesh* SceneGather::FindMesh(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    // An entry left from an earlier gather names another entity's mesh or none: each mesh writes its own.
    if (index >= m_MeshByIndex.size() || m_MeshByIndex[index] >= m_Meshes.size()) {
        return nullptr;
    }
    const GatheredMesh& mesh = m_Meshes[m_MeshByIndex[index]];
    return mesh.entity == entity ? &mesh : nullptr;
}

// An index outside the list, as kNoExtras is meant to be, leads to the shared empty record.
const GatheredMeshExtras& SceneGather::ExtrasOf(const GatheredMesh& mesh) const
{
    return mesh.extras < m_Extras.size() ? m_Extras[mesh.extras] : kNoExtras;
}

void SceneGather::GatherCasters(const World& world)
{
    const ComponentPool<MeshComponent>* meshes = world.FindPool<MeshComponent>();
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    if (meshes == nullptr || transforms == nullptr) {
        m_Candidates.clear();
        m_CandidatesStale = true;
        return;
    }
    if (m_CandidatesStale) {
        m_Candidates.clear();
        const ComponentPool<Sprite2DComponent>* sprites = world.FindPool<Sprite2DComponent>();
        const ComponentPool<TilemapComponent>* tilemaps = world.FindPool<TilemapComponent>();
        for (const Entity entity : meshes->GetEntities()) {
            if (!transforms->Has(entity) || (sprites != nullptr && sprites->Has(entity)) ||
                (tilemaps != nullptr && tilemaps->Has(entity))) {
                continue;
            }
            m_Candidates.push_back(entity);
        }
        m_CandidatesStale = false;
    }
    // The meshes' components are the ones the structure gather found this frame.
    for (const Entity entity : m_Candidates) {
        // What can change from frame to frame is tested here: visibility, geometry and the
        // material's switch. A candidate whose mesh is not in this gather gives null and is passed
        // over.
        const GatheredMesh* gathered = FindMesh(entity);
        const TransformComponent* transform = gathered != nullptr ? gathered->transform : nullptr;
        const MeshComponent* mesh = gathered != nullptr ? gathered->mesh : nullptr;
        if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
            mesh->indices.empty()) {
            continue;
        }
        const MaterialComponent* material = gathered->material;
        // A mesh without a material casts a shadow; it takes a material to turn that off.
        if (material != nullptr && !material->castShadows) {
            continue;
        }
        m_Casters.push_back(entity);
    }
}

// Drops everything that points into a World, so that none of it is used after that World is gone.
void SceneGather::Clear()
{
    m_Lights.clear();
    m_LightTransforms.clear();
    m_Casters.clear();
    m_Probes.clear();
    m_Candidates.clear();
    m_CandidatesStale = true;
    m_Draws.clear();
    m_DrawCount = 0;
    // The empty list counts as made, since there is nothing to build from.
    m_DrawsMade = true;
    m_MeshEntities.clear();
    m_Meshes.clear();
    m_Locals.clear();
    m_Extras.clear();
    m_AnyMeshRenderer = false;
    m_AnyLevelChange = false;
    // Without a known World the next Gather rebuilds the structure, whatever its version.
    // m_MeshByIndex may keep old entries, as FindMesh checks them against the mesh list, and
    // m_LastStamp runs on, so new meshes do not get a stamp that was used before.
    m_World = nullptr;
    m_BaseColorSources.clear();
    m_Traced.clear();
    m_Sprites.clear();
    m_Skins.clear();
    m_PlayerPosition.reset();
    m_ViewCameras.clear();
    m_Effects.Clear();
}

// Counts all gathered lights of the type, also those beyond the limit that fits in the lighting
// record.
size_t SceneGather::CountOf(LightType type) const
{
    size_t count = 0;
    for (const GatheredLight& light : m_Lights) {
        count += TypeOf(light.light) == type ? 1 : 0;
    }
    return count;
}

} // namespace Orvek::ECS
