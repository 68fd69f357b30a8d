/*
 * Covers the screen with a dark veil and a centred list of content warnings, and takes it away at
 * the first key press or click. SetWarnings loads a set and cancels any earlier dismissal. Each
 * later Draw call lists the category bits first and the free-text warnings after them, then polls
 * the input itself. The flags visible and dismissed together decide whether Draw does anything.
 */
#include "GUI/ContentWarningScreen.h"

#include <imgui.h>

namespace Orvek::GUI {

namespace {

void DrawWarningLine(ImDrawList* list, float centreX, float y, const std::string& text, const ImVec4& colour)
{
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    list->AddText(ImVec2(centreX - size.x * 0.5f, y), ImGui::ColorConvertFloat4ToU32(colour), text.c_str());
}

bool AnyKeyOrClick()
{
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        return true;
    }
    // The named keys include gamepad buttons as well, and with repeat on, a held key counts again
    // at each repeat.
    for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
        if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(key), true)) {
            return true;
        }
    }
    return false;
}

} // namespace

void ContentWarningScreen::SetWarnings(const Scene::ContentWarnings& warnings)
{
    flags = warnings.flags;
    customWarnings = warnings.customWarnings;
    dismissed = false;
    visible = HasWarnings();
}

std::string ContentWarningScreen::GetCategoryName(uint32_t bit)
{
    switch (bit) {
    case 1: return "Flashing Lights";
    case 2: return "Rapid Motion";
    case 4: return "Violence";
    case 8: return "Heights / Vertigo";
    case 16: return "Loud Sounds";
    case 32: return "Spiders / Insects";
    case 64: return "Gore";
    case 128: return "Drowning / Underwater";
    default: return {};
    }
}

void ContentWarningScreen::Draw(uint32_t width, uint32_t height)
{
    if (!IsVisible()) {
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float centre = w * 0.5f;
    const ImVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(w, h),
                        ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, 0.85f)));
    float y = h * 0.25f;
    DrawWarningLine(list, centre, y, "Content Warning", ImVec4(1.0f, 0.9f, 0.3f, 1.0f));
    y += 40.0f;
    DrawWarningLine(list, centre, y, "This scene contains the following content:", ImVec4(0.8f, 0.8f, 0.8f, 1.0f));
    y += 30.0f;
    // Walks the eight bits from 1 to 128 in order: flags of 5 print Flashing Lights and then
    // Violence, 24 pixels lower.
    for (uint32_t bit = 1; bit <= 128; bit <<= 1) {
        if ((flags & bit) != 0) {
            DrawWarningLine(list, centre, y, "- " + GetCategoryName(bit), white);
            y += 24.0f;
        }
    }
    for (const std::string& warning : customWarnings) {
        DrawWarningLine(list, centre, y, "- " + warning, white);
        y += 24.0f;
    }
    DrawWarningLine(list, centre, y + 20.0f, "Press any key or click to continue", ImVec4(0.6f, 0.6f, 0.6f, 1.0f));
    // Checked after drawing, so the notice is still shown in the frame that dismisses it.
    if (AnyKeyOrClick()) {
        visible = false;
        dismissed = true;
    }
}

} // namespace Orvek::GUI
