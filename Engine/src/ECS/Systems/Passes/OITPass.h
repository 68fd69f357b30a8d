#pragma once

#include <memory>

#include "ECS/Systems/Passes/ScenePass.h"

namespace Orvek::Renderer {
class OITManager;
}

namespace Orvek::ECS {

/// The order-independent transparency targets and their composite, at the frame's size on the main pass.
/// Nothing records them yet.
class OITPass : public IScenePass {
public:
    OITPass();
    ~OITPass() override;
    OITPass(const OITPass&) = delete;
    OITPass& operator=(const OITPass&) = delete;

    /// Makes the targets and composite; ones that cannot start are logged and left out.
    void Start(const ScenePassSetup& setup) override;
    /// The composite follows the main pass's new sample count.
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    PassCounts Record(const ScenePassFrame& frame) override;

    /// The targets and composite; null when they could not start.
    const Renderer::OITManager* GetManager() const { return m_Manager.get(); }

private:
    std::unique_ptr<Renderer::OITManager> m_Manager;
};

} // namespace Orvek::ECS
