#pragma once

#include <memory>

#include "PlayerServices.h"

class ScriptService;
class WorldService;

namespace Orvek::Gameplay {
class StateMachineSystem;
}

/// The component state machines: on from construction, advanced right after the tweens.
class StateMachineService final : public PlayerService {
public:
    explicit StateMachineService(PlayerServices& services);
    ~StateMachineService() override;

    /// State methods run on the script host's engine.
    void BindScriptEngine();
    void Update(float dt);

private:
    ScriptService& m_ScriptService;
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Gameplay::StateMachineSystem> m_System;
};
