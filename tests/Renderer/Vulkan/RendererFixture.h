#pragma once

#include <memory>

#include "Renderer/Vulkan/TestWindow.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Support/VulkanTestEnvironment.h"

namespace Orvek::Testing {

/// A renderer on a real window under the test display; fails the test on validation errors.
class RendererTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        window = std::make_unique<TestWindow>(WindowWidth(), WindowHeight());
        ASSERT_NE(window->GetNativeWindow(), nullptr) << "no display for a window";
        renderer = std::make_unique<Renderer::VulkanRenderer>();
        ASSERT_TRUE(renderer->Initialize(window.get()));
    }

    void TearDown() override
    {
        renderer.reset();
        window.reset();
        VulkanTest::TearDown();
    }

    /// The test window's size (the swapchain's).
    virtual uint32_t WindowWidth() const { return 320; }
    virtual uint32_t WindowHeight() const { return 240; }

    /// One cleared frame; false when the renderer skipped it.
    bool DrawFrame()
    {
        if (!renderer->BeginFrameVulkan()) {
            return false;
        }
        renderer->BeginMainRenderPass();
        renderer->EndFrame();
        return true;
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
};

} // namespace Orvek::Testing
