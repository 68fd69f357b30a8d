#pragma once

#include <memory>

#include "ECS/Systems/Passes/ScenePass.h"

namespace Orvek::Effects {
class GPUParticleSystem;
}

namespace Orvek::ECS {

/// The GPU-simulated particle pool: made at start-up with the default settings and stepped before the main
/// pass by the time the frames since the last step took.
class GPUParticlePass : public IScenePass {
public:
    GPUParticlePass();
    ~GPUParticlePass() override;
    GPUParticlePass(const GPUParticlePass&) = delete;
    GPUParticlePass& operator=(const GPUParticlePass&) = delete;

    /// Makes the pool; one that cannot start is logged and left out.
    void Start(const ScenePassSetup& setup) override;
    void Shutdown() override;
    ScenePassStage Stage() const override { return ScenePassStage::Compute; }
    /// Steps the pool by the time gathered since the last step.
    PassCounts Record(const ScenePassFrame& frame) override;

    /// Adds dt to the time the next step covers.
    void AdvanceTime(float dt);
    /// The pool; null before Start, after Shutdown or when it could not start.
    Effects::GPUParticleSystem* GetSystem() const { return m_System.get(); }

private:
    std::unique_ptr<Effects::GPUParticleSystem> m_System;
    float m_Step = 0.0f; ///< time the pool has not been stepped by yet
};

} // namespace Orvek::ECS
