/*
 * Draws the drop-in console and turns typed lines into commands. Toggle only flips the open flag;
 * DrawWindow moves the panel towards that state a little each frame and keeps drawing while it
 * slides out. Enter leads to Submit, which echoes the line, stores it in the history and hands it
 * to ExecuteConsoleCommand. ImGui reports typed characters and the arrow keys through
 * ConsoleInputCallback, which passes them to OnInputEvent.
 */
#include "ConsoleService.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "ContentService.h"
#include "GuiLayerService.h"
#include "Platform/Input.h"
#include "WorldService.h"

namespace {

constexpr int32_t kGraveAccentKey = 96;
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
const ImVec4 kPromptGreen(0.5f, 0.8f, 0.5f, 1.0f);

// The tags count anywhere in the line and are tested first, so an echoed line containing "[Error]"
// is red, not green. The '>' test matches the prefix Submit puts on its echo.
ImVec4 LineColour(const std::string& line)
{
    if (line.find("[Error]") != std::string::npos) {
        return {1.0f, 0.35f, 0.35f, 1.0f};
    }
    if (line.find("[Warn]") != std::string::npos) {
        return {1.0f, 0.85f, 0.3f, 1.0f};
    }
    if (!line.empty() && line[0] == '>') {
        return kPromptGreen;
    }
    return {0.75f, 0.75f, 0.75f, 1.0f};
}

// Edits through the callback data, not the buffer, so ImGui keeps its own length and cursor in
// step. The cursor ends up behind the inserted text.
void ReplaceInput(ImGuiInputTextCallbackData* data, const std::string& text)
{
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, text.c_str());
}

} // namespace

ConsoleService::ConsoleService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_GuiLayerService(services.Get<GuiLayerService>()),
      m_WorldService(services.Get<WorldService>()), m_State(services.State()), m_Host(services.Host())
{
}

void ConsoleService::HandleToggleKey()
{
    if (Orvek::Input::IsKeyPressed(kGraveAccentKey)) {
        Toggle();
    }
}

void ConsoleService::Toggle()
{
    m_Open = !m_Open;
    if (m_Open) {
        // Each opening starts with an empty line and with no history entry selected; output and
        // history are kept.
        m_Input[0] = '\0';
        m_HistoryCursor = -1;
    }
}

void ConsoleService::Draw()
{
    // ImGui windows may be submitted only inside an open frame.
    if (m_GuiLayerService.FrameOpen()) {
        DrawWindow();
    }
}

void ConsoleService::DrawWindow()
{
    const ImGuiIO& io = ImGui::GetIO();
    const float target = m_Open ? 1.0f : 0.0f;
    const float step = io.DeltaTime * 8.0f;
    // At 8 per second the full slide takes an eighth of a second, or 8 frames at 60 per second.
    // The min and max stop it exactly on the target.
    m_Slide = m_Slide < target ? std::min(target, m_Slide + step) : std::max(target, m_Slide - step);
    if (m_Slide <= 0.001f) {
        return; // a closed console costs nothing
    }
    const float width = io.DisplaySize.x;
    const float height = io.DisplaySize.y;
    // The top edge rises from the bottom of the screen. At a height of 1080 it is at 1080 when
    // closed, 864 halfway and 648 when fully open.
    ImGui::SetNextWindowPos(ImVec2(0.0f, height - 0.4f * height * m_Slide), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.4f * height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.04f, 0.05f, 0.07f, 0.92f));
    // End and the style pops below run whatever Begin returns, as ImGui needs them balanced.
    const bool visible = ImGui::Begin("##PlayerConsole", nullptr, kWindowFlags);
    // Its flags keep focus from reordering it, which would also leave it behind the menus: it is drawn last
    // of the GUI, on top.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (visible) {
        ImGui::SetWindowFontScale(1.2f);
        ImGui::TextColored(ImVec4(0.6f, 0.8f, 0.6f, 1.0f), "CONSOLE");
        ImGui::SameLine(width - 200.0f);
        ImGui::TextColored(ImVec4(0.4f, 0.45f, 0.5f, 1.0f), "Press ~ to close");
        ImGui::Separator();

        // A negative height means "all but this much", which leaves room for the input row under
        // the log.
        ImGui::BeginChild("##ConsoleLog", ImVec2(0.0f, -(ImGui::GetFrameHeightWithSpacing() + 4.0f)));
        for (const std::string& line : m_Output) {
            ImGui::PushStyleColor(ImGuiCol_Text, LineColour(line));
            // Printed without formatting, so a '%' in a typed line shows as it is.
            ImGui::TextUnformatted(line.c_str());
            ImGui::PopStyleColor();
        }
        // Follow new lines while the reader is at the bottom; stay put while they scrolled up.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.0f) {
            // The cursor now sits after the last line, and 1.0 aligns that point with the bottom
            // of the view.
            ImGui::SetScrollHereY(1.0f);
        }
        ImGui::EndChild();

        ImGui::Separator();
        ImGui::TextColored(kPromptGreen, ">");
        ImGui::SameLine();
        // Focus goes to the next widget, the input field, once the panel is more than half out.
        // Testing the open flag too stops this as soon as closing begins.
        if (m_Open && m_Slide > 0.5f) {
            ImGui::SetKeyboardFocusHere(0);
        }
        ImGui::PushItemWidth(-1.0f);
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory |
                                          ImGuiInputTextFlags_CallbackCharFilter;
        // With EnterReturnsTrue the result is true only on Enter, not on every edit. Passing this
        // lets the static callback find the service.
        if (ImGui::InputText("##ConsoleIn", m_Input.data(), m_Input.size(), flags, &ConsoleInputCallback, this)) {
            Submit();
        }
        ImGui::PopItemWidth();
        ImGui::SetWindowFontScale(1.0f);
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

void ConsoleService::Submit()
{
    const std::string line = m_Input.data();
    if (!line.empty()) {
        // Echoed before the command runs, so that its reply appears underneath.
        m_Output.push_back("> " + line);
        m_History.push_back(line);
        m_HistoryCursor = -1;
        ExecuteConsoleCommand(line);
    }
    m_Input[0] = '\0';
    // Enter takes the focus from the field; -1 means the widget just submitted, so typing can go
    // on.
    ImGui::SetKeyboardFocusHere(-1);
}

int ConsoleService::ConsoleInputCallback(ImGuiInputTextCallbackData* data)
{
    return static_cast<ConsoleService*>(data->UserData)->OnInputEvent(data);
}

int ConsoleService::OnInputEvent(ImGuiInputTextCallbackData* data)
{
    // Returning 1 makes ImGui drop the character, 0 lets it through.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        // The toggle key never types into the line.
        return data->EventChar == '`' || data->EventChar == '~' ? 1 : 0;
    }
    if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory) {
        return 0;
    }
    // The cursor counts back from the newest entry, and -1 means none is selected. With three
    // entries, Up moves it to 0, 1 and 2, which reads indices 2, 1 and 0.
    const int count = static_cast<int>(m_History.size());
    if (data->EventKey == ImGuiKey_UpArrow) {
        if (count == 0) {
            return 0;
        }
        if (m_HistoryCursor < count - 1) {
            ++m_HistoryCursor; // past the oldest entry the oldest stays
        }
        ReplaceInput(data, m_History[static_cast<size_t>(count - 1 - m_HistoryCursor)]);
    } else if (data->EventKey == ImGuiKey_DownArrow) {
        if (m_HistoryCursor > 0) {
            --m_HistoryCursor;
            ReplaceInput(data, m_History[static_cast<size_t>(count - 1 - m_HistoryCursor)]);
        } else {
            // Down from the newest entry, or with none selected, leads back to an empty line.
            m_HistoryCursor = -1;
            data->DeleteChars(0, data->BufTextLen);
        }
    }
    return 0;
}
