#pragma once

#include <memory>

#include "PlayerServices.h"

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
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::Gameplay::StateMachineSystem> m_System;
};
