#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;
class CameraService;
class InputActionsService;
class Physics3DService;
class Physics2DService;
class AccessibilityService;

namespace Orvek::Physics {
class ControllerSystem;
}

/// The character, vehicle and camera controllers: wired at the start, given the scene's camera entity and the
/// accessibility motion choices when the splash ends, stepped after physics while a game is played.
class ControllerService final : public PlayerService {
public:
    explicit ControllerService(PlayerServices& services);
    ~ControllerService() override;

    /// The World, the render camera, both physics back-ends and the input actions.
    void Bind();
    /// The back-ends again, after a level restart made new ones.
    void BindPhysics();
    void Enable();
    void Disable();
    /// Copies the four motion choices of the accessibility settings (later menu changes do not reach them).
    void ApplyAccessibilitySettings();
    /// The scene's highest-priority active camera becomes the one the controllers place.
    void PickCameraEntity();
    /// A scene with any game controller takes the view from the free-fly camera.
    void DisableFreeFlyUnderGameController();
    void Update(float dt);
    /// A cleared World restarts its ids: the camera entity is picked again from the new scene.
    void OnWorldReplaced();

    Orvek::Physics::ControllerSystem& System() { return *m_System; }

private:
    WorldService& m_WorldService;
    CameraService& m_CameraService;
    InputActionsService& m_InputActionsService;
    Physics3DService& m_Physics3DService;
    Physics2DService& m_Physics2DService;
    AccessibilityService& m_AccessibilityService;
    std::unique_ptr<Orvek::Physics::ControllerSystem> m_System;
};
