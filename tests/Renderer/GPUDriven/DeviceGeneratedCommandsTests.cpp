/*
 * Checks the choices made before device-generated commands are used: the dispatch size, the
 * extension, and the refusal to start without a context. None of it needs a GPU.
 */
#include <gtest/gtest.h>

#include "Renderer/GPUDriven/DeviceGeneratedCommands.h"
#include "Support/LogCapture.h"

namespace {

using Orvek::Renderer::ChooseDgcExtension;
using Orvek::Renderer::DgcExtension;
using Orvek::Renderer::DgcGroupCount;

// The division rounds up so a partly filled last group still runs: 65 objects need 2 groups, and
// 100000 / 64 = 1562.5 needs 1563. No objects means no groups.
TEST(DeviceGeneratedCommandsTest, DispatchCoversEveryObjectInGroupsOf64)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {64, 1}, {65, 2}, {100000, 1563}};
    for (const auto& c : cases) {
        EXPECT_EQ(DgcGroupCount(c[0]), c[1]) << c[0] << " objects";
    }
}

TEST(DeviceGeneratedCommandsTest, ThePublishedExtensionIsPreferred)
{
    EXPECT_EQ(ChooseDgcExtension(true, true), DgcExtension::EXT);
    EXPECT_EQ(ChooseDgcExtension(true, false), DgcExtension::EXT);
    EXPECT_EQ(ChooseDgcExtension(false, true), DgcExtension::NV);
    EXPECT_EQ(ChooseDgcExtension(false, false), DgcExtension::None);
}

TEST(DeviceGeneratedCommandsTest, WithoutAContextNothingStartsAndNothingIsRecorded)
{
    Orvek::Testing::LogCapture log;
    Orvek::Renderer::DeviceGeneratedCommands dgc;
    EXPECT_FALSE(dgc.Initialize(nullptr, 16));
    EXPECT_TRUE(log.Contains("DGC: No valid Vulkan context"));
    EXPECT_FALSE(dgc.IsSupported());
    EXPECT_FALSE(dgc.IsEnabled());
    EXPECT_FALSE(dgc.IsReady());
    EXPECT_FALSE(dgc.CreateCommandsLayout(VK_NULL_HANDLE, VK_NULL_HANDLE));
    // Ten objects would need one group, so a count still at 0 below shows that nothing was
    // recorded.
    dgc.GenerateCommands(VK_NULL_HANDLE, 0, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, 10);
    EXPECT_EQ(dgc.GetLastGroupCount(), 0u);
}

} // namespace
