#pragma once

// The per-frame platform half of the GUI: display size, frame time and the system cursor's shape. GLFW's own
// GUI back-end asks the X server for the window size, the framebuffer size and the focus every frame, each a
// round trip that waits behind the presents queued on the same connection; this one takes them from the
// window's size and focus events instead. Input still reaches the GUI through the back-end's callbacks.

#include <array>

struct GLFWwindow;
struct GLFWcursor;

namespace Orvek {
class Window;
}

namespace Orvek::GUI {

class GuiPlatformFrame {
public:
    /// Creates the system cursors the GUI may ask for.
    explicit GuiPlatformFrame(GLFWwindow* handle);
    ~GuiPlatformFrame();
    GuiPlatformFrame(const GuiPlatformFrame&) = delete;
    GuiPlatformFrame& operator=(const GuiPlatformFrame&) = delete;

    /// Fills the current GUI context's display size and frame time and sets the cursor it wants.
    void Begin(const Window& window);

private:
    void UpdateCursor();

    GLFWwindow* m_Handle;
    double m_Time = 0.0;
    std::array<GLFWcursor*, 16> m_Cursors{}; ///< by GUI cursor kind
};

} // namespace Orvek::GUI
