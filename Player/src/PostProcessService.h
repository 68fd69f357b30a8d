#pragma once

#include <memory>

#include "PlayerServices.h"

namespace Orvek::ECS {
struct PostProcessSettings;
}

/// The post-processing block the pass draws with: what the loaded scene and its volumes ask for, with the
/// accessibility choices laid on top.
class PostProcessService final : public PlayerService {
public:
    explicit PostProcessService(PlayerServices& services);
    ~PostProcessService() override;

    /// Rebuilds the effective block; run after anything changes the scene's settings or the accessibility.
    void ApplyAccessibilityOnTop();

    /// What the scene asks for; the scene loader writes it.
    Orvek::ECS::PostProcessSettings& SceneSettings() { return *m_Scene; }
    const Orvek::ECS::PostProcessSettings& EffectiveSettings() const { return *m_Effective; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Scene;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Effective;
};
