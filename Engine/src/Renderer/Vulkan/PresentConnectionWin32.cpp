#include "Renderer/Vulkan/PresentConnection.h"

namespace Orvek::Renderer {

// A Win32 window presents through the window library's own surface: there is no display connection to share.
PresentConnection::~PresentConnection() { Close(); }

VkResult PresentConnection::CreateSurface(VkInstance, GLFWwindow*, VkSurfaceKHR&)
{
    return VK_ERROR_EXTENSION_NOT_PRESENT;
}

void PresentConnection::Close() { m_Connection = nullptr; }

} // namespace Orvek::Renderer
