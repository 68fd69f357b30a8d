/*
 * These tests run a render system through Vulkan and check what it builds, rebuilds, holds back
 * and releases. The fixture supplies the renderer, the world and an initialised system; a test
 * changes components, then reads the entity's buffer record at once or after some frames. Replaced
 * GPU objects go through the release queue, so many tests count its pending entries frame by
 * frame, starting from the empty queue that Settle leaves. The tests at the end need no device:
 * they cover a system without a world or renderer, the thread pool and the release queue by
 * itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/Systems/ShaderFolder.h"
#include "ECS/World.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Texture.h"
#include "Renderer/ThreadPool.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using ECS::RenderSystem;

// A unit square in the XY plane, made of two triangles that share the diagonal from vertex 0 to
// vertex 2. Its 4 vertices and 6 indices are the numbers behind the buffer sizes and merged vertex
// counts that the tests expect.
ECS::MeshComponent Quad()
{
    ECS::MeshComponent mesh;
    // Vertex 0 is not set below: it stays at the default position as the square's origin corner.
    mesh.vertices.resize(4);
    mesh.vertices[1].position = {1, 0, 0};
    mesh.vertices[2].position = {1, 1, 0};
    mesh.vertices[3].position = {0, 1, 0};
    mesh.indices = {0, 1, 2, 2, 3, 0};
    return mesh;
}

// Adds whole frames and record lookup to the shared fixture. The fixture's system is already
// initialised when a test body starts, so a test that needs to see the start-up itself has to hook
// in through BeforeInitialize.
class RenderSystemTest : public Testing::RenderSystemTestBase {
protected:
    /// One frame through the World's update, as the player draws.
    void Frame()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the calling
        // test goes on after the failure is recorded.
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        // The system draws inside the World's update, so the update has to come after the frame
        // has begun and before it ends. The zero time step keeps the clock of the texture file
        // watchers still, however many frames a test runs.
        world->Update(0.0f);
        renderer->BeginMainRenderPass();
        renderer->EndFrame();
    }

    /// Frames until the start-up's own rebuilds of the default sphere have been released.
    void Settle()
    {
        Frame();
        Frame();
        // With the queue empty, the tests that follow can expect exact pending counts: whatever is
        // in it later was put there by the test.
        ASSERT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);
    }

    // The lookup uses the index part of the entity and throws when the store has no record there.
    // The tests call it anew after each change instead of keeping the reference, because a rebuild
    // replaces what the record holds.
    const ECS::EntityGPUBuffers& Record(Entity entity) const
    {
        return system->FrameResources().entities->GetRecords().at(ECS::EntityIndex(entity));
    }
};

// Checks the whole start-up in one place: a pipeline per drawing pass, the descriptor sets with
// their uniform buffers, GPU culling, the camera and the worker threads. A feature that silently
// failed to start would show here first.
TEST_F(RenderSystemTest, StartUpBuildsPipelinesSetsBuffersAndTheDefaultSphere)
{
    EXPECT_NE(system->FindPass<ECS::MeshPass>()->GetPipeline(), nullptr);
    EXPECT_NE(system->FindPass<ECS::MeshPass>()->GetLinePipeline(), nullptr);
    EXPECT_NE(system->FindPass<ECS::OutlinePass>()->GetPipeline(), nullptr);
    // Wireframe drawing needs a device feature that is optional in Vulkan, so a missing pipeline
    // is only a failure where the device has that feature.
    if (renderer->context->supportsFillModeNonSolid) {
        EXPECT_NE(system->FindPass<ECS::WireframeOverlayPass>()->GetPipeline(), nullptr);
    }
    EXPECT_EQ(system->FindPass<ECS::MeshPass>()->GetPipeline()->GetColorBlendAttachmentCount(), 2u);
    // Sets and uniform buffers come in equal numbers, 2 with 2 for the frames and 8 with 8 for
    // offscreen drawing, so a set index is also a valid buffer index.
    EXPECT_EQ((*system->FrameResources().frameSets).size(), 2u);
    EXPECT_EQ((*system->FrameResources().offscreenSets).size(), 8u);
    EXPECT_EQ((*system->FrameResources().frameUniforms).size(), 2u);
    EXPECT_EQ((*system->FrameResources().offscreenLighting).size(), 8u);
    // Outside an offscreen pass the active sets are the frame sets themselves, compared by address
    // and not by content.
    EXPECT_EQ(system->GetActiveDescriptorSets(), system->FrameResources().frameSets);
    EXPECT_NE(system->FrameResources().entities->GetMergedGeometry(), nullptr);
    ASSERT_NE(system->GetGpuCulling(), nullptr);
    EXPECT_TRUE(system->GetGpuCulling()->HasPipeline());
    EXPECT_NE(system->GetCamera(), nullptr);
    EXPECT_GE(system->GetThreadPool().GetWorkerCount(), 2u);

    const Entity sphere = system->GetDefaultMeshEntity();
    ASSERT_NE(world->GetComponent<ECS::NameComponent>(sphere), nullptr);
    EXPECT_EQ(world->GetComponent<ECS::NameComponent>(sphere)->name, "Sphere");
    EXPECT_TRUE(Record(sphere).valid);
    EXPECT_NE(Record(sphere).vertexBuffer, nullptr); // made before the merged buffer exists
    // The sphere has 32 segments by 16 rings, with two triangles of three indices in each cell: 32
    // * 16 * 6 = 3072.
    EXPECT_EQ(Record(sphere).indexCount, 32u * 16u * 6u);

    // A second start-up builds nothing new.
    const Renderer::VulkanPipeline* first = system->FindPass<ECS::MeshPass>()->GetPipeline();
    // Initialising again must leave the running system as it is. The pipeline's address is
    // compared, since a rebuilt one would also be non-null.
    system->Initialize();
    EXPECT_EQ(system->FindPass<ECS::MeshPass>()->GetPipeline(), first);

    // Two frames, so that both frame sets get used after the repeated start-up.
    Frame();
    Frame();
}

/// Captures the start-up's log lines.
class RenderSystemStartUpTest : public RenderSystemTest {
protected:
    // The capture has to exist before the system initialises, which happens in the fixture's
    // set-up and not in the test body. This hook runs at that point.
    void BeforeInitialize() override { log = std::make_unique<Testing::LogCapture>(); }

    /// Where the first line holding text is among the start-up's lines; -1 when none holds it.
    long LineOf(const char* text) const
    {
        const std::vector<std::string> lines = log->Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    // Held by pointer so that capturing starts in BeforeInitialize and not as soon as the fixture
    // object is constructed.
    std::unique_ptr<Testing::LogCapture> log;
};

// The lighting systems start after the transparency targets and the GPU particles after them. (The effect
// renderers that cannot start are named by the effect renderers' own tests: their shaders are built in.)
TEST_F(RenderSystemStartUpTest, FeaturesStartInTheirOrder)
{
    // Parts of the log lines in the order they must appear. Features that are disabled still log a
    // line, which keeps their place in the order testable.
    const char* const order[] = {"OIT manager initialized",       "ClusteredLighting initialized",
                                 "DDGI: disabled by config",      "VolumetricFog: disabled by config",
                                 "GPUParticleSystem initialized", "RenderSystem initialized (bindless: "};
    // Starting at -1 makes a missing first line fail too: LineOf gives -1 for it, and -1 is not
    // greater than -1. A line missing later fails in the same way against the earlier index.
    long previous = -1;
    for (const char* text : order) {
        const long line = LineOf(text);
        EXPECT_GT(line, previous) << text;
        previous = line;
    }
    Frame();
    Frame();
}

// Follows the merged buffer's used vertices through a mesh's life: 4 when added, 8 while the old
// and the new range exist side by side, 4 again once the old one is released, and 0 after the mesh
// is removed and its frames have passed.
TEST_F(RenderSystemTest, MeshEntitiesGetBuffersAndReleaseThemOnlyAfterTheirFrames)
{
    Settle();
    const Entity entity = world->CreateEntity();
    world->AddComponent(entity, ECS::TransformComponent{});
    world->AddComponent(entity, Quad());
    // Adding the mesh builds the record at once; no frame has run since.
    ASSERT_TRUE(Record(entity).valid);
    EXPECT_TRUE(Record(entity).mergedRange.valid);
    // Only the quad counts here: the default sphere has a vertex buffer of its own and takes no
    // merged vertices.
    EXPECT_EQ(system->FrameResources().entities->GetMergedGeometry()->GetUsedVertices(), 4u);

    Frame();
    // Any new component rebuilds: the old range is held back while frames in flight may draw it.
    world->AddComponent(entity, ECS::NameComponent{"quad"});
    // The new range is taken before the old one is given back, so the merged buffer needs room for
    // both: 4 + 4 = 8.
    EXPECT_EQ(system->FrameResources().entities->GetMergedGeometry()->GetUsedVertices(), 8u);
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 1u);
    Frame();
    // One frame is not enough: the frame before it may still be reading the old range. The next
    // frame releases it.
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 1u);
    Frame();
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);
    EXPECT_EQ(system->FrameResources().entities->GetMergedGeometry()->GetUsedVertices(), 4u);

    world->RemoveComponent<ECS::MeshComponent>(entity);
    // The record is invalid immediately, so nothing draws the mesh any more, but its vertices stay
    // reserved until the two frames below have begun.
    EXPECT_FALSE(Record(entity).valid);
    Frame();
    Frame();
    EXPECT_EQ(system->FrameResources().entities->GetMergedGeometry()->GetUsedVertices(), 0u);
}

// Sprites and skinned meshes do not share the merged buffer. The test checks the sizes of their
// own buffers and that the context's byte counter returns exactly to where it was, which catches
// both a leak and a double subtraction.
TEST_F(RenderSystemTest, OwnBuffersForSpritesAndSkinnedMeshesAreCountedAndFreed)
{
    Settle();
    // Read after Settle, because buffers still waiting from the start-up would be freed during the
    // test and lower the counter below this value.
    const uint64_t before = renderer->context->allocatedBytes.load();
    const Entity sprite = world->CreateEntity();
    // The sprite component goes on before the mesh, so that the build started by the mesh's
    // arrival already sees a sprite. The animator below comes first for the same reason.
    world->AddComponent(sprite, ECS::Sprite2DComponent{});
    world->AddComponent(sprite, Quad());
    EXPECT_FALSE(Record(sprite).mergedRange.valid);
    ASSERT_NE(Record(sprite).vertexBuffer, nullptr);
    // A vertex takes 96 bytes, so four take 384, and six 32-bit indices take 24. A change to the
    // vertex layout has to change this number too.
    EXPECT_EQ(Record(sprite).vertexBuffer->GetSize(), 4u * 96u);
    EXPECT_EQ(Record(sprite).indexBuffer->GetSize(), 6u * 4u);

    const Entity skinned = world->CreateEntity();
    ECS::AnimatorComponent animator;
    animator.player.skeleton = std::make_shared<Animation::Skeleton>();
    animator.player.skeleton->bones.resize(3);
    world->AddComponent(skinned, animator);
    world->AddComponent(skinned, Quad());
    ASSERT_NE(Record(skinned).boneBuffer, nullptr);
    // One 64-byte matrix for each bone, so 3 bones need 192 bytes.
    EXPECT_EQ(Record(skinned).boneBuffer->GetSize(), 3u * 64u);
    EXPECT_GT(renderer->context->allocatedBytes.load(), before);

    world->DestroyEntity(sprite);
    world->DestroyEntity(skinned);
    Frame(); // the destruction runs here; the buffers wait for the frames in flight
    // One entry per entity, not per buffer: the skinned mesh's vertex, index and bone buffers
    // leave together in a single release.
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 2u);
    Frame();
    Frame();
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);
    EXPECT_EQ(renderer->context->allocatedBytes.load(), before);
}

// Covers the meshes that are made again while the game runs. A tilemap, a jelly mesh and a water
// volume are built and drawn first, then two of them change, and the buffers they replace must
// outlive the frames that may still read them.
TEST_F(RenderSystemTest, RebuiltMeshesLeaveTheirOldBuffersToTheFramesInFlight)
{
    Settle();
    const Entity map = world->CreateEntity();
    world->AddComponent(map, ECS::TransformComponent{});
    ECS::TilemapComponent tiles;
    tiles.width = 2;
    tiles.height = 1;
    // -1 is an empty cell, so the map starts with a single quad although it is two cells wide.
    tiles.tiles = {0, -1};
    world->AddComponent(map, tiles);
    const Entity jelly = world->CreateEntity();
    world->AddComponent(jelly, ECS::TransformComponent{});
    world->AddComponent(jelly, Quad());
    world->AddComponent(jelly, ECS::JellyMeshComponent{});
    const Entity water = world->CreateEntity();
    world->AddComponent(water, ECS::TransformComponent{});
    world->AddComponent(water, ECS::WaterVolumeComponent{});
    // The first frame builds what the components ask for; the others let the releases caused by
    // adding the components one by one run out, so that the queue is empty before the change.
    Frame();
    Frame();
    Frame();
    ASSERT_TRUE(Record(map).valid);
    ASSERT_TRUE(Record(jelly).valid);
    ASSERT_NE(Record(jelly).vertexBuffer, nullptr);
    ASSERT_TRUE(Record(water).valid);
    EXPECT_EQ(Record(water).indexCount, 2400u);
    EXPECT_FALSE(Record(water).mergedRange.valid);
    ASSERT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);

    // A new tilemap mesh: the drawn one waits in the release queue and the next draw uploads the new one.
    world->GetComponent<ECS::TilemapComponent>(map)->tiles = {0, 1};
    // Writing through the component pointer tells the system nothing, so the flag has to ask for
    // the rebuild.
    world->GetComponent<ECS::TilemapComponent>(map)->dirty = true;
    // A jelly change gets a buffer of its own: the one in flight is not written.
    const Renderer::VulkanBuffer* drawnJelly = Record(jelly).vertexBuffer.get();
    world->GetComponent<ECS::MeshComponent>(jelly)->vertices[2].position = {2, 2, 0};
    world->GetComponent<ECS::JellyMeshComponent>(jelly)->meshDirty = true;
    Frame();
    // One entry for the tilemap's old mesh and one for the jelly's old buffer. The unchanged water
    // adds none.
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 2u);
    EXPECT_TRUE(Record(map).valid);
    // Both cells are filled now: two quads of six indices.
    EXPECT_EQ(Record(map).indexCount, 12u);
    ASSERT_NE(Record(jelly).vertexBuffer, nullptr);
    EXPECT_NE(Record(jelly).vertexBuffer.get(), drawnJelly);
    // The upload clears the flag; left set, it would bring a new buffer and another release in the
    // next frame.
    EXPECT_FALSE(world->GetComponent<ECS::JellyMeshComponent>(jelly)->meshDirty);
    Frame();
    Frame();
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);
}

// A mesh whose indices or sub-meshes reach past its data must be refused on the CPU, with the
// reason in the log, because the GPU would read outside the buffers when drawing it.
TEST_F(RenderSystemTest, MalformedMeshesAreRefusedAndNeverGetBuffers)
{
    struct Case {
        const char* name;
        // Breaks one thing in an otherwise valid quad, so the refusal can only come from that
        // change.
        void (*spoil)(ECS::MeshComponent&);
        const char* reason;
    };
    const Case cases[] = {
        {"index past the vertices", [](ECS::MeshComponent& m) { m.indices[4] = 4; }, "index 4 is 4"},
        {"sub-mesh past the indices",
         [](ECS::MeshComponent& m) {
             // 3 + 4 = 7, one more than the quad's six indices.
             m.subMeshes.push_back({3, 4, 0, "tail"});
         },
         "sub-mesh 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the component is added, since adding a mesh already tries to build its
        // buffers.
        Testing::LogCapture log;
        ECS::MeshComponent mesh = Quad();
        c.spoil(mesh);
        const Entity entity = world->CreateEntity();
        world->AddComponent(entity, mesh);
        // Asking again explicitly gives the same refusal: null, and a record that stays invalid.
        EXPECT_EQ(system->FrameResources().entities->Setup(entity), nullptr);
        EXPECT_FALSE(Record(entity).valid);
        EXPECT_TRUE(log.Contains(c.reason));
    }
    // The refused entities still have their mesh components, and a frame has to get through with
    // them in the world.
    Frame();
}

// World matrices are found by walking up the parents. The test first composes a chain of two and
// then closes it into a ring, which the walk has to leave at its depth limit.
TEST_F(RenderSystemTest, ParentCyclesAreCutAndChainsCompose)
{
    const Entity a = world->CreateEntity();
    const Entity b = world->CreateEntity();
    ECS::TransformComponent moved;
    moved.position = {1, 2, 3};
    world->AddComponent(a, moved);
    world->AddComponent(b, moved);
    world->AddComponent(b, ECS::ParentComponent{a});
    const Math::Matrix4 chained = system->FrameResources().transforms->WorldMatrix(b);
    // Both entities are moved by (1, 2, 3), so the child ends at twice that: x = 1 + 1 = 2 and z =
    // 3 + 3 = 6.
    EXPECT_FLOAT_EQ(chained.GetTranslation().x, 2.0f);
    EXPECT_FLOAT_EQ(chained.GetTranslation().z, 6.0f);

    // Now a hangs under b and b under a. The dirty mark on the next line makes the matrix be
    // worked out again over the closed ring.
    world->AddComponent(a, ECS::ParentComponent{b});
    world->GetComponent<ECS::TransformComponent>(b)->matrixDirty = true;
    Testing::LogCapture log;
    system->FrameResources().transforms->WorldMatrix(b); // returns instead of recursing forever
    EXPECT_TRUE(log.Contains("deeper than"));
}

// A failed path is remembered like a loaded one. Asking twice for the same missing file gives null
// twice but only one log line, so a material with a bad path does not read the disk and fill the
// log in each frame.
TEST_F(RenderSystemTest, TextureCacheLoadsOncePerPathAndNeverRetriesAFailure)
{
    Testing::LogCapture log;
    EXPECT_EQ(system->GetOrLoadTexture(""), nullptr);
    EXPECT_EQ(system->GetOrLoadTexture("no/such/file.png"), nullptr);
    EXPECT_EQ(system->GetOrLoadTexture("no/such/file.png"), nullptr);
    EXPECT_EQ(log.Count("Failed to load texture (will not retry): no/such/file.png"), 1u);
}

// Walks one texture through a reload: the cache answers with the same object until the watcher
// looks, then a new object replaces it, the materials naming that path are marked, and the old
// image waits in the release queue.
TEST_F(RenderSystemTest, ChangedTextureFilesReloadAndMarkTheirMaterials)
{
    Settle();
    const std::string path = "textures/tile.ppm";
    // A one-pixel binary PPM. The pixel bytes include zeros, so their length is given explicitly;
    // a plain string literal would end at the first zero.
    const std::filesystem::path file =
        gameFiles.WriteFile(path, std::string("P6\n1 1\n255\n") + std::string("\xFF\x00\x00", 3));
    const std::shared_ptr<Renderer::Texture> first = system->GetOrLoadTexture(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(system->GetOrLoadTexture(path), first);

    const Entity entity = world->CreateEntity();
    ECS::MaterialComponent material;
    // The path is put in the normal map's slot, so the reload has to look beyond the base colour
    // when it searches for materials to mark.
    material.normalTexturePath = path;
    // Cleared after adding, so a set flag at the end can only come from the reload.
    world->AddComponent(entity, material)->texturesDirty = false;

    // Rewritten with a later time stamp; the watchers look every five seconds of frame time.
    gameFiles.WriteFile(path, std::string("P6\n2 1\n255\n") + std::string("\x00\xFF\x00\x00\x00\xFF", 6));
    // Both writes may fall within one tick of the file system's clock. Moving the stamp on by five
    // seconds makes the change visible however fast the test runs.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    // 4 seconds are short of the five-second interval, so the cache keeps the old texture; the 1
    // second added below completes it. The system is updated directly, without beginning a frame,
    // so nothing leaves the release queue in between.
    system->Update(4.0f);
    EXPECT_EQ(system->GetOrLoadTexture(path), first);
    system->Update(1.0f);
    const std::shared_ptr<Renderer::Texture> second = system->GetOrLoadTexture(path);
    // The variable first still owns the old texture, so its address cannot be reused and the
    // comparison is sound.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->GetWidth(), 2u);
    EXPECT_TRUE(world->GetComponent<ECS::MaterialComponent>(entity)->texturesDirty);
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 1u); // the old image waits for the frames in flight
    Frame();
    Frame();
    EXPECT_EQ(system->GetReleaseQueue().GetPendingCount(), 0u);
}

// Loads one texture from a pack and one from a loose file, then rewrites the loose file. Only that
// one may reload, and it must go through the SVG path again and not through the ordinary image
// loader.
TEST_F(RenderSystemTest, PackedTexturesAreNeverWatchedAndChangedSvgFilesAreRasterisedAgain)
{
    Settle();
    // Only the image's width changes with the argument, so the width of the loaded texture tells
    // which version was rasterised.
    const auto svg = [](int width) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
               "\" height=\"4\"><rect width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>";
    };
    Build::PackWriter pack;
    pack.Add("textures/packed.ppm", std::string("P6\n1 1\n255\n") + std::string("\xFF\x00\x00", 3));
    ASSERT_TRUE(pack.WriteTo(gameFiles / "game.orvpak"));
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((gameFiles / "game.orvpak").string(), ""));
    const Build::ContentSource packed = Build::ContentSource::FromPack(reader, gameFiles.Path());
    system->SetContentReader(&packed);
    const std::filesystem::path file = gameFiles.WriteFile("textures/icon.svg", svg(4));

    const std::shared_ptr<Renderer::Texture> fromPack = system->GetOrLoadTexture("textures/packed.ppm");
    const std::shared_ptr<Renderer::Texture> icon = system->GetOrLoadTexture("textures/icon.svg");
    ASSERT_NE(fromPack, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 4u);
    gameFiles.WriteFile("textures/icon.svg", svg(8));
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    Testing::LogCapture log;
    system->Update(5.0f);
    EXPECT_EQ(system->GetOrLoadTexture("textures/packed.ppm"), fromPack);
    // Exactly one reload: the SVG. The packed texture keeps its object and adds no line.
    EXPECT_EQ(log.Count("Texture changed, reloading: "), 1u);
    const std::shared_ptr<Renderer::Texture> redrawn = system->GetOrLoadTexture("textures/icon.svg");
    ASSERT_NE(redrawn, icon);
    EXPECT_EQ(redrawn->GetWidth(), 8u) << "an SVG reloads as an SVG";
    // The system was given the address of a local object. The fixture's own reader goes back in
    // before that object is destroyed, because the fixture still uses the system afterwards.
    system->SetContentReader(&content);
}

// A setting that is part of the pipelines' state forces all of them to be built again. Each pass
// must come back complete, and Shutdown must then empty each pass while the pass objects
// themselves can still be asked.
TEST_F(RenderSystemTest, EveryPassIsBuiltAgainForANewPipelineStateAndReleasedAtShutdown)
{
    // What each pass of the list holds while it can draw.
    const auto passesBuilt = [this] {
        const ECS::SpritePass& sprites = *system->FindPass<ECS::SpritePass>();
        const ECS::LocalShadowPass& local = *system->FindPass<ECS::LocalShadowPass>();
        return system->FindPass<ECS::MeshPass>()->GetPipeline() != nullptr &&
               system->FindPass<ECS::OutlinePass>()->GetPipeline() != nullptr &&
               (system->FindPass<ECS::WireframeOverlayPass>()->GetPipeline() != nullptr ||
                !renderer->context->supportsFillModeNonSolid) &&
               sprites.GetRenderer() != nullptr && sprites.GetAtlas() != nullptr &&
               !system->FindPass<ECS::EffectsPass>()->IsEmpty() &&
               system->FindPass<ECS::ShadowPass>()->GetPipeline() != nullptr && local.GetSpotPipeline() != nullptr &&
               system->FindPass<ECS::SkyPass>()->GetPipeline() != nullptr;
    };
    ASSERT_TRUE(passesBuilt());
    const Renderer::ShadowMap* map = system->FindPass<ECS::ShadowPass>()->GetShadowMap();
    // Culling is fixed when a pipeline is made, so the change only requests a rebuild; the next
    // frame carries it out and clears the request.
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.backfaceCulling = true; });
    Frame();
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
    EXPECT_TRUE(passesBuilt()) << "a rebuild builds every pass again";
    // Compared by address: the rebuild replaces pipelines but must keep the shadow map's images.
    EXPECT_EQ(system->FindPass<ECS::ShadowPass>()->GetShadowMap(), map) << "images outlive the pipelines";
    EXPECT_FALSE((*system->FrameResources().frameSets).empty());
    EXPECT_EQ(NewValidationErrors(), 0u);

    system->Shutdown();
    EXPECT_EQ(system->FindPass<ECS::SkyPass>()->GetPipeline(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::ShadowPass>()->GetShadowMap(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetSpotPipeline(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::SpritePass>()->GetRenderer(), nullptr);
    EXPECT_TRUE(system->FindPass<ECS::EffectsPass>()->IsEmpty());
}

// Shutdown has to be repeatable, and the World must stay usable afterwards: it still holds the
// system and goes on updating it.
TEST_F(RenderSystemTest, ShutdownReleasesEverythingOnceAndKeepsTheWorld)
{
    system->Shutdown();
    EXPECT_FALSE(system->IsInitialized());
    EXPECT_EQ(system->FindPass<ECS::MeshPass>()->GetPipeline(), nullptr);
    EXPECT_TRUE(system->FrameResources().entities->GetRecords().empty());
    EXPECT_EQ(system->GetDescriptorPool(), VK_NULL_HANDLE);
    // The second call finds nothing left to release and must not release anything twice.
    system->Shutdown();
    world->Update(0.0f); // an uninitialised system draws nothing
}

// The expected counts fit one worker fewer than the hardware threads, kept between 2 and 7: 4
// gives 3, 1 is raised to 2, and 9 gives 8, cut to 7. Zero, which the standard library reports
// when the number is unknown, gives 7.
TEST(RenderSystemObjectsTest, WorkerCountsAndADetachedSystem)
{
    struct Workers {
        uint32_t hardware;
        uint32_t expected;
    };
    for (const Workers& w :
         {Workers{0, 7}, Workers{1, 2}, Workers{2, 2}, Workers{4, 3}, Workers{9, 7}, Workers{64, 7}}) {
        EXPECT_EQ(Renderer::ThreadPool::WorkerCountFor(w.hardware), w.expected) << w.hardware;
    }

    // Without a world and a renderer the passes and the gather still exist from construction on,
    // so callers can query them before any start-up.
    RenderSystem detached(nullptr, nullptr);
    ASSERT_NE(detached.FrameResources().gather, nullptr);
    EXPECT_TRUE(detached.FrameResources().gather->Meshes().empty());
    EXPECT_EQ(detached.FindPass<ECS::ShadowPass>()->GetShadowMap(), nullptr);
    detached.Initialize(); // no renderer: stays uninitialised
    EXPECT_FALSE(detached.IsInitialized());
}

// Shutdown must finish the queue and not drop it. Nothing waits on the futures, so with 50 tasks
// on 2 workers the full count relies on Shutdown running what is still queued.
TEST(RenderSystemObjectsTest, QueuedTasksRunBeforeThePoolStops)
{
    Renderer::ThreadPool pool;
    pool.Start(2);
    std::atomic<int> ran{0};
    std::vector<std::future<void>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(pool.Submit([&ran] { ran.fetch_add(1); }));
    }
    // The tasks write to a local counter by reference. Once this returns no worker is left that
    // could touch it.
    pool.Shutdown();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_EQ(pool.GetWorkerCount(), 0u);
}

// Shows the delay with plain numbers: work queued during the first frame survives the start of the
// second and runs at the start of the third, as the queue was made for 2 frames in flight.
TEST(DeferredReleaseQueueTest, ReleasesOnlyAfterTheFramesInFlight)
{
    Renderer::DeferredReleaseQueue queue(2);
    int released = 0;
    queue.OnFrameBegun();
    queue.Enqueue([&released] { ++released; });
    queue.OnFrameBegun();
    EXPECT_EQ(released, 0); // the previous frame may still be drawing
    queue.OnFrameBegun();
    EXPECT_EQ(released, 1);
    queue.Enqueue([&released] { ++released; });
    // Runs what is pending without waiting for frames. The total of 2 also shows that the first
    // entry was not run a second time.
    queue.ReleaseAll();
    EXPECT_EQ(released, 2);
}

} // namespace
