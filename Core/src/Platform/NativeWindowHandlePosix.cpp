#include "Platform/NativeWindowHandle.h"

#include <cstdint>

// Xlib's macros and its global Window type stay inside this file.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace Orvek {

void* GetNativeWindowHandle(GLFWwindow* window)
{
    if (!window) {
        return nullptr;
    }
    const ::Window x11Window = glfwGetX11Window(window);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(x11Window));
}

} // namespace Orvek
