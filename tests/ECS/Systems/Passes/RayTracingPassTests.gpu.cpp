/*
 * Renders small scenes on a real device with ray tracing and checks the images, buffers and
 * counters the pass leaves behind. A fixture sets the camera and the ray tracing switch before the
 * render system initializes, then each test adds a scene, applies settings, runs frames and reads
 * results once the device is idle. That order matters, because the subsystems are made at start-up
 * and the first frames only build the structures a trace needs. Derived fixtures start with ray
 * tracing off, unsupported or with its log captured, and another reads back the effect images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/GPUProbeList.h"
#include "Renderer/RayTracing/AccelerationStructureManager.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTEffectMath.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RTTranslucency.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/RayTracing/SurfelRadianceCache.h"
#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/HalfFloat.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using ECS::RayTracingPass;
using Testing::Box;
using Testing::HalfToFloat;

/// A floor, a box on it and a sun whose light travels along (1, -1, 0), so the box's shadow falls at +x of
/// it; seen from straight above at 96 x 64 with ray tracing on from the start.
class RayTracingTest : public Testing::SceneRenderTest {
protected:
    // The size is small enough to read whole images back, and it is written out as 96 and 64 in
    // the texel arithmetic below, which must change with it.
    uint32_t WindowWidth() const override { return 96; }
    uint32_t WindowHeight() const override { return 64; }

    void BeforeInitialize() override
    {
        // At height 10 the view covers about 8.7 units to each side while the floor ends at 6, so
        // the outermost columns show sky. With -z as the up direction, +x lies to the right in the
        // image and +z towards the bottom.
        camera.SetPerspective(60.0f, 96.0f / 64.0f, 0.1f, 100.0f);
        camera.SetLookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        system->SetCamera(&camera);
        // The switch has to be set before initialization: the pass creates its resources at
        // start-up, and enabling ray tracing later does not make up for it.
        system->SetRayTracingEnabled(RayTracingOn());
    }
    // A hook for the fixture that starts with the switch off. It is called from BeforeInitialize,
    // after construction, so the override takes effect.
    virtual bool RayTracingOn() const { return true; }

    void SetUp() override
    {
        SceneRenderTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a system that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        pass = system->FindPass<RayTracingPass>();
        ASSERT_NE(pass, nullptr);
    }

    /// Applies the scene's settings with ray tracing asked for, after change.
    template <typename Change>
    void ApplyRayTracing(Change change)
    {
        ChangeSettings([&](ECS::RenderSystemSettings& settings) {
            settings.rtEnabled = true;
            settings.aaMode = ECS::AntiAliasingMode::None;
            // These read the traced passes' own output: the denoiser, which works in place, hands it through.
            settings.rayTracing.denoiserIterations = 0;
            settings.rayTracing.denoiserTemporalAlpha = 1.0f;
            // Called last, so that a test can override what is set above.
            change(settings);
        });
    }

    void AddScene()
    {
        // Box takes half sizes: the floor's top lies at y = 0, and the box spans x from -0.5 to
        // 0.5 with its top at y = 1. Under the slanting sun its shadow therefore ends at x = 1.5,
        // and (1, 0, 0) lies within it. The floor is added before the box, an order the test that
        // looks up a structure by index relies on.
        ground = AddMesh(Box(6.0f, 0.05f, 6.0f), {0.0f, -0.05f, 0.0f});
        box = AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 0.5f, 0.0f});
        const Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f});
        // (0, 0, -1) turned a quarter about -y points along +x; an eighth about -z tilts it down.
        world->GetComponent<ECS::TransformComponent>(sun)->rotation =
            Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
            Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
        // The tests read images and mapped buffers right after this call, so the device must have
        // finished with them.
        renderer->WaitIdle();
    }

    /// The image's texels (general layout, R16 or RGBA16 floats) as floats, channels per texel.
    std::vector<float> Read(VkImage image, uint32_t width, uint32_t height, uint32_t channels)
    {
        Renderer::VulkanContext* context = renderer->context.get();
        Renderer::VulkanBuffer staging(context);
        const uint64_t bytes = uint64_t{width} * height * channels * 2;
        // EXPECT rather than ASSERT, here and below, because a fatal assertion can only be used in
        // a function that returns void.
        EXPECT_TRUE(staging.Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true));
        Renderer::OneTimeCommands commands(context);
        EXPECT_TRUE(commands.Begin("read back a traced image"));
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        // Takes the image from one layout to the other with broad stages and access masks, so one
        // helper serves both before and after the copy.
        auto barrier = [&](VkImageLayout from, VkImageLayout to) {
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.oldLayout = from;
            b.newLayout = to;
            b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
            b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &b);
        };
        barrier(VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        Renderer::RecordImageToBufferCopy(cmd, image, {width, height}, staging.GetBuffer());
        // The image goes back to the general layout, the one the next Read starts from.
        barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL);
        EXPECT_TRUE(commands.SubmitAndWait());
        std::vector<uint16_t> halves(bytes / 2);
        // Valid only after SubmitAndWait, since before that the copy may not have reached the
        // staging buffer. Each channel is a 16-bit half, so a one-channel image of 96 x 64 takes
        // 12288 bytes.
        std::memcpy(halves.data(), staging.Map(), bytes);
        std::vector<float> values(halves.size());
        for (size_t i = 0; i < halves.size(); ++i) {
            values[i] = HalfToFloat(halves[i]);
        }
        return values;
    }

    std::vector<float> Shadows()
    {
        const Renderer::RTShadows* shadows = pass->GetShadows();
        // One float per texel, so a result of TexelOf indexes it directly; four-channel images
        // need that index times 4.
        return Read(shadows->GetOutputImage(), shadows->GetWidth(), shadows->GetHeight(), 1);
    }

    /// The texel a world point lands on.
    size_t TexelOf(const Math::Vector3& point) const
    {
        // Projects with the camera as it is now, so call it after a camera change and not before.
        // For (1, 0, 0) seen from above, x / w is about 0.115, which gives (0.0577 + 0.5) x 96 =
        // 53.5 and so column 53. The point must lie in view, as nothing is clamped.
        const Math::Vector4 clip =
            const_cast<Renderer::RenderCamera&>(camera).GetViewProjectionMatrix() * Math::Vector4(point, 1.0f);
        const auto x = static_cast<size_t>((clip.x / clip.w * 0.5f + 0.5f) * 96.0f);
        const auto y = static_cast<size_t>((clip.y / clip.w * 0.5f + 0.5f) * 64.0f);
        return y * 96 + x;
    }

    /// The traced material record of entity in frame's buffer.
    Renderer::MaterialSSBO TracedRecord(uint32_t frame, Entity entity) const
    {
        Renderer::VulkanBuffer* buffer = pass->GetMaterialBuffer(frame);
        const uint32_t index = ECS::EntityIndex(entity);
        // Records are placed by entity index, so the buffer must reach to the end of record index.
        // The sum is done in 64 bits to keep it from wrapping. On failure the test is marked and
        // an empty record returned, because ASSERT cannot be used in a function with a result.
        if (buffer == nullptr || buffer->GetSize() < (uint64_t{index} + 1) * sizeof(Renderer::MaterialSSBO)) {
            ADD_FAILURE() << "no record of entity " << entity << " in frame " << frame;
            return {};
        }
        return static_cast<const Renderer::MaterialSSBO*>(buffer->Map())[index];
    }

    /// The instance of entity in the last frame's instance list; null without one.
    const VkAccelerationStructureInstanceKHR* InstanceOf(Entity entity) const
    {
        for (const VkAccelerationStructureInstanceKHR& instance : pass->GetManager()->GetInstances()) {
            // An instance's custom index has only 24 bits, so the entity is cut to its low 24 bits
            // before comparing. The pointer returned leads into the manager's list, so look it up
            // again after another frame.
            if (instance.instanceCustomIndex == (static_cast<uint32_t>(entity) & 0xFFFFFFu)) {
                return &instance;
            }
        }
        return nullptr;
    }

    // Found in SetUp and owned by the render system. The two entities below stay null until
    // AddScene has run.
    RayTracingPass* pass = nullptr;
    Entity ground = ECS::kNullEntity;
    Entity box = ECS::kNullEntity;
};

TEST_F(RayTracingTest, StartsEveryPartThisSystemHasAndTheSummarySaysSo)
{
    // No frame has run yet, so these parts come from initialization alone.
    ASSERT_TRUE(pass->IsStarted());
    ASSERT_NE(pass->GetManager(), nullptr);
    ASSERT_NE(pass->GetShadows(), nullptr);
    ASSERT_NE(pass->GetPathTracer(), nullptr);
    EXPECT_EQ(pass->GetShadows()->GetWidth(), 96u);
    EXPECT_EQ(pass->GetShadows()->GetHeight(), 64u);
    EXPECT_NE(pass->GetSet(0), VK_NULL_HANDLE);
    EXPECT_NE(pass->GetSet(1), pass->GetSet(0)); // one per frame in flight
    EXPECT_EQ(pass->GetMaterialCapacity(0), RayTracingPass::kInitialMaterialEntries);
}

TEST_F(RayTracingTest, ShadowIsZeroUnderTheBoxOneInTheOpenAndOnTheSky)
{
    AddScene();
    // With radius 0 each pixel sends a single straight ray at the sun, so the results are exactly
    // 0 or 1 and can be compared without a tolerance.
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(4);
    ASSERT_TRUE(pass->TracedLastFrame());
    const std::vector<float> shadow = Shadows();
    EXPECT_FLOAT_EQ(shadow[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f) << "in the box's shadow";
    EXPECT_FLOAT_EQ(shadow[TexelOf({-2.0f, 0.0f, 1.0f})], 1.0f) << "open floor";
    EXPECT_FLOAT_EQ(shadow[TexelOf({0.0f, 1.0f, 0.0f})], 1.0f) << "the box's top";
    // Row 32 is the middle of the image; its first and last texels look past the floor's edges.
    // Nothing is hit there, which must read as lit.
    EXPECT_FLOAT_EQ(shadow[32 * 96 + 0], 1.0f) << "sky left of the floor";
    EXPECT_FLOAT_EQ(shadow[32 * 96 + 95], 1.0f) << "sky right of the floor";
    const Renderer::LightData& data = pass->GetLastLightData();
    EXPECT_NEAR(data.lightDir[0], 0.7071068f, 1e-4f);
    EXPECT_NEAR(data.lightDir[1], -0.7071068f, 1e-4f);
    EXPECT_EQ(data.directionalLightCount, 1u);
    EXPECT_FLOAT_EQ(data.screenSize[0], 96.0f);
    EXPECT_FLOAT_EQ(data.cameraPos[1], 10.0f);
}

TEST_F(RayTracingTest, APositiveRadiusSoftensTheEdge)
{
    AddScene();
    // Returns how many texels have a mean over six frames that is neither clearly dark nor clearly
    // lit. A texel that is in shadow in one frame of six has a mean of 0.83 and counts; one that
    // reads the same 0 or 1 each time does not.
    auto meanOver = [&](float radius) {
        ApplyRayTracing([&](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = radius; });
        std::vector<float> sum(96 * 64, 0.0f);
        // These frames are not added to the mean; they let the structures be built and the new
        // radius take effect.
        Frames(2);
        for (int i = 0; i < 6; ++i) {
            Frames(1);
            const std::vector<float> shadow = Shadows();
            for (size_t t = 0; t < sum.size(); ++t) {
                sum[t] += shadow[t] / 6.0f;
            }
        }
        size_t partial = 0;
        for (const float mean : sum) {
            partial += mean > 0.05f && mean < 0.95f ? 1 : 0;
        }
        return partial;
    };
    EXPECT_EQ(meanOver(0.0f), 0u) << "a straight ray per pixel gives a hard edge";
    EXPECT_GT(meanOver(0.3f), 5u) << "scattered rays give a penumbra";
}

TEST_F(RayTracingTest, BadValuesAreKeptSafe)
{
    // Made before the settings are applied, since the warning about the bounces is logged at that
    // moment.
    Testing::LogCapture log;
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rayTracing.pathTracerMaxBounces = 0xFFFFFFFFu; // -1 in the scene file
        settings.rayTracing.shadowMaxDistance = -5.0f;
        settings.rayTracing.shadowRadius = NAN;
        settings.rayTracing.pathTracerFireflyClamp = INFINITY;
    });
    const uint32_t limit = renderer->context->rtCapabilities.maxRayRecursionDepth;
    // Too many bounces are cut to what the device allows, not to a fixed number, because a trace
    // deeper than the device's recursion limit is invalid. The negative distance rises to 0.001,
    // while the NaN and the infinity leave the defaults of 0.01 and 10.
    EXPECT_EQ(pass->GetPathTracer()->maxBounces, limit);
    EXPECT_EQ(log.Count("Path tracer: 4294967295 bounces asked for"), 1u);
    EXPECT_FLOAT_EQ(pass->GetShadows()->maxDistance, 0.001f);
    EXPECT_FLOAT_EQ(pass->GetShadows()->radius, 0.01f);
    EXPECT_FLOAT_EQ(pass->GetPathTracer()->fireflyClamp, 10.0f);
}

TEST_F(RayTracingTest, PathTracerConvergesToTheSkyStopsAtTheTargetAndRestartsOnAMove)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rtMode = ECS::RayTracingMode::PathTracer;
        settings.rayTracing.pathTracerTargetSPP = 3;
    });
    // Twice the target of three samples, which leaves room for the first frames that build
    // structures without tracing.
    Frames(6);
    Renderer::PathTracer& tracer = *pass->GetPathTracer();
    EXPECT_EQ(tracer.GetSampleCount(), 3u) << "stops at the target";
    Frames(2);
    EXPECT_EQ(tracer.GetSampleCount(), 3u);
    // The path tracer's image has four channels, hence the factor 4 in the indices below.
    const std::vector<float> image = Read(tracer.GetOutputImage(), 96, 64, 4);
    // A ray past the floor's edge misses: the sky's colour for its direction.
    const size_t sky = (32 * 96 + 0) * 4;
    // The centre of texel (0, 32) in clip space: 0.5 / 96 x 2 - 1 = -1 + 1/96 across and 32.5 / 64
    // x 2 - 1 = 1/64 down. Unprojecting it at depth 0 and at depth 1 gives two points on the
    // camera ray.
    const Math::Vector4 nearPoint =
        camera.GetViewProjectionMatrix().Inverse() * Math::Vector4(-1.0f + 1.0f / 96, 0.0f + 1.0f / 64, 0.0f, 1.0f);
    const Math::Vector4 farPoint =
        camera.GetViewProjectionMatrix().Inverse() * Math::Vector4(-1.0f + 1.0f / 96, 0.0f + 1.0f / 64, 1.0f, 1.0f);
    Math::Vector3 direction = farPoint.XYZ() / farPoint.w - nearPoint.XYZ() / nearPoint.w;
    direction =
        direction / std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // The sky blends from white to (0.5, 0.7, 1.0) as the ray turns upwards. Here the ray points
    // down with y near -0.76, so t is about 0.12 and red about 0.94.
    const float t = 0.5f * (direction.y + 1.0f);
    EXPECT_NEAR(image[sky + 0], 1.0f + (0.5f - 1.0f) * t, 0.02f);
    EXPECT_NEAR(image[sky + 1], 1.0f + (0.7f - 1.0f) * t, 0.02f);
    EXPECT_NEAR(image[sky + 2], 1.0f, 0.01f);
    // The floor is grey bounce light, darker than the sky.
    EXPECT_LT(image[TexelOf({-2.0f, 0.0f, 1.0f}) * 4], image[sky]);

    camera.SetLookAt({0.5f, 10.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Frames(1);
    EXPECT_EQ(tracer.GetSampleCount(), 1u) << "a move restarts the average";
    // The block for this frame still says 0 samples, so the old average gets no weight, while the
    // tracer's own count has already gone up to 1.
    EXPECT_EQ(pass->GetLastLightData().accumulatedSamples, 0u);
    EXPECT_EQ(pass->GetLastLightData().frameCount, 1u);
}

TEST_F(RayTracingTest, RemovingHidingAndReplacingBetweenFramesKeepsTheTraceRight)
{
    AddScene();
    std::vector<Entity> extras;
    for (int i = 0; i < 4; ++i) {
        extras.push_back(AddMesh(Box(0.2f, 0.2f, 0.2f), {-3.0f + static_cast<float>(i), 0.2f, -2.0f}));
    }
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    ASSERT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f);
    // Kept to show below that releasing structures does not lower the count.
    const size_t built = pass->GetManager()->GetBLASCount();

    world->GetComponent<ECS::TransformComponent>(extras[0])->visible = false;
    // Frame and not Frames in these steps, so that no extra wait for the device separates a change
    // from the frames before it.
    Frame();
    world->RemoveComponent<ECS::MeshComponent>(extras[1]);
    Frame();
    // A new mesh in place of the old one: its buffers (and perhaps their addresses) are new.
    world->AddComponent(extras[2], Box(0.3f, 0.3f, 0.3f));
    Frame();
    world->DestroyEntity(extras[3]);
    Frame();
    world->RemoveComponent<ECS::MeshComponent>(box);
    Frames(3);
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 1.0f) << "the removed box casts nothing";
    // What is left: the floor and the replaced mesh, each once.
    EXPECT_EQ(pass->GetManager()->GetInstances().size(), 2u);
    EXPECT_NE(InstanceOf(ground), nullptr);
    EXPECT_NE(InstanceOf(extras[2]), nullptr);
    for (const Entity gone : {box, extras[0], extras[1], extras[3]}) {
        EXPECT_EQ(InstanceOf(gone), nullptr) << gone;
    }
    // The box was the second mesh added, so its structure has index 1. Releasing it leaves a null
    // entry while the count does not fall, and the indices other meshes hold keep their meaning.
    EXPECT_GE(pass->GetManager()->GetBLASCount(), built);
    EXPECT_EQ(pass->GetManager()->GetBLAS(1), nullptr) << "the box's structure was released";
}

TEST_F(RayTracingTest, AStructureReleasedUnderAnUnchangedMeshIsBuiltAgain)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    ASSERT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f);
    // The box's structure goes while its buffers stay, as when retired geometry is handed back at the same
    // addresses: the next frames ask for it again instead of using the one released.
    const ECS::EntityGPUBuffers* record = system->FrameResources().entities->Find(box);
    ASSERT_NE(record, nullptr);
    pass->OnGeometryRetired(*record);
    // The box's key is unchanged, so a pass that compared keys alone would see nothing to do and
    // keep the released structure.
    Frames(3);
    EXPECT_EQ(pass->GetManager()->GetInstances().size(), 2u) << "the floor and the box";
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f) << "the box casts again";
}

TEST_F(RayTracingTest, AMeshReplacedByATallerOneIsTracedWithItsNewShape)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    ASSERT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f);
    // A lit point just past the first shadow, which ends at x = 1.5. It must turn dark for the
    // taller mesh, which an old structure would not do.
    ASSERT_EQ(Shadows()[TexelOf({2.0f, 0.0f, 0.0f})], 1.0f);
    // Three times as tall: its top at 2, so its shadow reaches 2.5 along the light.
    world->RemoveComponent<ECS::MeshComponent>(box);
    world->AddComponent(box, Box(0.5f, 1.5f, 0.5f));
    Frames(3);
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({2.0f, 0.0f, 0.0f})], 0.0f) << "the taller box's shadow";
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({3.0f, 0.0f, 0.0f})], 1.0f) << "past it";
}

TEST_F(RayTracingTest, StructuresAllForgottenUnderTheSameMeshesAreAskedForAgain)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    ASSERT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f);
    // Every index the manager handed out goes; the floor, hidden for a frame, asks after the box, so the box now
    // holds the index the floor had.
    pass->GetManager()->InvalidateAll();
    world->GetComponent<ECS::TransformComponent>(ground)->visible = false;
    Frames(2);
    world->GetComponent<ECS::TransformComponent>(ground)->visible = true;
    Frames(3);
    ASSERT_TRUE(pass->TracedLastFrame());
    EXPECT_EQ(pass->GetManager()->GetInstances().size(), 2u) << "the floor and the box";
    const VkAccelerationStructureInstanceKHR* floor = InstanceOf(ground);
    const VkAccelerationStructureInstanceKHR* boxInstance = InstanceOf(box);
    ASSERT_TRUE(floor != nullptr && boxInstance != nullptr);
    // If the floor were still traced through its old index, it would be drawn with the box's
    // structure and the two references would be equal.
    EXPECT_NE(floor->accelerationStructureReference, boxInstance->accelerationStructureReference)
        << "each traced with its own structure";
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 0.0f) << "the box casts again";
}

TEST_F(RayTracingTest, AMovedAndRecolouredBoxReachesItsInstanceAndEachFramesMaterials)
{
    AddScene();
    world->GetComponent<ECS::MaterialComponent>(box)->baseColor = {0.2f, 0.4f, 0.6f};
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    // Each frame in flight has its own material buffer, so a record must be found in every one of
    // them, not only in the buffer used last.
    for (uint32_t frame = 0; frame < Renderer::kFramesInFlight; ++frame) {
        EXPECT_FLOAT_EQ(TracedRecord(frame, box).matBaseColor[1], 0.4f) << frame;
        EXPECT_FLOAT_EQ(TracedRecord(frame, ground).matBaseColor[1], 1.0f) << frame;
    }
    world->GetComponent<ECS::MaterialComponent>(box)->baseColor = {0.9f, 0.1f, 0.3f};
    world->GetComponent<ECS::TransformComponent>(box)->position = {-1.5f, 0.5f, 0.0f};
    // Two frames, so that both buffers are used once after the change. An edit marked as done
    // after the first upload would leave the old colour in the other one.
    Frames(2);
    for (uint32_t frame = 0; frame < Renderer::kFramesInFlight; ++frame) {
        EXPECT_FLOAT_EQ(TracedRecord(frame, box).matBaseColor[1], 0.1f) << frame;
        EXPECT_FLOAT_EQ(TracedRecord(frame, ground).matBaseColor[1], 1.0f) << frame;
    }
    const VkAccelerationStructureInstanceKHR* moved = InstanceOf(box);
    ASSERT_NE(moved, nullptr);
    // The instance transform is a 3 x 4 matrix with rows first, so column 3 of row 0 is the x
    // position.
    EXPECT_FLOAT_EQ(moved->transform.matrix[0][3], -1.5f);
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({1.0f, 0.0f, 0.0f})], 1.0f) << "the box's old shadow is gone";
    // The moved box spans x from -2 to -1, so its shadow now ends at x = 0.
    EXPECT_FLOAT_EQ(Shadows()[TexelOf({-0.5f, 0.0f, 0.0f})], 0.0f) << "in its new one";
}

TEST_F(RayTracingTest, ARecordBufferGrownForANewEntityHoldsTheUnchangedRecordsToo)
{
    AddScene();
    world->GetComponent<ECS::MaterialComponent>(box)->baseColor = {0.2f, 0.4f, 0.6f};
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.shadowRadius = 0.0f; });
    Frames(3);
    ASSERT_EQ(pass->GetMaterialCapacity(0), RayTracingPass::kInitialMaterialEntries);
    // A mesh at an entity index past the buffers' entries: each frame's buffer is made anew.
    while (ECS::EntityIndex(world->CreateEntity()) < RayTracingPass::kInitialMaterialEntries) {
    }
    const Entity far = AddMesh(Box(0.2f, 0.2f, 0.2f), {-2.0f, 0.2f, 2.0f});
    Frames(3);
    for (uint32_t frame = 0; frame < Renderer::kFramesInFlight; ++frame) {
        ASSERT_GT(pass->GetMaterialCapacity(frame), ECS::EntityIndex(far)) << frame;
        // The box's material has not changed since the old buffer was filled. A new buffer that
        // received changed records only would lack this one.
        EXPECT_FLOAT_EQ(TracedRecord(frame, box).matBaseColor[1], 0.4f) << frame;
        EXPECT_FLOAT_EQ(TracedRecord(frame, far).matBaseColor[1], 1.0f) << frame;
    }
}

TEST_F(RayTracingTest, AllocationsAreBackAfterShutdown)
{
    Renderer::VulkanContext* context = renderer->context.get();
    Renderer::DeferredReleaseQueue releaseQueue;
    ECS::EntityGPUBufferStore store(world.get(), renderer.get(), releaseQueue);
    // A second pass with its own buffer store and release queue, so that what it allocates and
    // frees is not mixed up with the running system's pass.
    RayTracingPass own(RayTracingPass::Sources{renderer.get(), &store, nullptr, &releaseQueue});
    // Taken after the objects are constructed and before Start, so the difference is what Start
    // allocates.
    const uint64_t before = context->allocatedBytes.load();
    ECS::ScenePassSetup setup;
    setup.rayTracing = true;
    own.Start(setup);
    ASSERT_TRUE(own.IsStarted());
    EXPECT_GT(context->allocatedBytes.load(), before + RayTracingPass::kNEEBufferSize);
    own.ShutdownRayTracing();
    // Resources handed to the release queue stay allocated until it is emptied, so this has to
    // come before the count is compared.
    releaseQueue.ReleaseAll();
    EXPECT_EQ(context->allocatedBytes.load(), before);
}

class RayTracingOffTest : public RayTracingTest {
protected:
    bool RayTracingOn() const override { return false; }
    void BeforeInitialize() override
    {
        // Created here and not with the fixture's own members at start, so that it is in place
        // just before the initialization whose messages are checked.
        log = std::make_unique<Testing::LogCapture>();
        RayTracingTest::BeforeInitialize();
    }
    std::unique_ptr<Testing::LogCapture> log;
};

TEST_F(RayTracingOffTest, TheSwitchOffCreatesNothingAndALaterRtEnabledNeither)
{
    EXPECT_EQ(log->Count("Ray tracing disabled by configuration"), 1u);
    EXPECT_FALSE(log->Contains("Initializing ray tracing subsystems"));
    EXPECT_FALSE(pass->IsStarted());
    EXPECT_EQ(pass->GetManager(), nullptr);
    EXPECT_EQ(pass->GetSetLayout(), VK_NULL_HANDLE);
    AddScene();
    // An empty change is enough: ApplyRayTracing itself asks for ray tracing.
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    Frames(3);
    EXPECT_FALSE(pass->IsStarted());
    EXPECT_FALSE(pass->TracedLastFrame());
}

class RayTracingUnsupportedTest : public RayTracingTest {
protected:
    void BeforeInitialize() override
    {
        log = std::make_unique<Testing::LogCapture>();
        // Saved before the flag is cleared, so that TearDown can put back the device's real
        // capabilities.
        saved = renderer->context->rtCapabilities;
        renderer->context->rtCapabilities.supported = false; // as on a device without ray tracing
        RayTracingTest::BeforeInitialize();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has failed, and then there may be no renderer. The
        // capabilities are restored before the base class takes things down.
        if (renderer) {
            renderer->context->rtCapabilities = saved;
        }
        RayTracingTest::TearDown();
    }
    std::unique_ptr<Testing::LogCapture> log;
    Renderer::RTCapabilities saved;
};

TEST_F(RayTracingUnsupportedTest, ADeviceWithoutRayTracingCreatesNothing)
{
    // The switch is on in this fixture, so the message must name the device and not the
    // configuration as the reason.
    EXPECT_EQ(log->Count("Ray tracing not supported on this device, RT features disabled"), 1u);
    EXPECT_FALSE(log->Contains("Initializing ray tracing subsystems"));
    EXPECT_FALSE(pass->IsStarted());
    EXPECT_EQ(pass->GetSet(0), VK_NULL_HANDLE);
}

// Differs from the base fixture only in capturing the log from before initialization.
class RayTracingStartTest : public RayTracingTest {
protected:
    void BeforeInitialize() override
    {
        log = std::make_unique<Testing::LogCapture>();
        RayTracingTest::BeforeInitialize();
    }
    std::unique_ptr<Testing::LogCapture> log;
};

TEST_F(RayTracingStartTest, TheSummaryLineNamesWhatExists)
{
    EXPECT_EQ(log->Count("Ray tracing subsystems initialized (shadows=yes, reflections=yes, AO=yes, GI=yes, "
                         "pathtracer=yes, restir=yes, surfel_cache=yes)"),
              1u);
    for (const char* line :
         {"RT Shadows initialized (96x64)", "RT Reflections initialized (96x64)", "RT AO initialized (96x64)",
          "RT GI initialized (96x64)", "RT Translucency initialized (96x64)", "RT Caustics initialized (96x64)"}) {
        EXPECT_EQ(log->Count(line), 1u) << line;
    }
    EXPECT_FALSE(log->Contains("initialization failed"));
    EXPECT_EQ(log->Count("AccelerationStructureManager initialized"), 1u);
    // One reservoir for each pixel: 96 x 64 = 6144.
    EXPECT_EQ(log->Count("ReSTIR initialized (96x64, 6144 reservoirs, 8 initial candidates, temporal=available, "
                         "spatial=available)"),
              1u);
    // Tiles of 32 pixels: 96 / 32 = 3 across and 64 / 32 = 2 down.
    EXPECT_EQ(log->Count("Radiance cache initialized (96x64, 3x2 tiles of 32 px)"), 1u);
    EXPECT_EQ(log->Count("Surfel radiance cache initialized (65536 max surfels, 0.5 radius, 50.0m camera range)"), 1u);
    EXPECT_EQ(log->Count("RT descriptor set written"), 0u) << "not before the first structure";
}

TEST_F(RayTracingStartTest, ReservoirsAndBothCachesRunInTheFrameWithoutValidationErrors)
{
    AddScene();
    AddLight(1, {1.0f, 2.0f, 1.0f});
    AddLight(2, {-1.0f, 3.0f, 0.0f});
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rayTracing.restir.enabled = true;
        settings.rayTracing.restir.temporalReuse = true;
        settings.rayTracing.restir.spatialReuse = true;
        settings.rayTracing.radianceCache.enabled = true;
        settings.rayTracing.surfelCache.enabled = true;
    });
    Renderer::ReSTIR& restir = *pass->GetReSTIR();
    Renderer::RadianceCache& tiles = *pass->GetRadianceCache();
    ASSERT_TRUE(restir.enabled && tiles.enabled && pass->GetSurfelCache()->enabled);
    EXPECT_TRUE(tiles.IsInvalidatePending()) << "a new cache refreshes every tile";
    Frames(3); // the first frames build the structures the set needs
    ASSERT_TRUE(pass->TracedLastFrame());
    // Read after the trace has started, so that the flips counted from here on are those of full
    // frames.
    const uint32_t index = restir.GetCurrentIndex();
    EXPECT_FALSE(tiles.IsInvalidatePending()) << "cleared by the update";
    Frames(3);
    // Three frames make an odd number of flips, so the index must end on the other one of its two
    // values. After an even number it would be back where it began, just as if it had never
    // flipped.
    EXPECT_EQ(restir.GetCurrentIndex(), index ^ 1u) << "one flip a frame";
    EXPECT_FALSE(tiles.IsInvalidatePending()) << "a still camera asks for nothing";
    EXPECT_EQ(log->Count("RT descriptor set written (all 28 bindings)"), 2u) << "once per frame in flight";

    camera.SetLookAt({0.5f, 10.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Frames(1);
    EXPECT_FALSE(tiles.IsInvalidatePending()) << "the move's request was consumed in the same frame";
    EXPECT_EQ(pass->GetSurfelCache()->GetSurfelCount(), 0u);

    // Switched off, the cache records nothing (its request stays) and keeps its resources.
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rayTracing.restir.enabled = true;
        settings.rayTracing.radianceCache.enabled = false;
    });
    // The move asks for a refresh, but with the cache off no update runs to take the request, so
    // it is still pending after two frames.
    camera.SetLookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Frames(2);
    EXPECT_TRUE(tiles.IsInvalidatePending());
    EXPECT_NE(tiles.GetTileBuffer(), nullptr);
    EXPECT_NE(tiles.GetOutputView(), VK_NULL_HANDLE);
}

TEST_F(RayTracingStartTest, HostileValuesWarnAndFramesGoOn)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        ECS::RayTracingSettings& rt = settings.rayTracing;
        // These lists are filled by position, so a field added to or moved within the settings
        // structs changes which value lands where.
        rt.restir = {true, 4000000000u, 0.0f, true, 0xFFFFFFFFu, NAN, INFINITY, true, 1000u, 1e30f, NAN, -INFINITY};
        rt.radianceCache = {true, 0u, NAN, INFINITY, NAN, 1e30f, false};
        rt.surfelCache = {true, 0xFFFFFFFFu, NAN, 1e30f, INFINITY, false, NAN, -INFINITY, NAN, 0u, 0xFFFFFFFFu};
    });
    EXPECT_EQ(log->Count("restirSpatialNeighbors 1000 is more than 64"), 1u);
    EXPECT_EQ(log->Count("restirSpatialRadius 1e+30 is beyond the screen diagonal"), 1u);
    EXPECT_EQ(log->Count("surfelCachePlacementInterval 0"), 1u);
    const Renderer::SurfelRadianceCache& surfels = *pass->GetSurfelCache();
    EXPECT_EQ(surfels.ActiveSurfels(), 65536u) << "the buffer made at start-up bounds the passes";
    // 65536 surfels in 1024 groups is 64 to a group, so the whole buffer is updated each time and
    // no more than that.
    EXPECT_EQ(surfels.UpdateGroupCount(), 1024u) << "the fraction is at most 1";
    EXPECT_EQ(pass->GetReSTIR()->spatialNeighbors, 64u);
    // The radius is cut to the screen's diagonal, sqrt(96² + 64²), which is about 115.4 pixels. A
    // larger one could not reach further pixels.
    EXPECT_NEAR(pass->GetReSTIR()->spatialRadius, std::sqrt(96.0f * 96.0f + 64.0f * 64.0f), 1e-3f);
    Frames(5);
    EXPECT_TRUE(pass->TracedLastFrame());
    EXPECT_FALSE(log->Contains("[ERROR]"));
}

/// The traced effects after the shadows on the same scene, their images read back.
class RayTracedEffectsTest : public RayTracingTest {
protected:
    std::vector<float> Image(const Renderer::RTEffectPass* effect)
    {
        // Four channels are assumed for any format other than the single half float that ambient
        // occlusion uses.
        const uint32_t channels = effect->GetOutputFormat() == VK_FORMAT_R16_SFLOAT ? 1 : 4;
        return Read(effect->GetOutputImage(), effect->GetWidth(), effect->GetHeight(), channels);
    }

    /// The mean of the effect's image over frames traced one after another (each with its own random rays).
    std::vector<float> MeanOver(const Renderer::RTEffectPass* effect, int frames)
    {
        std::vector<float> sum;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            const std::vector<float> image = Image(effect);
            // Sizes the sum on the first frame; later calls change nothing, as the image keeps its
            // size.
            sum.resize(image.size(), 0.0f);
            for (size_t t = 0; t < image.size(); ++t) {
                sum[t] += image[t] / static_cast<float>(frames);
            }
        }
        return sum;
    }

    /// The camera ray through a texel's centre.
    Math::Vector3 RayThrough(size_t texel)
    {
        // The reverse of TexelOf: column and row are taken from the index, moved to the texel's
        // centre and scaled to -1..1. It expects a plain texel index, not one multiplied by the
        // channels.
        const float x = (static_cast<float>(texel % 96) + 0.5f) / 96.0f * 2.0f - 1.0f;
        const float y = (static_cast<float>(texel / 96) + 0.5f) / 64.0f * 2.0f - 1.0f;
        const Math::Matrix4 inverse = camera.GetViewProjectionMatrix().Inverse();
        const Math::Vector4 nearPoint = inverse * Math::Vector4(x, y, 0.0f, 1.0f);
        const Math::Vector4 farPoint = inverse * Math::Vector4(x, y, 1.0f, 1.0f);
        // Both points are divided by w before the subtraction, because the inverse projection
        // gives them different w values.
        return (farPoint.XYZ() / farPoint.w - nearPoint.XYZ() / nearPoint.w).Normalized();
    }

    static constexpr size_t kSkyLeft = 32 * 96 + 0; ///< past the floor's edge: nothing drawn
    static constexpr size_t kSkyRight = 32 * 96 + 95;
};

TEST_F(RayTracedEffectsTest, AmbientOcclusionDarkensTheBoxsFootAndLeavesTheOpenAndTheSky)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    Frames(2);
    // One frame of random rays is too noisy to compare with a limit, so eight are averaged.
    const std::vector<float> ao = MeanOver(pass->GetAmbientOcclusion(), 8);
    float foot = 0.0f;
    for (const float z : {-0.3f, 0.0f, 0.3f}) {
        // These points lie 0.1 in front of the box's face at x = 0.5. The open point further down
        // is 2.5 away from the box along x and along z, beyond the default radius of 2.
        foot += ao[TexelOf({0.6f, 0.0f, z})] / 3.0f;
    }
    const float open = ao[TexelOf({-3.0f, 0.0f, 3.0f})];
    EXPECT_FLOAT_EQ(open, 1.0f) << "nothing within the radius";
    EXPECT_LT(foot, 0.85f) << "the box hides part of the sky";
    EXPECT_GT(foot, 0.2f);
    EXPECT_FLOAT_EQ(ao[kSkyLeft], 1.0f);
    EXPECT_FLOAT_EQ(ao[kSkyRight], 1.0f);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().aoRadius, 2.0f);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().aoPower, 1.5f);

    // A radius too short to reach the box sees nothing anywhere.
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.aoRadius = -1.0f; });
    const std::vector<float> shortRays = MeanOver(pass->GetAmbientOcclusion(), 2);
    EXPECT_FLOAT_EQ(shortRays[TexelOf({0.6f, 0.0f, 0.0f})], 1.0f);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().aoRadius, 0.001f);
}

TEST_F(RayTracedEffectsTest, ReflectionsShowTheSkyWhereTheFloorSeesItAndGreyWhereItSeesTheBox)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    Frames(3);
    std::vector<float> image = Image(pass->GetReflections());
    // From straight above every reflection of the floor goes up past the box into the sky.
    const size_t open = TexelOf({-2.0f, 0.0f, 1.0f});
    const Math::Vector3 up = Renderer::Reflect(RayThrough(open), {0.0f, 1.0f, 0.0f});
    const Math::Vector3 sky = Renderer::ReflectionSkyColour(up);
    EXPECT_NEAR(image[open * 4 + 0], sky.x, 0.01f);
    EXPECT_NEAR(image[open * 4 + 1], sky.y, 0.01f);
    EXPECT_NEAR(image[open * 4 + 2], sky.z, 0.01f);
    EXPECT_FLOAT_EQ(image[open * 4 + 3], 0.0f) << "a miss";
    for (const size_t texel : {kSkyLeft, kSkyRight}) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(image[texel * 4 + c], 0.0f) << "nothing drawn";
        }
    }
    EXPECT_FLOAT_EQ(pass->GetLastLightData().reflectionMaxDistance, 50.0f);

    // From the side, the floor in front of the box mirrors the box's face.
    camera.SetLookAt({3.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Frames(2);
    image = Image(pass->GetReflections());
    // Computed after the camera has moved, since TexelOf uses the present view. The ray comes in
    // along (-2, -3, 0) and leaves along (-2, 3, 0), so it meets the box's face at x = 0.5 at a
    // height of 0.75, below its top at 1.
    const size_t mirror = TexelOf({1.0f, 0.0f, 0.0f});
    const Math::Vector3 towardsBox = Renderer::Reflect(RayThrough(mirror), {0.0f, 1.0f, 0.0f});
    // Guards the premise: if the reflected ray did not head towards -x, the comparison with the
    // hit colour would mean nothing.
    ASSERT_LT(towardsBox.x, 0.0f);
    const Math::Vector3 grey = Renderer::ReflectionHitColour(towardsBox);
    EXPECT_NEAR(image[mirror * 4 + 0], grey.x, 0.01f);
    EXPECT_NEAR(image[mirror * 4 + 2], grey.z, 0.01f);
    EXPECT_FLOAT_EQ(image[mirror * 4 + 3], 1.0f) << "a hit";
    const size_t behind = TexelOf({-1.5f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(image[behind * 4 + 3], 0.0f) << "behind the box the floor sees the sky";

    // A reflection that must end before it starts is kept valid, and so meets nothing.
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) { settings.rayTracing.reflectionMaxDistance = 0.0f; });
    Frames(2);
    image = Image(pass->GetReflections());
    EXPECT_FLOAT_EQ(image[mirror * 4 + 3], 0.0f);
}

TEST_F(RayTracedEffectsTest, TheProbeListReachesTheTracedPasses)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rayTracing.reflectionSDFFallback = true;
        settings.rayTracing.reflectionSDFMaxDistance = 40.0f;
    });
    Frames(2);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().sdfFallback, 0.0f) << "no probe: no fall-back";
    EXPECT_FLOAT_EQ(pass->GetLastLightData().sdfMaxDistance, 0.0f);

    Renderer::GPUProbeList* probes = system->FindPass<ECS::ReflectionProbePass>()->GetGPUProbes();
    ASSERT_NE(probes, nullptr);
    // Puts 300 records straight into the list the passes share, without any probe in the world.
    // For the light block it only matters that the list is no longer empty.
    probes->records.resize(300);
    Frames(2);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().sdfFallback, 1.0f);
    EXPECT_FLOAT_EQ(pass->GetLastLightData().sdfMaxDistance, 40.0f);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(RayTracedEffectsTest, GlobalIlluminationCoversGeometryScaledByItsIntensity)
{
    AddScene();
    auto frameAt = [&](float intensity) {
        ApplyRayTracing([&](ECS::RenderSystemSettings& settings) {
            settings.rayTracing.giEnabled = true;
            settings.rayTracing.giIntensity = intensity;
            // The open point is 2.5 from the box along x, so rays of this length cannot reach it.
            settings.rayTracing.giMaxDistance = 0.5f; // the open floor's rays all reach the sky
        });
        Frames(3);
        return Image(pass->GetGlobalIllumination());
    };
    const size_t open = TexelOf({-3.0f, 0.0f, 2.0f});
    for (const float intensity : {1.0f, 3.0f}) {
        SCOPED_TRACE(intensity);
        const std::vector<float> gi = frameAt(intensity);
        // The sky seen upwards: mix((0.4, 0.45, 0.5), (0.6, 0.8, 1.0), t) x 0.5 with t in [0.5, 1].
        EXPECT_GE(gi[open * 4 + 0], 0.25f * intensity - 0.005f);
        EXPECT_LE(gi[open * 4 + 0], 0.30f * intensity + 0.005f);
        EXPECT_GE(gi[open * 4 + 2], 0.375f * intensity - 0.005f);
        EXPECT_LE(gi[open * 4 + 2], 0.50f * intensity + 0.005f);
        for (const Math::Vector3& point :
             {Math::Vector3{-3.0f, 0.0f, 2.0f}, Math::Vector3{0.0f, 1.0f, 0.0f}, Math::Vector3{0.6f, 0.0f, 0.0f}}) {
            // Alpha marks covered geometry and is not scaled by the intensity.
            EXPECT_FLOAT_EQ(gi[TexelOf(point) * 4 + 3], 1.0f) << "geometry";
        }
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(gi[kSkyLeft * 4 + c], 0.0f);
        }
        EXPECT_FLOAT_EQ(pass->GetLastLightData().giIntensity, intensity);
    }
}

TEST_F(RayTracedEffectsTest, TranslucencyWeighsByFresnelAndWritesNothingAtGrazingViews)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    pass->GetTranslucency()->enabled = true; // nothing in the settings enables it
    Frames(3);
    std::vector<float> image = Image(pass->GetTranslucency());
    for (const Math::Vector3& point : {Math::Vector3{0.0f, 1.0f, 0.0f}, Math::Vector3{-2.0f, 0.0f, 1.0f}}) {
        const size_t texel = TexelOf(point);
        // The surfaces looked at face straight up, so the cosine of the viewing angle is simply
        // minus the ray's y.
        const float cosTheta = -RayThrough(texel).y;
        const float weight = Renderer::TranslucencyWeight(cosTheta);
        EXPECT_NEAR(image[texel * 4 + 3], weight, 0.002f) << point.x;
        // The refracted ray goes down through the slab and meets its far face: grey facing up.
        EXPECT_NEAR(image[texel * 4 + 0] / weight, 0.6f, 0.03f) << point.x;
    }
    // 0.48 is half of what is left after reflection: (1 - 0.04) x 0.5.
    EXPECT_NEAR(image[TexelOf({0.0f, 1.0f, 0.0f}) * 4 + 3], 0.48f, 0.002f) << "head-on: F = 0.04";
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(image[kSkyLeft * 4 + c], 0.0f);
    }

    // Just above a wide floor with a narrow view: the rows next to the horizon see it at a grazing angle.
    world->GetComponent<ECS::TransformComponent>(box)->visible = false;
    // The old floor's top lies at y = 0 just like the new one's, so it is hidden and the two do
    // not compete for the same pixels.
    world->GetComponent<ECS::TransformComponent>(ground)->visible = false;
    AddMesh(Box(200.0f, 0.05f, 200.0f), {0.0f, -0.05f, 0.0f});
    camera.SetPerspective(2.0f, 96.0f / 64.0f, 0.1f, 1000.0f);
    // The target is set so that the view tilts 0.3 degrees down. With 2 degrees over 64 rows, one
    // row is 1/32 of a degree, or about 0.00055 in the cosine, which puts four or five rows into
    // the grazing band below 0.0025.
    camera.SetLookAt({0.0f, 0.05f, 0.0f}, {0.0f, 0.05f - 0.3f * 0.0174533f * 100.0f, -100.0f}, {0.0f, 1.0f, 0.0f});
    Frames(3);
    image = Image(pass->GetTranslucency());
    size_t grazing = 0;
    size_t weighted = 0;
    for (size_t row = 0; row < 64; ++row) {
        const size_t texel = row * 96 + 48;
        const float cosTheta = -RayThrough(texel).y;
        // Rows at or above the horizon are left out, and so are those between 0.0025 and 0.008,
        // where the weight is too near its cut-off to say which way it goes.
        if (cosTheta > 0.0f && cosTheta < 0.0025f) {
            ++grazing;
            EXPECT_FLOAT_EQ(image[texel * 4 + 3], 0.0f) << "row " << row;
            EXPECT_FLOAT_EQ(image[texel * 4 + 0], 0.0f) << "row " << row;
        } else if (cosTheta > 0.008f) {
            ++weighted;
            EXPECT_GT(image[texel * 4 + 3], Renderer::kMinTranslucencyWeight) << "row " << row;
        }
    }
    // Without these two counts the test would pass even if no row fell into either band.
    EXPECT_GT(grazing, 2u);
    EXPECT_GT(weighted, 2u);
}

TEST_F(RayTracedEffectsTest, CausticsCarryTheLightsColourOnGeometryOnly)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    // Set on the pass itself, after the settings are applied, because they have no field for it.
    pass->GetCaustics()->enabled = true;
    Frames(3);
    const std::vector<float> image = Image(pass->GetCaustics());
    // The last point lies in the box's shadow and is expected to read the same as the open floor.
    // The sun is white, so its three colour channels are 1.
    for (const Math::Vector3& point :
         {Math::Vector3{-2.0f, 0.0f, 1.0f}, Math::Vector3{0.0f, 1.0f, 0.0f}, Math::Vector3{1.0f, 0.0f, 0.0f}}) {
        const size_t texel = TexelOf(point) * 4;
        EXPECT_FLOAT_EQ(image[texel + 0], 1.0f) << point.x;
        EXPECT_FLOAT_EQ(image[texel + 1], 1.0f) << point.x;
        EXPECT_FLOAT_EQ(image[texel + 2], 1.0f) << point.x;
        EXPECT_NEAR(image[texel + 3], 0.3f, 0.001f) << point.x;
    }
    for (const size_t texel : {kSkyLeft, kSkyRight}) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(image[texel * 4 + c], 0.0f);
        }
    }
    EXPECT_FLOAT_EQ(pass->GetLastLightData().causticsMaxDistance, 50.0f);
}

TEST_F(RayTracedEffectsTest, ADisabledPassIsNotDispatchedAndKeepsItsLastImage)
{
    AddScene();
    ApplyRayTracing([](ECS::RenderSystemSettings&) {});
    Frames(3);
    // Made but never enabled: still the start-up's clear.
    for (const Renderer::RTEffectPass* idle :
         {static_cast<const Renderer::RTEffectPass*>(pass->GetTranslucency()),
          static_cast<const Renderer::RTEffectPass*>(pass->GetCaustics()),
          static_cast<const Renderer::RTEffectPass*>(pass->GetGlobalIllumination())}) {
        const std::vector<float> image = Image(idle);
        EXPECT_EQ(image[TexelOf({-2.0f, 0.0f, 1.0f}) * 4 + 3], 0.0f);
    }
    const std::vector<float> before = Image(pass->GetAmbientOcclusion());
    const std::vector<float> reflectionsBefore = Image(pass->GetReflections());
    ApplyRayTracing([](ECS::RenderSystemSettings& settings) {
        settings.rayTracing.aoEnabled = false;
        settings.rayTracing.reflectionsEnabled = false;
    });
    // The scene is changed too, so a pass that still ran would write a different image. That is
    // what gives the exact comparison below its value.
    world->RemoveComponent<ECS::MeshComponent>(box);
    Frames(3);
    EXPECT_TRUE(pass->TracedLastFrame());
    EXPECT_EQ(Image(pass->GetAmbientOcclusion()), before);
    EXPECT_EQ(Image(pass->GetReflections()), reflectionsBefore);
}

TEST_F(RayTracedEffectsTest, EachPassNamesItsOwnFailureAndSuccess)
{
    // Builds one kind of pass through the shared base type, and holds the messages it must log
    // when its image cannot be made and when it has started.
    struct Row {
        std::function<std::unique_ptr<Renderer::RTEffectPass>(Renderer::VulkanContext*)> make;
        const char* imageFailure;
        const char* initialized;
    };
    const Row rows[] = {
        {[](auto* c) { return std::make_unique<Renderer::RTReflections>(c); },
         "RTReflections: Failed to create output image", "RT Reflections initialized (16x8)"},
        {[](auto* c) { return std::make_unique<Renderer::RTAmbientOcclusion>(c); },
         "RTAmbientOcclusion: Failed to create output image", "RT AO initialized (16x8)"},
        {[](auto* c) { return std::make_unique<Renderer::RTGlobalIllumination>(c); },
         "RTGlobalIllumination: Failed to create output image", "RT GI initialized (16x8)"},
        {[](auto* c) { return std::make_unique<Renderer::RTTranslucency>(c); },
         "RTTranslucency: Failed to create output image", "RT Translucency initialized (16x8)"},
        {[](auto* c) { return std::make_unique<Renderer::RTCaustics>(c); }, "RTCaustics: Failed to create output image",
         "RT Caustics initialized (16x8)"},
    };
    Renderer::VulkanContext* context = renderer->context.get();
    for (const Row& row : rows) {
        // A new capture for each row, so each message must come from this row's pass and is
        // counted from zero.
        Testing::LogCapture log;
        // Without an image the pass would be traced with a null view: it does not start.
        const auto empty = row.make(context);
        // An image of size 0 x 0 is not allowed in Vulkan, which makes this a simple way to have
        // the image creation fail.
        EXPECT_FALSE(empty->Initialize(0, 0, pass->GetSetLayout())) << row.imageFailure;
        EXPECT_EQ(log.Count(row.imageFailure), 1u);
        EXPECT_FALSE(empty->IsInitialized());
        const auto sized = row.make(context);
        EXPECT_TRUE(sized->Initialize(16, 8, pass->GetSetLayout())) << row.initialized;
        EXPECT_EQ(log.Count(row.initialized), 1u);
        EXPECT_NE(sized->GetOutputView(), VK_NULL_HANDLE);
        // A device without the trace entry point: false, and only the shadow pass says why.
        const auto unloaded = row.make(nullptr);
        EXPECT_FALSE(unloaded->Initialize(16, 8, pass->GetSetLayout()));
        EXPECT_FALSE(log.Contains("vkCmdTraceRaysKHR not available"));
    }
}

} // namespace
