#include "Renderer/Vulkan/PresentConnection.h"

#include <cstring>

// Before the X headers, whose macros (None, Success, ...) would rewrite it.
#include "Logging/Logger.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
// The XCB types come first: the Vulkan header only names them.
// clang-format off
#include <xcb/xcb.h>
#include <vulkan/vulkan_xcb.h>
// clang-format on

namespace Orvek::Renderer {

namespace {

bool InstanceMakesXcbSurfaces()
{
    // The instance is made with the window library's extensions: an XCB surface needs that one among them.
    uint32_t count = 0;
    const char** names = glfwGetRequiredInstanceExtensions(&count);
    for (uint32_t i = 0; names != nullptr && i < count; ++i) {
        if (std::strcmp(names[i], VK_KHR_XCB_SURFACE_EXTENSION_NAME) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

PresentConnection::~PresentConnection() { Close(); }

VkResult PresentConnection::CreateSurface(VkInstance instance, GLFWwindow* window, VkSurfaceKHR& surface)
{
    Close();
    if (window == nullptr || glfwGetX11Display() == nullptr || !InstanceMakesXcbSurfaces()) {
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    const ::Window x11Window = glfwGetX11Window(window);
    const auto create =
        reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXcbSurfaceKHR"));
    if (x11Window == 0 || create == nullptr) {
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    // The display the window library opened: the one DISPLAY names.
    xcb_connection_t* connection = xcb_connect(DisplayString(glfwGetX11Display()), nullptr);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        ORVEK_LOG_WARN(RENDER, "No connection of its own for the window surface; it presents on the window's");
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = connection;
    info.window = static_cast<xcb_window_t>(x11Window);
    const VkResult result = create(instance, &info, nullptr, &surface);
    if (result != VK_SUCCESS) {
        surface = VK_NULL_HANDLE;
        xcb_disconnect(connection);
        return result;
    }
    m_Connection = connection;
    return VK_SUCCESS;
}

void PresentConnection::Close()
{
    if (m_Connection != nullptr) {
        xcb_disconnect(m_Connection);
        m_Connection = nullptr;
    }
}

} // namespace Orvek::Renderer
