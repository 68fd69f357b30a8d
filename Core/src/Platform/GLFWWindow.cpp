/*
 * Creates and drives a GLFW window without a graphics context and passes its events on to stored
 * callbacks. CreateWindow initializes GLFW once and then builds the object. GLFW's C hooks find
 * that object again through the window's user pointer, update the cached size, focus or minimized
 * state, and call the matching callback if one is set. Switching to fullscreen saves the windowed
 * position and size for the way back.
 */
#include "Platform/GLFWWindow.h"

#include <cstdio>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Core/ImageDecoder.h"
#include "Logging/Logger.h"
#include "Platform/MessageBox.h"
#include "Platform/NativeWindowHandle.h"

namespace Orvek {

namespace {

// Set only after glfwInit succeeds, so a later CreateWindow tries again after a failure.
bool sGlfwInitialized = false;

void InitErrorHook(int code, const char* description)
{
    std::fprintf(stderr, "GLFW Error (Init) %d: %s\n", code, description ? description : "");
}

void RuntimeErrorHook(int code, const char* description)
{
    std::fprintf(stderr, "GLFW Error %d: %s\n", code, description ? description : "");
}

// Null for a null handle and for a window whose user pointer the destructor has cleared, so each
// hook tests the result before using it.
GLFWWindow* FromHandle(GLFWwindow* handle)
{
    return handle ? static_cast<GLFWWindow*>(glfwGetWindowUserPointer(handle)) : nullptr;
}

} // namespace

// On failure the user sees a message box and the result is null; otherwise the caller owns the
// returned object.
Window* CreateWindow(const WindowProps& props)
{
    if (!sGlfwInitialized) {
        // GLFW accepts an error callback before glfwInit, which is how errors of the
        // initialization itself get printed.
        glfwSetErrorCallback(InitErrorHook);
        if (glfwInit() != GLFW_TRUE) {
            ORVEK_LOG_ERROR(CORE, "Failed to initialize GLFW");
            std::fprintf(stderr, "CRITICAL ERROR: Failed to initialize GLFW!\n");
            Platform::ShowErrorMessageBox(
                "QELT - Startup Error",
                "Failed to initialize the windowing system (GLFW).\n\nThis may indicate a missing DLL or a system "
                "configuration issue.\n\nCheck 'orvek.log' next to the executable for details.");
            return nullptr;
        }
        sGlfwInitialized = true;
    }

    auto* window = new GLFWWindow(props);
    // The constructor cannot return a failure; it stops early and leaves the handle null. Deleting
    // such an object is fine, as the destructor skips a null handle.
    if (!window->GetNativeWindow()) {
        ORVEK_LOG_ERROR(CORE, "Window creation failed (GLFW returned null handle)");
        Platform::ShowErrorMessageBox(
            "QELT - Startup Error",
            "Failed to create the application window.\n\nThis may indicate a display driver issue or unsupported "
            "configuration.\n\nCheck 'orvek.log' next to the executable for details.");
        delete window;
        return nullptr;
    }
    return window;
}

GLFWWindow::GLFWWindow(const WindowProps& props) : m_Props(props)
{
    // Hints apply to windows created afterwards, so they must precede glfwCreateWindow.
    // GLFW_NO_API means no OpenGL context is made; drawing needs a surface from another API.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, props.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwSetErrorCallback(RuntimeErrorHook);

    GLFWmonitor* monitor = nullptr;
    if (props.fullscreen) {
        monitor = glfwGetPrimaryMonitor();
        if (!monitor) {
            ORVEK_LOG_WARN(CORE, "GLFWWindow: No primary monitor, creating the window windowed");
        }
    }
    // A null monitor asks for a windowed window, which is also the fallback when no primary
    // monitor was found.
    m_Handle = glfwCreateWindow(props.width, props.height, props.title.c_str(), monitor, nullptr);
    if (!m_Handle) {
        ORVEK_LOG_ERROR(CORE, "Failed to create GLFW window");
        return;
    }

    if (!props.iconPath.empty()) {
        int width = 0;
        int height = 0;
        if (LoadIcon(props.iconPath.c_str(), width, height)) {
            ORVEK_LOG_INFO(CORE, "Window icon set from: %s (%dx%d)", props.iconPath.c_str(), width, height);
        } else {
            ORVEK_LOG_WARN(CORE, "Failed to load window icon: %s", props.iconPath.c_str());
        }
    }

    int width = 0;
    int height = 0;
    // The system may grant another size than the one requested, and no size hook is registered yet
    // to report it.
    glfwGetWindowSize(m_Handle, &width, &height);
    m_Width = static_cast<uint32_t>(width);
    m_Height = static_cast<uint32_t>(height);

    // Set before the hooks are registered, so that the first event already finds its object.
    glfwSetWindowUserPointer(m_Handle, this);
    glfwSetWindowSizeCallback(m_Handle, WindowSizeHook);
    glfwSetFramebufferSizeCallback(m_Handle, FramebufferSizeHook);
    glfwSetWindowFocusCallback(m_Handle, FocusHook);
    glfwSetWindowIconifyCallback(m_Handle, IconifyHook);
    glfwSetDropCallback(m_Handle, DropHook);
}

GLFWWindow::~GLFWWindow()
{
    if (m_Handle) {
        // Cleared first, so an event raised during destruction reaches no half-destroyed object.
        glfwSetWindowUserPointer(m_Handle, nullptr);
        glfwDestroyWindow(m_Handle);
        m_Handle = nullptr;
    }
}

// The outputs are written only on success. The decoded pixels may go when this returns, because
// GLFW copies the icon.
bool GLFWWindow::LoadIcon(const char* path, int& outWidth, int& outHeight)
{
    DecodedImage image;
    if (!path || !DecodeImageFile(path, image)) {
        return false;
    }
    GLFWimage icon{static_cast<int>(image.width), static_cast<int>(image.height), image.rgba.data()};
    glfwSetWindowIcon(m_Handle, 1, &icon);
    outWidth = icon.width;
    outHeight = icon.height;
    return true;
}

void GLFWWindow::PollEvents() { glfwPollEvents(); }

// Sleeps until at least one event arrives, unlike PollEvents, which returns at once.
void GLFWWindow::WaitEvents() { glfwWaitEvents(); }

bool GLFWWindow::ShouldClose() const { return m_Handle && glfwWindowShouldClose(m_Handle) != 0; }

// Sets the flag directly, without running CloseHook, so the close callback gets no chance to
// refuse.
void GLFWWindow::Close()
{
    if (m_Handle) {
        glfwSetWindowShouldClose(m_Handle, GLFW_TRUE);
    }
}

uint32_t GLFWWindow::GetWidth() const { return m_Width; }

uint32_t GLFWWindow::GetHeight() const { return m_Height; }

Math::Vector2 GLFWWindow::GetSize() const
{
    Math::Vector2 size{};
    size.x = static_cast<float>(GetWidth());
    size.y = static_cast<float>(GetHeight());
    return size;
}

void* GLFWWindow::GetPlatformHandle() const { return GetNativeWindowHandle(m_Handle); }

void GLFWWindow::SetResizeCallback(ResizeCallback callback) { m_ResizeCallback = std::move(callback); }

void GLFWWindow::SetFocusCallback(FocusCallback callback) { m_FocusCallback = std::move(callback); }

void GLFWWindow::SetIconifyCallback(IconifyCallback callback) { m_IconifyCallback = std::move(callback); }

void GLFWWindow::SetDropCallback(DropCallback callback) { m_DropCallback = std::move(callback); }

// The GLFW hook is installed here, not in the constructor; until then a user's close request
// simply stands.
void GLFWWindow::SetCloseCallback(CloseCallback callback)
{
    m_CloseCallback = std::move(callback);
    if (m_Handle) {
        glfwSetWindowCloseCallback(m_Handle, CloseHook);
    }
}

void GLFWWindow::SetTitle(const char* title)
{
    if (m_Handle && title) {
        glfwSetWindowTitle(m_Handle, title);
    }
}

void GLFWWindow::SetIcon(const char* path)
{
    if (!m_Handle || !path) {
        return;
    }
    int width = 0;
    int height = 0;
    if (LoadIcon(path, width, height)) {
        ORVEK_LOG_INFO(CORE, "Window icon updated: %s (%dx%d)", path, width, height);
    } else {
        ORVEK_LOG_WARN(CORE, "Failed to load window icon: %s", path);
    }
}

bool GLFWWindow::IsFullscreen() const { return m_Handle && glfwGetWindowMonitor(m_Handle) != nullptr; }

void GLFWWindow::SetFullscreen(bool fullscreen)
{
    // Repeating the current state must do nothing: a second switch to fullscreen would save the
    // fullscreen rectangle over the windowed one.
    if (!m_Handle || fullscreen == IsFullscreen()) {
        return;
    }
    if (fullscreen) {
        // Headless and remote displays may offer no monitor or mode; the window then stays as it is.
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            ORVEK_LOG_WARN(CORE, "GLFWWindow: No monitor or video mode available, staying windowed");
            return;
        }
        // Read before the switch, since afterwards GLFW would report the fullscreen geometry.
        glfwGetWindowPos(m_Handle, &m_SavedX, &m_SavedY);
        glfwGetWindowSize(m_Handle, &m_SavedWidth, &m_SavedHeight);
        glfwSetWindowMonitor(m_Handle, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        ORVEK_LOG_INFO(CORE, "Switched to fullscreen: %dx%d @ %dHz", mode->width, mode->height, mode->refreshRate);
        return;
    }
    // Each dimension without a positive saved value falls back to the one requested at creation: a
    // saved 0x0 with props of 1280x720 gives 1280x720.
    const int width = m_SavedWidth > 0 ? m_SavedWidth : m_Props.width;
    const int height = m_SavedHeight > 0 ? m_SavedHeight : m_Props.height;
    glfwSetWindowMonitor(m_Handle, nullptr, m_SavedX, m_SavedY, width, height, 0);
    ORVEK_LOG_INFO(CORE, "Switched to windowed: %dx%d", width, height);
}

void GLFWWindow::WindowSizeHook(GLFWwindow* handle, int width, int height)
{
    if (GLFWWindow* self = FromHandle(handle)) {
        self->m_Width = static_cast<uint32_t>(width);
        self->m_Height = static_cast<uint32_t>(height);
    }
}

// Reports pixels, while WindowSizeHook keeps screen coordinates. On a display scaled by 2, an
// 800x600 window can have a 1600x1200 framebuffer, so the callback's size need not match GetWidth
// and GetHeight.
void GLFWWindow::FramebufferSizeHook(GLFWwindow* handle, int width, int height)
{
    GLFWWindow* self = FromHandle(handle);
    if (self && self->m_ResizeCallback) {
        self->m_ResizeCallback(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    }
}

void GLFWWindow::FocusHook(GLFWwindow* handle, int focused)
{
    GLFWWindow* self = FromHandle(handle);
    if (!self) {
        return;
    }
    // Stored before the callback runs, so code called from it already sees the new state.
    self->m_Focused = (focused == GLFW_TRUE);
    if (self->m_FocusCallback) {
        self->m_FocusCallback(self->m_Focused);
    }
}

void GLFWWindow::IconifyHook(GLFWwindow* handle, int iconified)
{
    GLFWWindow* self = FromHandle(handle);
    if (!self) {
        return;
    }
    self->m_Minimized = (iconified == GLFW_TRUE);
    if (self->m_IconifyCallback) {
        self->m_IconifyCallback(self->m_Minimized);
    }
}

// GLFW owns the paths and frees them after the hook returns; a callback that needs them longer
// must copy them.
void GLFWWindow::DropHook(GLFWwindow* handle, int count, const char** paths)
{
    GLFWWindow* self = FromHandle(handle);
    if (self && self->m_DropCallback) {
        self->m_DropCallback(count, paths);
    }
}

// GLFW has already set the close flag when this runs. A callback returning false vetoes the close
// by clearing the flag; true leaves it set for ShouldClose.
void GLFWWindow::CloseHook(GLFWwindow* handle)
{
    GLFWWindow* self = FromHandle(handle);
    if (self && self->m_CloseCallback && !self->m_CloseCallback()) {
        glfwSetWindowShouldClose(handle, GLFW_FALSE);
    }
}

} // namespace Orvek
