/*
 * Keeps a short queue of timed lines and draws it as one centred block whose bottom edge stays put
 * while lines come and go. Show and ShowCaption build entries that Append adds at the back,
 * trimming the front; Update counts them down by dt, and Render reads the queue without changing
 * it. A line's remaining time drives both its removal and its fade, so neither happens unless
 * Update runs.
 */
#include "GUI/SubtitleSystem.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "GUI/GuiColour.h"

namespace Orvek::GUI {

namespace {

ImU32 White(float alpha) { return PackColour(1.0f, 1.0f, 1.0f, alpha); }

// Game text is drawn as it is, never as a format string.
void DrawSubtitleLine(ImDrawList* list, float centreX, float y, const std::string& text, float alpha)
{
    // The dark copy, one pixel down and right, goes first so that the white text lies over it.
    const float width = ImGui::CalcTextSize(text.c_str()).x;
    const float x = centreX - width / 2.0f;
    list->AddText(ImVec2(x + 1.0f, y + 1.0f), PackColour(0.0f, 0.0f, 0.0f, 0.8f * alpha), text.c_str());
    list->AddText(ImVec2(x, y), White(alpha), text.c_str());
}

} // namespace

void SubtitleSystem::Show(const std::string& text, const std::string& speaker, const Math::Vector3& color,
                          float duration)
{
    if (!subtitlesEnabled) {
        return;
    }
    Append({text, speaker, color, duration, duration, false, 0});
}

void SubtitleSystem::ShowCaption(const std::string& text, int32_t direction, float duration)
{
    if (!captionsEnabled) {
        return;
    }
    Append({text, {}, {1.0f, 1.0f, 1.0f}, duration, duration, true, direction});
}

void SubtitleSystem::Append(SubtitleEntry entry)
{
    m_Entries.push_back(std::move(entry));
    // A loop, as maxLines is public and may have been lowered by more than one since the last
    // line; at 0 even the new line goes.
    while (m_Entries.size() > maxLines) {
        m_Entries.pop_front();
    }
}

void SubtitleSystem::Update(float dt)
{
    for (SubtitleEntry& entry : m_Entries) {
        entry.remaining -= dt;
    }
    while (!m_Entries.empty() && m_Entries.front().remaining <= 0.0f) {
        m_Entries.pop_front();
    }
}

const char* SubtitleSystem::DirectionMark(int32_t direction)
{
    switch (direction) {
    case 1: return "< ";
    case 2: return "> ";
    case 3: return "^ ";
    case 4: return "v ";
    case 5: return "~ ";
    default: return "";
    }
}

// Gives 0.5 at 0.25 s left; the max holds an expired line that waits behind a live one at 0
// instead of a negative opacity.
float SubtitleSystem::LineAlpha(float remaining) { return remaining < 0.5f ? 2.0f * std::max(remaining, 0.0f) : 1.0f; }

void SubtitleSystem::Render(uint32_t width, uint32_t height) const
{
    if (m_Entries.empty() || (!subtitlesEnabled && !captionsEnabled) || width == 0 || height == 0) {
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float padding = fontSize / 24.0f * 8.0f;
    const float lineHeight = fontSize + 4.0f;
    // With fontSize 24, two lines and h 1000: padding 8, lineHeight 28 and contentHeight 72, so
    // top is 850 - 72 = 778.
    const float contentHeight = static_cast<float>(m_Entries.size()) * lineHeight + 2.0f * padding;
    const float top = h * verticalPosition - contentHeight;
    const float centre = w / 2.0f;

    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRectFilled(ImVec2(centre - 0.35f * w - padding, top - padding),
                        ImVec2(centre + 0.35f * w + padding, top + contentHeight),
                        PackColour(0.0f, 0.0f, 0.0f, backgroundOpacity), 4.0f);

    float y = top;
    for (const SubtitleEntry& entry : m_Entries) {
        const float alpha = LineAlpha(entry.remaining);
        if (entry.isCaption) {
            const std::string mark = showDirection ? DirectionMark(entry.direction) : "";
            DrawSubtitleLine(list, centre, y, mark + "[" + entry.text + "]", alpha);
        } else if (!entry.speaker.empty() && showSpeaker) {
            // Label and text are centred as a pair: with widths 60 and 140 around a centre of 500,
            // the label starts at 400 and the text at 460.
            const std::string label = entry.speaker + ": ";
            const float labelWidth = ImGui::CalcTextSize(label.c_str()).x;
            const float textWidth = ImGui::CalcTextSize(entry.text.c_str()).x;
            const float x = centre - (labelWidth + textWidth) / 2.0f;
            list->AddText(ImVec2(x, y), PackColour(entry.color.x, entry.color.y, entry.color.z, alpha), label.c_str());
            list->AddText(ImVec2(x + labelWidth, y), White(alpha), entry.text.c_str());
        } else {
            DrawSubtitleLine(list, centre, y, entry.text, alpha);
        }
        y += lineHeight;
    }
}

void SubtitleSystem::Clear()
{
    // A swap with an empty queue gives the storage back.
    std::deque<SubtitleEntry>().swap(m_Entries);
}

} // namespace Orvek::GUI
