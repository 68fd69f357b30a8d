/*
 * Asks the X server for a window's title and moves its pointer, through Xlib functions found with
 * dlsym on each call; a missing symbol or null window gives a fallback result.
 */
#include "X11Probe.h"

#include <dlfcn.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

std::string X11WindowTitle(GLFWwindow* handle)
{
    // Xlib comes in with GLFW; looked up at run time so the tests need not link it themselves.
    using FetchName = int (*)(Display*, Window, char**);
    using Free = int (*)(void*);
    auto fetch = reinterpret_cast<FetchName>(dlsym(RTLD_DEFAULT, "XFetchName"));
    auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    if (!fetch || !release || !handle) {
        return "(no Xlib)";
    }
    char* name = nullptr;
    std::string title;
    // The name is Xlib's allocation, so it is copied before XFree; an unnamed window gives an
    // empty title.
    if (fetch(glfwGetX11Display(), glfwGetX11Window(handle), &name) && name) {
        title = name;
        release(name);
    }
    return title;
}

bool WarpX11Pointer(GLFWwindow* handle, int x, int y)
{
    using Warp = int (*)(Display*, Window, Window, int, int, unsigned, unsigned, int, int);
    using Flush = int (*)(Display*);
    auto warp = reinterpret_cast<Warp>(dlsym(RTLD_DEFAULT, "XWarpPointer"));
    auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    if (!warp || !flush || !handle) {
        return false;
    }
    warp(glfwGetX11Display(), 0, glfwGetX11Window(handle), 0, 0, 0, 0, x, y);
    // Xlib buffers requests, so without the flush the move could stay unsent.
    flush(glfwGetX11Display());
    return true;
}
