/*
 * Checks on the CPU alone how components become meshes: water volumes and sheets, sprites,
 * terrain, strips and tilemaps. Some tests call the builders and the sprite step directly, the
 * others put components into a World and let a RenderSystem without a renderer work on them. Two
 * rules for rebuilding are covered: water surfaces are built when their mesh is missing, the
 * others when their dirty flag is raised, and the pass clears that flag. For animated sprites the
 * step comes first, because it changes the source rectangle and raises the flag that
 * SynchroniseMeshes then consumes. Bad numbers such as NaN, infinity or negative sizes run through
 * most of the cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/WaterSurfaceMesh.h"
#include "ECS/Systems/SpriteAnimationStep.h"
#include "ECS/World.h"
#include "Support/LogCapture.h"
#include "Support/NonFinite.h"

using namespace Orvek;
using namespace Orvek::ECS;

namespace {

using Orvek::Testing::kNaN;

/// A render system without a renderer: it keeps the meshes in line but builds no buffers.
struct SyncFixture {
    // Must stay declared before the system, which is given its address. Members are built in this
    // order and destroyed in reverse, so the world outlives the system.
    World world;
    RenderSystem system{&world, nullptr};
};

AnimatedSprite2DComponent ThreeFrames(bool loop)
{
    AnimatedSprite2DComponent animation;
    // Each frame is a source x, a source y and a duration in seconds. The positions all differ, so
    // a test can tell from the sprite which frame it shows.
    animation.frames = {{0.0f, 0.0f, 0.1f}, {16.0f, 0.0f, 0.1f}, {32.0f, 8.0f, 0.1f}};
    animation.loop = loop;
    return animation;
}

TEST(WaterSurfaceMeshTest, AVolumeGetsAGridWithItsEdgeFadeAndShading)
{
    WaterVolumeComponent volume;
    volume.halfExtents = {5.0f, 1.0f, 2.0f};
    volume.waterColor = {0.2f, 0.6f, 0.9f};
    volume.opacity = 0.5f;
    const MeshComponent mesh = Renderer::BuildWaterVolumeSurface(volume);
    // The grid has 20 by 20 cells: 21 * 21 = 441 vertices, and 400 cells of two triangles give
    // 2400 indices.
    ASSERT_EQ(mesh.vertices.size(), 441u);
    ASSERT_EQ(mesh.indices.size(), 2400u);
    EXPECT_FLOAT_EQ(mesh.vertices.front().position.x, -5.0f);
    EXPECT_FLOAT_EQ(mesh.vertices.front().position.z, -2.0f);
    EXPECT_FLOAT_EQ(mesh.vertices.back().position.x, 5.0f);
    EXPECT_FLOAT_EQ(mesh.vertices.back().position.z, 2.0f);
    // Vertices are stored row by row, 21 to a row, so row 10 and column 10 is vertex 220 at the
    // centre, where the fade is at its full 1.
    const Vertex& middle = mesh.vertices[10 * 21 + 10];
    EXPECT_FLOAT_EQ(middle.color.y, 1.0f) << "the green channel carries the fade, not the water's green";
    EXPECT_FLOAT_EQ(middle.color.x, 0.2f);
    EXPECT_FLOAT_EQ(middle.color.w, 0.5f);
    for (uint32_t k = 0; k < 21; ++k) {
        // For each k these are the first row, the last row starting at vertex 420, the left column
        // and the right column. The fade must be 0 along the whole rim.
        for (const uint32_t border : {k, 20 * 21 + k, k * 21, k * 21 + 20}) {
            EXPECT_FLOAT_EQ(mesh.vertices[border].color.y, 0.0f) << border;
        }
    }
    // Every triangle faces up, the way its normals point.
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const Math::Vector3 a = mesh.vertices[mesh.indices[i]].position;
        // The y of the cross product is positive only if the corners run anticlockwise seen from
        // above. Swapping two indices of a triangle would turn it over.
        const Math::Vector3 face = Math::Cross(mesh.vertices[mesh.indices[i + 1]].position - a,
                                               mesh.vertices[mesh.indices[i + 2]].position - a);
        ASSERT_GT(face.y, 0.0f) << "triangle " << i / 3;
    }

    const MaterialComponent material = Renderer::BuildWaterVolumeMaterial(volume);
    EXPECT_FLOAT_EQ(material.baseColor.y, 0.6f);
    // The opacity goes into both the material and the alpha of the vertex colours checked above.
    EXPECT_FLOAT_EQ(material.opacity, 0.5f);
    EXPECT_TRUE(material.doubleSided);
    EXPECT_FALSE(material.castShadows);
    struct Shading {
        int32_t type;
        float metallic;
        float roughness;
    };
    // Types 0 to 3 have their own shading. The last two rows, 7 and -1, lie outside that range and
    // must get the values of type 0.
    for (const Shading& row : {Shading{0, 0.3f, 0.1f}, Shading{1, 0.4f, 0.05f}, Shading{2, 0.25f, 0.15f},
                               Shading{3, 0.2f, 0.2f}, Shading{7, 0.3f, 0.1f}, Shading{-1, 0.3f, 0.1f}}) {
        volume.waterType = row.type;
        const MaterialComponent shaded = Renderer::BuildWaterVolumeMaterial(volume);
        EXPECT_FLOAT_EQ(shaded.metallic, row.metallic) << row.type;
        EXPECT_FLOAT_EQ(shaded.roughness, row.roughness) << row.type;
    }
}

TEST(WaterSurfaceMeshTest, AVolumeOfNoSizeGetsNoSurface)
{
    // Each case spoils one horizontal extent with zero, a negative number, NaN or infinity, and
    // the height is fine in all of them. One bad side is enough to leave the mesh empty.
    for (const Math::Vector3 extents :
         {Math::Vector3{0.0f, 1.0f, 2.0f}, Math::Vector3{5.0f, 1.0f, -2.0f}, Math::Vector3{kNaN, 1.0f, 2.0f},
          Math::Vector3{5.0f, 1.0f, std::numeric_limits<float>::infinity()}}) {
        WaterVolumeComponent volume;
        volume.halfExtents = extents;
        const MeshComponent mesh = Renderer::BuildWaterVolumeSurface(volume);
        EXPECT_TRUE(mesh.vertices.empty() && mesh.indices.empty()) << extents.x << " x " << extents.z;
    }
}

TEST(WaterSurfaceMeshTest, TheRenderSystemBuildsMissingSurfacesOnceAndAgainWhenTheMeshIsRemoved)
{
    SyncFixture fixture;
    World& world = fixture.world;
    const Entity water = world.CreateEntity();
    WaterVolumeComponent volume;
    volume.halfExtents = {5.0f, 1.0f, 2.0f};
    // An unknown type, so the metallic value of 0.3 expected below is the fallback reaching the
    // entity through the render system.
    volume.waterType = 7;
    world.AddComponent(water, volume);
    const Entity flat = world.CreateEntity();
    WaterVolumeComponent empty;
    empty.halfExtents = {0.0f, 1.0f, 0.0f};
    world.AddComponent(flat, empty);

    {
        // Each pass has a capture in its own block, so its counts cover that pass only.
        Testing::LogCapture log;
        fixture.system.EnsureWaterMeshes();
        EXPECT_EQ(log.Count("Created water surface mesh for entity"), 1u);
        // The message gives full sizes, twice the half extents of 5 and 2.
        EXPECT_TRUE(log.Contains("(10 x 4)"));
    }
    ASSERT_NE(world.GetComponent<MeshComponent>(water), nullptr);
    EXPECT_EQ(world.GetComponent<MeshComponent>(water)->vertices.size(), 441u);
    ASSERT_NE(world.GetComponent<MaterialComponent>(water), nullptr);
    EXPECT_FLOAT_EQ(world.GetComponent<MaterialComponent>(water)->metallic, 0.3f);
    EXPECT_TRUE(world.GetComponent<WaterVolumeComponent>(water)->meshCreated);
    EXPECT_FALSE(world.HasComponent<MeshComponent>(flat));

    {
        // Later changes do not rebuild while the mesh stays.
        world.GetComponent<WaterVolumeComponent>(water)->halfExtents = {1.0f, 1.0f, 1.0f};
        Testing::LogCapture log;
        fixture.system.EnsureWaterMeshes();
        EXPECT_EQ(log.Count("Created water surface mesh"), 0u);
    }
    // Taking the mesh away is enough to get a new one, although meshCreated had been set by the
    // first build.
    world.RemoveComponent<MeshComponent>(water);
    {
        Testing::LogCapture log;
        fixture.system.EnsureWaterMeshes();
        EXPECT_TRUE(log.Contains("(2 x 2)"));
    }
    EXPECT_TRUE(world.HasComponent<MeshComponent>(water));
}

TEST(SpriteAnimationStepTest, FramesAdvanceWrapStopAndSurviveBadInput)
{
    struct Case {
        const char* name;
        bool loop;
        uint32_t startFrame;
        float speed;
        float dt;
        // Replaces the duration of frame 0 only. Rows that start at frame 2 still run on that
        // frame's own 0.1 seconds.
        float firstDuration;
        // One expectation for three results: the return value, frameChanged and the sprite's
        // sourceDirty. It is also true when a one-shot ends on its last frame, although the index
        // stays at 2.
        bool changed;
        uint32_t frame;
        bool playing;
        bool finished;
    };
    const Case cases[] = {
        {"steps to the next frame", true, 0, 1.0f, 0.1f, 0.1f, true, 1, true, false},
        {"stays within the frame", true, 0, 1.0f, 0.05f, 0.1f, false, 0, true, false},
        {"speed scales the step", true, 0, 2.0f, 0.05f, 0.1f, true, 1, true, false},
        {"a loop wraps to the first frame", true, 2, 1.0f, 0.1f, 0.1f, true, 0, true, false},
        {"the last frame stops a one-shot", false, 2, 1.0f, 0.1f, 0.1f, true, 2, false, true},
        {"a frame of no length is left with dt 0", true, 0, 1.0f, 0.0f, 0.0f, true, 1, true, false},
        {"a frame of negative length is left with dt 0", true, 0, 1.0f, 0.0f, -5.0f, true, 1, true, false},
        {"dt 0 leaves a timed frame alone", true, 0, 1.0f, 0.0f, 0.1f, false, 0, true, false},
        {"an index past a shrunk list goes back to 0", true, 7, 1.0f, 0.0f, 0.1f, true, 0, true, false},
        {"a NaN speed does not step", true, 0, kNaN, 1.0f, 0.1f, false, 0, true, false},
        {"a negative speed does not step", true, 0, -1.0f, 1.0f, 0.0f, false, 0, true, false},
        {"an infinite dt does not step", true, 0, 1.0f, std::numeric_limits<float>::infinity(), 0.1f, false, 0, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatedSprite2DComponent animation = ThreeFrames(c.loop);
        animation.frames[0].duration = c.firstDuration;
        animation.currentFrame = c.startFrame;
        animation.playbackSpeed = c.speed;
        Sprite2DComponent sprite;
        // Cleared first, so that a raised flag afterwards can only come from the step.
        sprite.sourceDirty = false;
        EXPECT_EQ(StepSpriteAnimation(animation, sprite, c.dt), c.changed);
        EXPECT_EQ(animation.frameChanged, c.changed);
        EXPECT_EQ(animation.currentFrame, c.frame);
        EXPECT_EQ(animation.playing, c.playing);
        EXPECT_EQ(animation.finished, c.finished);
        EXPECT_EQ(sprite.sourceDirty, c.changed);
        // A NaN or infinite step added to the timer would stay there and stall every later step,
        // so the timer is checked even in rows where nothing changes.
        EXPECT_TRUE(std::isfinite(animation.frameTimer));
        EXPECT_GE(animation.frameTimer, 0.0f);
        // No frame is longer than 0.1 seconds, so no more than that may be left over. The small
        // margin allows for float rounding.
        EXPECT_LE(animation.frameTimer, 0.1f + 1e-6f);
        // The sprite's source follows the frame reached: the row that wraps from 2 to 0 must end
        // at (0, 0) and not keep (32, 8).
        if (c.changed) {
            EXPECT_EQ(sprite.srcX, animation.frames[c.frame].srcX);
            EXPECT_EQ(sprite.srcY, animation.frames[c.frame].srcY);
        }
    }
}

TEST(MeshSynchronisationTest, AnimatedSpritesMoveTheirSourceAndFrameCollider)
{
    SyncFixture fixture;
    World& world = fixture.world;
    const Entity entity = world.CreateEntity();
    world.AddComponent(entity, Sprite2DComponent{});
    world.AddComponent(entity, ThreeFrames(true));
    PerFrameColliderComponent colliders;
    // Two colliders for three frames, so that frame 2 has none. The entries hold a centre and a
    // size, and differ so that the copy can be recognised.
    colliders.frameColliders = {{{0.0f, 0.0f}, {1.0f, 1.0f}, true}, {{0.5f, -0.25f}, {2.0f, 3.0f}, true}};
    world.AddComponent(entity, colliders);
    world.AddComponent(entity, BoxColliderComponent{});

    // A step of 0.1 seconds uses up frame 0 exactly and moves on to frame 1, whose source starts
    // at x = 16.
    StepSpriteAnimations(world, 0.1f);
    EXPECT_EQ(world.GetComponent<Sprite2DComponent>(entity)->srcX, 16.0f);
    const BoxColliderComponent* box = world.GetComponent<BoxColliderComponent>(entity);
    EXPECT_FLOAT_EQ(box->center.x, 0.5f);
    EXPECT_FLOAT_EQ(box->center.y, -0.25f);
    EXPECT_FLOAT_EQ(box->size.y, 3.0f);
    // The frame colliders are flat, so the box gets a thin depth of 0.1.
    EXPECT_FLOAT_EQ(box->size.z, 0.1f);
    // The render system turns the sprite's new rectangle into a mesh.
    EXPECT_TRUE(world.GetComponent<Sprite2DComponent>(entity)->sourceDirty);
    fixture.system.SynchroniseMeshes();
    EXPECT_FALSE(world.GetComponent<Sprite2DComponent>(entity)->sourceDirty);
    EXPECT_TRUE(world.HasComponent<MeshComponent>(entity));

    // Frame 2 has no collider of its own: the box stays as frame 1 left it.
    StepSpriteAnimations(world, 0.1f);
    EXPECT_EQ(world.GetComponent<AnimatedSprite2DComponent>(entity)->currentFrame, 2u);
    EXPECT_FLOAT_EQ(world.GetComponent<BoxColliderComponent>(entity)->size.x, 2.0f);
}

TEST(MeshSynchronisationTest, DirtySpritesGetQuadsFromTheirSourceRectangle)
{
    SyncFixture fixture;
    World& world = fixture.world;
    struct Case {
        const char* name;
        float srcWidth;
        float textureWidth;
        Math::Vector2 size;
        size_t vertices;
        // The largest u in the mesh. With srcX at 16, a width of 16 and a texture 64 wide it is
        // (16 + 16) / 64 = 0.5.
        float uMax;
    };
    const Case cases[] = {
        {"no source width uses the whole texture", 0.0f, 64.0f, {2.0f, 1.0f}, 4, 1.0f},
        {"a source rectangle picks its part", 16.0f, 64.0f, {2.0f, 1.0f}, 4, 0.5f},
        {"no known texture size uses the whole texture", 16.0f, 0.0f, {2.0f, 1.0f}, 4, 1.0f},
        {"a zero size has no quad", 16.0f, 64.0f, {0.0f, 1.0f}, 0, 0.0f},
        {"a negative size has no quad", 16.0f, 64.0f, {1.0f, -1.0f}, 0, 0.0f},
        {"a NaN size has no quad", 16.0f, 64.0f, {kNaN, 1.0f}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case adds a new entity to the same world, and the earlier ones stay there with
        // their flags cleared.
        const Entity entity = world.CreateEntity();
        Sprite2DComponent sprite;
        sprite.srcX = 16.0f;
        sprite.srcWidth = c.srcWidth;
        sprite.srcHeight = 16.0f;
        sprite.textureWidth = c.textureWidth;
        // The texture is square, so the row with an unknown width has an unknown height as well.
        sprite.textureHeight = c.textureWidth;
        sprite.size = c.size;
        world.AddComponent(entity, sprite);
        fixture.system.SynchroniseMeshes();
        // The flag is cleared for sizes that yield no quad too, otherwise such a sprite would be
        // tried again on each pass.
        EXPECT_FALSE(world.GetComponent<Sprite2DComponent>(entity)->sourceDirty);
        const MeshComponent* mesh = world.GetComponent<MeshComponent>(entity);
        // A sprite without a quad still gets a mesh component, only with no vertices in it.
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->vertices.size(), c.vertices);
        // Starts at 0, which is also what the rows without vertices expect.
        float uMax = 0.0f;
        for (const Vertex& vertex : mesh->vertices) {
            EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y));
            uMax = std::max(uMax, vertex.uv.x);
        }
        EXPECT_FLOAT_EQ(uMax, c.uMax);
    }
}

TEST(MeshSynchronisationTest, OnlyRaisedFlagsRebuildAndEachRebuildClearsIt)
{
    SyncFixture fixture;
    World& world = fixture.world;
    const Entity terrain = world.CreateEntity();
    TerrainComponent grid;
    // Three by three grid points make the 9 vertices expected below.
    grid.gridWidth = 3;
    grid.gridHeight = 3;
    world.AddComponent(terrain, grid);
    const Entity strip = world.CreateEntity();
    Terrain2DComponent ground;
    // Three control points span two segments, and each becomes a quad of 6 indices, 12 in all.
    ground.controlPoints = {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}};
    world.AddComponent(strip, ground);
    const Entity map = world.CreateEntity();
    TilemapComponent tiles;
    tiles.width = 2;
    tiles.height = 1;
    // A tile of -1 is empty and adds no quad, so this map has 4 vertices instead of 8.
    tiles.tiles = {0, -1};
    world.AddComponent(map, tiles);
    const Entity jelly = world.CreateEntity();
    JellyMeshComponent wobble;
    // Raised by hand, while the terrain, the strip and the map are built on the first pass just as
    // they were added.
    wobble.meshDirty = true;
    world.AddComponent(jelly, wobble);

    fixture.system.SynchroniseMeshes();
    EXPECT_EQ(world.GetComponent<MeshComponent>(terrain)->vertices.size(), 9u);
    EXPECT_EQ(world.GetComponent<MeshComponent>(strip)->indices.size(), 12u);
    EXPECT_EQ(world.GetComponent<MeshComponent>(map)->vertices.size(), 4u);
    EXPECT_FALSE(world.GetComponent<TerrainComponent>(terrain)->dirty);
    EXPECT_FALSE(world.GetComponent<Terrain2DComponent>(strip)->dirty);
    EXPECT_FALSE(world.GetComponent<TilemapComponent>(map)->dirty);
    // A jelly mesh without buffers only loses its flag; it is uploaded whole when its buffers are made.
    EXPECT_FALSE(world.GetComponent<JellyMeshComponent>(jelly)->meshDirty);
    EXPECT_FALSE(world.HasComponent<MeshComponent>(jelly));

    // Without a raised flag an edit stays unseen; raising it rebuilds into the same component.
    world.GetComponent<TilemapComponent>(map)->tiles = {0, 1};
    fixture.system.SynchroniseMeshes();
    EXPECT_EQ(world.GetComponent<MeshComponent>(map)->vertices.size(), 4u);
    world.GetComponent<TilemapComponent>(map)->dirty = true;
    fixture.system.SynchroniseMeshes();
    EXPECT_EQ(world.GetComponent<MeshComponent>(map)->vertices.size(), 8u);
}

} // namespace

TEST(Water3DMeshTest, TheRenderSystemBuildsEachSheetOnceAndRefusesTheUnbuildable)
{
    SyncFixture fixture;
    World& world = fixture.world;
    // Returns the entity alone. The tests look its components up again when they need them, so no
    // pointer is kept while more entities are added.
    auto addSheet = [&world](float width, float depth, float tile) {
        const Entity entity = world.CreateEntity();
        Water3DComponent water;
        water.width = width;
        water.depth = depth;
        water.tileSize = tile;
        world.AddComponent(entity, water);
        return entity;
    };
    // 40 by 20 in tiles of 2 is 20 by 10 cells, which gives the 21 * 11 vertices checked below.
    const Entity lake = addSheet(40.0f, 20.0f, 2.0f);
    const Entity thin = addSheet(0.005f, 20.0f, 2.0f);
    const Entity unnumbered = addSheet(kNaN, 20.0f, 2.0f);
    const Entity endless = addSheet(20.0f, 20.0f, std::numeric_limits<float>::infinity());
    // 10000 tiles to a side would need over 100 million vertices, so this sheet is refused for its
    // size although each number is valid.
    const Entity huge = addSheet(5000.0f, 5000.0f, 0.5f);
    {
        Testing::LogCapture log;
        fixture.system.EnsureWater3DMeshes();
        // The second pass must neither build the lake again nor repeat the warning about the huge
        // sheet. The thin, NaN and infinite sheets are refused without that warning.
        fixture.system.EnsureWater3DMeshes();
        EXPECT_EQ(log.Count("Created Water3D surface mesh for entity"), 1u);
        EXPECT_TRUE(log.Contains("(40 x 20)"));
        EXPECT_EQ(log.Count("Water3D surface of entity"), 1u); // the huge sheet, once
        EXPECT_TRUE(log.Contains("entity " + std::to_string(huge)));
    }
    const MeshComponent* mesh = world.GetComponent<MeshComponent>(lake);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.size(), 21u * 11u);
    EXPECT_FALSE(mesh->boundsDirty); // its bounds are measured as it is built
    EXPECT_TRUE(world.GetComponent<Water3DComponent>(lake)->meshCreated);
    for (const Entity refused : {thin, unnumbered, endless, huge}) {
        EXPECT_FALSE(world.HasComponent<MeshComponent>(refused)) << refused;
        // The flag must stay down on a refused sheet, or it would claim a mesh that does not
        // exist.
        EXPECT_FALSE(world.GetComponent<Water3DComponent>(refused)->meshCreated) << refused;
    }
    // As with water volumes, a removed mesh is built again on the next pass.
    world.RemoveComponent<MeshComponent>(lake);
    Testing::LogCapture log;
    fixture.system.EnsureWater3DMeshes();
    EXPECT_EQ(log.Count("Created Water3D surface mesh for entity"), 1u);
}

TEST(Water3DMeshTest, MovedWaterMeshesHaveTheirBoundsMeasuredAgain)
{
    SyncFixture fixture;
    World& world = fixture.world;
    const Entity pool = world.CreateEntity();
    // This component is the only difference between the two entities, which otherwise get the same
    // mesh.
    world.AddComponent(pool, Effects::InteractiveWaterComponent{});
    MeshComponent mesh;
    mesh.vertices.resize(3);
    // The one vertex placed by hand sets the limits checked below: the lowest y of -1 and the
    // highest z of 4.
    mesh.vertices[1].position = {2.0f, -1.0f, 4.0f};
    mesh.indices = {0, 1, 2};
    world.AddComponent(pool, mesh);
    const Entity other = world.CreateEntity();
    world.AddComponent(other, mesh);
    fixture.system.SynchroniseMeshes();
    const MeshComponent* moved = world.GetComponent<MeshComponent>(pool);
    EXPECT_FALSE(moved->boundsDirty);
    EXPECT_EQ(moved->boundsMax.z, 4.0f);
    EXPECT_EQ(moved->boundsMin.y, -1.0f);
    EXPECT_TRUE(world.GetComponent<MeshComponent>(other)->boundsDirty); // not water: left to its own readers
}
