#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "GUI/GameMenuTypes.h"

namespace Orvek::InputSystem {
class InputActionMap;
}

namespace Orvek::GUI {

/// The game's built-in menus: main menu, pause menu, options with graphics, audio and controls pages,
/// how-to-play and game-over screens. They start and stop nothing themselves: every item fires its id through
/// the action callback, and the options window hands its edited settings to the settings callback when it
/// is left with "Back". Main thread only.
class GameMenuSystem {
public:
    using ActionCallback = std::function<void(const std::string& actionId)>;
    using SettingsCallback = std::function<void(const GraphicsSettings&, const AudioSettings&)>;

    /// The menu of the current state, inside a GUI frame; a state outside 1-8 draws nothing.
    void Draw(float screenWidth, float screenHeight);
    /// Entering options or how-to-play from the main or pause menu remembers that menu to return to.
    void SetState(GameMenuState state);
    /// No menu; rebinding ends.
    void Close();
    bool IsOpen() const { return m_State != GameMenuState::None; }
    GameMenuState GetState() const { return m_State; }
    /// The game-over screen with its message and the buttons it offers.
    void ShowGameOver(bool won, const std::string& message, bool showRestart, bool showMainMenu);

    /// Not owned; null shows "No InputActionMap assigned." on the pages that need it.
    void SetInputActionMap(InputSystem::InputActionMap* actions) { m_Actions = actions; }
    void SetGameTitle(const std::string& title) { m_Title = title; }
    void SetActionCallback(ActionCallback callback) { m_OnAction = std::move(callback); }
    void SetSettingsAppliedCallback(SettingsCallback callback) { m_OnSettings = std::move(callback); }

    GraphicsSettings& Graphics() { return m_Graphics; }
    AudioSettings& Audio() { return m_Audio; }
    GameMenuState GetReturnState() const { return m_ReturnState; }
    /// The action being rebound, -1 when none.
    int32_t GetRebindingIndex() const { return m_RebindingIndex; }
    const std::string& GetGameTitle() const { return m_Title; }

private:
    /// A styled button of the given width; true when clicked.
    static bool MenuButton(const char* label, float width);
    /// A menu button centred in its window that fires id when clicked.
    void AddMenuItem(const char* label, const char* id, float width);
    void DrawMainMenu(float w, float h);
    void DrawPauseMenu(float w, float h);
    void DrawOptions(float w, float h);
    void DrawHowToPlay(float w, float h);
    void DrawGameOver(float w, float h);
    void DrawGraphicsTab();
    void DrawAudioTab();
    void DrawControlsTab();
    void Fire(const char* id) const;

    GameMenuState m_State = GameMenuState::None;
    GraphicsSettings m_Graphics;
    AudioSettings m_Audio;
    InputSystem::InputActionMap* m_Actions = nullptr;
    ActionCallback m_OnAction;
    SettingsCallback m_OnSettings;
    std::string m_Title = "My Game";
    int32_t m_RebindingIndex = -1;
    GameMenuState m_ReturnState = GameMenuState::Paused;
    bool m_GameOverWon = false;
    std::string m_GameOverMessage;
    bool m_ShowRestart = true;
    bool m_ShowMainMenu = true;
};

} // namespace Orvek::GUI
