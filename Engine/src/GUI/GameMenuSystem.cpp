/*
 * Draws one menu per call in immediate mode, chosen by m_State, and turns clicks into callbacks or
 * edits of settings. The menu screens build their buttons with AddMenuItem, whose clicks reach the
 * game through Fire as id strings, while the option pages write straight into m_Graphics, m_Audio
 * or the input action map. Graphics and audio edits are handed over when the options window's Back
 * button is clicked, but key bindings change at once. SetState remembers the menu to go back to,
 * and m_RebindingIndex carries a pending key rebinding from frame to frame.
 */
#include "GUI/GameMenuSystem.h"

#include <imgui.h>

#include <iterator>

#include "Input/InputActionMap.h"

namespace Orvek::GUI {

namespace {

constexpr ImGuiWindowFlags kMenuWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
// The main, pause and game-over windows float over the backdrop without a frame of their own.
constexpr ImGuiWindowFlags kBareMenuFlags =
    kMenuWindowFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground;

const ImVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

void DrawBackdrop(float w, float h)
{
    const ImU32 top = IM_COL32(8, 10, 18, 100);
    const ImU32 bottom = IM_COL32(12, 12, 20, 180);
    ImGui::GetBackgroundDrawList()->AddRectFilledMultiColor(ImVec2(0.0f, 0.0f), ImVec2(w, h), top, top, bottom, bottom);
}

// The position and size apply only to the next Begin, so they are set on each call. The caller
// must call End even when this returns false.
bool BeginMenuWindow(const char* name, float x, float y, float width, float height, ImGuiWindowFlags flags)
{
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    return ImGui::Begin(name, nullptr, flags);
}

// Game text (the title, a game-over message) goes through "%s", never as a format of its own.
void CentredText(const std::string& text, const ImVec4& colour)
{
    const float width = ImGui::CalcTextSize(text.c_str()).x;
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - width) * 0.5f);
    ImGui::TextColored(colour, "%s", text.c_str());
}

void Space(float pixels) { ImGui::Dummy(ImVec2(0.0f, pixels)); }

// Keyboard navigation starts on a menu's first item but shows no cursor, and a hidden cursor ignores Enter:
// shown at once, Enter picks that item.
void ShowKeyboardCursorOnAppearing()
{
    if (ImGui::IsWindowAppearing()) {
        ImGui::SetNavCursorVisible(true);
    }
}

// The options and how-to-play windows have a frame; pushed around their Begin and End.
void PushFramedWindowStyle()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.10f, 0.11f, 0.14f, 0.95f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.30f, 0.50f, 0.60f, 0.50f));
}

void PopFramedWindowStyle()
{
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

const char* const kPresetNames[] = {"Low", "Medium", "High", "Ultra"};
const char* const kModeNames[] = {"Hold", "Toggle"};
const char* const kCategoryNames[] = {"Movement", "Actions", "Camera", "Other"};

// Keeps an index inside the four-entry preset tables: -1 becomes 0 and 9 becomes 3.
int32_t ClampIndex(int32_t value) { return value < 0 ? 0 : (value > 3 ? 3 : value); }

/// A list of names showing index; true (with index set) when another entry was chosen.
bool NameList(const char* label, const char* const* names, int32_t count, int32_t& index)
{
    bool chosen = false;
    // names[index] is read before anything is clicked, so index must already lie in 0..count-1;
    // the callers clamp it or build it from a bool. Picking the entry already shown also returns
    // true.
    if (ImGui::BeginCombo(label, names[index])) {
        for (int32_t i = 0; i < count; ++i) {
            if (ImGui::Selectable(names[i], i == index)) {
                index = i;
                chosen = true;
            }
        }
        ImGui::EndCombo();
    }
    return chosen;
}

} // namespace

int32_t ResolutionRowFor(int32_t width, int32_t height)
{
    for (int32_t row = 0; row < static_cast<int32_t>(std::size(kResolutions)); ++row) {
        // Both sides must match: 3440 x 1440 gives row 4, while 1920 x 1440 matches no row and
        // gives row 2.
        if (kResolutions[row].width == width && kResolutions[row].height == height) {
            return row;
        }
    }
    return kDefaultResolutionRow;
}

void ApplyQualityPreset(GraphicsSettings& settings, int32_t preset)
{
    struct Preset {
        float renderScale;
        bool bloom, fxaa, shadows;
        int32_t shadowQuality;
    };
    // Indexed by the clamped preset, so the rows must keep the order Low, Medium, High, Ultra.
    // High and Ultra differ only in shadow quality, 2 against 3.
    static constexpr Preset kPresets[] = {{0.5f, false, false, false, 0},
                                          {0.75f, false, true, true, 1},
                                          {1.0f, true, true, true, 2},
                                          {1.0f, true, true, true, 3}};
    // A preset of 7 is stored as 3 and loads the Ultra row. Resolution, fullscreen, vsync and
    // field of view stay as they were.
    settings.qualityPreset = ClampIndex(preset);
    const Preset& chosen = kPresets[settings.qualityPreset];
    settings.renderScale = chosen.renderScale;
    settings.bloom = chosen.bloom;
    settings.fxaa = chosen.fxaa;
    settings.shadows = chosen.shadows;
    settings.shadowQuality = chosen.shadowQuality;
}

void GameMenuSystem::SetState(GameMenuState state)
{
    // Only the main and pause menus are remembered. Going from Paused to Options stores Paused; a
    // further step from Options to HowToPlay leaves it alone, so Back still leads to the pause
    // menu.
    const bool fromMenu = m_State == GameMenuState::MainMenu || m_State == GameMenuState::Paused;
    if ((state == GameMenuState::Options || state == GameMenuState::HowToPlay) && fromMenu) {
        m_ReturnState = m_State;
    }
    m_State = state;
    // A rebinding left pending would otherwise take the next key pressed when the controls page is
    // opened again.
    m_RebindingIndex = -1;
}

void GameMenuSystem::Close()
{
    m_State = GameMenuState::None;
    m_RebindingIndex = -1;
}

void GameMenuSystem::ShowGameOver(bool won, const std::string& message, bool showRestart, bool showMainMenu)
{
    m_GameOverWon = won;
    m_GameOverMessage = message;
    m_ShowRestart = showRestart;
    m_ShowMainMenu = showMainMenu;
    m_State = GameMenuState::GameOver;
}

void GameMenuSystem::Fire(const char* id) const
{
    // An empty std::function throws when called, so without a callback a click does nothing.
    if (m_OnAction) {
        m_OnAction(id);
    }
}

bool GameMenuSystem::MenuButton(const char* label, float width)
{
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(16.0f, 12.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.18f, 0.20f, 0.28f, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.30f, 0.38f, 0.55f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.22f, 0.26f, 0.38f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.95f, 0.95f, 0.97f, 1.0f));
    const bool clicked = ImGui::Button(label, ImVec2(width, 0.0f));
    // The pops undo exactly the four colours and two variables pushed above; a mismatch would leak
    // the style into later widgets.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    return clicked;
}

void GameMenuSystem::AddMenuItem(const char* label, const char* id, float width)
{
    ImGui::SetCursorPosX((ImGui::GetWindowWidth() - width) * 0.5f);
    // The callback runs in the middle of the menu's drawing, with its window still open. If it
    // changes the state, the current menu is still finished and the new one appears at the next
    // Draw.
    if (MenuButton(label, width)) {
        Fire(id);
    }
    Space(6.0f);
}

void GameMenuSystem::Draw(float screenWidth, float screenHeight)
{
    switch (m_State) {
    case GameMenuState::MainMenu: DrawMainMenu(screenWidth, screenHeight); break;
    case GameMenuState::Paused: DrawPauseMenu(screenWidth, screenHeight); break;
    case GameMenuState::Options: DrawOptions(screenWidth, screenHeight); break;
    case GameMenuState::GraphicsPage: DrawGraphicsTab(); break;
    case GameMenuState::AudioPage: DrawAudioTab(); break;
    case GameMenuState::ControlsPage: DrawControlsTab(); break;
    case GameMenuState::HowToPlay: DrawHowToPlay(screenWidth, screenHeight); break;
    case GameMenuState::GameOver: DrawGameOver(screenWidth, screenHeight); break;
    default: break; // no menu, or a state no menu has
    }
}

void GameMenuSystem::DrawMainMenu(float w, float h)
{
    DrawBackdrop(w, h);
    // The offsets centre the 360-pixel window sideways: at w = 1920 it starts at 820 - 40 = 780
    // and ends at 1140. At h = 1080 it spans 310 to 750, which puts its middle 10 pixels above the
    // screen's.
    if (BeginMenuWindow("##MainMenu", (w - 280.0f) / 2.0f - 40.0f, (h - 340.0f) / 2.0f - 60.0f, 360.0f, 440.0f,
                        kBareMenuFlags)) {
        ShowKeyboardCursorOnAppearing();
        CentredText(m_Title, kWhite);
        Space(30.0f);
        AddMenuItem("New Game", "new_game", 280.0f);
        AddMenuItem("Continue", "continue", 280.0f);
        AddMenuItem("Options", "options", 280.0f);
        AddMenuItem("How to Play", "how_to_play", 280.0f);
        AddMenuItem("Quit", "quit", 280.0f);
    }
    // End stands outside the if because ImGui wants one for each Begin, whatever Begin returned.
    ImGui::End();
}

void GameMenuSystem::DrawPauseMenu(float w, float h)
{
    DrawBackdrop(w, h);
    if (BeginMenuWindow("##PauseMenu", (w - 320.0f) / 2.0f, (h - 380.0f) / 2.0f, 320.0f, 380.0f, kBareMenuFlags)) {
        ShowKeyboardCursorOnAppearing();
        CentredText("PAUSED", ImVec4(1.0f, 1.0f, 1.0f, 0.95f));
        Space(20.0f);
        AddMenuItem("Resume", "resume", 260.0f);
        AddMenuItem("Restart", "restart", 260.0f);
        AddMenuItem("Options", "options", 260.0f);
        AddMenuItem("How to Play", "how_to_play", 260.0f);
        AddMenuItem("Quit to Menu", "quit_to_menu", 260.0f);
    }
    ImGui::End();
}

void GameMenuSystem::DrawOptions(float w, float h)
{
    DrawBackdrop(w, h);
    PushFramedWindowStyle();
    if (BeginMenuWindow("##Options", (w - 640.0f) / 2.0f, (h - 520.0f) / 2.0f, 640.0f, 520.0f, kMenuWindowFlags)) {
        ImGui::TextColored(kWhite, "Options");
        ImGui::Separator();
        Space(8.0f);
        if (ImGui::BeginTabBar("##OptionsTabs")) {
            if (ImGui::BeginTabItem("Graphics")) {
                DrawGraphicsTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Audio")) {
                DrawAudioTab();
                ImGui::EndTabItem();
            }
            // Only the selected tab's body runs, so within this window a pending rebinding polls
            // for its key only while the Controls tab is open.
            if (ImGui::BeginTabItem("Controls")) {
                DrawControlsTab();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        Space(10.0f);
        if (ImGui::Button("Back", ImVec2(100.0f, 32.0f))) {
            // The callback gets the settings before the state changes, so it still sees Options as
            // the open menu. They are handed over even when nothing was edited.
            if (m_OnSettings) {
                m_OnSettings(m_Graphics, m_Audio);
            }
            SetState(m_ReturnState);
        }
    }
    ImGui::End();
    PopFramedWindowStyle();
}

void GameMenuSystem::DrawHowToPlay(float w, float h)
{
    DrawBackdrop(w, h);
    PushFramedWindowStyle();
    if (BeginMenuWindow("##HowToPlay", (w - 520.0f) / 2.0f, (h - 460.0f) / 2.0f, 520.0f, 460.0f, kMenuWindowFlags)) {
        ImGui::TextColored(kWhite, "How to Play");
        ImGui::Separator();
        Space(6.0f);
        if (m_Actions == nullptr) {
            ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.3f, 1.0f), "No InputActionMap assigned.");
        } else {
            // A negative height leaves that many pixels free below the list: 44 make room for the
            // gap and the 32-pixel Back button.
            ImGui::BeginChild("##HowToPlayList", ImVec2(0.0f, -44.0f), ImGuiChildFlags_Borders);
            for (int32_t category = 0; category < 4; ++category) {
                // A first pass over the actions finds out whether the category has entries, so an
                // empty one gets no heading. The four rounds group the actions by category and
                // keep their index order within each.
                bool any = false;
                for (int32_t action = 0; action < m_Actions->GetActionCount(); ++action) {
                    any = any || InputSystem::InputActionMap::GetActionCategory(action) == category;
                }
                if (!any) {
                    continue;
                }
                ImGui::TextColored(ImVec4(0.6f, 0.85f, 1.0f, 1.0f), "%s", kCategoryNames[category]);
                ImGui::Separator();
                for (int32_t action = 0; action < m_Actions->GetActionCount(); ++action) {
                    if (InputSystem::InputActionMap::GetActionCategory(action) != category) {
                        continue;
                    }
                    ImGui::Text("  %-22s", InputSystem::InputActionMap::GetActionName(action));
                    ImGui::SameLine(220.0f);
                    ImGui::TextColored(ImVec4(0.9f, 0.9f, 0.5f, 1.0f), "%s", m_Actions->GetBindingName(action));
                    const char* gamepad = m_Actions->GetGamepadBindingName(action);
                    // The first character is read at once, so the name must not be null; an empty
                    // one leaves the gamepad column out.
                    if (gamepad[0] != '\0') {
                        ImGui::SameLine(380.0f);
                        ImGui::TextDisabled("%s", gamepad);
                    }
                }
                Space(6.0f);
            }
            ImGui::EndChild();
        }
        Space(4.0f);
        if (ImGui::Button("Back", ImVec2(100.0f, 32.0f))) {
            SetState(m_ReturnState);
        }
    }
    ImGui::End();
    PopFramedWindowStyle();
}

void GameMenuSystem::DrawGameOver(float w, float h)
{
    const ImU32 shade = m_GameOverWon ? IM_COL32(5, 15, 5, 220) : IM_COL32(18, 5, 5, 220);
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(w, h), shade);
    if (BeginMenuWindow("##GameOver", (w - 360.0f) / 2.0f, (h - 260.0f) / 2.0f, 360.0f, 260.0f, kBareMenuFlags)) {
        ShowKeyboardCursorOnAppearing();
        CentredText(m_GameOverMessage, m_GameOverWon ? ImVec4(0.3f, 1.0f, 0.3f, 1.0f) : ImVec4(1.0f, 0.3f, 0.3f, 1.0f));
        Space(40.0f);
        // With both flags off the screen shows only its message, and the game has to leave it
        // through SetState or Close.
        if (m_ShowRestart) {
            AddMenuItem("Restart", "game_over_restart", 240.0f);
        }
        if (m_ShowMainMenu) {
            AddMenuItem("Main Menu", "game_over_menu", 240.0f);
        }
    }
    ImGui::End();
}

void GameMenuSystem::DrawGraphicsTab()
{
    Space(4.0f);
    ImGui::PushItemWidth(300.0f);
    // A size outside the list shows as 1920 x 1080, but the settings keep their own size until an
    // entry is picked.
    int32_t row = ResolutionRowFor(m_Graphics.resolutionWidth, m_Graphics.resolutionHeight);
    if (ImGui::BeginCombo("Resolution", kResolutions[row].label)) {
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kResolutions)); ++i) {
            if (ImGui::Selectable(kResolutions[i].label, i == row)) {
                m_Graphics.resolutionWidth = kResolutions[i].width;
                m_Graphics.resolutionHeight = kResolutions[i].height;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::Checkbox("Fullscreen", &m_Graphics.fullscreen);
    ImGui::Checkbox("VSync", &m_Graphics.vsync);
    ImGui::SliderFloat("Field of View", &m_Graphics.fieldOfView, 40.0f, 120.0f, "%.0f");
    // The list works on a clamped copy, so a stored value outside 0..3 can still be shown; the
    // setting is written only on a choice.
    int32_t preset = ClampIndex(m_Graphics.qualityPreset);
    if (NameList("Quality Preset", kPresetNames, 4, preset)) {
        // Overwrites render scale, bloom, FXAA and the shadow settings. Changing one of them by
        // hand afterwards leaves the preset's name as it was.
        ApplyQualityPreset(m_Graphics, preset);
    }
    ImGui::SliderFloat("Render Scale", &m_Graphics.renderScale, 0.25f, 2.0f, "%.2f");
    ImGui::Separator();
    ImGui::TextUnformatted("Post-Processing");
    ImGui::Checkbox("Bloom", &m_Graphics.bloom);
    ImGui::Checkbox("FXAA", &m_Graphics.fxaa);
    ImGui::Separator();
    ImGui::TextUnformatted("Shadows");
    ImGui::Checkbox("Enable Shadows", &m_Graphics.shadows);
    if (m_Graphics.shadows) {
        int32_t quality = ClampIndex(m_Graphics.shadowQuality);
        if (NameList("Shadow Quality", kPresetNames, 4, quality)) {
            m_Graphics.shadowQuality = quality;
        }
    }
    ImGui::PopItemWidth();
}

void GameMenuSystem::DrawAudioTab()
{
    struct Row {
        const char* label;
        const char* muteId;
        const char* sliderLabel;
        float* volume;
        bool* muted;
    };
    // Each row points into m_Audio, so the widgets edit the settings in place. Labels beginning
    // with ## show no text but still give each checkbox its own ImGui ID.
    const Row rows[] = {
        {"Master", "##MasterMute", "Master Volume", &m_Audio.masterVolume, &m_Audio.masterMuted},
        {"Music", "##MusicMute", "Music Volume", &m_Audio.musicVolume, &m_Audio.musicMuted},
        {"SFX", "##SfxMute", "SFX Volume", &m_Audio.sfxVolume, &m_Audio.sfxMuted},
        {"Voice", "##VoiceMute", "Voice Volume", &m_Audio.voiceVolume, &m_Audio.voiceMuted},
    };
    Space(4.0f);
    for (const Row& row : rows) {
        const bool isMaster = row.volume == &m_Audio.masterVolume;
        ImGui::TextUnformatted(row.label);
        ImGui::SameLine(200.0f);
        ImGui::Checkbox(row.muteId, row.muted);
        ImGui::SameLine();
        ImGui::TextUnformatted("Mute");
        ImGui::SameLine();
        // Muting master disables all four sliders, its own included; muting another channel
        // disables only that one. The checkboxes sit outside the disabled part, so a mute can be
        // undone.
        ImGui::BeginDisabled(m_Audio.masterMuted || *row.muted);
        ImGui::SliderFloat(row.sliderLabel, row.volume, 0.0f, 1.0f, "%.2f");
        ImGui::EndDisabled();
        if (isMaster) {
            ImGui::Separator();
        }
    }
}

void GameMenuSystem::DrawControlsTab()
{
    Space(4.0f);
    if (m_Actions == nullptr) {
        ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.3f, 1.0f), "No InputActionMap assigned.");
        return;
    }
    // The map holds these values, so the page edits a copy and writes it back through the setter
    // only when the widget reports a change.
    float sensitivity = m_Actions->GetMouseSensitivity();
    if (ImGui::SliderFloat("Mouse Sensitivity", &sensitivity, 0.05f, 5.0f, "%.2f")) {
        m_Actions->SetMouseSensitivity(sensitivity);
    }
    int32_t sprint = m_Actions->IsSprintToggle() ? 1 : 0;
    if (NameList("Sprint Mode", kModeNames, 2, sprint)) {
        m_Actions->SetSprintToggle(sprint == 1);
    }
    int32_t crouch = m_Actions->IsCrouchToggle() ? 1 : 0;
    if (NameList("Crouch Mode", kModeNames, 2, crouch)) {
        m_Actions->SetCrouchToggle(crouch == 1);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Key Bindings");
    Space(4.0f);

    if (m_RebindingIndex >= 0) {
        ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.3f, 1.0f), "Press any key to rebind...");
        ImGui::SameLine();
        if (ImGui::SmallButton("Cancel")) {
            m_RebindingIndex = -1;
        } else {
            // No poll happens in a frame where Cancel is clicked. Otherwise each frame asks once
            // for a key; -1 means none yet, and the rebinding stays pending.
            const int32_t key = InputSystem::InputActionMap::PollNextKey();
            if (key != -1) {
                m_Actions->Rebind(m_RebindingIndex, key);
                m_RebindingIndex = -1;
            }
        }
    }

    ImGui::BeginChild("##BindingsList", ImVec2(0.0f, -50.0f), ImGuiChildFlags_Borders);
    for (int32_t action = 0; action < m_Actions->GetActionCount(); ++action) {
        // Two actions may show the same binding name; the pushed index keeps their buttons' IDs
        // apart.
        ImGui::PushID(action);
        ImGui::Text("%-24s", InputSystem::InputActionMap::GetActionName(action));
        ImGui::SameLine(250.0f);
        // Read once before the button: a click changes m_RebindingIndex, and testing it again
        // afterwards could pop a colour that was not pushed.
        const bool rebinding = m_RebindingIndex == action;
        if (rebinding) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.8f, 0.6f, 0.1f, 1.0f));
        }
        // A rebinding click moves the rebinding to this action.
        if (ImGui::Button(rebinding ? "..." : m_Actions->GetBindingName(action), ImVec2(140.0f, 0.0f))) {
            // The key poll above has already run, so listening for this action starts in the next
            // frame.
            m_RebindingIndex = action;
        }
        if (rebinding) {
            ImGui::PopStyleColor();
        }
        const char* gamepad = m_Actions->GetGamepadBindingName(action);
        if (gamepad[0] != '\0') {
            ImGui::SameLine();
            ImGui::TextDisabled("[%s]", gamepad);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    // Each button calls one member function of the map, passed as a pointer. It also drops a
    // pending rebinding, whose key would otherwise still be applied on top of the layout just
    // chosen.
    const auto preset = [this](const char* label, float width, void (InputSystem::InputActionMap::*apply)()) {
        if (ImGui::Button(label, ImVec2(width, 28.0f))) {
            (m_Actions->*apply)();
            m_RebindingIndex = -1;
        }
    };
    preset("Reset Defaults", 130.0f, &InputSystem::InputActionMap::LoadDefaults);
    ImGui::SameLine();
    preset("Left Hand", 100.0f, &InputSystem::InputActionMap::ApplyLeftHandOnly);
    ImGui::SameLine();
    preset("Right Hand", 100.0f, &InputSystem::InputActionMap::ApplyRightHandOnly);
}

} // namespace Orvek::GUI
