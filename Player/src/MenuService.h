#pragma once

#include <memory>
#include <string>

#include "MenuSettings.h"
#include "PlayerServices.h"

class InputActionsService;
class ContentService;
class GuiLayerService;
class RendererService;
class AudioService;
class WorldService;
class PostProcessService;

namespace Orvek::GUI {
class GameMenuSystem;
struct GraphicsSettings;
struct AudioSettings;
} // namespace Orvek::GUI

/// The built-in menus and what their items and options do to the player: starting and leaving a game,
/// pausing, restarting the level, quitting, and the graphics and audio settings.
class MenuService final : public PlayerService {
public:
    explicit MenuService(PlayerServices& services);
    ~MenuService() override;

    /// The input actions, the game's title ("Game" when the manifest's is empty) and both callbacks.
    void Configure();
    /// The main menu; without a GUI layer nothing could close it, so the game starts as "new_game" does.
    void ShowMainMenu();
    /// Escape drives the menus; without a GUI layer no menu is opened that nobody could see.
    void HandleEscape();
    /// The open menu, inside the GUI frame.
    void Draw();

    /// What a menu item's id does; an unknown id does nothing.
    void OnMenuAction(const std::string& actionId);
    /// Applies the options' settings (the "Back" button) to the sound, renderer, render system, post-processing
    /// stage (when there is one) and the player, and logs them; without a renderer or a render system only the
    /// sound changes. They stay in memory only.
    void OnSettingsApplied(const Orvek::GUI::GraphicsSettings& graphics, const Orvek::GUI::AudioSettings& audio);

    bool IsOpen() const;
    Orvek::GUI::GameMenuSystem& Menus() { return *m_Menus; }
    /// The volumes the options last applied; the sound service takes them up.
    const ChannelVolumes& AppliedVolumes() const { return m_Volumes; }

private:
    void QuitToMenu();

    InputActionsService& m_InputActionsService;
    ContentService& m_ContentService;
    GuiLayerService& m_GuiLayerService;
    RendererService& m_RendererService;
    AudioService& m_AudioService;
    WorldService& m_WorldService;
    PostProcessService& m_PostProcessService;
    PlayerState& m_State;
    PlayerHost& m_Host;
    std::unique_ptr<Orvek::GUI::GameMenuSystem> m_Menus;
    ChannelVolumes m_Volumes;
};
