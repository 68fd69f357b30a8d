#include "Platform/GLFWInputDevice.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace Orvek {

bool GLFWInputDevice::IsKeyHeld(int key) { return glfwGetKey(m_Window, key) == GLFW_PRESS; }

bool GLFWInputDevice::IsMouseButtonHeld(int button) { return glfwGetMouseButton(m_Window, button) == GLFW_PRESS; }

Math::Vector2 GLFWInputDevice::GetCursorPosition()
{
    double x = 0.0;
    double y = 0.0;
    glfwGetCursorPos(m_Window, &x, &y);
    Math::Vector2 position{};
    position.x = static_cast<float>(x);
    position.y = static_cast<float>(y);
    return position;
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
}

} // namespace Orvek
