/*
 * The tests fill worlds with known numbers of sprites, tilemaps, meshes, lights and cameras and
 * check how the scene is classified and which warnings are logged. Classify recounts the world and
 * sets the counts and the mode; CountFrame only marks that a frame has passed, but both advance
 * the same step counter. One test reads the results of a single recount, the other walks the
 * counter to its 300th step and compares the log before and at that step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/SceneComposition.h"
#include "ECS/World.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using namespace Orvek::ECS;

namespace {

// The cases fill this by position, as in {101, 0, 0, false}, so the order of the fields matters.
struct Scene {
    uint32_t sprites = 0;  ///< each with its generated mesh and a transform
    uint32_t tilemaps = 0; ///< without meshes
    uint32_t meshes = 0;   ///< plain visible meshes with transforms
    bool light = false;
};

// Sprites are created first and plain meshes later, and a later test relies on that order when it
// picks out plain meshes by index.
void Fill(World& world, const Scene& scene)
{
    for (uint32_t i = 0; i < scene.sprites; ++i) {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, Sprite2DComponent{});
        world.AddComponent(entity, MeshComponent{});
        world.AddComponent(entity, TransformComponent{});
    }
    for (uint32_t i = 0; i < scene.tilemaps; ++i) {
        world.AddComponent(world.CreateEntity(), TilemapComponent{});
    }
    for (uint32_t i = 0; i < scene.meshes; ++i) {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, MeshComponent{});
        world.AddComponent(entity, TransformComponent{});
    }
    if (scene.light) {
        world.AddComponent(world.CreateEntity(), LightComponent{});
    }
}

// Sprites and tilemaps bring meshes of their own: only the meshes beyond theirs make a 3D scene.
TEST(SceneCompositionTest, OnlyMeshesBeyondTheSpritesAndTilemapsMakeA3DScene)
{
    struct Case {
        const char* what;
        uint32_t sprites, tilemaps, meshes;
        bool light;
        // Mesh entities less sprites and tilemaps, never below zero. With 40 sprites, 10 tilemaps
        // and 11 plain meshes that is 51 - 50 = 1; with no plain meshes it would be 40 - 50, and
        // the unsigned count has to stop at 0 instead of wrapping.
        uint32_t meshCount;
        // Remaining meshes decide first, with or without a light. Without them a light gives
        // LightsOnly, and no light gives Unlit.
        SceneMode mode;
    };
    // The tilemaps' meshes are counted as plain mesh entities here.
    const Case cases[] = {
        {"40 sprites, 10 tilemaps, 50 meshes in all, a light", 40, 10, 10, true, 0, SceneMode::LightsOnly},
        {"one mesh more", 40, 10, 11, true, 1, SceneMode::Meshes},
        {"fewer meshes than sprites", 40, 10, 0, false, 0, SceneMode::Unlit},
        {"meshes only", 0, 0, 3, false, 3, SceneMode::Meshes},
    };
    for (const Case& c : cases) {
        World world;
        Fill(world, {c.sprites, c.tilemaps, c.meshes, c.light});
        SceneComposition composition;
        composition.Classify(world, true);
        EXPECT_EQ(composition.GetSpriteCount(), c.sprites) << c.what;
        EXPECT_EQ(composition.GetTilemapCount(), c.tilemaps) << c.what;
        EXPECT_EQ(composition.GetMeshCount(), c.meshCount) << c.what;
        EXPECT_EQ(composition.GetMode(), c.mode) << c.what;
    }
}

// One fragment for each kind of message. No fragment occurs within another kind's text, so a
// logged line is counted once in the sum.
const char* const kMessages[] = {"sprites without batching - consider enabling SpriteBatchRenderer",
                                 "Mixed 2D/3D scene:", "sprites without batch renderer", "Mixed camera projections:"};

// Adds up all kinds, so that a test can also prove that no unexpected message came along with the
// expected one.
size_t CompositionLines(const Testing::LogCapture& log)
{
    size_t lines = 0;
    for (const char* message : kMessages) {
        lines += log.Count(message);
    }
    return lines;
}

// The recounts and the frames share one counter: its 300th step says what the scene's make-up may cost.
TEST(SceneCompositionTest, EveryThreeHundredthStepSaysWhatMayMakeTheSceneSlowOrOdd)
{
    struct Case {
        const char* what;
        Scene scene;
        bool batched;
        // Active cameras of each projection to create.
        uint32_t perspective, orthographic;
        uint32_t recounts, frames; ///< 300 steps in all; the last is a frame when there are frames
        const char* line;          ///< null: no message
    };
    // The wording tells which call made the 300th step: this one belongs to a recount, the next to
    // a frame. Both need more than 100 sprites, so the case with exactly 100 stays silent.
    const char* const recountSprites = "101 sprites without batching - consider enabling SpriteBatchRenderer";
    const char* const frameSprites = "Scene has 101 sprites without batch renderer — high draw call count";
    // Seven entities have meshes; less the two sprites that leaves 5. Of those, one is hidden and
    // one casts no shadow: 3 casters.
    const char* const mixed = "Mixed 2D/3D scene: 2 sprites, 5 meshes, 3 shadow casters";
    const char* const cameras =
        "Mixed camera projections: 2 perspective + 1 orthographic — may cause unexpected rendering";
    const Case cases[] = {
        {"many sprites unbatched, by a recount", {101, 0, 0, false}, false, 0, 0, 300, 0, recountSprites},
        {"many sprites unbatched, by a frame", {101, 0, 0, false}, false, 0, 0, 1, 299, frameSprites},
        {"many sprites batched", {101, 0, 0, false}, true, 0, 0, 150, 150, nullptr},
        {"a hundred sprites", {100, 0, 0, false}, false, 0, 0, 300, 0, nullptr},
        {"sprites and meshes, by a recount", {2, 0, 5, true}, true, 0, 0, 300, 0, mixed},
        {"sprites and meshes, by a frame", {2, 0, 5, true}, true, 0, 0, 1, 299, nullptr},
        {"both projections, by a frame", {0, 0, 1, false}, true, 2, 1, 1, 299, cameras},
        {"both projections, by a recount", {0, 0, 1, false}, true, 2, 1, 300, 0, nullptr},
        {"perspective only", {0, 0, 1, false}, true, 3, 0, 1, 299, nullptr},
    };
    for (const Case& c : cases) {
        World world;
        Fill(world, c.scene);
        // Of the five plain meshes, one is hidden and one casts no shadow.
        if (c.scene.meshes == 5) {
            // The list also holds the two sprites' meshes, at 0 and 1, so indices 2 and 3 are the
            // first plain ones.
            const std::vector<Entity> meshes = world.GetEntitiesWith<MeshComponent>();
            world.GetComponent<TransformComponent>(meshes[2])->visible = false;
            world.AddComponent(meshes[3], MaterialComponent{})->castShadows = false;
        }
        for (uint32_t i = 0; i < c.perspective + c.orthographic; ++i) {
            // With 2 perspective and 1 orthographic, cameras 0 and 1 get type 0 and camera 2 gets
            // type 1.
            world.AddComponent(world.CreateEntity(), CameraComponent{})->projectionType = i < c.perspective ? 0 : 1;
        }
        // An inactive camera is not counted.
        world.AddComponent(world.CreateEntity(), CameraComponent{})->isActive = false;

        // A new object for each case, so the counter starts from zero.
        SceneComposition composition;
        Testing::LogCapture early;
        const bool lastIsFrame = c.frames > 0;
        // The last step is held back to be captured alone. For 300 recounts this runs 299; for 1
        // recount and 299 frames it runs 1, and the loop below adds 298.
        for (uint32_t i = 0; i < c.recounts - (lastIsFrame ? 0 : 1); ++i) {
            composition.Classify(world, c.batched);
        }
        // Written as i + 1 < frames because frames - 1 would wrap to a huge number when a case has
        // no frames.
        for (uint32_t i = 0; i + 1 < c.frames; ++i) {
            composition.CountFrame(world, c.batched);
        }
        EXPECT_EQ(CompositionLines(early), 0u) << c.what << ": nothing before the 300th step";
        Testing::LogCapture log;
        if (lastIsFrame) {
            composition.CountFrame(world, c.batched);
        } else {
            composition.Classify(world, c.batched);
        }
        if (c.line != nullptr) {
            EXPECT_EQ(log.Count(c.line), 1u) << c.what << ": " << c.line;
        }
        // Together with the check above: the expected line appears once, and nothing else is said.
        EXPECT_EQ(CompositionLines(log), c.line != nullptr ? 1u : 0u) << c.what;
    }
}

} // namespace
