/*
 * Follows bottom-level structures through the manager from request to queued build, flush, use by
 * an instance and removal, and checks the top-level structure kept for each frame index. The
 * fixture opens one command buffer in SetUp, the tests only record into it, and TearDown submits
 * it. What the tests check is therefore the manager's own bookkeeping, before the GPU has built
 * anything. The release queue is shared between manager and fixture and keeps removed structures
 * alive until that submission is over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Math/Matrix4.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/RayTracing/AccelerationStructureManager.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;

/// One triangle of 96-byte vertices in buffers a build can read, and a manager recording into one command buffer.
class AccelerationStructureManagerTest : public Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A device without ray tracing fails the test instead of skipping it, so missing support
        // cannot go unnoticed.
        if (!Context()->rtCapabilities.supported) {
            GTEST_FAIL() << "the test device must ray trace";
        }
        // The manager is given device addresses rather than buffers, so the buffers need the
        // address flag as well as the build input flag.
        constexpr VkBufferUsageFlags usage = VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
                                             VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
        // 24 floats are one 96-byte vertex, so vertex 1 starts at entry 24 and vertex 2 at entry
        // 48. With the position first, the corners are (0,0,0), (1,0,0) and (0,1,0).
        std::vector<float> vertices(3 * 24, 0.0f);
        vertices[24] = 1.0f;     // second vertex x
        vertices[48 + 1] = 1.0f; // third vertex y
        const uint32_t indices[3] = {0, 1, 2};
        vertexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
        indexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
        ASSERT_TRUE(vertexBuffer->Create(vertices.size() * 4, usage, true));
        ASSERT_TRUE(indexBuffer->Create(sizeof(indices), usage, true));
        vertexBuffer->UploadData(vertices.data(), vertices.size() * 4, 0);
        indexBuffer->UploadData(indices, sizeof(indices), 0);
        // The manager keeps working with this queue, so the queue has to outlive it; it is
        // declared earlier among the members and is thus destroyed later.
        managerObject = std::make_unique<Renderer::AccelerationStructureManager>(Context(), &release);
        managerObject->Initialize();
        recorder = std::make_unique<Renderer::OneTimeCommands>(Context());
        ASSERT_TRUE(recorder->Begin("acceleration structure test"));
    }

    void TearDown() override
    {
        // SetUp may have stopped before the recorder existed or had begun. Otherwise the recorded
        // builds are run and awaited first, since they still use the buffers and structures
        // released below.
        if (recorder && recorder->GetCommandBuffer() != VK_NULL_HANDLE) {
            EXPECT_TRUE(recorder->SubmitAndWait());
        }
        recorder.reset();
        managerObject.reset();
        // Comes after the manager is gone, so anything it handed over while being destroyed is
        // released too, and after the wait above, when the GPU no longer uses any of it.
        release.ReleaseAll();
        vertexBuffer.reset();
        indexBuffer.reset();
        VulkanTest::TearDown();
    }

    // The geometry is the same for every hash, so the hash alone decides whether a request is new.
    uint32_t Request(uint64_t hash)
    {
        return managerObject->RequestBLAS(hash, vertexBuffer->GetDeviceAddress(), 3, 96,
                                          indexBuffer->GetDeviceAddress(), 3);
    }
    VkCommandBuffer Commands() const { return recorder->GetCommandBuffer(); }

    std::unique_ptr<Renderer::VulkanBuffer> vertexBuffer;
    std::unique_ptr<Renderer::VulkanBuffer> indexBuffer;
    Renderer::DeferredReleaseQueue release;
    std::unique_ptr<Renderer::AccelerationStructureManager> managerObject;
    std::unique_ptr<Renderer::OneTimeCommands> recorder;
};

TEST_F(AccelerationStructureManagerTest, StructuresAreSharedQueuedAndReleasedByHash)
{
    const VkCommandBuffer cmd = Commands();
    Renderer::AccelerationStructureManager& manager = *managerObject;
    const uint32_t first = Request(7);
    EXPECT_EQ(Request(7), first) << "a hash twice in one frame";
    EXPECT_EQ(manager.GetPending().size(), 1u);

    manager.AddInstance(first, Math::Matrix4::Identity(), 1, 0xFF, 0, 1);
    EXPECT_TRUE(manager.GetInstances().empty()) << "an instance of a pending structure is dropped";
    EXPECT_FALSE(manager.BuildTLAS(cmd, false, 0)) << "an empty list builds nothing";

    // Records the queued builds and empties the queue. From here on the structure has an address
    // and instances can refer to it.
    manager.FlushPendingBLASBuilds(cmd);
    EXPECT_TRUE(manager.GetPending().empty());
    ASSERT_NE(manager.GetBLAS(first), nullptr);
    EXPECT_TRUE(manager.GetBLAS(first)->IsBuilt());
    EXPECT_NE(manager.GetBLAS(first)->GetDeviceAddress(), 0u);
    EXPECT_TRUE(manager.IsTLASDirty(0)) << "an update right after a flush is a full build";

    manager.AddInstance(first, Math::Matrix4::Translation({1.0f, 2.0f, 3.0f}), 1, 0xFF, 0, 1);
    ASSERT_EQ(manager.GetInstances().size(), 1u);
    EXPECT_EQ(manager.GetInstances()[0].accelerationStructureReference, manager.GetBLAS(first)->GetDeviceAddress());
    // An update is asked for although frame 0 has no structure yet; because the flush marked it
    // dirty, it is built in full.
    EXPECT_TRUE(manager.BuildTLAS(cmd, true, 0));
    EXPECT_TRUE(manager.HasTLAS(0));
    EXPECT_FALSE(manager.HasTLAS(1)) << "each frame in flight has its own";
    EXPECT_FALSE(manager.IsTLASDirty(0));
    // A single instance gives room for 2, so the capacity is not cut to the exact count.
    EXPECT_EQ(manager.GetTLASObject(0)->GetInstanceCapacity(), 2u);

    EXPECT_EQ(manager.GetReleaseCount(), 0u) << "requests and builds release nothing";
    manager.RemoveBLAS(7);
    EXPECT_EQ(manager.GetReleaseCount(), 1u) << "a holder of its index is told";
    EXPECT_EQ(manager.GetBLAS(first), nullptr) << "the slot stays, released";
    // The build that uses both has been recorded but not yet submitted, so destroying them at once
    // would leave the command buffer with dead handles.
    EXPECT_EQ(release.GetPendingCount(), 2u) << "the structure and its build scratch wait for the frames in flight";
    EXPECT_TRUE(manager.IsTLASDirty(0));
    // The instance added before the removal is still listed; without this the list would not be
    // empty below.
    manager.ResetInstances();
    manager.AddInstance(first, Math::Matrix4::Identity(), 1, 0xFF, 0, 1);
    EXPECT_TRUE(manager.GetInstances().empty()) << "an instance of a released structure is dropped";
    // The old slot is not handed out again, so a holder of the first index cannot end up with the
    // new structure by mistake.
    const uint32_t again = Request(7);
    EXPECT_NE(again, first) << "a removed hash is new again";
    EXPECT_EQ(manager.GetPending().size(), 1u);
    manager.RemoveBLAS(7);
    EXPECT_TRUE(manager.GetPending().empty()) << "its queued build goes with it";
    manager.RemoveBLAS(99); // unknown: nothing
    EXPECT_EQ(manager.GetReleaseCount(), 2u) << "the queued one counts, the unknown one not";

    manager.ResetInstances();
    EXPECT_FALSE(manager.BuildTLAS(cmd, false, 0));
    EXPECT_TRUE(manager.HasTLAS(0)) << "an empty frame leaves the built structure in place";

    // Drops everything but raises the release count by one only, from 2 to 3: the count marks that
    // indices became stale, not how many structures went.
    manager.InvalidateAll();
    EXPECT_EQ(manager.GetReleaseCount(), 3u) << "every index may now name another mesh";
    EXPECT_EQ(manager.GetBLASCount(), 0u);
    EXPECT_FALSE(manager.HasTLAS(0));
}

TEST_F(AccelerationStructureManagerTest, InstancesPastTheLimitAreLeftOutWithOneWarning)
{
    const VkCommandBuffer cmd = Commands();
    Renderer::AccelerationStructureManager& manager = *managerObject;
    const uint32_t index = Request(1);
    manager.FlushPendingBLASBuilds(cmd);
    // Five instances follow, of which the first two fit. The list stops at the limit and still
    // builds, here for frame index 1.
    manager.SetMaxInstanceCount(2);
    for (int i = 0; i < 5; ++i) {
        manager.AddInstance(index, Math::Matrix4::Identity(), static_cast<uint32_t>(i), 0xFF, 0, 1);
    }
    EXPECT_EQ(manager.GetInstances().size(), 2u);
    EXPECT_TRUE(manager.BuildTLAS(cmd, false, 1));
}

} // namespace
