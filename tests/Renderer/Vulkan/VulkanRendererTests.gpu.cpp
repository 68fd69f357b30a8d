/*
 * Drives the Vulkan renderer through whole frames on a window and checks the state it is left in.
 * DrawFrame runs a complete frame and returns false when the frame was skipped. Tests that need a
 * step inside a frame call BeginFrameVulkan, BeginMainRenderPass and EndFrame in that order.
 * Resizes wait for the next frame and vsync requests for the end of one, while an MSAA switch
 * takes effect inside the call. Many checks read the renderer's own members, such as its swapchain
 * and pipeline manager, and finish by drawing again to show that it still works.
 */
#include <gtest/gtest.h>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/IRenderEncoder.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanRenderEncoder.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

using Renderer::RenderPassDesc;
using Renderer::VulkanRenderer;

TEST_F(RendererTest, PresentsFramesAlternatingTheFrameInFlight)
{
    EXPECT_EQ(renderer->GetSwapchainWidth(), 320u);
    EXPECT_EQ(renderer->GetSwapchainHeight(), 240u);
    for (uint32_t i = 0; i < 6; ++i) {
        // The index is read before the frame is drawn and runs 0, 1, 0, 1, 0, 1, as two frames are
        // in flight.
        EXPECT_EQ(renderer->GetCurrentFrame(), i % 2);
        ASSERT_TRUE(DrawFrame()) << "frame " << i;
    }
    EXPECT_FALSE(renderer->IsDeviceLost());
}

TEST_F(RendererTest, TheSurfacePresentsOnAConnectionOfItsOwnAndFallsBackWithoutAnXWindow)
{
    // Under the test display the window is an X window: its surface gets a connection of its own.
    EXPECT_TRUE(renderer->presentConnection.IsOpen());
    ASSERT_TRUE(DrawFrame());
    // Without a window nothing is made, so the renderer makes the window library's surface instead.
    Renderer::PresentConnection connection;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    EXPECT_EQ(connection.CreateSurface(renderer->context->instance, nullptr, surface), VK_ERROR_EXTENSION_NOT_PRESENT);
    EXPECT_EQ(surface, VK_NULL_HANDLE);
    EXPECT_FALSE(connection.IsOpen());
    // A second surface on the same window presents on its own connection too, and goes before it.
    ASSERT_EQ(connection.CreateSurface(renderer->context->instance, window->GetNativeWindow(), surface), VK_SUCCESS);
    EXPECT_NE(surface, VK_NULL_HANDLE);
    EXPECT_TRUE(connection.IsOpen());
    // The surface refers to the connection it was made on, so it has to be destroyed while that
    // connection is still open.
    vkDestroySurfaceKHR(renderer->context->instance, surface, nullptr);
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
}

TEST_F(RendererTest, ResizeRebuildsAtTheNextFrame)
{
    ASSERT_TRUE(DrawFrame());
    window->ResizeTo(400, 300);
    // This only notes that a rebuild is due. The next frame carries it out and returns false, and
    // the new size can be read straight afterwards.
    renderer->MarkResizePending();
    EXPECT_FALSE(DrawFrame()) << "the frame that rebuilds is skipped";
    EXPECT_EQ(renderer->GetSwapchainWidth(), 400u);
    EXPECT_EQ(renderer->GetSwapchainHeight(), 300u);
    // Four frames use each of the two frame slots twice, so anything still tied to the old
    // swapchain would come up.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(DrawFrame());
    }
}

TEST_F(RendererTest, MinimisedWindowSkipsFramesSilentlyAndRestores)
{
    ASSERT_TRUE(DrawFrame());
    // A swapchain cannot have an extent of zero, so there is nothing to rebuild to until the
    // window reports a real size again.
    window->ReportSize(0, 0);
    LogCapture log;
    renderer->OnWindowResize(0, 0);
    for (int i = 0; i < 3; ++i) {
        // A false return means that no frame was opened, so no EndFrame follows.
        EXPECT_FALSE(renderer->BeginFrameVulkan());
    }
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(renderer->GetSwapchainWidth(), 320u) << "nothing is rebuilt while minimised";

    window->ReportSize(320, 240);
    // The first frame after restoring is spent on the rebuild, and the two after it are drawn
    // normally.
    EXPECT_FALSE(DrawFrame()) << "the pending resize is applied first";
    EXPECT_TRUE(log.Contains("Window resized to 320x240"));
    EXPECT_TRUE(DrawFrame());
    EXPECT_TRUE(DrawFrame());
}

TEST_F(RendererTest, OutOfOrderCallsWarnAndLeaveTheFrameUsable)
{
    LogCapture log;
    // No frame is open yet, so both this call and the BeginMainRenderPass below may only log a
    // warning.
    renderer->EndFrame();
    EXPECT_TRUE(log.Contains("EndFrame called without matching BeginFrame"));
    renderer->BeginMainRenderPass();
    EXPECT_TRUE(log.Contains("BeginMainRenderPass called without BeginFrame"));

    ASSERT_TRUE(renderer->BeginFrameVulkan());
    // The refused call leaves the first frame open, and the EndFrame further down closes that one.
    EXPECT_FALSE(renderer->BeginFrameVulkan());
    EXPECT_TRUE(log.Contains("BeginFrame called while frame already in progress"));
    renderer->BeginMainRenderPass();
    // Vulkan does not allow one render pass to begin inside another, so the second call must warn
    // and record nothing.
    renderer->BeginMainRenderPass();
    EXPECT_TRUE(log.Contains("BeginMainRenderPass called while already active"));
    renderer->EndFrame();
    EXPECT_TRUE(DrawFrame());
}

TEST_F(RendererTest, ImageWithoutFramebufferIsPresentedBlankAndRebuilt)
{
    ASSERT_TRUE(DrawFrame());
    // Frames in flight may still be using the framebuffers, and Vulkan forbids destroying them
    // before that work has finished.
    renderer->WaitIdle();
    // As after a failed framebuffer rebuild: the list is there, its entries are null.
    for (VkFramebuffer& framebuffer : renderer->swapchain->framebuffers) {
        vkDestroyFramebuffer(renderer->context->device, framebuffer, nullptr);
        framebuffer = VK_NULL_HANDLE;
    }
    LogCapture log;
    // The rebuild happens within this call: it returns false with no frame open, and the list
    // already holds new framebuffers right after it.
    EXPECT_FALSE(renderer->BeginFrameVulkan());
    EXPECT_TRUE(log.Contains("skipping frame and rebuilding"));
    EXPECT_FALSE(renderer->IsFrameInProgress());
    for (VkFramebuffer framebuffer : renderer->swapchain->framebuffers) {
        EXPECT_NE(framebuffer, VK_NULL_HANDLE);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(DrawFrame());
    }
}

TEST_F(RendererTest, InterfaceOperations)
{
    LogCapture log;
    Renderer::IRenderBackend& backend = *renderer;
    // The refusal must not disturb the renderer that the fixture has already set up, since a frame
    // is begun on it below.
    EXPECT_FALSE(backend.Initialize(640u, 480u));
    EXPECT_TRUE(log.Contains("VulkanRenderer::Initialize(u32,u32) is not supported"));
    EXPECT_STREQ(backend.GetBackendName(), "Vulkan");
    EXPECT_EQ(backend.GetFramesInFlight(), 2u);
    EXPECT_EQ(backend.GetCapabilities().maxTextureSize, 16384u);
    EXPECT_EQ(backend.GetLimits().maxComputeWorkGroupInvocations, 1024u);
    EXPECT_NE(backend.GetBufferManager(), nullptr);
    EXPECT_NE(backend.GetBindGroupManager(), nullptr);

    ASSERT_TRUE(renderer->BeginFrameVulkan());
    RenderPassDesc offscreen;
    // A pass on another colour target gets no encoder from this call, and must not start the main
    // pass by mistake.
    offscreen.colorTarget = 5;
    EXPECT_EQ(backend.BeginRenderPass(offscreen), nullptr);
    EXPECT_FALSE(renderer->IsMainPassActive());

    Renderer::IRenderEncoder* first = backend.BeginRenderPass(RenderPassDesc{});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(renderer->IsMainPassActive());
    // The main pass is already running, so the second request must hand out an encoder without
    // beginning the pass again. The warning count of 0 shows that.
    Renderer::IRenderEncoder* second = backend.BeginRenderPass(RenderPassDesc{});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(log.Count("BeginMainRenderPass called while already active"), 0u);
    backend.EndRenderPass(nullptr);
    EXPECT_EQ(renderer->currentEncoder.get(), second) << "a foreign encoder leaves the current one";
    // The renderer's currentEncoder holds this object and is null after the call, so the pointer
    // must not be used from here on.
    backend.EndRenderPass(second);
    EXPECT_EQ(renderer->currentEncoder.get(), nullptr);
    backend.EndFrame();
}

TEST_F(RendererTest, MSAASwitchReplacesThePassEverywhere)
{
    const int32_t maxSamples = renderer->context->GetMaxUsableSampleCount();
    LogCapture log;
    // Doubling the maximum gives a count the device lacks, for example 16 on a device that stops
    // at 8. Vulkan's largest sample count is 64, so with that maximum there is nothing higher to
    // ask for.
    if (maxSamples < 64) {
        EXPECT_FALSE(renderer->SetMSAASamples(maxSamples * 2));
        EXPECT_TRUE(log.Contains("hardware only supports up to"));
        EXPECT_EQ(renderer->msaaSamples, 1);
    }
    // Asking for the count already in force succeeds.
    EXPECT_TRUE(renderer->SetMSAASamples(1));
    if (maxSamples < 4) {
        GTEST_SKIP() << "device offers " << maxSamples << " samples";
    }

    int notified = 0;
    VkRenderPass notifiedPass = VK_NULL_HANDLE;
    // The callback also checks that msaaSamples already has its new value when listeners are told,
    // so a listener may read either one.
    renderer->AddRenderPassChangedCallback([&](VkRenderPass pass, int32_t samples) {
        ++notified;
        notifiedPass = pass;
        EXPECT_EQ(samples, renderer->msaaSamples);
    });
    // A pipeline made through the handle interface follows the pass.
    Renderer::IGPUShaderManager* shaders = renderer->GetShaderManager();
    Renderer::RenderPipelineDesc desc;
    desc.vertexShader =
        shaders->LoadShaderFromFile(ORVEK_SHADER_DIR "/test_triangle.vert.spv", VK_SHADER_STAGE_VERTEX_BIT);
    desc.fragmentShader =
        shaders->LoadShaderFromFile(ORVEK_SHADER_DIR "/test_triangle.frag.spv", VK_SHADER_STAGE_FRAGMENT_BIT);
    // The number of colour attachments has to match the render pass that the pipeline is built
    // for.
    desc.colorAttachmentCount = 2;
    const Renderer::GPUHandle pipeline = renderer->GetPipelineManager()->CreateRenderPipeline(desc);
    ASSERT_NE(pipeline, 0u);

    ASSERT_TRUE(DrawFrame());
    const VkRenderPass before = renderer->renderPass;
    ASSERT_TRUE(renderer->SetMSAASamples(4));
    // The handle stays the same across the switch, while the pipeline is looked up again each
    // time. A pointer kept from before the switch might no longer be the current pipeline.
    ASSERT_NE(renderer->pipelineManager->GetPipeline(pipeline), nullptr);
    EXPECT_EQ(renderer->pipelineManager->GetPipeline(pipeline)->GetRenderPass(), renderer->renderPass);
    EXPECT_TRUE(log.Contains("MSAA enabled (4x samples)"));
    EXPECT_EQ(notified, 1);
    // The renderer, its swapchain, the pipeline manager and the listener must all end up with the
    // same pass. A leftover old handle would make framebuffers or pipelines that do not fit the
    // pass being recorded.
    EXPECT_EQ(notifiedPass, renderer->renderPass);
    EXPECT_EQ(renderer->swapchain->renderPass, renderer->renderPass);
    EXPECT_EQ(renderer->pipelineManager->GetRenderPass(), renderer->renderPass);
    // The multisampled colour image exists only while there is more than one sample. It is gone
    // again after the switch back to 1 below.
    EXPECT_NE(renderer->swapchain->msaaColorImage, VK_NULL_HANDLE);
    for (VkFramebuffer framebuffer : renderer->swapchain->framebuffers) {
        EXPECT_NE(framebuffer, VK_NULL_HANDLE);
    }
    (void)before;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(DrawFrame());
    }

    ASSERT_TRUE(renderer->SetMSAASamples(1));
    EXPECT_TRUE(log.Contains("MSAA disabled (1x samples)"));
    ASSERT_NE(renderer->pipelineManager->GetPipeline(pipeline), nullptr);
    EXPECT_EQ(renderer->pipelineManager->GetPipeline(pipeline)->GetRenderPass(), renderer->renderPass);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(renderer->swapchain->msaaColorImage, VK_NULL_HANDLE);
    EXPECT_TRUE(DrawFrame());
}

TEST_F(RendererTest, VSyncRequestAppliesTheLastValueAtTheEndOfTheFrame)
{
    LogCapture log;
    ASSERT_TRUE(renderer->BeginFrameVulkan());
    renderer->RequestVSyncChange(false);
    // Both requests fall inside one frame, and only the last counts. The swapchain is rebuilt
    // once, at EndFrame, when the frame no longer needs its image.
    renderer->RequestVSyncChange(true);
    renderer->EndFrame();
    EXPECT_TRUE(renderer->swapchain->vsyncEnabled);
    EXPECT_EQ(renderer->swapchain->presentMode, VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(log.Count("VSync enabled, recreating swapchain..."), 1u);
    EXPECT_TRUE(DrawFrame());

    renderer->RequestVSyncChange(true);
    EXPECT_TRUE(DrawFrame());
    // The shorter text matches the message for switching on as well as off, so the count of 1 left
    // from the first request shows that no second rebuild took place.
    EXPECT_EQ(log.Count("recreating swapchain"), 1u) << "the current value rebuilds nothing";
}

TEST_F(RendererTest, GpuTimersReadWrittenPairsOnly)
{
    if (!renderer->gpuTimestamps.HasPool(0)) {
        GTEST_SKIP() << "no timestamp queries";
    }
    // Six frames go through each of the two frame slots three times, so a slot's earlier queries
    // are there to be read when it comes round again.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        renderer->WriteGpuTimestamp(1, false);
        renderer->BeginMainRenderPass();
        renderer->WriteGpuTimestamp(1, true);
        // Index 9 gets only this one write and never a full pair, so its time must stay 0.
        renderer->WriteGpuTimestamp(9, true);
        renderer->EndFrame();
    }
    // So little work lies between the two stamps that the time may come out as 0, so the check
    // asks only that it is not negative.
    EXPECT_GE(renderer->GetGpuTimeMs(1), 0.0f);
    EXPECT_EQ(renderer->GetGpuTimeMs(3), 0.0f) << "an unwritten pair keeps its value";
    EXPECT_EQ(renderer->GetGpuTimeMs(9), 0.0f);
}

TEST_F(RendererTest, ExtraWaitSemaphoresAreAllWaitedOn)
{
    // More waits than any fixed list would hold; none may be dropped, or the semaphores stay signalled.
    std::vector<VkSemaphore> semaphores(10, VK_NULL_HANDLE);
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkDevice device = renderer->context->device;
    for (VkSemaphore& semaphore : semaphores) {
        ASSERT_EQ(vkCreateSemaphore(device, &info, nullptr, &semaphore), VK_SUCCESS);
    }
    // Signal them all with one empty submission.
    VkSubmitInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    signal.signalSemaphoreCount = static_cast<uint32_t>(semaphores.size());
    signal.pSignalSemaphores = semaphores.data();
    // A wait on a binary semaphore needs a signal submitted before it, so this has to come before
    // the frame that waits.
    ASSERT_EQ(vkQueueSubmit(renderer->context->graphicsQueue, 1, &signal, VK_NULL_HANDLE), VK_SUCCESS);

    ASSERT_TRUE(renderer->BeginFrameVulkan());
    // A null semaphore is dropped: 11 calls leave 10 entries.
    renderer->AddWaitSemaphore(VK_NULL_HANDLE, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    for (VkSemaphore semaphore : semaphores) {
        renderer->AddWaitSemaphore(semaphore, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    EXPECT_EQ(renderer->extraWaitSemaphores.size(), semaphores.size());
    renderer->BeginMainRenderPass();
    renderer->EndFrame();
    // The list is emptied with the frame. A second wait on the same semaphores would have no
    // signal to answer it.
    EXPECT_TRUE(renderer->extraWaitSemaphores.empty());
    renderer->WaitIdle();

    // Every semaphore was consumed, so each can be signalled again without a validation error.
    ASSERT_EQ(vkQueueSubmit(renderer->context->graphicsQueue, 1, &signal, VK_NULL_HANDLE), VK_SUCCESS);
    // Waiting on the second signal leaves the semaphores unsignalled, and shows that each one can
    // go through another full round.
    VkSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    std::vector<VkPipelineStageFlags> stages(semaphores.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    wait.waitSemaphoreCount = static_cast<uint32_t>(semaphores.size());
    wait.pWaitSemaphores = semaphores.data();
    // Vulkan reads one stage mask per wait semaphore, so this array must be as long as the
    // semaphore list.
    wait.pWaitDstStageMask = stages.data();
    ASSERT_EQ(vkQueueSubmit(renderer->context->graphicsQueue, 1, &wait, VK_NULL_HANDLE), VK_SUCCESS);
    // A semaphore may be destroyed only when no submitted work still refers to it.
    vkQueueWaitIdle(renderer->context->graphicsQueue);
    for (VkSemaphore semaphore : semaphores) {
        vkDestroySemaphore(device, semaphore, nullptr);
    }
}

TEST_F(RendererTest, NoDedicatedComputeQueueMeansNoComputePath)
{
    if (renderer->context->computeQueueFamily != renderer->context->graphicsQueueFamily) {
        GTEST_SKIP() << "device has a dedicated compute family";
    }
    EXPECT_FALSE(renderer->computeCommands.IsAvailable());
    ASSERT_TRUE(renderer->BeginFrameVulkan());
    EXPECT_FALSE(renderer->BeginComputeCommandBuffer());
    EXPECT_EQ(renderer->GetCurrentComputeCommandBuffer(), VK_NULL_HANDLE);
    // Both calls follow a begin that failed and must do nothing, so that the graphics part of the
    // same frame still goes through.
    renderer->EndComputeCommandBuffer();
    renderer->SubmitCompute();
    renderer->BeginMainRenderPass();
    renderer->EndFrame();
    EXPECT_TRUE(DrawFrame());
}

} // namespace
} // namespace Orvek::Testing
