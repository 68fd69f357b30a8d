#pragma once

#include <string>

struct GLFWwindow;

/// The title the X server holds for a GLFW window (kept apart: Xlib's names clash with the engine's).
std::string X11WindowTitle(GLFWwindow* handle);
/// Moves the X pointer to (x, y) inside the window, as a user's mouse would; false without Xlib.
bool WarpX11Pointer(GLFWwindow* handle, int x, int y);
