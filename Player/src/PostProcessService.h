#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "PlayerServices.h"
#include "Scripting/ScriptBindingsRender.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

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
/// Scripts and graphs write the scene's settings through it while the stage runs.
class PostProcessService final : public PlayerService, private Orvek::Scripting::IPostProcessControl {
public:
    explicit PostProcessService(PlayerServices& services);
    ~PostProcessService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Rebuilds the effective block: the scene's settings, then the accessibility choices, then a graph's
    /// colour-vision mode; run after anything changes one of them. The stage, when there is one, takes the result.
    void ApplyAccessibilityOnTop();
    /// Bloom and FXAA as the options chose them, written into the scene's settings: the volumes blend over them
    /// and the next scene load replaces them.
    void SetMenuChoices(bool bloom, bool fxaa);

    /// Creates the stage on the renderer's main pass at the swapchain's size; a stage that fails to start is
    /// dropped (logged) and the game runs without it.
    void StartStage();
    /// The frame's inputs (time, camera planes and matrices, the sun), then the volumes around the camera
    /// into the scene's settings, then the block again; nothing while the active camera turned it off.
    void UpdateInputsAndVolumes(float dt);
    /// Shuts the stage down and drops it.
    void StopStage();

    /// What the scene asks for; the scene loader, the volumes, scripts and graphs write it.
    Orvek::ECS::PostProcessSettings& SceneSettings() override { return *m_Scene; }
    const Orvek::ECS::PostProcessSettings& EffectiveSettings() const { return *m_Effective; }
    /// The stage; null before the splash ends, after the stop and when it failed to start.
    Orvek::Renderer::PostProcessing* Stage() const { return m_Stage.get(); }

private:
    void SettingsChanged() override { ApplyAccessibilityOnTop(); }
    /// A graph's colour-vision mode (0 to 7) for the drawn block only; the accessibility settings, which are
    /// saved, keep the player's choice. It holds until that choice changes.
    void ChooseColorblindMode(uint32_t mode) override;

    AccessibilityService& m_AccessibilityService;
    RendererService& m_RendererService;
    WorldService& m_WorldService;
    CameraService& m_CameraService;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Scene;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Effective;
    std::unique_ptr<PostProcessFrameInputs> m_Inputs;
    // Shared only so the renderer's render-pass callback can tell that the stage is gone.
    std::shared_ptr<Orvek::Renderer::PostProcessing> m_Stage;
    struct GraphColorblind {
        uint32_t mode = 0;
        uint32_t over = 0; ///< the accessibility mode it was set over
    };
    std::optional<GraphColorblind> m_GraphColorblind;
};
