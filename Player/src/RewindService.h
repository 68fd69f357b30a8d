#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class WorldService;
class Physics3DService;
class Physics2DService;

namespace Orvek::Gameplay {
class RecordRewindSystem;
}

/// Record and rewind: given the World and both physics back-ends at start-up (and again after a level restart),
/// stepped after the AI controllers while a game is played, handed to the scripts when the splash ends.
class RewindService final : public PlayerService {
public:
    explicit RewindService(PlayerServices& services);
    ~RewindService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// The World and the current physics back-ends.
    void BindWorld();
    void Update(float dt);

    Orvek::Gameplay::RecordRewindSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    Physics3DService& m_Physics3DService;
    Physics2DService& m_Physics2DService;
    std::unique_ptr<Orvek::Gameplay::RecordRewindSystem> m_System;
};
