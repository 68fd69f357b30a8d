#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::AI {
class BehaviorTreeSystem;
}

/// The behaviour-tree system: on from construction, ticked with the frame's dt while a game is played.
class BehaviorTreeService final : public PlayerService {
public:
    explicit BehaviorTreeService(PlayerServices& services);
    ~BehaviorTreeService() override;

    /// Hands the system the World.
    void BindWorld();
    /// Resets every tree once the start scene is in.
    void Initialize();
    void Update(float dt);
    void Shutdown();

    Orvek::AI::BehaviorTreeSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::AI::BehaviorTreeSystem> m_System;
};
