#include "Platform/GLFWInputDevice.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace Orvek {

GLFWInputDevice::GLFWInputDevice(GLFWwindow* window) : m_Window(window)
{
    // Input is read once a frame: without sticky state a tap shorter than a frame (at a low frame rate, a
    // normal keystroke or click) is released again before it is read and never seen.
    glfwSetInputMode(m_Window, GLFW_STICKY_KEYS, GLFW_TRUE);
    glfwSetInputMode(m_Window, GLFW_STICKY_MOUSE_BUTTONS, GLFW_TRUE);
    glfwGetCursorPos(m_Window, &m_CursorX, &m_CursorY);
}

bool GLFWInputDevice::IsKeyHeld(int key) { return glfwGetKey(m_Window, key) == GLFW_PRESS; }

bool GLFWInputDevice::IsMouseButtonHeld(int button) { return glfwGetMouseButton(m_Window, button) == GLFW_PRESS; }

Math::Vector2 GLFWInputDevice::GetCursorPosition()
{
    Math::Vector2 position{};
    position.x = static_cast<float>(m_CursorX);
    position.y = static_cast<float>(m_CursorY);
    return position;
}

void GLFWInputDevice::OnCursorMoved(double x, double y)
{
    m_CursorX = x;
    m_CursorY = y;
}

bool GLFWInputDevice::IsGamepadPresent(int slot)
{
    return glfwJoystickPresent(slot) == GLFW_TRUE && glfwJoystickIsGamepad(slot) == GLFW_TRUE;
}

bool GLFWInputDevice::ReadGamepad(int slot, GamepadState& outState)
{
    GLFWgamepadstate state{};
    if (glfwGetGamepadState(slot, &state) != GLFW_TRUE) {
        return false;
    }
    for (int i = 0; i < 15; ++i) {
        outState.buttons[i] = state.buttons[i] == GLFW_PRESS;
    }
    for (int i = 0; i < 6; ++i) {
        outState.axes[i] = state.axes[i];
    }
    return true;
}

void GLFWInputDevice::SetCursorCaptured(bool captured)
{
    glfwSetInputMode(m_Window, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
    // Switching modes moves the cursor (into the virtual one, or back) without a cursor event.
    glfwGetCursorPos(m_Window, &m_CursorX, &m_CursorY);
}

} // namespace Orvek
