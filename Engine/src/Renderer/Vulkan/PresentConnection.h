#pragma once

#include <vulkan/vulkan.h>

struct GLFWwindow;
struct xcb_connection_t;

namespace Orvek::Renderer {

/// An X connection of the renderer's own that the window surface presents through. On the window library's
/// connection every request of the game loop (event polls, window queries) queues behind the swapchain's
/// image uploads to the server and waits for them; on a connection of its own the presentation runs beside
/// the frame.
class PresentConnection {
public:
    PresentConnection() = default;
    ~PresentConnection();
    PresentConnection(const PresentConnection&) = delete;
    PresentConnection& operator=(const PresentConnection&) = delete;

    /// Makes surface for window's X window on a new connection to its display. VK_ERROR_EXTENSION_NOT_PRESENT,
    /// with nothing made, when the window is not an X window, the instance cannot make XCB surfaces or the
    /// connection does not open (only that is logged), so the caller makes its surface the usual way.
    VkResult CreateSurface(VkInstance instance, GLFWwindow* window, VkSurfaceKHR& surface);
    /// Closes the connection; the surface made on it must be destroyed first.
    void Close();
    bool IsOpen() const { return m_Connection != nullptr; }

private:
    xcb_connection_t* m_Connection = nullptr;
};

} // namespace Orvek::Renderer
