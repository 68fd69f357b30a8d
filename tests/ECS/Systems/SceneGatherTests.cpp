/*
 * Builds small ECS worlds and checks the snapshot that SceneGather takes of them for rendering.
 * The tests follow one path: create entities, call Gather, compare its lists, and often change the
 * world and gather again to see what is refreshed. The lists mix copies, such as positions, with
 * pointers into the world's component storage, so those pointers have to be gathered anew once the
 * world's structure changes. Many expected lists depend on the order in which the entities and
 * their components were added. The choice of a detail level is also tested by itself, as a
 * function of a component and a distance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"

using namespace Orvek;
using namespace Orvek::ECS;

namespace {

// Leaving out the transform makes a light without a placement, which the gather reports
// differently from a light placed at the origin. The intensity doubles as a mark by which a test
// can recognise a light.
Entity AddLight(World& world, LightType type, std::optional<TransformComponent> transform, float intensity = 1.0f)
{
    const Entity entity = world.CreateEntity();
    if (transform) {
        world.AddComponent(entity, *transform);
    }
    LightComponent light;
    light.type = static_cast<int32_t>(type);
    light.intensity = intensity;
    world.AddComponent(entity, light);
    return entity;
}

// The defaults give an unturned, visible transform, so At({}) is the plainest placement and At({},
// {}, false) is the same one hidden.
TransformComponent At(const Math::Vector3& position, const Math::Quaternion& rotation = {}, bool visible = true)
{
    TransformComponent transform;
    transform.position = position;
    transform.rotation = rotation;
    transform.visible = visible;
    return transform;
}

} // namespace

// The light types are created mixed: spot, directional, point, point. A gather that grouped its
// lights by type would get the counts right and still fail on the order.
TEST(SceneGatherTest, TakesEveryLightInTheWorldsOrderWithItsPlacement)
{
    World world;
    // A turn of -90 degrees about x takes the forward (0, 0, -1) to (0, -1, 0), which is what the
    // check on forward.y relies on.
    const Math::Quaternion down = Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f);
    const Entity spot = AddLight(world, LightType::Spot, At({1.0f, 2.0f, 3.0f}, down), 4.0f);
    const Entity sun = AddLight(world, LightType::Directional, At({}, down));
    // Stays in the list with placed false and the default position, so a reader must look at
    // placed before it uses the position.
    const Entity loose = AddLight(world, LightType::Point, std::nullopt, 2.0f);
    // Hiding a transform hides meshes, not the light it places: the lighting still counts it.
    const Entity hidden = AddLight(world, LightType::Point, At({5.0f, 0.0f, 0.0f}, {}, false));
    world.AddComponent(world.CreateEntity(), At({9.0f, 9.0f, 9.0f})); // no light

    SceneGather gather;
    gather.Gather(world, false);
    struct Expected {
        Entity entity;
        LightType type;
        bool placed;
        Math::Vector3 position;
        float intensity;
    } expected[] = {
        {spot, LightType::Spot, true, {1.0f, 2.0f, 3.0f}, 4.0f},
        {sun, LightType::Directional, true, {}, 1.0f},
        {loose, LightType::Point, false, {}, 2.0f},
        {hidden, LightType::Point, true, {5.0f, 0.0f, 0.0f}, 1.0f},
    };
    // Asserted and not just expected, since the loop indexes the gathered list by the length of
    // the table.
    ASSERT_EQ(gather.Lights().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const GatheredLight& got = gather.Lights()[i];
        EXPECT_EQ(got.entity, expected[i].entity) << i;
        EXPECT_EQ(TypeOf(got.light), expected[i].type) << i;
        EXPECT_EQ(got.placed, expected[i].placed) << i;
        EXPECT_EQ(got.position, expected[i].position) << i;
        EXPECT_FLOAT_EQ(got.light.intensity, expected[i].intensity) << i;
    }
    const Math::Vector3 forward = gather.Lights()[0].rotation.Rotate({0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(forward.y, -1.0f, 1e-5f) << "the rotation is the transform's";
    EXPECT_EQ(gather.CountOf(LightType::Directional), 1u);
    // The two are loose and hidden: the counts take in lights that have no transform or an
    // invisible one.
    EXPECT_EQ(gather.CountOf(LightType::Point), 2u);
    EXPECT_EQ(gather.CountOf(LightType::Spot), 1u);
}

// Covers both kinds of change: values edited in place, which leave the set of components as it
// was, and components added or removed.
TEST(SceneGatherTest, EachGatherReplacesTheLastAndSeesChangesSinceIt)
{
    World world;
    const Entity first = AddLight(world, LightType::Point, At({1.0f, 0.0f, 0.0f}));
    SceneGather gather;
    gather.Gather(world, false);
    ASSERT_EQ(gather.Lights().size(), 1u);

    world.GetComponent<TransformComponent>(first)->position = {7.0f, 0.0f, 0.0f};
    // Editing the type in place has to move the light from the Point count to the Spot count, so
    // the counts can't be carried over from the gather before.
    world.GetComponent<LightComponent>(first)->type = static_cast<int32_t>(LightType::Spot);
    AddLight(world, LightType::Directional, At({}));
    gather.Gather(world, false);
    ASSERT_EQ(gather.Lights().size(), 2u);
    EXPECT_EQ(gather.Lights()[0].position.x, 7.0f);
    EXPECT_EQ(gather.CountOf(LightType::Spot), 1u);
    EXPECT_EQ(gather.CountOf(LightType::Point), 0u);

    world.RemoveComponent<LightComponent>(first);
    gather.Gather(world, false);
    ASSERT_EQ(gather.Lights().size(), 1u);
    EXPECT_EQ(TypeOf(gather.Lights()[0].light), LightType::Directional);

    // The World is a temporary and is gone by the next line, so the checks after it may touch
    // nothing but what the gather holds itself. The counts have to fall to zero along with the
    // list.
    gather.Gather(World{}, false);
    EXPECT_TRUE(gather.Lights().empty());
    EXPECT_EQ(gather.CountOf(LightType::Directional), 0u);
}

// A light's transform is found once per change of the World's structure and read every gather; the records are
// kept from gather to gather, so one that loses its transform must lose its placement with it.
TEST(SceneGatherTest, ALightFollowsItsTransformAcrossGathers)
{
    World world;
    const Math::Quaternion turned = Math::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    const Entity lamp = AddLight(world, LightType::Spot, At({1.0f, 2.0f, 3.0f}, turned));
    const Entity other = AddLight(world, LightType::Point, At({-1.0f, 0.0f, 0.0f}));
    SceneGather gather;
    gather.Gather(world, false);

    // The steps run in this order on one world and one gather, each starting from what the step
    // before it left. Giving the transform back needs the removal before it, and the removal has
    // to wipe the position (7, 0, 0) and return the record to the default placement.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool placed;
        Math::Vector3 position;
        Math::Quaternion rotation;
    } steps[] = {
        {"moved and turned, nothing added",
         [&] {
             world.GetComponent<TransformComponent>(lamp)->position = {4.0f, 5.0f, 6.0f};
             world.GetComponent<TransformComponent>(lamp)->rotation = {};
         },
         true,
         {4.0f, 5.0f, 6.0f},
         {}},
        {"the transforms' storage grown by others",
         [&] {
             // Growing the component storage can move the lamp's transform in memory. Its position
             // is written after the growth, so a gather that still read the old address would miss
             // (7, 0, 0).
             for (int i = 0; i < 2000; ++i) {
                 world.AddComponent(world.CreateEntity(), At({9.0f, 9.0f, 9.0f}));
             }
             world.GetComponent<TransformComponent>(lamp)->position = {7.0f, 0.0f, 0.0f};
         },
         true,
         {7.0f, 0.0f, 0.0f},
         {}},
        {"its transform taken away", [&] { world.RemoveComponent<TransformComponent>(lamp); }, false, {}, {}},
        {"given one back",
         [&] {
             world.AddComponent(lamp, At({0.0f, -3.0f, 0.0f}, turned));
         },
         true,
         {0.0f, -3.0f, 0.0f},
         turned},
    };
    for (const Step& step : steps) {
        step.change();
        gather.Gather(world, false);
        ASSERT_EQ(gather.Lights().size(), 2u) << step.what;
        const GatheredLight& got = gather.Lights()[0];
        EXPECT_EQ(got.entity, lamp) << step.what;
        EXPECT_EQ(got.placed, step.placed) << step.what;
        EXPECT_EQ(got.position, step.position) << step.what;
        EXPECT_TRUE(got.rotation == step.rotation) << step.what;
        // The light that no step touches must keep its slot and its x of -1 throughout: when the
        // lamp loses its transform, its record may neither vanish nor change places.
        EXPECT_EQ(gather.Lights()[1].entity, other) << step.what;
        EXPECT_EQ(gather.Lights()[1].position.x, -1.0f) << step.what;
    }
}

namespace {

// With triangles false the entity still has a mesh component, but one without vertices and
// indices. That differs from having no mesh at all: such an entity is drawn, yet it neither casts
// a shadow nor is traced.
Entity AddMesh(World& world, std::optional<TransformComponent> transform, bool triangles = true)
{
    const Entity entity = world.CreateEntity();
    MeshComponent mesh;
    if (triangles) {
        mesh.vertices.resize(3);
        mesh.indices = {0, 1, 2};
    }
    world.AddComponent(entity, mesh);
    if (transform) {
        world.AddComponent(entity, *transform);
    }
    return entity;
}

} // namespace

// Of the eight meshes made first, two may cast. Each of the other six fails a single condition, so
// the entity that wrongly turns up in the list names the condition that broke.
TEST(SceneGatherTest, ShadowCastersAreTheVisibleMeshesWithGeometryThatCast)
{
    World world;
    const Entity plain = AddMesh(world, At({}));
    AddMesh(world, At({}, {}, false)); // hidden
    AddMesh(world, std::nullopt);      // not placed
    AddMesh(world, At({}), false);     // no triangles
    const Entity sprite = AddMesh(world, At({}));
    world.AddComponent(sprite, Sprite2DComponent{});
    const Entity tiles = AddMesh(world, At({}));
    world.AddComponent(tiles, TilemapComponent{});
    const Entity optedOut = AddMesh(world, At({}));
    MaterialComponent noShadow;
    noShadow.castShadows = false;
    world.AddComponent(optedOut, noShadow);
    const Entity painted = AddMesh(world, At({}));
    // A default material does not stop the shadow, and neither does having no material, as plain
    // shows. Only castShadows set to false takes a mesh out.
    world.AddComponent(painted, MaterialComponent{});

    SceneGather gather;
    gather.Gather(world, true);
    EXPECT_TRUE(gather.ShadowCasters().empty()) << "no light casts: no map is drawn";

    const Entity sun = AddLight(world, LightType::Directional, At({}));
    // Two conditions gate the whole list: the flag passed to Gather and a light that casts. The
    // sun is there by now, so it is the flag alone that empties the list here.
    gather.Gather(world, false);
    EXPECT_TRUE(gather.ShadowCasters().empty()) << "shadows are off";
    gather.Gather(world, true);
    EXPECT_EQ(std::vector<Entity>(gather.ShadowCasters().begin(), gather.ShadowCasters().end()),
              (std::vector<Entity>{plain, painted}));

    // Hiding is seen every frame; a new mesh only once the gather is told meshes changed.
    world.GetComponent<TransformComponent>(plain)->visible = false;
    const Entity added = AddMesh(world, At({}));
    gather.Gather(world, true);
    EXPECT_EQ(std::vector<Entity>(gather.ShadowCasters().begin(), gather.ShadowCasters().end()),
              (std::vector<Entity>{painted}));
    // Whoever adds a mesh has to make this call before the next Gather, or the mesh stays missing
    // from the casters. The probe list differs in this: it picks up additions without being told.
    gather.MarkCastersChanged();
    gather.Gather(world, true);
    EXPECT_EQ(std::vector<Entity>(gather.ShadowCasters().begin(), gather.ShadowCasters().end()),
              (std::vector<Entity>{painted, added}));

    // With the one casting light switched off the list empties at the next gather. Light settings
    // are read afresh, so no mark is needed for them.
    world.GetComponent<LightComponent>(sun)->castShadows = false;
    gather.Gather(world, true);
    EXPECT_TRUE(gather.ShadowCasters().empty());
}

TEST(SceneGatherTest, ReflectionProbesAreThoseWithATransformInTheWorldsOrder)
{
    World world;
    ReflectionProbeComponent probe;
    // Serves as a mark: finding 3 in the gathered entry shows that it carries the component's own
    // values and not defaults.
    probe.priority = 3;
    const Entity first = world.CreateEntity();
    world.AddComponent(first, At({1.0f, 2.0f, 3.0f}));
    world.AddComponent(first, probe);
    world.AddComponent(world.CreateEntity(), ReflectionProbeComponent{}); // no transform: never chosen
    const Entity inactive = world.CreateEntity();
    world.AddComponent(inactive, At({}));
    probe.isActive = false; // kept: the choice skips it, per view
    world.AddComponent(inactive, probe);

    SceneGather gather;
    gather.Gather(world, false);
    ASSERT_EQ(gather.ReflectionProbes().size(), 2u);
    EXPECT_EQ(gather.ReflectionProbes()[0].entity, first);
    EXPECT_EQ(gather.ReflectionProbes()[0].position, (Math::Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(gather.ReflectionProbes()[0].probe.priority, 3);
    EXPECT_EQ(gather.ReflectionProbes()[1].entity, inactive);
    EXPECT_FALSE(gather.ReflectionProbes()[1].probe.isActive);
}

TEST(SceneGatherTest, ReflectionProbesFollowTheWorldFromFrameToFrame)
{
    World world;
    std::vector<Entity> probes;
    for (int i = 0; i < 4; ++i) {
        ReflectionProbeComponent probe;
        // Priority and x both equal the probe's number, so an entry can be recognised after the
        // list has closed up or grown.
        probe.priority = i;
        probes.push_back(world.CreateEntity());
        world.AddComponent(probes.back(), At({static_cast<float>(i), 0.0f, 0.0f}));
        world.AddComponent(probes.back(), probe);
    }
    SceneGather gather;
    gather.Gather(world, false);
    ASSERT_EQ(gather.ReflectionProbes().size(), 4u);

    // Fewer, then more again, then none: no entry of an earlier frame stays behind.
    world.RemoveComponent<TransformComponent>(probes[1]);
    world.GetComponent<TransformComponent>(probes[2])->position = {9.0f, 0.0f, 0.0f};
    gather.Gather(world, false);
    ASSERT_EQ(gather.ReflectionProbes().size(), 3u);
    const int32_t priorities[] = {0, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gather.ReflectionProbes()[i].probe.priority, priorities[i]);
    }
    EXPECT_EQ(gather.ReflectionProbes()[1].entity, probes[2]);
    EXPECT_EQ(gather.ReflectionProbes()[1].position.x, 9.0f);

    // Getting its transform back brings probe 1 into the list again, for 4 entries, and the new
    // probe makes 5. The new one comes last, as its probe component was added last.
    world.AddComponent(probes[1], At({}));
    const Entity added = world.CreateEntity();
    world.AddComponent(added, At({}));
    world.AddComponent(added, ReflectionProbeComponent{});
    gather.Gather(world, false);
    EXPECT_EQ(gather.ReflectionProbes().size(), 5u);
    EXPECT_EQ(gather.ReflectionProbes().back().entity, added);

    // The probe components go but the transforms stay, so a gather that went by transforms alone
    // would still find entries here.
    for (const Entity entity : probes) {
        world.RemoveComponent<ReflectionProbeComponent>(entity);
    }
    world.RemoveComponent<ReflectionProbeComponent>(added);
    gather.Gather(world, false);
    EXPECT_TRUE(gather.ReflectionProbes().empty());
}

// MeshEntities names the five meshes whatever their state, while Draws leaves out hidden and
// loose. An index into one list is therefore no index into the other: sprite is mesh 3 but draw 1.
// FindDraw bridges the two by entity.
TEST(SceneGatherTest, DrawsAreTheMeshesWithAVisibleTransformInThePoolsOrder)
{
    World world;
    const Entity plain = AddMesh(world, At({1.0f, 2.0f, 3.0f}));
    const Entity hidden = AddMesh(world, At({}, {}, false));
    const Entity loose = AddMesh(world, std::nullopt);
    const Entity sprite = AddMesh(world, At({}));
    world.AddComponent(sprite, Sprite2DComponent{});
    const Entity painted = AddMesh(world, At({}), false); // no triangles: still drawn per entity
    world.AddComponent(painted, MaterialComponent{});
    world.AddComponent(world.CreateEntity(), At({})); // no mesh

    SceneGather gather;
    gather.Gather(world, false);
    // The draws hold what the gather saw, however late they are asked for.
    world.GetComponent<TransformComponent>(plain)->position = {7.0f, 7.0f, 7.0f};
    EXPECT_EQ(gather.MeshEntities(), (std::vector<Entity>{plain, hidden, loose, sprite, painted}));
    ASSERT_EQ(gather.Draws().size(), 3u);
    EXPECT_EQ(gather.Draws()[0].entity, plain);
    EXPECT_EQ(gather.Draws()[0].position, (Math::Vector3{1.0f, 2.0f, 3.0f}));
    // A mesh without a material component has a null pointer here, so a reader must test it before
    // use.
    EXPECT_EQ(gather.Draws()[0].material, nullptr);
    EXPECT_FALSE(gather.Draws()[0].sprite);
    EXPECT_EQ(gather.Draws()[1].entity, sprite);
    EXPECT_TRUE(gather.Draws()[1].sprite);
    EXPECT_EQ(gather.Draws()[2].entity, painted);
    // Unlike the position, which is a copy, the material is a pointer into the world's storage: it
    // equals what GetComponent returns.
    EXPECT_EQ(gather.Draws()[2].material, world.GetComponent<MaterialComponent>(painted));
    for (const Entity entity : {plain, sprite, painted}) {
        ASSERT_NE(gather.FindDraw(entity), nullptr);
        EXPECT_EQ(gather.FindDraw(entity)->entity, entity);
    }
    // Null is the normal answer for a mesh that exists but isn't drawn, be it hidden or without a
    // transform.
    EXPECT_EQ(gather.FindDraw(hidden), nullptr);
    EXPECT_EQ(gather.FindDraw(loose), nullptr);

    // A draw hidden since the last gather is found no more, and one that came is.
    world.GetComponent<TransformComponent>(plain)->visible = false;
    world.GetComponent<TransformComponent>(hidden)->visible = true;
    // No component came or went since the last gather, and still plain must leave the lookup and
    // hidden must enter it. The set of draws therefore can't be kept on the grounds that the
    // world's structure is unchanged.
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindDraw(plain), nullptr);
    ASSERT_NE(gather.FindDraw(hidden), nullptr);
    EXPECT_EQ(gather.FindDraw(hidden)->entity, hidden);
    world.DestroyEntity(painted);
    world.Update(0.0f);
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindDraw(painted), nullptr);
    // Clear has to empty the lookup along with the list, or FindDraw would lead to a draw that is
    // gone.
    gather.Clear();
    EXPECT_TRUE(gather.Draws().empty());
    EXPECT_EQ(gather.FindDraw(sprite), nullptr);
}

namespace {

// The limits are 10 and 20 with a margin of a tenth. The third level's limit is left at its
// default, and the tests still expect that level far beyond 20. The levels all get a triangle,
// because the gather does not pick a level without geometry.
LODComponent ThreeLevels(int32_t current)
{
    LODComponent lod;
    lod.levelCount = 3;
    lod.currentLOD = current;
    lod.hysteresis = 0.1f;
    lod.levels[0].maxDistance = 10.0f;
    lod.levels[1].maxDistance = 20.0f;
    for (LODLevel& level : lod.levels) {
        level.mesh.vertices.resize(3);
        level.mesh.indices = {0, 1, 2};
    }
    return lod;
}

} // namespace

TEST(SceneGatherTest, LevelOfDetailSwitchesPastTheDistancesWidenedByTheHysteresis)
{
    struct Case {
        int32_t current;
        float distance;
        int32_t expected;
    };
    // The margin widens a limit in the direction of travel. Going coarser, the switches lie at 10
    // * 1.1 = 11 and 20 * 1.1 = 22; going finer, at 10 * 0.9 = 9 and 20 * 0.9 = 18. So at 10.5 a
    // mesh on level 0 stays there, and at 9.5 one on level 1 stays too. Between the two bounds the
    // current level wins, which keeps a mesh near a limit from flickering.
    const Case cases[] = {
        {0, 5.0f, 0}, {0, 10.5f, 0}, {0, 11.5f, 1}, {0, 21.5f, 1}, {0, 22.5f, 2}, {0, 100.0f, 2}, {1, 9.5f, 1},
        {1, 8.5f, 0}, {1, 21.0f, 1}, {1, 23.0f, 2}, {2, 19.0f, 2}, {2, 17.0f, 1}, {2, 3.0f, 0},
    };
    for (const Case& c : cases) {
        // The starting level enters through currentLOD. One call may cross two limits: from 0 at
        // 22.5 straight to 2, and from 2 at 3.0 straight to 0.
        EXPECT_EQ(ChooseLevelOfDetail(ThreeLevels(c.current), c.distance), c.expected)
            << "from " << c.current << " at " << c.distance;
    }
}

TEST(SceneGatherTest, DrawsCarryTheLevelTheViewerAsksFor)
{
    World world;
    const Entity far = AddMesh(world, At({0.0f, 0.0f, -50.0f}));
    world.AddComponent(far, ThreeLevels(0));
    const Entity near = AddMesh(world, At({0.0f, 0.0f, -1.0f}));
    world.AddComponent(near, ThreeLevels(0));
    const Entity empty = AddMesh(world, At({0.0f, 0.0f, -50.0f}));
    LODComponent noGeometry = ThreeLevels(0);
    // At a distance of 50 this mesh would go to level 2 just as far does. As that level is empty
    // the draw keeps its current one, so the mesh does not disappear.
    noGeometry.levels[2].mesh = {};
    world.AddComponent(empty, noGeometry);
    const Entity off = AddMesh(world, At({0.0f, 0.0f, -50.0f}));
    LODComponent disabled = ThreeLevels(0);
    disabled.enabled = false;
    world.AddComponent(off, disabled);

    SceneGather gather;
    // The viewer stands at the origin, so the distances are 50 and 1. 50 is past 22 and gives
    // level 2. 1 belongs to level 0, which is current already, and an unchanged level is reported
    // as kKeepLevel and not as 0.
    gather.Gather(world, false, Math::Vector3{});
    EXPECT_EQ(gather.FindDraw(far)->level, 2);
    EXPECT_EQ(gather.FindDraw(near)->level, GatheredDraw::kKeepLevel) << "already at its level";
    EXPECT_EQ(gather.FindDraw(empty)->level, GatheredDraw::kKeepLevel) << "a level without geometry";
    EXPECT_EQ(gather.FindDraw(off)->level, GatheredDraw::kKeepLevel);
    // The mesh far is enough to make this true; the other three keep their level.
    EXPECT_TRUE(gather.AnyLevelChange());
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindDraw(far)->level, GatheredDraw::kKeepLevel) << "no camera, no choice";
    EXPECT_FALSE(gather.AnyLevelChange());
}

TEST(SceneGatherTest, SpritesAreEveryOneOfThePoolPlacedWhenTheyHaveAVisibleTransform)
{
    World world;
    const Entity shown = world.CreateEntity();
    world.AddComponent(shown, At({1.0f, 2.0f, 0.0f}));
    world.AddComponent(shown, Sprite2DComponent{});
    const Entity hidden = world.CreateEntity();
    world.AddComponent(hidden, At({}, {}, false));
    world.AddComponent(hidden, Sprite2DComponent{});
    const Entity loose = world.CreateEntity();
    world.AddComponent(loose, Sprite2DComponent{});
    const Entity tiles = world.CreateEntity();
    world.AddComponent(tiles, At({}));
    world.AddComponent(tiles, Sprite2DComponent{});
    // The transform is visible, so it is the tilemap alone that makes this sprite count as not
    // placed.
    world.AddComponent(tiles, TilemapComponent{});
    const Entity child = world.CreateEntity();
    world.AddComponent(child, At({}));
    world.AddComponent(child, Sprite2DComponent{});
    world.AddComponent(child, ParentComponent{shown});

    SceneGather gather;
    gather.Gather(world, false);
    struct Expected {
        Entity entity;
        bool placed;
        bool parented;
    };
    // A sprite that can't be shown keeps its entry with placed false, where Draws leaves such a
    // mesh out altogether. Being parented is separate from being placed: child is both.
    const Expected expected[] = {
        {shown, true, false}, {hidden, false, false}, {loose, false, false}, {tiles, false, false}, {child, true, true},
    };
    ASSERT_EQ(gather.Sprites().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Effects::SpriteSource& source = gather.Sprites()[i];
        EXPECT_EQ(source.entity, expected[i].entity) << i;
        // Compared by address: the source refers to the sprite in the world's storage and not to a
        // copy of it.
        EXPECT_EQ(source.sprite, world.GetComponent<Sprite2DComponent>(expected[i].entity)) << i;
        EXPECT_EQ(source.placed, expected[i].placed) << i;
        EXPECT_EQ(source.parented, expected[i].parented) << i;
    }
    EXPECT_EQ(gather.Sprites()[0].position, (Math::Vector3{1.0f, 2.0f, 0.0f}));
    gather.Clear();
    EXPECT_TRUE(gather.Sprites().empty());
}

TEST(SceneGatherTest, TracedMeshesAreTheShownOnesWithTrianglesAndOnlyWhenAsked)
{
    World world;
    const Entity placed = AddMesh(world, At({}));
    const Entity loose = AddMesh(world, std::nullopt); // traced at the identity
    AddMesh(world, At({}, {}, false));                 // hidden
    AddMesh(world, At({}), false);                     // no triangles
    const Entity painted = AddMesh(world, At({}));
    world.AddComponent(painted, MaterialComponent{});

    SceneGather gather;
    gather.Gather(world, false);
    EXPECT_TRUE(gather.TracedMeshes().empty()) << "the traced passes do not run";
    // The last argument asks for the traced meshes. The nullopt before it means no viewer, so no
    // detail levels are chosen in this call.
    gather.Gather(world, false, std::nullopt, true);
    ASSERT_EQ(gather.TracedMeshes().size(), 3u);
    EXPECT_EQ(gather.TracedMeshes()[0].entity, placed);
    EXPECT_TRUE(gather.TracedMeshes()[0].placed);
    EXPECT_EQ(gather.TracedMeshes()[0].transform, world.GetComponent<TransformComponent>(placed));
    // A mesh without a transform is traced though it is not drawn. Its transform pointer is null,
    // so a reader has to look at placed, or test the pointer, before it follows it.
    EXPECT_EQ(gather.TracedMeshes()[1].entity, loose);
    EXPECT_FALSE(gather.TracedMeshes()[1].placed);
    EXPECT_EQ(gather.TracedMeshes()[1].transform, nullptr);
    EXPECT_EQ(gather.TracedMeshes()[2].entity, painted);
    EXPECT_EQ(gather.TracedMeshes()[2].material, world.GetComponent<MaterialComponent>(painted));
    EXPECT_EQ(gather.TracedMeshes()[0].material, nullptr);
}

namespace {

// Given kNullEntity this builds a parent component that names no one, a case the gather treats
// like having no parent.
ParentComponent ChildOf(Entity parent)
{
    ParentComponent component;
    component.parent = parent;
    return component;
}

/// The same component, and one at all.
template <typename T, typename U>
bool Holds(const T* held, const U* own)
{
    // Without the null test a component missing on both sides would count as held: the extras'
    // null pointer equals the null that GetComponent returns, and the check on a mesh that lacks
    // the component would go wrong.
    return held != nullptr && held == own;
}

} // namespace

TEST(SceneGatherTest, MeshesCarryTheirOwnComponentsAndWhatTheyAre)
{
    World world;
    const Entity plain = AddMesh(world, At({1.0f, 0.0f, 0.0f}));
    world.AddComponent(plain, MaterialComponent{});
    const Entity loose = AddMesh(world, std::nullopt);
    const Entity hidden = AddMesh(world, At({}, {}, false));
    const Entity sprite = AddMesh(world, At({}));
    world.AddComponent(sprite, Sprite2DComponent{});
    const Entity tiles = AddMesh(world, At({}));
    world.AddComponent(tiles, TilemapComponent{});
    const Entity text = AddMesh(world, At({}));
    world.AddComponent(text, TextComponent{});
    const Entity child = AddMesh(world, At({}));
    world.AddComponent(child, ChildOf(plain));
    const Entity orphan = AddMesh(world, At({})); // a parent component naming no one
    world.AddComponent(orphan, ChildOf(kNullEntity));

    SceneGather gather;
    gather.Gather(world, false);
    using M = GatheredMesh;
    // The flags are compared whole, so a bit too many fails just as one too few. loose and hidden
    // expect 0, since kDrawn needs a transform that is visible. orphan lacks kParented although it
    // has a parent component, because that one names no entity.
    struct Expected {
        Entity entity;
        uint32_t flags;
    } expected[] = {
        {plain, M::kDrawn},
        {loose, 0},
        {hidden, 0},
        {sprite, M::kDrawn | M::kSprite},
        {tiles, M::kDrawn | M::kTilemap},
        {text, M::kDrawn | M::kText},
        {child, M::kDrawn | M::kParented},
        {orphan, M::kDrawn},
    };
    ASSERT_EQ(gather.Meshes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const GatheredMesh& mesh = gather.Meshes()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.entity, expected[i].entity);
        EXPECT_EQ(mesh.flags, expected[i].flags);
        // These compare addresses, with null on both sides for a component the entity lacks: loose
        // has no transform, and here plain is the one mesh with a material.
        EXPECT_EQ(mesh.mesh, world.GetComponent<MeshComponent>(mesh.entity));
        EXPECT_EQ(mesh.transform, world.GetComponent<TransformComponent>(mesh.entity));
        EXPECT_EQ(mesh.material, world.GetComponent<MaterialComponent>(mesh.entity));
        // FindMesh returns the entry inside Meshes itself and not a copy of it.
        EXPECT_EQ(gather.FindMesh(mesh.entity), &mesh);
        // The draw index and the kDrawn flag have to agree. An undrawn mesh holds kNoDraw, which
        // is no index into Draws, so a reader must check for it first; for a drawn mesh the index
        // leads to the very entry FindDraw returns.
        EXPECT_EQ(mesh.draw != GatheredMesh::kNoDraw, mesh.Has(GatheredMesh::kDrawn));
        if (mesh.Has(GatheredMesh::kDrawn)) {
            EXPECT_EQ(gather.FindDraw(mesh.entity), &gather.Draws()[mesh.draw]);
        }
    }
    // An entity without a mesh component, created after the gather, has to give null.
    EXPECT_EQ(gather.FindMesh(world.CreateEntity()), nullptr);

    // Visibility and parents are read every frame, also while no component comes or goes.
    world.GetComponent<TransformComponent>(hidden)->visible = true;
    world.GetComponent<ParentComponent>(child)->parent = kNullEntity;
    world.GetComponent<ParentComponent>(orphan)->parent = plain;
    gather.Gather(world, false);
    EXPECT_TRUE(gather.FindMesh(hidden)->Has(GatheredMesh::kDrawn));
    EXPECT_NE(gather.FindDraw(hidden), nullptr);
    EXPECT_FALSE(gather.FindMesh(child)->Has(GatheredMesh::kParented));
    EXPECT_TRUE(gather.FindMesh(orphan)->Has(GatheredMesh::kParented));

    // A mesh destroyed is found no more, and the others' components where they are now.
    world.DestroyEntity(plain);
    world.Update(0.0f);
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindMesh(plain), nullptr);
    // Removing an entity can shift the components of others in storage, so pointers from the
    // gather before may no longer hold. After a new gather they must equal the current addresses
    // again.
    for (const GatheredMesh& mesh : gather.Meshes()) {
        EXPECT_EQ(mesh.mesh, world.GetComponent<MeshComponent>(mesh.entity)) << mesh.entity;
        EXPECT_EQ(mesh.transform, world.GetComponent<TransformComponent>(mesh.entity)) << mesh.entity;
    }
    world.Clear();
    gather.Gather(world, false);
    EXPECT_TRUE(gather.Meshes().empty()) << "a cleared World tells no system, its version does";
}

TEST(SceneGatherTest, ExtrasHoldTheRareComponentsOfTheirOwnMeshOnly)
{
    World world;
    const Entity bare = AddMesh(world, At({}));
    // A row pairs the way to give an entity a rare component with the question whether the extras
    // refer to that entity's own one. The name appears in the trace, so a failure tells which
    // component it was.
    struct Case {
        const char* name;
        std::function<void(Entity)> add;
        std::function<bool(const GatheredMeshExtras&, Entity)> holds;
    };
    const Case cases[] = {
        {"sprite", [&](Entity e) { world.AddComponent(e, Sprite2DComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.sprite, world.GetComponent<Sprite2DComponent>(e));
         }},
        {"text", [&](Entity e) { world.AddComponent(e, TextComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) { return Holds(x.text, world.GetComponent<TextComponent>(e)); }},
        {"tilemap", [&](Entity e) { world.AddComponent(e, TilemapComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.tilemap, world.GetComponent<TilemapComponent>(e));
         }},
        {"art style", [&](Entity e) { world.AddComponent(e, ArtStyleComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.artStyle, world.GetComponent<ArtStyleComponent>(e));
         }},
        {"elemental", [&](Entity e) { world.AddComponent(e, ElementalSurfaceComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.elemental, world.GetComponent<ElementalSurfaceComponent>(e));
         }},
        {"water volume", [&](Entity e) { world.AddComponent(e, WaterVolumeComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.waterVolume, world.GetComponent<WaterVolumeComponent>(e));
         }},
        {"3D water", [&](Entity e) { world.AddComponent(e, Water3DComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.water3D, world.GetComponent<Water3DComponent>(e));
         }},
        {"mesh renderer", [&](Entity e) { world.AddComponent(e, MeshRendererComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.meshRenderer, world.GetComponent<MeshRendererComponent>(e));
         }},
        {"material slots", [&](Entity e) { world.AddComponent(e, MaterialSlotsComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.materialSlots, world.GetComponent<MaterialSlotsComponent>(e));
         }},
        {"levels of detail", [&](Entity e) { world.AddComponent(e, LODComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) { return Holds(x.lod, world.GetComponent<LODComponent>(e)); }},
        {"parent", [&](Entity e) { world.AddComponent(e, ChildOf(bare)); },
         [&](const GatheredMeshExtras& x, Entity e) {
             return Holds(x.parent, world.GetComponent<ParentComponent>(e));
         }},
        {"animator", [&](Entity e) { world.AddComponent(e, AnimatorComponent{}); },
         [&](const GatheredMeshExtras& x, Entity e) {
             const AnimatorComponent* animator = world.GetComponent<AnimatorComponent>(e);
             // The skin refers to the matrices inside the animator's pose and not to the
             // component, so the address of that member is compared. The null test comes first
             // because the meshes of the other cases have no animator to look into.
             return animator != nullptr && Holds(x.skin, &animator->player.pose.skinMatrices);
         }},
        {"vegetation", [&](Entity e) { world.AddComponent(e, VegetationComponent{}); },
         [&](const GatheredMeshExtras& x, Entity) { return x.vegetation; }},
    };
    std::vector<Entity> owners;
    for (const Case& c : cases) {
        // One mesh for one case, in the same order as the table, so owners[i] is the mesh that
        // carries the component of cases[i].
        owners.push_back(AddMesh(world, At({})));
        c.add(owners.back());
    }
    SceneGather gather;
    // An empty world comes first so that the flag is seen to be false before the mesh renderer of
    // one case turns it true.
    gather.Gather(World{}, false);
    EXPECT_FALSE(gather.AnyMeshRenderer());
    gather.Gather(world, false);
    EXPECT_TRUE(gather.AnyMeshRenderer());
    // A mesh with none of the rare components has no extras entry, and kNoExtras marks that.
    EXPECT_EQ(gather.FindMesh(bare)->extras, GatheredMesh::kNoExtras);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Tries 13 components on 13 meshes, 169 pairs in all. The answer has to be yes just where
        // a component meets its own mesh; a yes elsewhere would mean that the extras of one mesh
        // had leaked into those of another.
        for (size_t j = 0; j < owners.size(); ++j) {
            const GatheredMeshExtras& extras = gather.ExtrasOf(*gather.FindMesh(owners[j]));
            EXPECT_EQ(cases[i].holds(extras, owners[j]), i == j) << "on the mesh of case " << cases[j].name;
        }
    }
}

TEST(SceneGatherTest, BaseColorSourcesAreTextsThenTilemapsThenSpritesOfMeshesEachOnce)
{
    // The meshes are created as sprite, tiles, text, the reverse of the expected order, so the
    // order in the list has to come from the kind of component. text carries all three kinds and
    // tiles two; each appears once, under the first kind that applies.
    World world;
    const Entity sprite = AddMesh(world, At({}));
    world.AddComponent(sprite, Sprite2DComponent{});
    const Entity tiles = AddMesh(world, At({}));
    world.AddComponent(tiles, TilemapComponent{});
    world.AddComponent(tiles, Sprite2DComponent{});
    const Entity text = AddMesh(world, std::nullopt); // placed or not, its texture is made
    world.AddComponent(text, TextComponent{});
    world.AddComponent(text, Sprite2DComponent{});
    world.AddComponent(text, TilemapComponent{});
    // Has a text and a sprite but no mesh, and is therefore left out.
    const Entity meshless = world.CreateEntity();
    world.AddComponent(meshless, TextComponent{});
    world.AddComponent(meshless, Sprite2DComponent{});
    AddMesh(world, At({})); // none of them

    SceneGather gather;
    gather.Gather(world, false);
    EXPECT_EQ(std::vector<Entity>(gather.BaseColorSources().begin(), gather.BaseColorSources().end()),
              (std::vector<Entity>{text, tiles, sprite}));
}

TEST(SceneGatherTest, SkinsAreEveryAnimatorWithItsMatricesAndWhetherItHasAMesh)
{
    World world;
    const Entity skinned = AddMesh(world, At({}));
    world.AddComponent(skinned, AnimatorComponent{});
    const Entity bodiless = world.CreateEntity();
    world.AddComponent(bodiless, AnimatorComponent{});
    world.GetComponent<AnimatorComponent>(bodiless)->player.pose.skinMatrices.resize(3);

    SceneGather gather;
    gather.Gather(world, false);
    // Takes in animators without a mesh too, unlike the extras, which belong to meshes. The mesh
    // flag tells the two apart.
    ASSERT_EQ(gather.Skins().size(), 2u);
    EXPECT_EQ(gather.Skins()[0].entity, skinned);
    EXPECT_TRUE(gather.Skins()[0].mesh);
    EXPECT_EQ(gather.Skins()[0].matrices, &world.GetComponent<AnimatorComponent>(skinned)->player.pose.skinMatrices);
    EXPECT_EQ(gather.Skins()[1].entity, bodiless);
    EXPECT_FALSE(gather.Skins()[1].mesh);
    // The matrices are reached through a pointer to the pose in the world; the three entries set
    // above are read from there.
    EXPECT_EQ(gather.Skins()[1].matrices->size(), 3u);
}

TEST(SceneGatherTest, ThePlayersPositionAndTheSplitScreenCamerasAreCopiedAtTheGather)
{
    World world;
    const Entity player = world.CreateEntity();
    world.AddComponent(player, At({3.0f, 4.0f, 5.0f}));
    const Math::Quaternion turned = Math::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    const Entity first = world.CreateEntity();
    world.AddComponent(first, At({1.0f, 0.0f, 0.0f}, turned));
    CameraComponent lens;
    lens.fieldOfView = 30.0f;
    world.AddComponent(first, lens);
    const Entity unplaced = world.CreateEntity();
    world.AddComponent(unplaced, CameraComponent{});
    const Entity blind = world.CreateEntity();
    world.AddComponent(blind, At({}));

    // Six views start out with the same good camera, then slots 1 and 2 are pointed at an entity
    // without a transform and one without a camera. Slot 3 is left good to show that a view that
    // fails neither ends the list nor shifts the ones after it.
    std::vector<ViewportRecord> views(6, ViewportRecord{first});
    views[1].cameraEntity = unplaced;
    views[2].cameraEntity = blind;
    SceneGatherRequest request;
    request.player = player;
    request.views = views;
    SceneGather gather;
    gather.Gather(world, request);
    ASSERT_TRUE(gather.PlayerPosition().has_value());
    EXPECT_EQ(*gather.PlayerPosition(), (Math::Vector3{3.0f, 4.0f, 5.0f}));
    // The list is cut at kMaxViews. A view whose camera can't be used still takes up its slot,
    // with found false, so index i goes on meaning view i of the request.
    ASSERT_EQ(gather.ViewCameras().size(), size_t{SplitScreenViews::kMaxViews}) << "views past the last slot";
    EXPECT_TRUE(gather.ViewCameras()[0].found);
    EXPECT_FLOAT_EQ(gather.ViewCameras()[0].camera.fieldOfView, 30.0f);
    EXPECT_EQ(gather.ViewCameras()[0].position, (Math::Vector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(gather.ViewCameras()[0].rotation, turned);
    EXPECT_FALSE(gather.ViewCameras()[1].found) << "no transform";
    EXPECT_FALSE(gather.ViewCameras()[2].found) << "no camera";
    EXPECT_TRUE(gather.ViewCameras()[3].found);

    // A move after the gather must not show through: the new position would be seen at the next
    // Gather and not before.
    world.GetComponent<TransformComponent>(player)->position = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(*gather.PlayerPosition(), (Math::Vector3{3.0f, 4.0f, 5.0f})) << "a copy";
    // A player without a transform gives an empty optional and not a position at the origin. A
    // request without views empties the camera list, so nothing of the first gather is left.
    world.RemoveComponent<TransformComponent>(player);
    request.views = {};
    gather.Gather(world, request);
    EXPECT_FALSE(gather.PlayerPosition().has_value());
    EXPECT_TRUE(gather.ViewCameras().empty());
}

TEST(SceneGatherTest, EffectSourcesAreEachVolumeEmitterAndFluidWithItsTransform)
{
    World world;
    const Entity grass = world.CreateEntity();
    world.AddComponent(grass, At({}));
    world.AddComponent(grass, GrassVolumeComponent{});
    // Has no transform at all, so it stays in its list with a null transform pointer, which a
    // reader has to test.
    const Entity shrubs = world.CreateEntity();
    world.AddComponent(shrubs, ShrubVolumeComponent{});
    const Entity trees = world.CreateEntity();
    world.AddComponent(trees, At({}, {}, false));
    world.AddComponent(trees, TreeVolumeComponent{});
    const Entity emitter = world.CreateEntity();
    world.AddComponent(emitter, At({}));
    world.AddComponent(emitter, ParticleEmitterComponent{});
    const Entity fluid = world.CreateEntity();
    world.AddComponent(fluid, At({}));
    world.AddComponent(fluid, FluidVolumeComponent{});

    SceneGather gather;
    gather.Gather(world, false);
    const Effects::EffectSources& sources = gather.EffectSources();
    // Works for the five lists alike: the component type is taken from the entry's own pointer,
    // with pointer and const stripped, and then used to ask the world for the same component.
    const auto check = [&](const auto& list, Entity entity, bool placed) {
        // Inside a lambda a failed ASSERT leaves just the lambda. That is enough to keep list[0]
        // from being read on an empty list, and the other lists are still checked.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].entity, entity);
        using Component = std::remove_cv_t<std::remove_pointer_t<decltype(list[0].component)>>;
        EXPECT_EQ(list[0].component, world.GetComponent<Component>(entity));
        EXPECT_EQ(list[0].transform, placed ? world.GetComponent<TransformComponent>(entity) : nullptr);
    };
    check(sources.grass, grass, true);
    check(sources.shrubs, shrubs, false);
    check(sources.trees, trees, true); // hidden: the renderer leaves it out
    check(sources.emitters, emitter, true);
    check(sources.fluids, fluid, true);
    gather.Clear();
    EXPECT_TRUE(gather.EffectSources().grass.empty());
}

TEST(SceneGatherTest, ATransformsStampChangesWhenItsLocalValuesDoAndOnlyThen)
{
    World world;
    const Entity moving = AddMesh(world, At({1.0f, 0.0f, 0.0f}));
    const Entity still = AddMesh(world, At({2.0f, 0.0f, 0.0f}));
    SceneGather gather;
    gather.Gather(world, false);
    // The stamp is one number that stands for the transform's local values: a reader that kept it
    // can tell from a comparison whether the transform has changed since.
    const uint64_t movingStamp = gather.FindMesh(moving)->transformStamp;
    const uint64_t stillStamp = gather.FindMesh(still)->transformStamp;
    EXPECT_NE(movingStamp, stillStamp);
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindMesh(moving)->transformStamp, movingStamp) << "nothing moved";

    struct Change {
        const char* name;
        std::function<void(TransformComponent&)> apply;
    } changes[] = {
        {"position", [](TransformComponent& t) { t.position.y = 1.0f; }},
        {"rotation",
         [](TransformComponent& t) {
             t.rotation = Math::Quaternion::FromAxisAngle({0, 0, 1}, 0.1f);
         }},
        {"scale", [](TransformComponent& t) { t.scale.z = 2.0f; }},
        {"to the bit: -0", [](TransformComponent& t) { t.position.x = -0.0f; }},
    };
    // The changes pile up on one transform, so last moves along and a new stamp is compared with
    // the one just before it. The stamp of still is checked in the same pass, which shows that a
    // change reaches just the mesh it was made on.
    uint64_t last = movingStamp;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(*world.GetComponent<TransformComponent>(moving));
        gather.Gather(world, false);
        EXPECT_NE(gather.FindMesh(moving)->transformStamp, last);
        last = gather.FindMesh(moving)->transformStamp;
        EXPECT_EQ(gather.FindMesh(still)->transformStamp, stillStamp);
    }
    // Hiding and teleporting leave position, rotation and scale alone, so the stamp stays. The
    // teleport reaches readers through the kTeleported flag instead, here even on a hidden mesh.
    world.GetComponent<TransformComponent>(still)->visible = false;
    world.GetComponent<TransformComponent>(still)->teleported = true;
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindMesh(still)->transformStamp, stillStamp) << "visibility is no local value";
    EXPECT_TRUE(gather.FindMesh(still)->Has(GatheredMesh::kTeleported));
    EXPECT_FALSE(gather.FindMesh(moving)->Has(GatheredMesh::kTeleported));

    // A component added anywhere rebuilds what the gather keeps, but a transform that stayed keeps its stamp.
    AddMesh(world, At({}));
    // This one has a transform but no mesh, so the transforms grow by more than the meshes do. If
    // the rebuild gave out new stamps, a transform that never moved would look changed to whoever
    // compares them. The pointer is different: it has to follow the transform to wherever it is
    // stored now.
    world.AddComponent(world.CreateEntity(), At({}));
    gather.Gather(world, false);
    EXPECT_EQ(gather.FindMesh(moving)->transformStamp, last);
    EXPECT_EQ(gather.FindMesh(still)->transformStamp, stillStamp);
    EXPECT_EQ(gather.FindMesh(moving)->transform, world.GetComponent<TransformComponent>(moving));
}
