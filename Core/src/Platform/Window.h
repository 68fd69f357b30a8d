#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Math/MathTypes.h"

struct GLFWwindow;

namespace Orvek {

/// Creation record of the application window.
struct WindowProps {
    int32_t width = 1600; ///< client-area width in pixels at creation
    int32_t height = 900; ///< client-area height in pixels at creation
    std::string title = "QELT v" ORVEK_VERSION_STRING;
    std::string iconPath;    ///< image file for the window icon; empty means no icon
    bool resizable = true;   ///< whether the user may resize the window
    bool fullscreen = false; ///< create the window fullscreen on the primary monitor
};

using ResizeCallback = std::function<void(uint32_t width, uint32_t height)>;
using FocusCallback = std::function<void(bool focused)>;
using IconifyCallback = std::function<void(bool minimized)>;
using DropCallback = std::function<void(int32_t count, const char** paths)>;
/// Asked when the user asks to close; false keeps the window open.
using CloseCallback = std::function<bool()>;

/// The one application window as the engine sees it.
class Window {
public:
    virtual ~Window() = default;

    /// Processes pending events; the callbacks run inside.
    virtual void PollEvents() = 0;
    /// True once a close was requested and not withdrawn by the close callback.
    virtual bool ShouldClose() const = 0;
    /// Requests the window to close.
    virtual void Close() = 0;
    /// Window size in screen coordinates (the resize callback reports the framebuffer size).
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual Math::Vector2 GetSize() const = 0;
    /// The GLFW window, null when creation failed.
    virtual GLFWwindow* GetNativeWindow() const = 0;
    /// The operating system's window (the X11 window id), null without a window.
    virtual void* GetPlatformHandle() const = 0;
    virtual void SetResizeCallback(ResizeCallback callback) = 0;
    virtual void SetFocusCallback(FocusCallback callback) = 0;
    virtual void SetIconifyCallback(IconifyCallback callback) = 0;
    virtual void SetDropCallback(DropCallback callback) = 0;
    /// Installs the close hook; until then every close request goes through.
    virtual void SetCloseCallback(CloseCallback callback) = 0;
    virtual bool IsFocused() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual void SetTitle(const char* title) = 0;
    /// Loads the icon from an image file; a file that does not decode keeps the current icon.
    virtual void SetIcon(const char* path) = 0;
    /// Switches between fullscreen on the primary monitor and the remembered windowed placement.
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual bool IsFullscreen() const = 0;
    /// Blocks until at least one event arrives, then processes the pending events.
    virtual void WaitEvents() = 0;
};

/// Initialises GLFW once per process and creates the window; null on failure (explained in a message box).
/// The caller owns the window.
Window* CreateWindow(const WindowProps& props);

} // namespace Orvek
