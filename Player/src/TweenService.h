#pragma once

#include <memory>

#include "PlayerServices.h"

class ScriptService;
class WorldService;

namespace Orvek::Gameplay {
class TweenSystem;
}

/// The tween system: on from construction, started with the game and advanced after the scripts.
class TweenService final : public PlayerService {
public:
    explicit TweenService(PlayerServices& services);
    ~TweenService() override;

    /// Completion methods run on the script host's engine.
    void BindScriptEngine();
    void StartAutoPlayTweens();
    void Update(float dt);

    Orvek::Gameplay::TweenSystem& System() { return *m_System; }

private:
    ScriptService& m_ScriptService;
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Gameplay::TweenSystem> m_System;
};
