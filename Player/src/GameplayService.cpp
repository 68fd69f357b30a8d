/*
 * Drives the gameplay rules and the small gameplay systems one step at a time, reading the World
 * from the world service when a step is called instead of keeping a pointer to it here. The
 * contact and overlap rules, 3D and 2D, share one list, m_PendingDestroys, which
 * FlushPendingDestroys later works off, so the rule steps belong before that call. HandleGameOver
 * carries the result over to the menus, and AddScriptServices lends three of the owned systems to
 * scripts. When the World is emptied for another scene, OnWorldReplaced must run before the list
 * or the pools are used again.
 */
#include "GameplayService.h"

#include <exception>
#include <vector>

#include "Audio/SimpleAudio.h"
#include "AudioService.h"
#include "CameraService.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "GUI/GameMenuSystem.h"
#include "GUI/GameMenuTypes.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Gameplay/FootstepSystem.h"
#include "Gameplay/GameEventQueue.h"
#include "Gameplay/GameplayLoop.h"
#include "Gameplay/PoolSystem.h"
#include "Gameplay/QuestStateSystem.h"
#include "Logging/Logger.h"
#include "MenuService.h"
#include "Physics2DService.h"
#include "Physics3DService.h"
#include "Platform/Input.h"
#include "Scripting/ScriptBindingsGameplay.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/VisualScriptSystem.h"
#include "VisualScriptService.h"
#include "WorldService.h"

namespace Loop = Orvek::Gameplay::GameplayLoop;
using Orvek::ECS::Entity;

// The step callback keeps a bare "this". That holds because m_Footsteps is owned by this object
// and is destroyed with it.
GameplayService::GameplayService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Physics3DService(services.Get<Physics3DService>()),
      m_VisualScriptService(services.Get<VisualScriptService>()), m_Physics2DService(services.Get<Physics2DService>()),
      m_CameraService(services.Get<CameraService>()), m_AudioService(services.Get<AudioService>()),
      m_MenuService(services.Get<MenuService>()), m_Events(std::make_unique<Orvek::Gameplay::GameEventQueue>()),
      m_Quests(std::make_unique<Orvek::Gameplay::QuestStateSystem>()),
      m_Footsteps(std::make_unique<Orvek::Gameplay::FootstepSystem>()),
      m_Pools(std::make_unique<Orvek::Gameplay::PoolSystem>()),
      m_Cinematics(std::make_unique<Orvek::Gameplay::CinematicCameraSystem>())
{
    // The sound service is made before this service and outlives it.
    m_Footsteps->SetStepCallback([this](const std::string& clip, const Orvek::Math::Vector3& position, float volume,
                                        float pitch) { return PlayStep(clip, position, volume, pitch); });
}

// Defaulted here and not in the header, where the owned systems are only forward-declared:
// unique_ptr needs their full types to delete them.
GameplayService::~GameplayService() = default;

void GameplayService::Enable() { SetEnabled(true); }

void GameplayService::Disable() { SetEnabled(false); }

// Both public switches end here, so turning on and turning off reach the same four systems.
void GameplayService::SetEnabled(bool enabled)
{
    m_Quests->SetEnabled(enabled);
    m_Footsteps->SetEnabled(enabled);
    m_Cinematics->SetEnabled(enabled);
    // Pools are switched by the World they are given, not by a flag: null on disable leaves them
    // without one. The World should therefore exist before Enable is called.
    m_Pools->SetWorld(enabled ? m_WorldService.World() : nullptr);
}

// The entity list is a local vector taken before the loop, so the loop does not walk the World's
// own storage while flows are being reset. The World is used unchecked and must exist.
void GameplayService::ResetQuestFlows()
{
    Orvek::ECS::World* world = m_WorldService.World();
    const std::vector<Entity> flows = world->GetEntitiesWith<Orvek::ECS::QuestFlowComponent>();
    for (const Entity entity : flows) {
        Orvek::Gameplay::ResetQuestFlow(world, entity);
    }
}

void GameplayService::PlayAutoPlayCinematics() { m_Cinematics->PlayAutoPlayPaths(m_WorldService.World()); }

void GameplayService::ProcessContacts3D(float dt)
{
    Loop::ProcessCollisionEvents3D(m_WorldService.World(), m_Physics3DService.Backend(),
                                   &m_VisualScriptService.System(), dt, m_PendingDestroys);
}

// The World pointer is read once, at wiring, while ProcessContacts3D reads it on each call. Kills
// from 2D contacts land in the same list as those from 3D contacts.
void GameplayService::Wire2DCollisionRules()
{
    Loop::Wire2DCollisionCallbacks(m_Physics2DService.Backend(), m_WorldService.World(),
                                   &m_VisualScriptService.System(), m_PendingDestroys);
}

void GameplayService::UpdateCinematicCameras(float dt)
{
    m_Cinematics->Update(m_WorldService.World(), m_CameraService.Camera(), dt);
}

void GameplayService::UpdateQuests(float dt) { m_Quests->Update(m_WorldService.World(), dt); }

// Walks the flows as ResetQuestFlows does, from a list taken up front. Quest flows are components
// on entities and are advanced here, apart from the quest system that UpdateQuests runs.
void GameplayService::AdvanceQuestFlows(float dt)
{
    Orvek::ECS::World* world = m_WorldService.World();
    const std::vector<Entity> flows = world->GetEntitiesWith<Orvek::ECS::QuestFlowComponent>();
    for (const Entity entity : flows) {
        Orvek::Gameplay::AdvanceQuestFlow(world, entity, dt);
    }
}

void GameplayService::UpdateFootsteps(float dt) { m_Footsteps->Update(m_WorldService.World(), dt); }

// Called by the footstep system through the callback set in the constructor. The sound has to be
// started first, because the pitch is set through the handle that starting it returns; the same
// handle goes back to the footstep system.
uint32_t GameplayService::PlayStep(const std::string& clip, const Orvek::Math::Vector3& position, float volume,
                                   float pitch)
{
    Orvek::Audio::SimpleAudio& audio = m_AudioService.Audio();
    const uint32_t sound = audio.Play3DSimple(audio.LoadClip(clip), position, volume);
    // A 3D sound starts at pitch 1; the step's spread is set on it.
    audio.SetPitch(sound, pitch);
    return sound;
}

void GameplayService::UpdatePools(float dt) { m_Pools->Update(m_WorldService.World(), dt); }

void GameplayService::FlushGameEvents()
{
    // A throwing handler loses the rest of its batch, not the game.
    try {
        // Only exceptions derived from std::exception stop here; anything else thrown by a handler
        // travels on to the caller.
        m_Events->Flush();
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(GAME, "A game-event handler failed: %s", error.what());
    }
}

// Health comes last, so whatever the hazard, enemy and pickup checks did to it this frame is seen
// in the same frame and not one later. The steps given dt depend on elapsed time; the trigger
// zones and pickups are not given it.
void GameplayService::ApplyGameRules(float dt)
{
    Orvek::ECS::World* world = m_WorldService.World();
    Loop::UpdateTriggerZones(world);
    Loop::CheckHazardOverlaps(world, dt, m_PendingDestroys);
    Loop::CheckEnemyOverlaps2D(world, dt, m_PendingDestroys);
    Loop::CheckPickupOverlaps3D(world, m_PendingDestroys);
    Loop::CheckPickupOverlaps2D(world, m_PendingDestroys);
    Loop::UpdateHealth(world, dt, m_PendingDestroys);
}

void GameplayService::HandleGameOver(float dt)
{
    Orvek::ECS::World* world = m_WorldService.World();
    if (!Loop::UpdateGameOverState(world, dt)) {
        return;
    }
    Orvek::GUI::GameMenuSystem& menus = m_MenuService.Menus();
    // A game-over menu that is already up is left alone; without this test it would be opened
    // again on each frame.
    if (menus.GetState() == Orvek::GUI::GameMenuState::GameOver) {
        return;
    }
    // The first entity that is both triggered and ready decides the message and the buttons, and
    // later ones are ignored. With one triggered but still waiting and a second one ready, the
    // second is shown.
    for (const Entity entity : world->GetEntitiesWith<Orvek::ECS::GameOverComponent>()) {
        const auto* gameOver = world->GetComponent<Orvek::ECS::GameOverComponent>(entity);
        if (gameOver->isTriggered && gameOver->isReady) {
            menus.ShowGameOver(gameOver->isVictory,
                               gameOver->isVictory ? gameOver->victoryMessage : gameOver->defeatMessage,
                               gameOver->allowRestart, gameOver->returnToMenu);
            // Play holds the mouse captured; it is released so the player can point at the menu's
            // items.
            Orvek::Input::SetMouseCaptured(false);
            return;
        }
    }
}

void GameplayService::FlushPendingDestroys() { Loop::FlushPendingDestroys(m_WorldService.World(), m_PendingDestroys); }

void GameplayService::ClearPools() { m_Pools->Clear(m_WorldService.World()); }

void GameplayService::OnWorldReplaced()
{
    // The new scene's entities reuse the old ids: a queued destroy would hit one of them.
    m_PendingDestroys.clear();
    // DropPools and not Clear: Clear is given the World to destroy the pooled entities in, and by
    // now the old ids would name entities of the new scene.
    m_Pools->DropPools();
}

// Bare pointers are lent and ownership stays here, so scripts must stop using them before this
// service is destroyed.
void GameplayService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.quests = m_Quests.get();
    services.cinematics = m_Cinematics.get();
    services.pools = m_Pools.get();
}
