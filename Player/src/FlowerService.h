#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;
class RendererService;

namespace Orvek::ECS {
class FlowerSystem;
}

/// The flower-plucking game: given the World at the start and the scene's camera entity when the splash ends,
/// stepped after the controllers while a game is played. No wind source is handed to it, so stems do not sway.
class FlowerService final : public PlayerService {
public:
    explicit FlowerService(PlayerServices& services);
    ~FlowerService() override;

    void Bind();
    void Enable();
    void Disable();
    /// The scene's highest-priority active camera becomes the picking camera; none leaves it as it was.
    void PickCameraEntity();
    /// The picture's size from the swapchain (0 x 0 without one, which stops the grabbing), then one step.
    void Update(float dt);
    /// A replaced World restarts its ids: the grab and the particles go, the tethers are set up again and the
    /// camera is picked again.
    void OnWorldReplaced();

    Orvek::ECS::FlowerSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    RendererService& m_RendererService;
    std::unique_ptr<Orvek::ECS::FlowerSystem> m_System;
};
