/*
 * Gives a Dear ImGui style its look in three layers: the library's dark colours as a base, fixed
 * sizes and roundings, then the colour table on top. ApplyGuiTheme keeps no state and only writes
 * to the style it is given, so calling it again gives the same result.
 */
#include "GUI/GuiTheme.h"

#include <imgui.h>

namespace Orvek::GUI {

namespace {

// One override: slot indexes the style's colour array and value is red, green, blue and alpha from
// 0 to 1. The table may be in any order, but if a slot were listed twice the later row would win.
struct ThemeColour {
    ImGuiCol slot;
    ImVec4 value;
};

// Every colour not named here keeps the dark style's value.
const ThemeColour kColours[] = {
    {ImGuiCol_WindowBg, {0.10f, 0.10f, 0.13f, 1.00f}},
    {ImGuiCol_ChildBg, {0.08f, 0.08f, 0.10f, 1.00f}},
    {ImGuiCol_PopupBg, {0.12f, 0.12f, 0.15f, 0.95f}},
    {ImGuiCol_Border, {0.25f, 0.25f, 0.30f, 0.60f}},
    {ImGuiCol_FrameBg, {0.15f, 0.15f, 0.18f, 1.00f}},
    {ImGuiCol_FrameBgHovered, {0.22f, 0.22f, 0.28f, 1.00f}},
    {ImGuiCol_FrameBgActive, {0.28f, 0.28f, 0.35f, 1.00f}},
    {ImGuiCol_TitleBg, {0.08f, 0.08f, 0.10f, 1.00f}},
    {ImGuiCol_TitleBgActive, {0.12f, 0.12f, 0.15f, 1.00f}},
    {ImGuiCol_MenuBarBg, {0.10f, 0.10f, 0.12f, 1.00f}},
    {ImGuiCol_ScrollbarBg, {0.08f, 0.08f, 0.10f, 1.00f}},
    {ImGuiCol_ScrollbarGrab, {0.25f, 0.25f, 0.30f, 1.00f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.30f, 0.30f, 0.38f, 1.00f}},
    {ImGuiCol_ScrollbarGrabActive, {0.35f, 0.35f, 0.45f, 1.00f}},
    {ImGuiCol_CheckMark, {0.55f, 0.78f, 0.58f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.50f, 0.70f, 0.52f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.60f, 0.82f, 0.63f, 1.00f}},
    {ImGuiCol_Button, {0.22f, 0.27f, 0.24f, 1.00f}},
    {ImGuiCol_ButtonHovered, {0.30f, 0.38f, 0.32f, 1.00f}},
    {ImGuiCol_ButtonActive, {0.35f, 0.45f, 0.38f, 1.00f}},
    {ImGuiCol_Header, {0.22f, 0.27f, 0.24f, 1.00f}},
    {ImGuiCol_HeaderHovered, {0.30f, 0.38f, 0.32f, 1.00f}},
    {ImGuiCol_HeaderActive, {0.35f, 0.45f, 0.38f, 1.00f}},
    {ImGuiCol_Separator, {0.25f, 0.25f, 0.30f, 0.60f}},
    {ImGuiCol_ResizeGrip, {0.30f, 0.40f, 0.33f, 0.50f}},
    {ImGuiCol_ResizeGripHovered, {0.40f, 0.55f, 0.43f, 0.70f}},
    {ImGuiCol_ResizeGripActive, {0.50f, 0.70f, 0.53f, 0.90f}},
    {ImGuiCol_TabHovered, {0.35f, 0.45f, 0.38f, 1.00f}},
    {ImGuiCol_Tab, {0.15f, 0.15f, 0.18f, 1.00f}},
    {ImGuiCol_TabSelected, {0.25f, 0.33f, 0.28f, 1.00f}},
    {ImGuiCol_TextSelectedBg, {0.35f, 0.50f, 0.38f, 0.50f}},
    {ImGuiCol_DragDropTarget, {0.55f, 0.78f, 0.58f, 0.90f}},
};

} // namespace

void ApplyGuiTheme(ImGuiStyle& style)
{
    // Must come first: it rewrites the style's colours, so running it after the loop would undo
    // the table.
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(12.0f, 12.0f);
    style.WindowRounding = 6.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupRounding = 4.0f;
    style.PopupBorderSize = 1.0f;
    // The vertical padding counts twice in a frame's height: a 16 pixel font gives 16 + 2 * 5 = 26
    // pixels.
    style.FramePadding = ImVec2(8.0f, 5.0f);
    style.FrameRounding = 5.0f;
    // Without a border a frame stands out by its background alone, so the FrameBg colours must
    // differ from WindowBg.
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(10.0f, 7.0f);
    style.ItemInnerSpacing = ImVec2(8.0f, 5.0f);
    style.IndentSpacing = 22.0f;
    style.ScrollbarSize = 16.0f;
    style.ScrollbarRounding = 6.0f;
    style.GrabMinSize = 12.0f;
    style.GrabRounding = 5.0f;
    style.TabRounding = 6.0f;
    for (const ThemeColour& colour : kColours) {
        style.Colors[colour.slot] = colour.value;
    }
}

} // namespace Orvek::GUI
