// One UI canvas of 2,000 elements (100 panels, each holding 9 buttons and 10 labels) laid out, given input and
// drawn by UICanvasSystem::Render, one GUI frame per iteration on the headless harness.
// Floor: the same filled rectangles, outlines and texts, at the same places and colours, written straight to
// the foreground draw list from rects and text positions computed once, in a GUI frame of its own.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <string>
#include <vector>

#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "GUI/GuiColour.h"
#include "GUI/UICanvasSystem.h"
#include "Support/HeadlessGui.h"

namespace {

using namespace Orvek;
using namespace Orvek::GUI;
using Orvek::Testing::HeadlessGui;

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
constexpr int kPanels = 100;
constexpr int kButtons = 9;
constexpr int kLabels = 10;

// Both anchors are the same point, so the offsets alone give the size. Right and bottom are edges,
// not extents: x 4 and width 88 store 4 and 92.
void Pin(UIElement& element, float x, float y, float w, float h)
{
    element.anchorMin = element.anchorMax = {0.0f, 0.0f};
    element.offsetLeft = x;
    element.offsetRight = x + w;
    element.offsetTop = y;
    element.offsetBottom = y + h;
}

/// Panels in a 10 x 10 grid, each 190 x 104: a column of buttons and a column of labels inside.
UICanvasComponent MakeCanvas()
{
    UICanvasComponent canvas;
    canvas.designWidth = kWidth;
    canvas.designHeight = kHeight;
    canvas.scaleMode = 1;
    canvas.elements.reserve(kPanels * (1 + kButtons + kLabels));
    for (int p = 0; p < kPanels; ++p) {
        const int32_t panel = canvas.AddElement(UIElementType::Panel, "Panel " + std::to_string(p), 0);
        // Panels are spaced 192 by 107, leaving gaps of 2 and 3 between them. Panel 13 is in
        // column 3, row 1, at x 580, y 111.
        Pin(*canvas.FindElement(panel), 4.0f + 192.0f * static_cast<float>(p % 10),
            4.0f + 107.0f * static_cast<float>(p / 10), 190.0f, 104.0f);
        // The first nine turns make buttons and the rest labels, each kind counting its rows from
        // 0. Turn 12 is the label "Item 3" at x 96, y 32 in its panel. The last label ends at y
        // 102, inside the panel's 104.
        for (int i = 0; i < kButtons + kLabels; ++i) {
            const bool button = i < kButtons;
            const int32_t id = canvas.AddElement(button ? UIElementType::Button : UIElementType::Label, "e", panel);
            // Fetched after AddElement and not kept beyond this turn, since adding an element can
            // move the others if the storage grows.
            UIElement& element = *canvas.FindElement(id);
            const int row = button ? i : i - kButtons;
            Pin(element, button ? 4.0f : 96.0f, 2.0f + 10.0f * static_cast<float>(row), 88.0f, 10.0f);
            element.text = (button ? "Go " : "Item ") + std::to_string(row);
            element.fontSize = 9.0f;
        }
    }
    return canvas;
}

/// What the floor draws: the drawing of each element with its place and colours already worked out.
struct Shape {
    ImVec2 min, max;
    ImU32 fill = 0;
    ImU32 border = 0;
    ImVec2 textAt;
    ImU32 textColour = 0;
    std::string text;
    // Tells whether fill and border are drawn. Panels have a box and no text, buttons have both,
    // and labels have text only.
    bool box = false;
};

// The canvas must have been laid out already, as places come from layoutRect. It must also run
// inside a GUI frame, because the texts are measured with the current ImGui font.
std::vector<Shape> PrecomputedShapes(const UICanvasComponent& laidOut)
{
    const UITheme& theme = laidOut.theme;
    std::vector<Shape> shapes;
    shapes.reserve(laidOut.elements.size());
    for (const UIElement& element : laidOut.elements) {
        const Math::Vector4& r = element.layoutRect;
        Shape shape;
        shape.min = ImVec2(r.x, r.y);
        // layoutRect holds a corner and a size, while the draw list wants two corners: (4, 2, 88,
        // 10) becomes (4, 2) to (92, 12).
        shape.max = ImVec2(r.x + r.z, r.y + r.w);
        if (element.type == UIElementType::Panel) {
            shape.box = true;
            shape.fill = PackColour(theme.surface.x, theme.surface.y, theme.surface.z, theme.bgAlpha);
            shape.border = PackColour(theme.inputBorder.x, theme.inputBorder.y, theme.inputBorder.z, theme.bgAlpha);
        } else {
            // Labels are given the button colours below as well, but with box false these are not
            // drawn.
            shape.box = element.type == UIElementType::Button;
            shape.fill = PackColour(theme.buttonDefault.x, theme.buttonDefault.y, theme.buttonDefault.z, 1.0f);
            shape.border = PackColour(theme.primary.x, theme.primary.y, theme.primary.z, 0.5f);
            // FLT_MAX and a wrap width of 0 measure the text as a single unbroken line. It is then
            // centred: a text 30 wide in a rect 88 wide starts 29 from the left edge.
            const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(element.fontSize, FLT_MAX, 0.0f, element.text.c_str());
            shape.textAt = ImVec2(r.x + (r.z - size.x) / 2.0f, r.y + (r.w - size.y) / 2.0f);
            shape.textColour = PackColour(theme.textPrimary.x, theme.textPrimary.y, theme.textPrimary.z, 1.0f);
            shape.text = element.text;
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

void CanvasRender(benchmark::State& state)
{
    HeadlessGui gui(kWidth, kHeight);
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, MakeCanvas());
    UICanvasSystem system;
    const auto draw = [&] { system.Render(&world, kWidth, kHeight, 1.0f / 60.0f); };
    // One frame before the timed loop takes the cost of first use, such as growing buffers, out of
    // the result.
    gui.Frame(draw);
    for (auto _ : state) {
        gui.Frame(draw);
    }
    // Read after the last frame. Both benchmarks report it, so unequal counts show that the floor
    // no longer draws the same shapes as the canvas.
    state.counters["vertices"] = static_cast<double>(HeadlessGui::ForegroundVertexCount());
    state.SetItemsProcessed(state.iterations() * kPanels * (1 + kButtons + kLabels));
}

void DrawListFloor(benchmark::State& state)
{
    HeadlessGui gui(kWidth, kHeight);
    UICanvasComponent canvas = MakeCanvas();
    // Fills in the layoutRect of each element, which PrecomputedShapes reads next.
    UICanvasSystem().LayoutCanvas(canvas, kWidth, kHeight);
    std::vector<Shape> shapes;
    gui.Frame([&] { shapes = PrecomputedShapes(canvas); });
    const float rounding = canvas.theme.borderRadius;
    const float thickness = canvas.theme.borderWidth;
    // Must match the fontSize set in MakeCanvas, because the text positions were centred for that
    // size.
    const float fontSize = 9.0f;
    const auto draw = [&] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        ImFont* font = ImGui::GetFont();
        // Shapes keep the order of the canvas elements, in which a panel comes before its
        // children. Later shapes are drawn over earlier ones, so a panel's fill doesn't hide its
        // buttons and labels.
        for (const Shape& shape : shapes) {
            if (shape.box) {
                list->AddRectFilled(shape.min, shape.max, shape.fill, rounding);
                list->AddRect(shape.min, shape.max, shape.border, rounding, 0, thickness);
            }
            if (!shape.text.empty()) {
                list->AddText(font, fontSize, shape.textAt, shape.textColour, shape.text.c_str(),
                              shape.text.c_str() + shape.text.size());
            }
        }
    };
    for (auto _ : state) {
        gui.Frame(draw);
    }
    state.counters["vertices"] = static_cast<double>(HeadlessGui::ForegroundVertexCount());
    // Each frame counts as 100 * 20 = 2,000 items, as in CanvasRender, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kPanels * (1 + kButtons + kLabels));
}

BENCHMARK(CanvasRender)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawListFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
