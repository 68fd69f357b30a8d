/*
 * Fetches the Win32 handle of a GLFW window, answering null for null without calling GLFW.
 */
#include "Platform/NativeWindowHandle.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace Orvek {

void* GetNativeWindowHandle(GLFWwindow* window) { return window ? glfwGetWin32Window(window) : nullptr; }

} // namespace Orvek
