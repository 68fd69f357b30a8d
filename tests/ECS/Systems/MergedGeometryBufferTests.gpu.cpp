/*
 * Checks how many meshes share one vertex buffer and one index buffer. RangeAllocator is tested
 * first without a device, for first fit and for merging freed neighbours. The MergedGeometryBuffer
 * tests then upload meshes, read the packed data back from the GPU and compare the free lists of
 * both buffers. A mesh needs a range in each list, so a failure in one must not leave a range
 * taken in the other.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using Orvek::ECS::Vertex;
using Orvek::Renderer::FreeRange;
using Orvek::Renderer::MergedGeometryBuffer;
using Orvek::Renderer::MeshRange;
using Orvek::Renderer::RangeAllocator;

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::vector<FreeRange>& ranges)
{
    // Plain pairs of offset and count have == and can be printed by GoogleTest, so a whole free
    // list is compared in one check.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const FreeRange& range : ranges) {
        out.emplace_back(range.offset, range.count);
    }
    return out;
}

TEST(RangeAllocatorTest, FirstFitAndCoalescingInEveryReleaseOrder)
{
    struct Case {
        const char* name;
        std::vector<int> order; // which of the three blocks to release, in order
    };
    const Case cases[] = {
        {"left right middle", {0, 2, 1}}, {"middle left right", {1, 0, 2}}, {"right middle left", {2, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeAllocator allocator;
        allocator.Reset(100);
        // Elements in braces are evaluated from left to right, which guarantees that the blocks
        // are handed out in this order and start at 0, 10 and 30.
        const uint32_t offsets[3] = {allocator.Allocate(10), allocator.Allocate(20), allocator.Allocate(30)};
        const uint32_t counts[3] = {10, 20, 30};
        EXPECT_EQ(offsets[0], 0u);
        EXPECT_EQ(offsets[1], 10u);
        EXPECT_EQ(offsets[2], 30u);
        for (int block : c.order) {
            allocator.Release(offsets[block], counts[block]);
        }
        // Blocks 0 to 60 and the untouched tail of 40 must join into one range. Releasing the
        // middle block last is the case where one release has to merge on both sides.
        EXPECT_EQ(Pairs(allocator.Ranges()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 100}}));
    }
}

TEST(RangeAllocatorTest, FragmentedSpaceRefusesALargerRequest)
{
    RangeAllocator allocator;
    allocator.Reset(100);
    const uint32_t a = allocator.Allocate(50);
    const uint32_t b = allocator.Allocate(25);
    allocator.Allocate(25);
    // The two released blocks join into 0 to 75, while the last 25 stay allocated. A request for
    // 80 therefore fails and one for exactly 75 starts at 0.
    allocator.Release(a, 50);
    allocator.Release(b, 25);
    EXPECT_EQ(allocator.Allocate(80), RangeAllocator::kNone);
    EXPECT_EQ(allocator.Allocate(75), 0u);
}

class MergedGeometryBufferTest : public Orvek::Testing::VulkanTest {
protected:
    std::vector<Vertex> vertices = std::vector<Vertex>(8);
    std::vector<uint32_t> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
};

TEST_F(MergedGeometryBufferTest, PacksMeshesAndReadsThemBack)
{
    MergedGeometryBuffer merged(Context());
    ASSERT_TRUE(merged.Initialize(64, 128));
    vertices[3].position = {1.0f, 2.0f, 3.0f};
    const MeshRange first = merged.Upload(vertices.data(), 8, indices.data(), 12);
    // Uses only the first 6 indices, so vertex and index ranges advance by different amounts:
    // vertices 8 to 15, indices 12 to 17.
    const MeshRange second = merged.Upload(vertices.data(), 8, indices.data(), 6);
    ASSERT_TRUE(first.valid);
    ASSERT_TRUE(second.valid);
    EXPECT_EQ(second.vertexOffset, 8u);
    EXPECT_EQ(second.firstIndex, 12u);
    EXPECT_EQ(merged.GetUsedVertices(), 16u);
    EXPECT_EQ(merged.GetUsedIndices(), 18u);

    Vertex back;
    // Vertex 3 of the second mesh is element 8 + 3 = 11 of the shared buffer.
    ASSERT_TRUE(merged.GetVertexBuffer()->ReadData(&back, sizeof(back), sizeof(Vertex) * (8 + 3)));
    EXPECT_FLOAT_EQ(back.position.y, 2.0f);
    uint32_t index = 0;
    // Element 14 is the second mesh's third index. Had the upload added the vertex offset, it
    // would read 10 instead of 2.
    ASSERT_TRUE(merged.GetIndexBuffer()->ReadData(&index, 4, 4 * (12 + 2)));
    EXPECT_EQ(index, 2u); // stored unchanged, relative to the mesh's own first vertex

    merged.Free(first);
    merged.Free(second);
    EXPECT_EQ(merged.GetUsedVertices(), 0u);
    EXPECT_EQ(Pairs(merged.GetVertexFreeList()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 64}}));
    EXPECT_EQ(Pairs(merged.GetIndexFreeList()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 128}}));
}

TEST_F(MergedGeometryBufferTest, ExhaustionIsRefusedWithoutChangingTheFreeLists)
{
    MergedGeometryBuffer merged(Context());
    // Room for 16 vertices but only 12 indices: the first upload leaves 8 vertices free and no
    // index.
    ASSERT_TRUE(merged.Initialize(16, 12));
    Orvek::Testing::LogCapture log;

    // Index space runs out after the vertices fitted: the vertex list is exactly as before.
    const MeshRange tooManyIndices = merged.Upload(vertices.data(), 8, indices.data(), 12);
    ASSERT_TRUE(tooManyIndices.valid);
    const MeshRange refused = merged.Upload(vertices.data(), 8, indices.data(), 6);
    EXPECT_FALSE(refused.valid);
    EXPECT_EQ(Pairs(merged.GetVertexFreeList()), (std::vector<std::pair<uint32_t, uint32_t>>{{8, 8}}));
    EXPECT_TRUE(log.Contains("MergedGeometryBuffer: index space exhausted (12/12 used, requested 6)"));

    merged.Free(tooManyIndices);
    // The temporary vector lives until the end of this statement, so its pointer is valid
    // throughout the upload.
    const MeshRange whole = merged.Upload(std::vector<Vertex>(16).data(), 16, indices.data(), 3);
    ASSERT_TRUE(whole.valid);
    EXPECT_TRUE(merged.GetVertexFreeList().empty());
    // Nine indices are still free here, so the missing vertex alone causes the refusal.
    EXPECT_FALSE(merged.Upload(vertices.data(), 1, indices.data(), 3).valid);
    EXPECT_TRUE(log.Contains("MergedGeometryBuffer: vertex space exhausted (16/16 used, requested 1)"));

    // An empty mesh is refused without a message, which the unchanged line count shows.
    const size_t lines = log.Lines().size();
    EXPECT_FALSE(merged.Upload(vertices.data(), 0, indices.data(), 3).valid);
    EXPECT_FALSE(merged.Upload(vertices.data(), 3, indices.data(), 0).valid);
    EXPECT_EQ(log.Lines().size(), lines);
}

} // namespace
