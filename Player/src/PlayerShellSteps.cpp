/*
 * Joins the player's phases with small free functions that work on PlayerServices and keep their
 * flags in PlayerState. Some run a whole nested phase of the service table: EndSplashScreen the
 * splash, SwitchGameplayOn and SwitchGameplayOff the gameplay switches. MarkSplashPending raises
 * splashPending, and until ClearSplashPending lowers it, EndSplashScreen ends its phase early and
 * no notice or overlay is drawn.
 */
#include "PlayerShellSteps.h"

#include <cstdint>

#include "AccessibilityAidsService.h"
#include "Animation/AnimatorUpdate.h"
#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "ContentWarningService.h"
#include "ControllerService.h"
#include "Core/Application.h"
#include "FlowerService.h"
#include "GuiLayerService.h"
#include "Logging/Logger.h"
#include "MenuService.h"
#include "Platform/Window.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "RendererService.h"
#include "ResourceRegeneration.h"
#include "WorldService.h"

namespace PlayerShell {

void LogStarting(PlayerServices&) { ORVEK_LOG_INFO(PLAYER, "Orvek Player starting..."); }

void InstallFrameRateCap(PlayerServices& services)
{
    const Orvek::Build::BuildManifest& manifest = services.Get<ContentService>().Manifest();
    const bool& focused = services.Host().focused;
    // Both captures are references, so a change of focus counts at the next call without
    // installing the provider again. What they refer to must live as long as the provider can be
    // called.
    services.Host().application.SetTargetFrameRateProvider([&manifest, &focused]() -> float {
        if (!focused) {
            switch (manifest.EffectiveBackgroundBehavior()) {
            case Orvek::Build::BackgroundBehavior::Cap30: return 30.0f;
            case Orvek::Build::BackgroundBehavior::Cap5: return 5.0f;
            // Leaves the switch for the manifest's own rate: with a target of 60, an unfocused
            // player runs at 60 here, but at 5 under Cap5.
            case Orvek::Build::BackgroundBehavior::KeepRate: break;
            }
        }
        return static_cast<float>(manifest.targetFrameRate);
    });
}

void LogSystemsInitialized(PlayerServices&) { ORVEK_LOG_INFO(PLAYER, "Gameplay systems initialized"); }

void MarkSplashPending(PlayerServices& services) { services.State().splashPending = true; }

void MarkInitialized(PlayerServices& services)
{
    services.State().initialized = true;
    ORVEK_LOG_INFO(PLAYER, "Player initialized");
}

void ApplyPendingFullscreen(PlayerServices& services)
{
    PlayerState& state = services.State();
    if (state.fullscreenChangePending) {
        // Lowered before the window is checked, so a request made without a window is dropped, not
        // kept for a later frame.
        state.fullscreenChangePending = false;
        if (services.Host().window) {
            services.Host().window->SetFullscreen(state.requestedFullscreen);
        }
    }
}

bool EndSplashScreen(PlayerServices& services)
{
    if (!services.State().splashPending) {
        return true;
    }
    // The result is ignored: this frame ends here even when a splash step stopped the phase early.
    RunPlayerPhase(GetPlayerServiceTable().splash, services);
    return false;
}

bool GameIsPlayed(PlayerServices& services)
{
    return !services.Get<MenuService>().IsOpen() && services.State().gameStarted &&
           !services.Get<ContentWarningService>().HoldsTheGame();
}

void SwitchGameplayOn(PlayerServices& services) { RunPlayerPhase(GetPlayerServiceTable().gameplayOn, services); }

void SwitchGameplayOff(PlayerServices& services) { RunPlayerPhase(GetPlayerServiceTable().gameplayOff, services); }

void PickCameraEntities(PlayerServices& services)
{
    services.Get<ControllerService>().PickCameraEntity();
    services.Get<FlowerService>().PickCameraEntity();
}

void DrawContentWarningOrOverlays(PlayerServices& services)
{
    // Drawing needs an open GUI frame, and the splash frame shows neither notice nor overlays.
    if (!services.Get<GuiLayerService>().FrameOpen() || services.State().splashPending) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    services.Get<RendererService>().GetExtent(width, height);
    // The call both draws the notice and reports it, so the overlays never share a frame with it.
    if (!services.Get<ContentWarningService>().DrawIfShown(width, height)) {
        services.Get<AccessibilityAidsService>().DrawOverlays(width, height);
    }
}

// The leading :: is needed: inside this namespace the plain name finds this wrapper, which takes
// PlayerServices and not a World.
void RegenerateResources(PlayerServices& services, float dt)
{
    ::RegenerateResources(*services.Get<WorldService>().World(), dt);
}

void UpdateAnimators(PlayerServices& services, float dt)
{
    // Without a World there is nothing to animate, and the step passes quietly.
    if (Orvek::ECS::World* world = services.Get<WorldService>().World()) {
        Orvek::Animation::UpdateAnimators(*world, dt);
    }
}

void ClearSplashPending(PlayerServices& services) { services.State().splashPending = false; }

void LogSplashEnded(PlayerServices&) { ORVEK_LOG_INFO(PLAYER, "Splash screen ended, game loaded"); }

void LogShuttingDown(PlayerServices&) { ORVEK_LOG_INFO(PLAYER, "Player shutting down..."); }

} // namespace PlayerShell
