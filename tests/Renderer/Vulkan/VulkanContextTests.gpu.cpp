/*
 * Checks what VulkanContext records about its device, how it searches memory types, how it waits,
 * and how it starts up and fails. Most tests use the headless context supplied by the fixture; the
 * last two build their own, because they depend on whether GLFW is initialised. Those two also
 * look at m_Boxes, where the message boxes raised during startup are collected.
 */
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>

#include "Renderer/Vulkan/ValidationReport.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;

namespace {

class VulkanContextTest : public Orvek::Testing::VulkanTest {};

TEST_F(VulkanContextTest, HeadlessContextHasQueuesMemoryAndDeviceFacts)
{
    VulkanContext* context = Context();
    EXPECT_NE(context->instance, VK_NULL_HANDLE);
    EXPECT_NE(context->physicalDevice, VK_NULL_HANDLE);
    EXPECT_NE(context->device, VK_NULL_HANDLE);
    EXPECT_NE(context->graphicsQueue, VK_NULL_HANDLE);
    // Without a window there is no surface to present to, so the present queue is simply the
    // graphics queue.
    EXPECT_EQ(context->presentQueue, context->graphicsQueue);
    EXPECT_NE(context->graphicsQueueFamily, UINT32_MAX);
    EXPECT_EQ(context->presentQueueFamily, context->graphicsQueueFamily);
    EXPECT_NE(context->computeQueueFamily, UINT32_MAX);
    // The queues are compared only when the families match; with a separate compute family the
    // handles may differ.
    if (context->computeQueueFamily == context->graphicsQueueFamily) {
        EXPECT_EQ(context->computeQueue, context->graphicsQueue);
    }
    EXPECT_GT(context->memoryProperties.memoryTypeCount, 0u);
    EXPECT_GE(context->GetMaxUsableSampleCount(), 1);
    // What the renderer relies on from a Vulkan 1.2+ device.
    EXPECT_TRUE(context->supportsTimelineSemaphore);
    EXPECT_TRUE(context->supportsDrawIndirectCount);
}

TEST_F(VulkanContextTest, RayTracingRecordMatchesWhatWasEnabled)
{
    const RTCapabilities& caps = Context()->rtCapabilities;
    if (!caps.supported) {
        EXPECT_EQ(caps.maxRayRecursionDepth, 0u);
        // Without ray tracing, buffer device addresses may be on only if device generated commands
        // are supported as well.
        EXPECT_FALSE(Context()->supportsBufferDeviceAddress && !Context()->supportsDeviceGeneratedCommandsEXT);
        GTEST_SKIP() << "Device cannot ray trace";
    }
    EXPECT_TRUE(caps.hasAccelerationStructure && caps.hasRayTracingPipeline && caps.hasDeferredHostOperations &&
                caps.hasBufferDeviceAddress);
    EXPECT_GT(caps.shaderGroupHandleSize, 0u);
    EXPECT_GE(caps.maxRayRecursionDepth, 1u);
    EXPECT_TRUE(Context()->supportsBufferDeviceAddress);
    // The entry points of the enabled extension exist on the device.
    EXPECT_NE(vkGetDeviceProcAddr(Context()->device, "vkCreateAccelerationStructureKHR"), nullptr);
    EXPECT_NE(vkGetDeviceProcAddr(Context()->device, "vkCreateRayTracingPipelinesKHR"), nullptr);
}

TEST_F(VulkanContextTest, FindMemoryTypeRefusesImpossibleRequests)
{
    VulkanContext* context = Context();
    LogCapture log;
    // The first argument is a mask of allowed memory types, so 0 leaves no candidate. The next
    // request fails for another reason: Vulkan has no memory type that is both protected and host
    // visible. UINT32_MAX marks failure in both cases.
    EXPECT_EQ(context->FindMemoryType(0, 0), UINT32_MAX);
    EXPECT_EQ(context->FindMemoryType(0xFFFFFFFFu, VK_MEMORY_PROPERTY_PROTECTED_BIT |
                                                       VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT |
                                                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT),
              UINT32_MAX);
    EXPECT_EQ(log.Count("Failed to find suitable memory type"), 2u);
    // Vulkan guarantees at least one host-visible type, so with every type allowed this search
    // must succeed.
    EXPECT_NE(context->FindMemoryType(0xFFFFFFFFu, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), UINT32_MAX);
}

TEST_F(VulkanContextTest, WaitIdleRunsTheInstalledCallbackInsteadOfADeviceWait)
{
    VulkanContext* context = Context();
    int calls = 0;
    // The callback refers to a local variable and the context outlives this function, so it has to
    // be removed before the test ends.
    context->SetDeviceWaitIdleCallback([&calls] { ++calls; });
    context->WaitIdle();
    context->WaitIdle();
    EXPECT_EQ(calls, 2);
    context->SetDeviceWaitIdleCallback({});
    context->WaitIdle();
    // The third wait no longer reaches the callback, so the count stays at 2.
    EXPECT_EQ(calls, 2);
}

TEST_F(VulkanContextTest, ValidationErrorsAreCounted)
{
    if (!Context()->validationEnabled) {
        GTEST_SKIP() << "Validation layer not active";
    }
    // A zero-size buffer is invalid usage; the layer must report it and the counter must see it.
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    const uint64_t before = ValidationReport::GetErrorCount();
    VkResult result = vkCreateBuffer(Context()->device, &info, nullptr, &buffer);
    // The driver may accept the invalid request despite the report, and then the buffer has to be
    // destroyed here.
    if (result == VK_SUCCESS && buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(Context()->device, buffer, nullptr);
    }
    EXPECT_GT(ValidationReport::GetErrorCount(), before);
    EXPECT_FALSE(ValidationReport::GetLastError().empty());
    // The fixture fails a test on validation errors; this one was provoked on purpose.
    AcceptValidationErrors();
}

TEST_F(VulkanContextTest, WithoutTheWindowLibraryVulkanIsReportedUnavailableInABox)
{
    // GLFW is not initialised in this process, so it reports Vulkan as unsupported.
    VulkanContext context;
    LogCapture log;
    EXPECT_FALSE(context.Initialize());
    // Shutdown must also cope with a context whose Initialize failed.
    context.Shutdown();
    EXPECT_TRUE(log.Contains("Vulkan is not available on this system"));
    // An assertion, since the lines below index the first box.
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].title, "QELT - Startup Error");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m_Boxes[0].text.rfind("Vulkan is not available on this system.", 0), 0u);
    EXPECT_NE(m_Boxes[0].text.find("Check 'orvek.log' for details."), std::string::npos);
}

TEST_F(VulkanContextTest, WindowedContextUsesTheWindowLibraryExtensions)
{
    // DISPLAY is tested first, so without it GLFW is never initialised and the skip leaves nothing
    // to terminate.
    if (!std::getenv("DISPLAY") || glfwInit() != GLFW_TRUE) {
        GTEST_SKIP() << "No display for the window library";
    }
    {
        VulkanContext context;
        ASSERT_TRUE(context.Initialize());
        EXPECT_NE(context.device, VK_NULL_HANDLE);
        context.Shutdown();
        EXPECT_EQ(context.device, VK_NULL_HANDLE);
        EXPECT_EQ(context.instance, VK_NULL_HANDLE);
        context.Shutdown(); // harmless twice
    }
    // Runs after the context is gone, and leaves GLFW uninitialised again, which the previous test
    // relies on if it runs later in the same process.
    glfwTerminate();
    EXPECT_TRUE(m_Boxes.empty());
}

} // namespace
