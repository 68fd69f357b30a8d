#pragma once

#include <imgui.h>

#include <functional>
#include <optional>

namespace Orvek::Testing {

/// A rectangle in screen pixels: the bounds of what a draw list holds in one colour.
struct DrawnBox {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
};

/// A Dear ImGui context without a window or GPU, for drawing code under test: display size and frame
/// time, the built-in font at the player's 15 pixels, key, character and mouse events, and the draw lists of
/// the last frame, drawn without anti-aliasing. The font atlas's texture requests are answered as a renderer
/// back-end would.
class HeadlessGui {
public:
    explicit HeadlessGui(float width = 1280.0f, float height = 720.0f, float dt = 1.0f / 60.0f);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    /// One whole frame: NewFrame, draw, Render.
    void Frame(const std::function<void()>& draw);
    /// The frame's time step from the next frame on.
    void SetDeltaTime(float dt) { ImGui::GetIO().DeltaTime = dt; }

    /// A key goes down for one frame and up in the next, each with draw.
    void PressKey(ImGuiKey key, const std::function<void()>& draw);
    /// A left click at (x, y): pressed in one frame, released in the next, each with draw.
    void Click(float x, float y, const std::function<void()>& draw);
    /// Characters typed into the focused text field, in one frame with draw.
    void Type(const char* text, const std::function<void()>& draw);
    /// Presses the item of a window as a click would, over the three frames activation takes.
    void Activate(const char* windowName, const char* label, const std::function<void()>& draw);

    /// The bounds of the vertices of a colour (exact 8-bit RGBA) in the last frame's foreground or
    /// background draw list; nothing when no vertex has it.
    static std::optional<DrawnBox> Foreground(ImU32 colour);
    static std::optional<DrawnBox> Background(ImU32 colour);
    /// Vertices of any colour in the last frame's foreground draw list.
    static int ForegroundVertexCount();

private:
    void AnswerTextureRequests();

    ImGuiContext* m_Context = nullptr;
    ImGuiContext* m_Previous = nullptr;
};

} // namespace Orvek::Testing
