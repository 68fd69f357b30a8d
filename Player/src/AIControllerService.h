#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::AI {
class AIControllerSystem;
}

/// The AI controllers: switched on when the splash ends and off at shutdown, stepped with the frame's dt while
/// a game is played. The player sets no navmesh, so agents walk straight paths.
class AIControllerService final : public PlayerService {
public:
    explicit AIControllerService(PlayerServices& services);
    ~AIControllerService() override;

    /// Hands the system the World.
    void BindWorld();
    void Enable();
    void Disable();
    void Update(float dt);
    /// The World was cleared for another scene: its ids start again, so no agent record may carry over.
    void OnWorldReplaced();

    Orvek::AI::AIControllerSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::AI::AIControllerSystem> m_System;
};
