#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Vector3.h"

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;
class Physics3DService;
class VisualScriptService;
class Physics2DService;
class CameraService;
class AudioService;
class MenuService;

namespace Orvek::Gameplay {
class GameEventQueue;
class QuestStateSystem;
class FootstepSystem;
class PoolSystem;
class CinematicCameraSystem;
} // namespace Orvek::Gameplay

/// The gameplay rules and the small gameplay systems: the game-event queue, quests and quest flows,
/// footsteps, cinematic cameras, object pools, and the list of entities the rules have killed this frame.
class GameplayService final : public PlayerService {
public:
    explicit GameplayService(PlayerServices& services);
    ~GameplayService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The quest, footstep and cinematic switches (on when the splash ends, off at shutdown).
    void Enable();
    void Disable();
    /// Every quest flow of the loaded scene starts its run afresh.
    void ResetQuestFlows();
    /// Paths marked auto-play start when the splash ends.
    void PlayAutoPlayCinematics();

    /// The 3D back-end's contacts to damage, pickups and visual-script events; the contacts are used up.
    void ProcessContacts3D(float dt);
    /// Installs the contact rules on the current 2D back-end (none without one); they run inside its step.
    /// Again after every new back-end; the stop phase drops them before this service goes.
    void Wire2DCollisionRules();
    void UpdateCinematicCameras(float dt);
    void UpdateQuests(float dt);
    void AdvanceQuestFlows(float dt);
    void UpdateFootsteps(float dt);
    void UpdatePools(float dt);
    void FlushGameEvents();
    /// Trigger zones, hazards, enemies, pickups and health.
    void ApplyGameRules(float dt);
    /// A game over that has waited out its delay opens the game-over menu, once.
    void HandleGameOver(float dt);
    void FlushPendingDestroys();
    /// Destroys every pooled entity and forgets the pools.
    void ClearPools();
    /// The World was emptied for another scene and its ids start again: nothing queued for destruction and
    /// no pooled entity may carry over.
    void OnWorldReplaced();

    Orvek::Gameplay::GameEventQueue& Events() { return *m_Events; }
    Orvek::Gameplay::QuestStateSystem& Quests() { return *m_Quests; }
    Orvek::Gameplay::FootstepSystem& Footsteps() { return *m_Footsteps; }
    Orvek::Gameplay::CinematicCameraSystem& Cinematics() { return *m_Cinematics; }
    const std::vector<Orvek::ECS::Entity>& PendingDestroys() const { return m_PendingDestroys; }

private:
    void SetEnabled(bool enabled);
    /// A footstep's sound: the clip at the step's position, with the step's volume and pitch; its handle.
    uint32_t PlayStep(const std::string& clip, const Orvek::Math::Vector3& position, float volume, float pitch);

    WorldService& m_WorldService;
    Physics3DService& m_Physics3DService;
    VisualScriptService& m_VisualScriptService;
    Physics2DService& m_Physics2DService;
    CameraService& m_CameraService;
    AudioService& m_AudioService;
    MenuService& m_MenuService;
    std::unique_ptr<Orvek::Gameplay::GameEventQueue> m_Events;
    std::unique_ptr<Orvek::Gameplay::QuestStateSystem> m_Quests;
    std::unique_ptr<Orvek::Gameplay::FootstepSystem> m_Footsteps;
    std::unique_ptr<Orvek::Gameplay::PoolSystem> m_Pools;
    std::unique_ptr<Orvek::Gameplay::CinematicCameraSystem> m_Cinematics;
    std::vector<Orvek::ECS::Entity> m_PendingDestroys;
};
