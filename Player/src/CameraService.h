#pragma once

#include <memory>

#include "PlayerServices.h"

class RendererService;

namespace Orvek::ECS {
class World;
}
namespace Orvek::Renderer {
class RenderCamera;
class FreeFlyCamera;
} // namespace Orvek::Renderer

/// The player's camera and the free-fly controller on it. The camera follows the scene's active camera
/// entity each frame; the free-fly controller moves it while a game is played and no game controller took over.
class CameraService final : public PlayerService {
public:
    explicit CameraService(PlayerServices& services);
    ~CameraService() override;

    /// 45 degrees, 16:9, near 0.1, far 1000, at (0, 2.5, 7).
    void CreateCamera();
    void CreateFreeFlyCamera();
    /// Only while the free-fly camera exists and is enabled.
    void UpdateFreeFlyCamera(float dt);
    /// Places the camera at the active camera entity and sets its projection; nothing on a 0-sized frame.
    void FollowActiveCamera(Orvek::ECS::World& world, bool cinematicPlaying);
    /// The free-fly camera, then the camera.
    void Destroy();

    Orvek::Renderer::RenderCamera* Camera() const { return m_Camera.get(); }
    /// Null before the start and after Destroy.
    Orvek::Renderer::FreeFlyCamera* FreeFly() const { return m_FreeFlyCamera.get(); }

private:
    RendererService& m_RendererService;
    PlayerState& m_State;
    std::unique_ptr<Orvek::Renderer::RenderCamera> m_Camera;
    std::unique_ptr<Orvek::Renderer::FreeFlyCamera> m_FreeFlyCamera;
};

/// Places the camera at the World's active camera entity with its lens (fieldOfViewOverride above 0 wins over
/// the entity's field of view); while a cinematic plays, the camera stays where the cinematic put it and only
/// the aspect follows the frame.
void PlaceCameraForFrame(Orvek::ECS::World& world, Orvek::Renderer::RenderCamera& camera, float aspect,
                         float fieldOfViewOverride, bool cinematicPlaying);
