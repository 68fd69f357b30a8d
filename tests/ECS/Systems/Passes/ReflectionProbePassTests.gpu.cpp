/*
 * Draws small scenes on the GPU to check how a reflection probe is baked into a cube map, bound to
 * the main descriptor sets and sampled by the lighting. The fixture sets up the log and camera
 * before the render system starts, and its helpers add walls, a probe and a mirror sphere. A test
 * queues a bake, lets an update outside a frame run it, then draws frames so the frame slots take
 * up the result. Outcomes are read from the log, the cube map's texels, the lighting buffer and
 * the final pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Systems/Passes/OITPass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/OITManager.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Support/CubeFaceReadback.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

/// A room of three emissive walls around the origin (red at +X, green at -X, blue floor) with a probe at its
/// centre whose box the camera stands in.
class ReflectionProbeSceneTest : public CapturedSceneTest {
protected:
    void BeforeInitialize() override
    {
        log = std::make_unique<LogCapture>();
        camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
        // The camera stands at z = 2.4, inside the probe's box, which ends at 2.9. With a blend
        // distance of 0.001 it is far enough from the faces for the probe to have its full weight.
        camera.SetLookAt({0.0f, 0.0f, 2.4f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
    }

    // The colour doubles as emission, so a wall shows it without depending on a light. With a half
    // thickness of 0.1, a wall centred at x = 3 has its inner face at 2.9.
    Entity AddWall(const Math::Vector3& position, const Math::Vector3& half, const Math::Vector3& colour)
    {
        const Entity wall = AddMesh(Box(half.x, half.y, half.z), position, false);
        ECS::MaterialComponent material;
        material.baseColor = colour;
        material.emissiveColor = colour;
        material.emissiveStrength = 1.0f;
        world->AddComponent(wall, material);
        return wall;
    }

    void BuildRoom()
    {
        AddWall({3.0f, 0.0f, 0.0f}, {0.1f, 3.0f, 3.0f}, {1.0f, 0.0f, 0.0f});
        AddWall({-3.0f, 0.0f, 0.0f}, {0.1f, 3.0f, 3.0f}, {0.0f, 1.0f, 0.0f});
        AddWall({0.0f, -3.0f, 0.0f}, {3.0f, 0.1f, 3.0f}, {0.0f, 0.0f, 1.0f});
    }

    // The box is relative to the probe's position, so at the origin it spans -2.9 to 2.9 in the
    // world, up to the walls' inner faces. The tiny blend distance confines fading to a thin band
    // at the box's faces.
    Entity AddProbe(const Math::Vector3& position, int32_t resolution = 32)
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world->AddComponent(entity, transform);
        ECS::ReflectionProbeComponent probe;
        probe.boxMin = {-2.9f, -2.9f, -2.9f};
        probe.boxMax = {2.9f, 2.9f, 2.9f};
        probe.resolution = resolution;
        probe.blendDistance = 0.001f;
        world->AddComponent(entity, probe);
        return entity;
    }

    Entity AddMirrorSphere()
    {
        ECS::MeshComponent sphere;
        Renderer::BuildUVSphere(sphere, 0.8f, 32, 16);
        const Entity entity = AddMesh(sphere, {0.0f, 0.0f, 0.0f}, false);
        ECS::MaterialComponent material;
        material.metallic = 1.0f;
        material.roughness = 0.0f;
        world->AddComponent(entity, material);
        return entity;
    }

    ECS::ReflectionProbePass& Pass() { return *system->FindPass<ECS::ReflectionProbePass>(); }
    Renderer::ReflectionProbeSystem& Probes() { return *Pass().GetProbeSystem(); }

    /// The centre texel of one layer of the entity's cube map.
    Rgb LayerCentre(Entity entity, uint32_t layer)
    {
        const Renderer::ProbeCubemap* cube = Probes().FindCubemap(entity);
        // ASSERT macros need a void function, so a missing cube map is reported as a non-fatal
        // failure and an empty colour is returned.
        if (cube == nullptr) {
            ADD_FAILURE() << "no cube map";
            return {};
        }
        const std::vector<uint8_t> texels = ReadImageLayer(renderer->context.get(), cube->Image(), cube->size, layer);
        if (texels.empty()) {
            ADD_FAILURE() << "layer " << layer << " cannot be read back";
            return {};
        }
        // Texels are four bytes each, row after row. For size 32 the centre is row 16, column 16:
        // (16 * 32 + 16) * 4 = 2112.
        const size_t i = (static_cast<size_t>(cube->size / 2) * cube->size + cube->size / 2) * 4;
        return {texels[i], texels[i + 1], texels[i + 2]};
    }

    /// Every main set names the fallback or the given view at binding 19, none anything else.
    void ExpectSetsHold(VkImageView allowed)
    {
        for (const auto* sets : {system->FrameResources().frameSets, system->FrameResources().offscreenSets}) {
            for (const VkDescriptorSet set : *sets) {
                const VkImageView held = Pass().HeldView(set);
                // Passing VK_NULL_HANDLE means only the fallback is accepted. The extra test keeps
                // a set that holds no view from passing merely because null equals null.
                EXPECT_TRUE(held == Pass().GetFallbackView() || (allowed != VK_NULL_HANDLE && held == allowed));
            }
        }
    }

    std::unique_ptr<LogCapture> log;
};

TEST_F(ReflectionProbeSceneTest, StartUpMakesTheTransparencyTargetsAndTheProbes)
{
    const std::vector<std::string> lines = log->Lines();
    auto find = [&lines](const char* text) {
        return std::find_if(lines.begin(), lines.end(),
                            [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const auto sets = find("OIT composite descriptor sets created");
    const auto pipeline = find("OIT composite pipeline created");
    const std::string size = "OIT manager initialized (" + std::to_string(renderer->GetSwapchainWidth()) + "x" +
                             std::to_string(renderer->GetSwapchainHeight()) + ")";
    const auto manager = find(size.c_str());
    const auto done = find("RenderSystem initialized");
    ASSERT_NE(done, lines.end());
    // A missing line yields end(), which is not less than any position, so with done known to be
    // found this chain also proves that the other three lines exist.
    EXPECT_TRUE(sets < pipeline && pipeline < manager && manager < done) << "in this order";
    ASSERT_NE(system->FindPass<ECS::OITPass>()->GetManager(), nullptr);
    EXPECT_TRUE(system->FindPass<ECS::OITPass>()->GetManager()->IsInitialized());
    ASSERT_NE(Pass().GetProbeSystem(), nullptr);
    EXPECT_TRUE(Probes().IsInitialized());
    EXPECT_NE(Pass().GetSHProbes(), nullptr);
    EXPECT_NE(Pass().GetGPUProbes(), nullptr);
    ExpectSetsHold(VK_NULL_HANDLE);
    // Needed beside the set check above: if the fallback were null, a set holding null would have
    // matched it.
    EXPECT_NE(Pass().GetFallbackView(), VK_NULL_HANDLE);
}

TEST_F(ReflectionProbeSceneTest, AnMsaaChangeRebuildsTheTransparencyComposite)
{
    ASSERT_GE(renderer->context->GetMaxUsableSampleCount(), 4) << "the device offers no 4x MSAA";
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.aaMode = ECS::AntiAliasingMode::Msaa4x; });
    Frame();
    ASSERT_EQ(renderer->msaaSamples, 4);
    ASSERT_NE(system->FindPass<ECS::OITPass>()->GetManager(), nullptr);
    ASSERT_NE(system->FindPass<ECS::OITPass>()->GetManager()->GetCompositePipeline(), nullptr);
    // In Vulkan a pipeline needs a compatible render pass, and the sample count is part of that
    // compatibility, so a pipeline made for another count cannot be kept.
    EXPECT_EQ(system->FindPass<ECS::OITPass>()->GetManager()->GetCompositePipeline()->GetRenderPass(),
              renderer->renderPass)
        << "built for the new main pass";
    Frame();
}

TEST_F(ReflectionProbeSceneTest, AFrameWritesTheChosenProbeIntoTheLightingBuffer)
{
    AddMirrorSphere();
    const Entity probe = AddProbe({0.0f, 0.0f, 0.0f});
    world->GetComponent<ECS::ReflectionProbeComponent>(probe)->intensity = 0.5f;
    // No bake runs in this test, so the flag is set without a cube map behind it; the last float
    // read below must still be 0.
    world->GetComponent<ECS::ReflectionProbeComponent>(probe)->baked = true; // as a scene file may say
    Renderer::SHProbe irradiance;
    irradiance.red[0] = 1.0f;
    irradiance.valid = true;
    Pass().GetSHProbes()->probes.push_back(irradiance);
    auto read = [&](uint32_t frame) {
        float values[16] = {};
        // Byte 464 starts four groups of four floats: irradiance, position with weight, box
        // minimum with blend distance, box maximum with the cube map flag.
        EXPECT_TRUE((*system->FrameResources().frameLighting)[frame]->ReadData(values, sizeof(values), 464));
        return std::vector<float>(values, values + 16);
    };
    // There is one lighting buffer per frame slot, so two frames are drawn to fill both.
    Frame();
    Frame();
    for (uint32_t frame = 0; frame < 2; ++frame) {
        const std::vector<float> v = read(frame);
        // The constant spherical harmonic basis, 0.2821, times pi gives about 0.8862 for a red
        // coefficient of 1.
        EXPECT_NEAR(v[0], 3.1415927f * 0.2821f, 1e-5f) << "irradiance, frame " << frame;
        EXPECT_EQ(v[3], 1.0f);
        EXPECT_EQ(v[4] + v[5] + v[6], 0.0f) << "probe position";
        EXPECT_FLOAT_EQ(v[7], 0.5f) << "weight x intensity";
        EXPECT_FLOAT_EQ(v[8], -2.9f) << "world box minimum";
        EXPECT_FLOAT_EQ(v[11], 0.001f) << "blend distance";
        EXPECT_FLOAT_EQ(v[12], 2.9f) << "world box maximum";
        EXPECT_EQ(v[15], 0.0f) << "no cube map: nothing was baked";
    }

    // Without meshes the probe fields stay empty.
    for (const Entity entity : std::vector<Entity>(world->GetEntitiesWith<ECS::MeshComponent>())) {
        world->RemoveComponent<ECS::MeshComponent>(entity);
    }
    Frame();
    Frame();
    for (uint32_t frame = 0; frame < 2; ++frame) {
        for (const float value : read(frame)) {
            EXPECT_EQ(value, 0.0f) << "frame " << frame;
        }
    }
}

TEST_F(ReflectionProbeSceneTest, BakingTheRoomPutsEachWallOnItsFace)
{
    BuildRoom();
    // The requested 16 is raised to 32, as the log lines and the cube map's size below confirm.
    const Entity probe = AddProbe({0.0f, 0.0f, 0.0f}, 16);
    Probes().QueueBake(probe);
    system->Update(0.0f); // outside a frame: the bake runs
    EXPECT_FALSE(Probes().HasPendingBakes());
    EXPECT_TRUE(log->Contains("Baking reflection probe at (0.0, 0.0, 0.0) resolution 32..."));
    EXPECT_TRUE(log->Contains("Reflection probe baked successfully (32x32 per face, 6 faces)"));
    EXPECT_FALSE(log->Contains("Probe bake face"));
    const ECS::ReflectionProbeComponent& baked = *world->GetComponent<ECS::ReflectionProbeComponent>(probe);
    EXPECT_TRUE(baked.baked);
    EXPECT_GE(baked.cubemapIndex, 0);
    ASSERT_NE(Probes().FindCubemap(probe), nullptr);
    EXPECT_EQ(Probes().FindCubemap(probe)->size, 32u);

    // Vulkan orders cube layers +X, -X, +Y, -Y, +Z, -Z, so the floor is layer 3.
    const Rgb plusX = LayerCentre(probe, 0);
    const Rgb minusX = LayerCentre(probe, 1);
    const Rgb minusY = LayerCentre(probe, 3);
    EXPECT_GT(plusX.r, 150);
    EXPECT_LT(plusX.g, 60);
    EXPECT_GT(minusX.g, 150);
    EXPECT_LT(minusX.r, 60);
    EXPECT_GT(minusY.b, 150);
    EXPECT_LT(minusY.r, 60);

    // Drawn frames afterwards stay validation-clean with the cube map bound.
    Frame();
    Frame();
    Frame();
    ExpectSetsHold(Probes().FindCubemap(probe)->View());
}

TEST_F(ReflectionProbeSceneTest, ABakeQueuedDuringAFrameWaitsForTheNextUpdateOutsideOne)
{
    BuildRoom();
    const Entity probe = AddProbe({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(renderer->BeginFrameVulkan());
    // Queueing only records the request. The update that follows finds a frame open and leaves the
    // request pending, since a bake has to begin frames of its own for the faces.
    Probes().QueueBake(probe);
    world->Update(0.0f);
    EXPECT_TRUE(Probes().HasPendingBakes()) << "inside the player's frame nothing is baked";
    EXPECT_EQ(Probes().FindCubemap(probe), nullptr);
    renderer->EndFrame();
    EXPECT_FALSE(log->Contains("Baking reflection probe"));

    system->Update(0.0f);
    EXPECT_FALSE(Probes().HasPendingBakes());
    EXPECT_FALSE(log->Contains("BeginFrame"));
    EXPECT_FALSE(log->Contains("Probe bake face"));
    EXPECT_FALSE(log->Contains("cubemap may have artifacts"));
    EXPECT_GT(LayerCentre(probe, 0).r, 150) << "a rendered face, not grey";
}

TEST_F(ReflectionProbeSceneTest, AFailedRebakeLeavesNoSetNamingTheDestroyedCubeMap)
{
    BuildRoom();
    AddMirrorSphere();
    const Entity probe = AddProbe({0.0f, 0.0f, 0.0f});
    Probes().QueueBake(probe);
    system->Update(0.0f);
    ASSERT_NE(Probes().FindCubemap(probe), nullptr);
    Frame();
    Frame();
    const VkImageView first = Probes().FindCubemap(probe)->View();
    ExpectSetsHold(first);

    // Inside a frame every face's frame fails to begin: the bake fails after its old cube map went.
    ASSERT_TRUE(renderer->BeginFrameVulkan());
    // The bake is called directly because a queued one would wait for the frame to end and then
    // succeed.
    EXPECT_FALSE(Probes().BakeProbeInternal(world.get(), system, probe));
    renderer->EndFrame();
    // The forced failure may cause validation errors; accepting them here leaves the final count
    // to the frames drawn afterwards.
    AcceptValidationErrors();
    EXPECT_TRUE(log->Contains("no face rendered"));
    EXPECT_EQ(Probes().FindCubemap(probe), nullptr);
    EXPECT_TRUE(world->GetComponent<ECS::ReflectionProbeComponent>(probe)->baked) << "the component is unchanged";
    // No frame has begun since the failure, so the sets must already be back on the fallback
    // without waiting for the next draw.
    ExpectSetsHold(VK_NULL_HANDLE);

    Frame();
    Frame();
    Frame();
    // This w is the cube map flag that the buffer test reads as its last float. It has to be 0
    // although the component still says baked.
    EXPECT_EQ(recorder->GetLastLighting().reflectionProbeBoxMax.w, 0.0f) << "no cube map to sample";
    EXPECT_EQ(NewValidationErrors(), 0u) << "the following frames are validation-clean";
}

TEST_F(ReflectionProbeSceneTest, AMirrorSphereReflectsTheBakedWalls)
{
    BuildRoom();
    AddMirrorSphere();
    const Entity probe = AddProbe({0.0f, 0.0f, 0.0f});
    // Before the bake: the unbaked probe draws what no probe draws.
    Frame();
    DrawAndCapture();
    const std::vector<uint8_t> unbaked = pixels;
    // The point lies at radius 0.78, on the sphere's front right. A ray from the camera arrives
    // along about (0.28, 0, -0.96) and leaves along about (0.96, 0, -0.28), so it ends on the +X
    // wall.
    const Rgb rightBefore = PixelAt({0.55f, 0.0f, 0.55f});
    world->RemoveComponent<ECS::ReflectionProbeComponent>(probe);
    Frame();
    DrawAndCapture();
    EXPECT_EQ(pixels, unbaked) << "an unbaked probe changes no pixel";

    // Baked from above the sphere (from inside it the faces would show its inside), box still the room's.
    world->GetComponent<ECS::TransformComponent>(probe)->position = {0.0f, 1.6f, 0.0f};
    world->AddComponent(probe, ECS::ReflectionProbeComponent{});
    ECS::ReflectionProbeComponent& component = *world->GetComponent<ECS::ReflectionProbeComponent>(probe);
    // The offsets count from the probe's new height: 1.6 - 4.5 = -2.9 and 1.6 + 1.3 = 2.9. The
    // world box is still the room, while the capture point is 0.8 above the sphere's top.
    component.boxMin = {-2.9f, -4.5f, -2.9f};
    component.boxMax = {2.9f, 1.3f, 2.9f};
    component.resolution = 64;
    component.blendDistance = 0.001f;
    Probes().QueueBake(probe);
    system->Update(0.0f);
    ASSERT_NE(Probes().FindCubemap(probe), nullptr);
    Frame(); // the frame slots take the chosen cube map at their next frame
    Frame();
    DrawAndCapture();
    const Rgb right = PixelAt({0.55f, 0.0f, 0.55f});
    const Rgb left = PixelAt({-0.55f, 0.0f, 0.55f});
    EXPECT_GT(right.r, right.g + 40) << "the +X side shows the red wall";
    EXPECT_GT(left.g, left.r + 40) << "the -X side shows the green wall";
    EXPECT_GT(right.r, rightBefore.r + 40) << "the reflection comes from the probe";
}

} // namespace
} // namespace Orvek::Testing
