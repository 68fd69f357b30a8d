/*
 * Checks VulkanBuffer on a headless device along its two paths: host-visible buffers, which stay
 * mapped and are written directly, and device-local ones, which refuse mapping and direct upload
 * and are filled by a staged copy. ReadData serves both, so a round trip of Pattern bytes proves
 * the write and the read together. The remaining tests cover bounds, memory accounting and device
 * addresses.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;

namespace {

class VulkanBufferTest : public Orvek::Testing::VulkanTest {};

// Bytes count up from 7 and wrap after 255, so index 248 holds 255 and index 249 holds 0.
// Neighbouring bytes differ, which exposes a copy made at a shifted offset.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), static_cast<uint8_t>(7));
    return bytes;
}

TEST_F(VulkanBufferTest, HostVisibleBufferIsMappedForItsLifeAndRoundTrips)
{
    VulkanBuffer buffer(Context());
    ASSERT_TRUE(buffer.Create(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true));
    EXPECT_TRUE(buffer.IsPersistentlyMapped());
    void* mapping = buffer.Map();
    ASSERT_NE(mapping, nullptr);
    buffer.Unmap();
    EXPECT_EQ(buffer.Map(), mapping); // the persistent mapping survives Unmap

    const std::vector<uint8_t> data = Pattern(16);
    // 240 + 16 = 256, so this range ends exactly at the buffer's end and must still be accepted.
    EXPECT_TRUE(buffer.UploadData(data.data(), 16, 240));
    std::vector<uint8_t> back(16);
    ASSERT_TRUE(buffer.ReadData(back.data(), 16, 240));
    EXPECT_EQ(back, data);
}

TEST_F(VulkanBufferTest, UploadBoundsAreCheckedWithoutOverflow)
{
    VulkanBuffer buffer(Context());
    ASSERT_TRUE(buffer.Create(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true));
    const std::vector<uint8_t> data = Pattern(16);
    LogCapture log;
    // 241 + 16 is one byte too far; offset 257 is outside even with nothing to copy; and
    // UINT64_MAX + 16 wraps round to 15, which a check on the plain sum would let through.
    EXPECT_FALSE(buffer.UploadData(data.data(), 16, 241));
    EXPECT_FALSE(buffer.UploadData(data.data(), 0, 257));
    EXPECT_FALSE(buffer.UploadData(data.data(), UINT64_MAX, 16));
    EXPECT_EQ(log.Count("Data size + offset exceeds buffer size"), 3u);
    EXPECT_FALSE(buffer.UploadData(nullptr, 16, 0));
    EXPECT_TRUE(log.Contains("UploadData called with null data pointer"));
}

TEST_F(VulkanBufferTest, DeviceLocalBufferIsFilledAndReadThroughStaging)
{
    VulkanBuffer buffer(Context());
    // The transfer usages are needed because staged uploads copy into the buffer and ReadData
    // copies out of it.
    ASSERT_TRUE(buffer.Create(
        4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        false));
    LogCapture log;
    EXPECT_EQ(buffer.Map(), nullptr);
    EXPECT_TRUE(log.Contains("Cannot map device-local buffer"));
    const std::vector<uint8_t> data = Pattern(1000);
    EXPECT_FALSE(buffer.UploadData(data.data(), data.size(), 0));
    EXPECT_TRUE(log.Contains("UploadData called on device-local buffer - use host-visible buffer"));

    ASSERT_TRUE(buffer.UploadDataStaged(data.data(), data.size(), 96));
    std::vector<uint8_t> back(data.size());
    ASSERT_TRUE(buffer.ReadData(back.data(), back.size(), 96));
    EXPECT_EQ(back, data);
}

TEST_F(VulkanBufferTest, ZeroSizeFailsAndMemoryAccountingReturnsToItsStart)
{
    // Other allocations may already be counted in the context, so the test compares against this
    // start value and not against zero.
    const uint64_t start = Context()->allocatedBytes.load();
    {
        VulkanBuffer empty(Context());
        LogCapture log;
        EXPECT_FALSE(empty.Create(0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true));
        EXPECT_TRUE(log.Contains("Cannot create zero-size buffer"));
        EXPECT_EQ(Context()->allocatedBytes.load(), start);
    }
    {
        VulkanBuffer buffer(Context());
        ASSERT_TRUE(buffer.Create(1000, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false));
        // Vulkan may require more memory than the requested size, so the accounting is compared
        // with GetAllocatedSize and not with 1000.
        EXPECT_GE(buffer.GetAllocatedSize(), 1000u);
        EXPECT_EQ(Context()->allocatedBytes.load(), start + buffer.GetAllocatedSize());
        buffer.Destroy();
        EXPECT_EQ(Context()->allocatedBytes.load(), start);
        buffer.Destroy(); // repeatable
        EXPECT_EQ(buffer.GetBuffer(), VK_NULL_HANDLE);
    }
    // Checked again after the destructor has run, so bytes subtracted a second time would show
    // here.
    EXPECT_EQ(Context()->allocatedBytes.load(), start);
}

TEST_F(VulkanBufferTest, DeviceAddressOnlyWithTheAddressUsage)
{
    VulkanBuffer plain(Context());
    ASSERT_TRUE(plain.Create(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false));
    // Zero stands for no address, as the buffer was made without the address usage.
    EXPECT_EQ(plain.GetDeviceAddress(), 0u);
    if (!Context()->supportsBufferDeviceAddress) {
        GTEST_SKIP() << "Buffer device addresses are not enabled on this device";
    }
    VulkanBuffer addressed(Context());
    ASSERT_TRUE(
        addressed.Create(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT, false));
    EXPECT_NE(addressed.GetDeviceAddress(), 0u);
}

} // namespace
