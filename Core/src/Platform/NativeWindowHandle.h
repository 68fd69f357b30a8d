#pragma once

struct GLFWwindow;

namespace Orvek {

/// The X11 window id behind a GLFW window as a pointer-sized value; null when there is none.
void* GetNativeWindowHandle(GLFWwindow* window);

} // namespace Orvek
