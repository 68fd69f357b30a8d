// The player's own window (sizes from its size events, not asked of the X server) still drives a swapchain
// rebuild when it is resized.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Platform/Window.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {
namespace {

class WindowResizeTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        WindowProps props;
        props.width = 320;
        props.height = 240;
        window.reset(Orvek::CreateWindow(props));
        ASSERT_NE(window, nullptr) << "no display for a window";
        renderer = std::make_unique<Renderer::VulkanRenderer>();
        ASSERT_TRUE(renderer->Initialize(window.get()));
        // As the player wires it: a size event only marks the swapchain for a rebuild.
        window->SetResizeCallback([this](uint32_t, uint32_t) { renderer->MarkResizePending(); });
    }

    void TearDown() override
    {
        renderer.reset();
        window.reset();
        VulkanTest::TearDown();
    }

    bool DrawFrame()
    {
        window->PollEvents();
        if (!renderer->BeginFrameVulkan()) {
            return false;
        }
        renderer->BeginMainRenderPass();
        renderer->EndFrame();
        return true;
    }

    /// Draws until the swapchain and the window have the size or ten seconds have passed (the X server answers slowly
    /// when the machine is busy).
    bool DrawUntilSwapchainIs(uint32_t width, uint32_t height)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            DrawFrame();
            // The surface may report the new extent before the size event reaches the window: wait for both.
            if (renderer->GetSwapchainWidth() == width && renderer->GetSwapchainHeight() == height &&
                window->GetWidth() == width && window->GetHeight() == height) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
};

TEST_F(WindowResizeTest, ResizedWindowRebuildsTheSwapchainAtItsNewSize)
{
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(window->GetWidth(), 320u);
    EXPECT_EQ(renderer->GetSwapchainWidth(), 320u);

    glfwSetWindowSize(window->GetNativeWindow(), 400, 300);
    EXPECT_TRUE(DrawUntilSwapchainIs(400, 300))
        << "swapchain " << renderer->GetSwapchainWidth() << "x" << renderer->GetSwapchainHeight() << ", window "
        << window->GetWidth() << "x" << window->GetHeight();
    EXPECT_EQ(window->GetWidth(), 400u);
    EXPECT_EQ(window->GetHeight(), 300u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(DrawFrame()) << "frame " << i << " after the rebuild";
    }
    EXPECT_FALSE(renderer->IsDeviceLost());
}

} // namespace
} // namespace Orvek::Testing
