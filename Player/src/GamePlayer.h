#pragma once

#include "Core/Application.h"

/// The one application object of the player: finds the game's content and runs it.
class GamePlayer : public Orvek::Application {
public:
    GamePlayer();
    ~GamePlayer() override;

    void Initialize() override;
    void Shutdown() override;
    void Update(float dt) override;
    void Render() override;
};
