#pragma once

#include <string>

struct GLFWwindow;

/// The title the X server holds for a GLFW window (kept apart: Xlib's names clash with the engine's).
std::string X11WindowTitle(GLFWwindow* handle);
