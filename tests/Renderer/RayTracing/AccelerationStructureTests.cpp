/*
 * Checks the pure arithmetic around ray tracing on the CPU, with no Vulkan device: packing an
 * instance record, growing the instance buffer, laying out the shader binding table and stepping
 * the path tracer's sample count. The tests share no state, so they can run in any order. They are
 * table driven: a row holds the inputs beside the wanted results, and one loop feeds the rows to
 * the function under test. A new case is therefore a new row, with wanted values worked out by
 * hand rather than taken from the function.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Math/Matrix4.h"
#include "Renderer/RayTracing/AccelerationStructure.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTPipeline.h"

namespace {

using namespace Orvek;
using Renderer::PackInstance;

TEST(InstancePacking, RecordsFollowTheVulkanLayout)
{
    // The shear makes the matrix asymmetric. A transposed copy would put 0.25 at [1][0] and 0 at
    // [0][1], which the checks below tell apart.
    Math::Matrix4 world = Math::Matrix4::Translation({3.0f, -4.0f, 5.0f});
    world(0, 1) = 0.25f; // a shear in row 0, column 1
    struct Row {
        uint32_t customIndex;
        uint32_t mask;
        uint32_t sbtOffset;
        uint32_t flags;
        uint32_t wantIndex;
        uint32_t wantMask;
        uint32_t wantOffset;
        uint32_t wantFlags;
    };
    // Oversized inputs must be cut and not spill into the bit-field next to them: 0x12345678 keeps
    // 0x345678, 0x1FF keeps 0xFF and 0x105 keeps 0x05.
    const Row rows[] = {
        {7, 0xFF, 0, 1, 7, 0xFF, 0, 1},
        // Only the low 24 bits of the index and offset, the low 8 of mask and flags, reach the record.
        {0x12345678u, 0x1FFu, 0x01ABCDEFu, 0x105u, 0x345678u, 0xFFu, 0xABCDEFu, 0x05u},
        {0, 0, 0xFFFFFFu, 0, 0, 0, 0xFFFFFFu, 0},
    };
    for (const Row& row : rows) {
        // The reference has bits set in its upper half, so passing it through a 32-bit value would
        // fail the check.
        const VkAccelerationStructureInstanceKHR record =
            PackInstance(world, row.customIndex, row.mask, row.sbtOffset, row.flags, 0xABCDEF0012345678ull);
        EXPECT_EQ(record.instanceCustomIndex, row.wantIndex);
        EXPECT_EQ(record.mask, row.wantMask);
        EXPECT_EQ(record.instanceShaderBindingTableRecordOffset, row.wantOffset);
        EXPECT_EQ(record.flags, row.wantFlags);
        EXPECT_EQ(record.accelerationStructureReference, 0xABCDEF0012345678ull);
        // Row-major 3 x 4: the translation ends each row.
        EXPECT_FLOAT_EQ(record.transform.matrix[0][3], 3.0f);
        EXPECT_FLOAT_EQ(record.transform.matrix[1][3], -4.0f);
        EXPECT_FLOAT_EQ(record.transform.matrix[2][3], 5.0f);
        EXPECT_FLOAT_EQ(record.transform.matrix[0][1], 0.25f);
        EXPECT_FLOAT_EQ(record.transform.matrix[1][0], 0.0f);
        EXPECT_FLOAT_EQ(record.transform.matrix[1][1], 1.0f);
    }
    // The device steps through an instance array in 64-byte strides, so the host type must have
    // exactly this size.
    static_assert(sizeof(VkAccelerationStructureInstanceKHR) == 64);
}

TEST(InstanceCapacity, GrowsToTwiceTheCountAndIsReusedWhileLargeEnough)
{
    struct Row {
        uint32_t capacity;
        uint32_t count;
        uint32_t want;
    };
    // A count that fits keeps the old capacity, even at equality: 200 in 200 stays 200. One more
    // gives 2 x 201 = 402. The first row shows the floor of 64, which holds even for a count of
    // zero.
    const Row rows[] = {
        {0, 0, 64},      // a first build of nothing
        {0, 100, 200},   // twice the count
        {200, 150, 200}, // large enough: kept
        {200, 200, 200}, {200, 201, 402}, {64, 1, 64},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Renderer::InstanceCapacityFor(row.capacity, row.count), row.want)
            << row.capacity << " for " << row.count;
    }
}

TEST(ShaderBindingTable, RegionsFollowTheHandleAndBaseAlignment)
{
    using Renderer::RTShaderGroupDesc;
    // The first general group is the ray generation record and later general groups are misses, so
    // {general, general, hit} means one record of each kind.
    RTShaderGroupDesc general;
    general.type = 0;
    RTShaderGroupDesc hit;
    hit.type = 1;
    struct Row {
        const char* what;
        uint32_t handleSize, handleAlignment, baseAlignment;
        std::vector<RTShaderGroupDesc> groups;
        uint64_t rayGen, miss, hit, total, secondMissOffset, hitOffset;
    };
    // Records sit one aligned handle apart and regions start on the base alignment. In the last
    // row a 20-byte handle aligned to 16 takes 32 bytes, so two records fill a 64-byte region; the
    // second miss is at 64 + 32 = 96 and the first hit at 128.
    const Row rows[] = {
        {"32/32/64, one miss, one hit", 32, 32, 64, {general, general, hit}, 64, 64, 64, 192, 96, 128},
        {"two misses still fit one base-aligned region",
         32,
         32,
         64,
         {general, general, general, hit},
         64,
         64,
         64,
         192,
         96,
         128},
        {"no hit group keeps a one-record hit region", 32, 32, 64, {general, general}, 64, 64, 64, 192, 96, 128},
        {"lavapipe's 32/16/32", 32, 16, 32, {general, general, hit}, 32, 32, 32, 96, 64, 64},
        {"a handle rounded up to its alignment",
         20,
         16,
         64,
         {general, general, general, hit, hit},
         64,
         64,
         64,
         192,
         96,
         128},
    };
    for (const Row& row : rows) {
        const Renderer::SBTLayout layout =
            Renderer::ComputeSBTLayout(row.handleSize, row.handleAlignment, row.baseAlignment, row.groups);
        EXPECT_EQ(layout.rayGenSize, row.rayGen) << row.what;
        EXPECT_EQ(layout.missSize, row.miss) << row.what;
        EXPECT_EQ(layout.hitSize, row.hit) << row.what;
        EXPECT_EQ(layout.Size(), row.total) << row.what;
        EXPECT_EQ(layout.MissOffset(1), row.secondMissOffset) << row.what;
        EXPECT_EQ(layout.HitOffset(0), row.hitOffset) << row.what;
    }
}

TEST(PathTracerCount, StopsAtTheTargetAndRestartsOnACameraChange)
{
    struct Row {
        const char* what;
        uint32_t samples;
        uint32_t target;
        bool changed;
        bool trace;
        uint32_t samplesBeforeTrace;
    };
    // Reaching the target is decided before the camera change: 1024 of 1024 with a moved camera
    // still traces nothing and keeps its count. Below the target, a change drops the count to 0,
    // so the next sample replaces the old average.
    const Row rows[] = {
        {"the 1025th frame of a still camera traces nothing", 1024, 1024, false, false, 1024},
        {"converged stays converged even when the camera moved", 1024, 1024, true, false, 1024},
        {"a move at 500 averages from nothing", 500, 1024, true, true, 0},
        {"a still camera keeps averaging", 500, 1024, false, true, 500},
        {"a target of 0 traces nothing", 0, 0, true, false, 0},
    };
    for (const Row& row : rows) {
        const Renderer::PathTracerStep step = Renderer::NextPathTracerStep(row.samples, row.target, row.changed);
        EXPECT_EQ(step.trace, row.trace) << row.what;
        EXPECT_EQ(step.samples, row.samplesBeforeTrace) << row.what;
    }
}

} // namespace
