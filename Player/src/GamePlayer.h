#pragma once

#include <memory>
#include <string>

#include "Core/Application.h"

class PlayerServices;

/// The one application object of the player: finds the game's content, starts the engine services in a fixed
/// order, ends the splash on the first frame, runs each frame's update and render and tears it all down. What it
/// runs, and in which order, is the player's service table (PlayerServiceTable.cpp).
class GamePlayer : public Orvek::Application {
public:
    GamePlayer();
    ~GamePlayer() override;

    void Initialize() override;
    void Shutdown() override;
    void Update(float dt) override;
    void Render() override;

    bool IsInitialized() const;
    /// Every service the player owns, and its state.
    PlayerServices& Services() { return *m_Services; }

protected:
    std::string ChooseOwnFilesFolder() override;
    void ReleaseWindowUsers() override;

private:
    std::unique_ptr<PlayerServices> m_Services;
};
