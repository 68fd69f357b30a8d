/*
 * Connects the built-in menus to the rest of the player. Configure must run first: it hooks the
 * menu system's callbacks to OnMenuAction for chosen items and to OnSettingsApplied for the
 * options. HandleEscape changes menu state by the rules of DecideMenuEscape, and Draw paints the
 * open menu inside the GUI frame. Work that cannot be done on the spot, such as a restart or a
 * fullscreen change, is left as a request in the shared PlayerState.
 */
#include "MenuService.h"

#include "AudioService.h"
#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "ECS/Systems/RenderSystem.h"
#include "GUI/GameMenuSystem.h"
#include "GuiLayerService.h"
#include "InputActionsService.h"
#include "Logging/Logger.h"
#include "MenuEscape.h"
#include "Platform/Input.h"
#include "Platform/Window.h"
#include "PostProcessService.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "WorldService.h"

namespace {
constexpr int32_t kEscapeKey = 256;
}

using Orvek::GUI::GameMenuState;

MenuService::MenuService(PlayerServices& services)
    : m_InputActionsService(services.Get<InputActionsService>()), m_ContentService(services.Get<ContentService>()),
      m_GuiLayerService(services.Get<GuiLayerService>()), m_RendererService(services.Get<RendererService>()),
      m_AudioService(services.Get<AudioService>()), m_WorldService(services.Get<WorldService>()),
      m_PostProcessService(services.Get<PostProcessService>()), m_State(services.State()), m_Host(services.Host()),
      m_Menus(std::make_unique<Orvek::GUI::GameMenuSystem>())
{
}

MenuService::~MenuService() = default;

// Both callbacks capture "this", which holds because m_Menus is owned here and does not outlive
// the service.
void MenuService::Configure()
{
    m_Menus->SetInputActionMap(&m_InputActionsService.Actions());
    const std::string& title = m_ContentService.Manifest().windowTitle;
    m_Menus->SetGameTitle(title.empty() ? "Game" : title);
    m_Menus->SetActionCallback([this](const std::string& actionId) { OnMenuAction(actionId); });
    m_Menus->SetSettingsAppliedCallback(
        [this](const Orvek::GUI::GraphicsSettings& graphics, const Orvek::GUI::AudioSettings& audio) {
            OnSettingsApplied(graphics, audio);
        });
}

void MenuService::ShowMainMenu()
{
    if (m_GuiLayerService.HasLayer()) {
        m_Menus->SetState(GameMenuState::MainMenu);
    } else {
        OnMenuAction("new_game");
    }
}

void MenuService::HandleEscape()
{
    if (!Orvek::Input::IsKeyPressed(kEscapeKey) || !m_GuiLayerService.HasLayer()) {
        return;
    }
    // The state crosses as a plain number in both directions, so the values of GameMenuState must
    // match those DecideMenuEscape switches on. Renumbering the enum alone would send Escape to
    // the wrong menu. In play, state 0 gives state 2 with the mouse released; a second press, now
    // in state 2, closes the menu and captures the mouse again.
    const MenuEscapeOutcome outcome = DecideMenuEscape(static_cast<int32_t>(m_Menus->GetState()), m_State.gameStarted);
    switch (outcome.kind) {
    case MenuEscapeOutcome::Kind::SetState: m_Menus->SetState(static_cast<GameMenuState>(outcome.state)); break;
    case MenuEscapeOutcome::Kind::Close: m_Menus->Close(); break;
    case MenuEscapeOutcome::Kind::Nothing: break;
    }
    // Capture changes only between play and the pause menu; moving from one menu page to another
    // leaves it as it is.
    if (outcome.changeCapture) {
        Orvek::Input::SetMouseCaptured(outcome.capture);
    }
}

void MenuService::Draw()
{
    if (!m_GuiLayerService.FrameOpen() || !m_Menus->IsOpen()) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    m_RendererService.GetExtent(width, height);
    m_Menus->Draw(static_cast<float>(width), static_cast<float>(height));
}

bool MenuService::IsOpen() const { return m_Menus->IsOpen(); }

// Clearing gameStarted matters beyond this call: Escape from the options then leads back to the
// main menu and not to a pause menu with no game behind it.
void MenuService::QuitToMenu()
{
    m_Menus->SetState(GameMenuState::MainMenu);
    m_State.gameStarted = false;
    Orvek::Input::SetMouseCaptured(false);
}

void MenuService::OnMenuAction(const std::string& actionId)
{
    PlayerState& state = m_State;
    // Starting and continuing take the same path here. "resume" differs only in leaving
    // gameStarted alone, since the game it returns to has already begun.
    if (actionId == "new_game" || actionId == "continue") {
        m_Menus->Close();
        state.gameStarted = true;
        Orvek::Input::SetMouseCaptured(true);
    } else if (actionId == "resume") {
        m_Menus->Close();
        Orvek::Input::SetMouseCaptured(true);
    } else if (actionId == "options") {
        m_Menus->SetState(GameMenuState::Options);
    } else if (actionId == "how_to_play") {
        m_Menus->SetState(GameMenuState::HowToPlay);
    } else if (actionId == "restart" || actionId == "game_over_restart") {
        m_Menus->Close();
        Orvek::Input::SetMouseCaptured(true);
        // The level goes at the start of the next update, not under the GUI frame that is reading it.
        if (state.pendingRestart == RestartRequest::None) {
            // Set only when nothing is waiting, so a restart already requested from elsewhere
            // keeps its kind.
            state.pendingRestart = RestartRequest::Menu;
        }
    } else if (actionId == "quit_to_menu" || actionId == "game_over_menu") {
        QuitToMenu();
    } else if (actionId == "quit") {
        // The host may have no window, in which case "quit" does nothing.
        if (m_Host.window) {
            m_Host.window->Close();
        }
    }
}

void MenuService::OnSettingsApplied(const Orvek::GUI::GraphicsSettings& graphics,
                                    const Orvek::GUI::AudioSettings& audio)
{
    // Stored before the early return below, so AppliedVolumes matches the last applied options
    // even when the graphics part is skipped.
    m_Volumes = VolumesFromSettings(audio);
    m_AudioService.ApplyVolumes(m_Volumes);
    // The graphics settings wait for both the renderer and the render system: before them only the sound changes,
    // and nothing is said.
    Orvek::Renderer::VulkanRenderer* renderer = m_RendererService.Renderer();
    Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem();
    if (renderer == nullptr || renderSystem == nullptr) {
        return;
    }
    renderer->RequestVSyncChange(graphics.vsync);
    PlayerState& state = m_State;
    // The window is not switched here: the wanted mode and a pending flag are left in the player
    // state to be acted on later.
    state.requestedFullscreen = graphics.fullscreen;
    state.fullscreenChangePending = true;
    // Starts from the current settings, so that fields the options do not cover keep their values
    // when the whole set is applied.
    Orvek::ECS::RenderSystemSettings settings = renderSystem->GetSettings();
    settings.shadowsEnabled = graphics.shadows;
    // With shadows off the resolution stays as it was. With them on, quality 1 gives 1024.
    if (graphics.shadows) {
        settings.shadowResolution = ShadowResolutionForQuality(graphics.shadowQuality);
    }
    renderSystem->ApplySettings(settings);
    if (m_PostProcessService.Stage() != nullptr) {
        m_PostProcessService.SetMenuChoices(graphics.bloom, graphics.fxaa);
    }
    state.fieldOfViewOverride = graphics.fieldOfView;
    ORVEK_LOG_INFO(PLAYER, "Settings applied: vsync=%d fullscreen=%d fov=%.0f shadows=%d bloom=%d fxaa=%d",
                   graphics.vsync ? 1 : 0, graphics.fullscreen ? 1 : 0, graphics.fieldOfView, graphics.shadows ? 1 : 0,
                   graphics.bloom ? 1 : 0, graphics.fxaa ? 1 : 0);
}
