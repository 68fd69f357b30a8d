#pragma once

#include <memory>

#include "PlayerServices.h"

class AccessibilityService;
class RendererService;
class WorldService;
class CameraService;

namespace Orvek::ECS {
struct PostProcessSettings;
}
namespace Orvek::Renderer {
class PostProcessing;
}
struct PostProcessFrameInputs;

/// The post-processing block the pass draws with: what the loaded scene and its volumes ask for, with the
/// accessibility choices laid on top and the frame's measured inputs over that. Owns the post-process stage.
class PostProcessService final : public PlayerService {
public:
    explicit PostProcessService(PlayerServices& services);
    ~PostProcessService() override;

    /// Rebuilds the effective block: the scene's settings, then the options' choices, then the accessibility
    /// ones; run after anything changes one of them. The stage, when there is one, takes the result.
    void ApplyAccessibilityOnTop();
    /// Bloom and FXAA as the options chose them; they outlast every later scene load.
    void SetMenuChoices(bool bloom, bool fxaa);

    /// Creates the stage on the renderer's main pass at the swapchain's size; a stage that fails to start is
    /// dropped (logged) and the game runs without it.
    void StartStage();
    /// The frame's inputs (time, camera planes and matrices, the sun), then the volumes around the camera
    /// into the scene's settings, then the block again; nothing while the active camera turned it off.
    void UpdateInputsAndVolumes(float dt);
    /// Shuts the stage down and drops it.
    void StopStage();
    /// Scripts change the scene's settings, and each change rebuilds the block; nothing without a stage.
    void BindScriptContext();
    void ClearScriptContext();

    /// What the scene asks for; the scene loader and the volumes write it.
    Orvek::ECS::PostProcessSettings& SceneSettings() { return *m_Scene; }
    const Orvek::ECS::PostProcessSettings& EffectiveSettings() const { return *m_Effective; }
    /// The stage; null before the splash ends, after the stop and when it failed to start.
    Orvek::Renderer::PostProcessing* Stage() const { return m_Stage.get(); }

private:
    AccessibilityService& m_AccessibilityService;
    RendererService& m_RendererService;
    WorldService& m_WorldService;
    CameraService& m_CameraService;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Scene;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Effective;
    std::unique_ptr<PostProcessFrameInputs> m_Inputs;
    // Shared only so the renderer's render-pass callback can tell that the stage is gone.
    std::shared_ptr<Orvek::Renderer::PostProcessing> m_Stage;
    bool m_HasMenuChoices = false; ///< the options were applied at least once
    bool m_MenuBloom = true;
    bool m_MenuFxaa = true;
};
