/*
 * Runs the culling compute pass on a real device and reads its results back to the CPU. The
 * fixture's Cull records one pass, submits it and waits, so buffers can be read as soon as it
 * returns. One test follows objects from SubmitObjects to the visibility flags and the indirect
 * draws, another covers capacity limits and refused calls. The last needs no device and checks the
 * frustum planes alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ECS/Systems/ShaderFolder.h"
#include "Math/Matrix4.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using Orvek::Math::Matrix4;
using Orvek::Renderer::CullObject;
using Orvek::Renderer::GPUCullingSystem;

/// A unit box at x, drawn by the culled path when gpuDraw.
CullObject BoxAt(float x, uint32_t entityIndex, bool gpuDraw)
{
    CullObject object;
    for (int i = 0; i < 3; ++i) {
        object.boundsMin[i] = -0.5f;
        object.boundsMax[i] = 0.5f;
    }
    object.model = Matrix4::Translation({x, 0.0f, -5.0f});
    object.entityIndex = entityIndex;
    object.indexCount = 36;
    // Gives each box its own slice of 36 indices and 24 vertices. Box 3 starts at index 108 and
    // vertex 72, so a command read back from the GPU can be matched to its object.
    object.firstIndex = entityIndex * 36;
    object.vertexOffset = static_cast<int32_t>(entityIndex * 24);
    object.gpuDraw = gpuDraw ? 1 : 0;
    return object;
}

class GPUCullingTest : public Orvek::Testing::VulkanTest {
protected:
    Orvek::Testing::ShaderFolderScope folder;
    Orvek::Renderer::RenderCamera camera;

    void SetUp() override
    {
        VulkanTest::SetUp();
        // At the boxes' depth of 5 the view reaches about 5 * tan(30°) = 2.9 to each side, which
        // takes in x = -1, 0 and 1 and leaves out x = 40.
        camera.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    }

    /// Records and runs one culling pass; returns the draw bound.
    uint32_t Cull(GPUCullingSystem& culling)
    {
        Orvek::Renderer::OneTimeCommands commands(Context());
        EXPECT_TRUE(commands.Begin("culling test"));
        VkBuffer draws = VK_NULL_HANDLE;
        uint32_t bound = 0;
        EXPECT_TRUE(culling.ExecuteCulling(camera.GetViewMatrix(), camera.GetProjectionMatrix(),
                                           commands.GetCommandBuffer(), draws, bound));
        // Waiting here lets the caller read the GPU's buffers without further synchronisation.
        EXPECT_TRUE(commands.SubmitAndWait());
        return bound;
    }
};

TEST_F(GPUCullingTest, BothPipelinesExistAndVisibleObjectsGetDrawCommands)
{
    GPUCullingSystem culling(Context(), 1000);
    ASSERT_TRUE(culling.Initialize());
    ASSERT_TRUE(culling.HasPipeline());
    EXPECT_TRUE(culling.CreateHiZComputePipeline());
    EXPECT_TRUE(culling.HasHiZPipeline());

    // In view, far off to the side, in view but drawn elsewhere, in view.
    const std::vector<CullObject> objects = {BoxAt(0.0f, 0, true), BoxAt(40.0f, 1, true), BoxAt(1.0f, 2, false),
                                             BoxAt(-1.0f, 3, true)};
    culling.SubmitObjects(objects);
    EXPECT_EQ(culling.objectCount, 4u);
    // The bound is the number of objects submitted, an upper limit for the draws, and not the
    // number that turned out visible.
    EXPECT_EQ(Cull(culling), 4u);
    // The read-back happens when the pass is recorded, so the flags lag one submission behind.
    Cull(culling);
    // Flags follow submission order. Object 2 counts as visible although it gets no draw command
    // here.
    EXPECT_EQ(culling.visibilityFlags, (std::vector<uint32_t>{1, 0, 1, 1}));
    EXPECT_EQ(culling.visibleObjects, 3u);
    EXPECT_EQ(culling.culledObjects, 1);

    uint32_t drawCount = 0;
    ASSERT_TRUE(culling.GetDrawCountBufferObject()->ReadData(&drawCount, 4, 0));
    // Three objects are visible, but object 2 has gpuDraw 0, which leaves commands for 0 and 3.
    ASSERT_EQ(drawCount, 2u);
    // Each row has the layout of VkDrawIndexedIndirectCommand: index count, instance count, first
    // index, vertex offset, first instance.
    uint32_t commands[2][5] = {};
    ASSERT_TRUE(culling.GetIndirectDrawBufferObject()->ReadData(commands, sizeof(commands), 0));
    // Order of the appended commands is the GPU's; each names its object as first instance.
    std::vector<uint32_t> instances = {commands[0][4], commands[1][4]};
    std::sort(instances.begin(), instances.end());
    EXPECT_EQ(instances, (std::vector<uint32_t>{0, 3}));
    for (const auto& command : commands) {
        EXPECT_EQ(command[0], 36u);
        EXPECT_EQ(command[1], 1u);
        EXPECT_EQ(command[2], command[4] * 36);
        EXPECT_EQ(command[3], command[4] * 24);
    }
}

TEST_F(GPUCullingTest, TooManyObjectsAreTruncatedAndEmptyOrInvalidCallsRecordNothing)
{
    GPUCullingSystem culling(Context(), 8);
    ASSERT_TRUE(culling.Initialize());
    Orvek::Testing::LogCapture log;
    culling.SubmitObjects(std::vector<CullObject>(9, BoxAt(0.0f, 0, true)));
    EXPECT_TRUE(log.Contains("Too many objects (9), truncating to 8"));
    EXPECT_EQ(culling.objectCount, 8u);

    VkBuffer draws = VK_NULL_HANDLE;
    uint32_t bound = 7;
    EXPECT_FALSE(culling.ExecuteCulling(Matrix4(), Matrix4(), VK_NULL_HANDLE, draws, bound));
    EXPECT_TRUE(log.Contains("Invalid command buffer"));

    culling.SubmitObjects({});
    // Cull also expects ExecuteCulling to return true, so an empty scene is a success with a bound
    // of 0.
    EXPECT_EQ(Cull(culling), 0u);

    // Room for 8 objects of 192 bytes is 1536 bytes, and this is one byte more. The upload is cut
    // short yet still reports success, unlike the null pointer below.
    std::vector<uint8_t> tooLarge(8 * 192 + 1);
    EXPECT_TRUE(culling.UploadObjectData(tooLarge.data(), tooLarge.size()));
    EXPECT_TRUE(log.Contains("ObjectData upload truncated: 1537 > 1536 bytes"));
    EXPECT_FALSE(culling.UploadObjectData(nullptr, 16));
}

TEST(FrustumPlanesTest, PlanesAreNormalisedAndDegenerateOnesAreLeftAlone)
{
    Orvek::Renderer::RenderCamera camera;
    camera.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    const auto frustum = Orvek::Renderer::ExtractFrustumPlanes(camera.GetViewMatrix(), camera.GetProjectionMatrix());
    for (const auto& plane : frustum.planes) {
        EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1.0f, 1e-5f);
    }
    // Near plane faces -Z at distance 1: a point at z = -2 is inside it.
    EXPECT_GT(frustum.planes[4][2] * -2.0f + frustum.planes[4][3], 0.0f);

    Matrix4 zero;
    for (int i = 0; i < 16; ++i) {
        zero[i] = 0.0f;
    }
    // With all else zero, every plane normal has length 0. Dividing by that length would give
    // infinity or NaN, so the distance must come through as the 2 set here.
    zero(3, 3) = 2.0f;
    const auto degenerate = Orvek::Renderer::ExtractFrustumPlanes(Matrix4::Identity(), zero);
    EXPECT_FLOAT_EQ(degenerate.planes[0][3], 2.0f);
}

} // namespace
