#include "GUI/GuiPlatformFrame.h"

#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Platform/Window.h"

namespace Orvek::GUI {

namespace {

/// The system cursor of each GUI cursor kind; kinds this GLFW has no shape for show the arrow.
int CursorShape(int kind)
{
    switch (kind) {
    case ImGuiMouseCursor_TextInput: return GLFW_IBEAM_CURSOR;
    case ImGuiMouseCursor_ResizeNS: return GLFW_VRESIZE_CURSOR;
    case ImGuiMouseCursor_ResizeEW: return GLFW_HRESIZE_CURSOR;
    case ImGuiMouseCursor_Hand: return GLFW_HAND_CURSOR;
    default: return GLFW_ARROW_CURSOR;
    }
}

} // namespace

static_assert(ImGuiMouseCursor_COUNT <= 16, "one slot per GUI cursor kind");

GuiPlatformFrame::GuiPlatformFrame(GLFWwindow* handle) : m_Handle(handle)
{
    const GLFWerrorfun previous = glfwSetErrorCallback(nullptr); // a missing shape is no error worth a line
    for (int kind = 0; kind < ImGuiMouseCursor_COUNT; ++kind) {
        m_Cursors[static_cast<size_t>(kind)] = glfwCreateStandardCursor(CursorShape(kind));
    }
    glfwSetErrorCallback(previous);
}

GuiPlatformFrame::~GuiPlatformFrame()
{
    for (GLFWcursor* cursor : m_Cursors) {
        if (cursor != nullptr) {
            glfwDestroyCursor(cursor);
        }
    }
}

void GuiPlatformFrame::Begin(const Window& window)
{
    ImGuiIO& io = ImGui::GetIO();
    // GLFW's framebuffer on X11 has the window's size.
    io.DisplaySize = ImVec2(static_cast<float>(window.GetWidth()), static_cast<float>(window.GetHeight()));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);

    // The clock may step back (suspended machines, virtual machines); the GUI needs a positive step.
    double now = glfwGetTime();
    if (now <= m_Time) {
        now = m_Time + 0.00001;
    }
    io.DeltaTime = m_Time > 0.0 ? static_cast<float>(now - m_Time) : 1.0f / 60.0f;
    m_Time = now;
    UpdateCursor();
}

void GuiPlatformFrame::UpdateCursor()
{
    const ImGuiIO& io = ImGui::GetIO();
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0 ||
        glfwGetInputMode(m_Handle, GLFW_CURSOR) == GLFW_CURSOR_DISABLED) {
        return;
    }
    const ImGuiMouseCursor kind = ImGui::GetMouseCursor();
    if (kind == ImGuiMouseCursor_None || io.MouseDrawCursor) {
        glfwSetInputMode(m_Handle, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    GLFWcursor* cursor = kind >= 0 && kind < ImGuiMouseCursor_COUNT ? m_Cursors[static_cast<size_t>(kind)] : nullptr;
    glfwSetCursor(m_Handle, cursor != nullptr ? cursor : m_Cursors[ImGuiMouseCursor_Arrow]);
    glfwSetInputMode(m_Handle, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

} // namespace Orvek::GUI
