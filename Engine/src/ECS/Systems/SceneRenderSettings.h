#pragma once

#include "ECS/Systems/RenderSystemSettings.h"

namespace Orvek::Scene {
struct RenderSettings;
}

namespace Orvek::ECS {

class RenderSystem;
struct PostProcessSettings;

/// base with every field a scene's render settings name taken from scene (the fields it does not name keep
/// base's values).
RenderSystemSettings RenderSystemSettingsFrom(const Scene::RenderSettings& scene, RenderSystemSettings base = {});
/// Copies the post-processing fields that bear the names of their render settings into block; FXAA is on for
/// anti-aliasing mode 1 only.
void CopyPostProcessSettings(const Scene::RenderSettings& scene, PostProcessSettings& block);
/// Routes every setting of a scene to where it takes effect: the render system's settings and the
/// post-processing block. Either pointer may be null (that half is skipped).
void ApplySceneRenderSettings(const Scene::RenderSettings& scene, RenderSystem* renderSystem,
                              PostProcessSettings* postProcess);

} // namespace Orvek::ECS
