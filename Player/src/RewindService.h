#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Gameplay {
class RecordRewindSystem;
}

/// Record and rewind: given the World and both physics back-ends at start-up (and again after a level restart),
/// stepped after the AI controllers while a game is played, handed to the scripts when the splash ends.
class RewindService final : public PlayerService {
public:
    explicit RewindService(PlayerServices& services);
    ~RewindService() override;

    /// The World and the current physics back-ends.
    void BindWorld();
    void Update(float dt);
    void BindRewindContext();
    void ClearRewindContext();

    Orvek::Gameplay::RecordRewindSystem& System() { return *m_System; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::Gameplay::RecordRewindSystem> m_System;
};
