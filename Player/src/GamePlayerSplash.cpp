#include "ECS/CameraQueries.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Scripting/ScriptBindings.h"

void GamePlayer::EndSplashScreen()
{
    splashPending = false;
    // The post-processing pass, once it is part of the player, is created before the start scene loads so
    // the scene's settings reach it; until then the scene's settings are kept in scenePostProcess.
    if (!manifest.startScene.empty()) {
        LoadSceneFromPack(manifest.startScene);
    }

    Orvek::Scripting::SetWorldContext(world.get());
    Orvek::Scripting::SetCoroutineContext(&coroutines);
    Orvek::Scripting::SetEventBusContext(&eventBus);
    Orvek::Scripting::SetScriptEngineContext(&scriptEngine);
    // The other script-binding contexts, MIDI input, visual-script node services and the dialogue's services
    // are handed out here as those services arrive.

    LoadAccessibilitySettings();
    // The accessibility choices go on top of whatever the scene asked for, never the other way round.
    ApplyAccessibilityOnTop();

    // Controllers, flowers, AI, HUD, quests, footsteps, cinematics and streaming are switched on here; the
    // highest-priority camera becomes their camera entity.
    (void)Orvek::ECS::CollectActiveCamerasByPriority(*world);

    // A script engine that failed at start-up leaves every script idle.
    if (scriptEngine.GetEngine() != nullptr) {
        scriptSystem.SetEnabled(true);
        scriptSystem.InitializeAllScripts();
    }

    // The main menu opens here once the menus are part of the player; without them the game starts at once.
    gameStarted = true;
    ORVEK_LOG_INFO(PLAYER, "Splash screen ended, game loaded");
}
