#pragma once

#include "Platform/Window.h"

namespace Orvek {

/// The application window over GLFW, created without a client graphics API (Vulkan draws into it).
class GLFWWindow final : public Window {
public:
    /// Creates the GLFW window; on failure the object exists without a handle.
    explicit GLFWWindow(const WindowProps& props);
    ~GLFWWindow() override;
    GLFWWindow(const GLFWWindow&) = delete;
    GLFWWindow& operator=(const GLFWWindow&) = delete;

    void PollEvents() override;
    bool ShouldClose() const override;
    void Close() override;
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;
    Math::Vector2 GetSize() const override;
    GLFWwindow* GetNativeWindow() const override { return m_Handle; }
    void* GetPlatformHandle() const override;
    void SetResizeCallback(ResizeCallback callback) override;
    void SetFocusCallback(FocusCallback callback) override;
    void SetIconifyCallback(IconifyCallback callback) override;
    void SetDropCallback(DropCallback callback) override;
    void SetCloseCallback(CloseCallback callback) override;
    bool IsFocused() const override { return m_Focused; }
    bool IsMinimized() const override { return m_Minimized; }
    void SetTitle(const char* title) override;
    void SetIcon(const char* path) override;
    void SetFullscreen(bool fullscreen) override;
    bool IsFullscreen() const override;
    void WaitEvents() override;

private:
    static void WindowSizeHook(GLFWwindow* handle, int width, int height);
    static void FramebufferSizeHook(GLFWwindow* handle, int width, int height);
    static void FocusHook(GLFWwindow* handle, int focused);
    static void IconifyHook(GLFWwindow* handle, int iconified);
    static void DropHook(GLFWwindow* handle, int count, const char** paths);
    static void CloseHook(GLFWwindow* handle);

    /// Decodes path as RGBA and makes it the window icon; false when the file does not decode.
    bool LoadIcon(const char* path, int& outWidth, int& outHeight);

    GLFWwindow* m_Handle = nullptr;
    WindowProps m_Props;
    int32_t m_SavedX = 100;
    int32_t m_SavedY = 100;
    int32_t m_SavedWidth = 0;
    int32_t m_SavedHeight = 0;
    // The size as the size callback last reported it: asking the X server would cost a round trip that
    // waits behind the presents queued on the same connection.
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    ResizeCallback m_ResizeCallback;
    FocusCallback m_FocusCallback;
    IconifyCallback m_IconifyCallback;
    DropCallback m_DropCallback;
    CloseCallback m_CloseCallback;
    bool m_Focused = true;
    bool m_Minimized = false;
};

} // namespace Orvek
