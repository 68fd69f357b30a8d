#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdint>

#include "Platform/Window.h"

namespace Orvek::Testing {

/// A real GLFW window (no client API) whose reported size the test controls, so a minimised window
/// (0 x 0) can be shown to the renderer without a window manager.
class TestWindow final : public Window {
public:
    TestWindow(uint32_t width, uint32_t height) : m_Width(width), m_Height(height)
    {
        if (glfwInit() != GLFW_TRUE) {
            return;
        }
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        m_Handle = glfwCreateWindow(int(width), int(height), "Orvek renderer test", nullptr, nullptr);
    }
    ~TestWindow() override
    {
        if (m_Handle != nullptr) {
            glfwDestroyWindow(m_Handle);
        }
        // Later tests in the same process may expect the window library not to be initialised.
        glfwTerminate();
    }

    /// Resizes the real window and reports the new size.
    void ResizeTo(uint32_t width, uint32_t height)
    {
        glfwSetWindowSize(m_Handle, int(width), int(height));
        for (int i = 0; i < 20; ++i) {
            glfwPollEvents();
        }
        m_Width = width;
        m_Height = height;
    }
    /// Reports a size without touching the real window (0 x 0 reads as minimised).
    void ReportSize(uint32_t width, uint32_t height)
    {
        m_Width = width;
        m_Height = height;
    }

    void PollEvents() override { glfwPollEvents(); }
    bool ShouldClose() const override { return false; }
    void Close() override {}
    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    Math::Vector2 GetSize() const override { return {float(m_Width), float(m_Height)}; }
    GLFWwindow* GetNativeWindow() const override { return m_Handle; }
    void* GetPlatformHandle() const override { return nullptr; }
    void SetResizeCallback(ResizeCallback) override {}
    void SetFocusCallback(FocusCallback) override {}
    void SetIconifyCallback(IconifyCallback) override {}
    void SetDropCallback(DropCallback) override {}
    void SetCloseCallback(CloseCallback) override {}
    bool IsFocused() const override { return true; }
    bool IsMinimized() const override { return m_Width == 0 || m_Height == 0; }
    void SetTitle(const char*) override {}
    void SetIcon(const char*) override {}
    void SetFullscreen(bool) override {}
    bool IsFullscreen() const override { return false; }
    void WaitEvents() override { glfwPollEvents(); }

private:
    GLFWwindow* m_Handle = nullptr;
    uint32_t m_Width;
    uint32_t m_Height;
};

} // namespace Orvek::Testing
