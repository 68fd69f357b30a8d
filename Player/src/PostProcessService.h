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

    /// Rebuilds the effective block: the scene's settings, then the options' choices, then the accessibility
    /// ones; run after anything changes one of them.
    void ApplyAccessibilityOnTop();
    /// Bloom and FXAA as the options chose them; they outlast every later scene load.
    void SetMenuChoices(bool bloom, bool fxaa);

    /// What the scene asks for; the scene loader writes it.
    Orvek::ECS::PostProcessSettings& SceneSettings() { return *m_Scene; }
    const Orvek::ECS::PostProcessSettings& EffectiveSettings() const { return *m_Effective; }

private:
    PlayerServices& m_Services;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Scene;
    std::unique_ptr<Orvek::ECS::PostProcessSettings> m_Effective;
    bool m_HasMenuChoices = false; ///< the options were applied at least once
    bool m_MenuBloom = true;
    bool m_MenuFxaa = true;
};
