/*
 * Steps a GPU particle pool by gathered time: AdvanceTime adds up the frame times and Record
 * spends the sum in one simulation step.
 */
#include "ECS/Systems/Passes/GPUParticlePass.h"

#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "Effects/GPUParticleSystem.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

GPUParticlePass::GPUParticlePass() = default;

GPUParticlePass::~GPUParticlePass() = default;

void GPUParticlePass::Start(const ScenePassSetup& setup)
{
    if (setup.context == nullptr) {
        return;
    }
    m_System = std::make_unique<Effects::GPUParticleSystem>(setup.context);
    if (!m_System->Initialize(Effects::GPUParticleSettings{})) {
        ORVEK_LOG_WARN(RENDER, "GPUParticleSystem init failed — GPU particles disabled");
        // With the pool gone, AdvanceTime and Record do nothing and GetSystem returns null.
        m_System.reset();
    }
}

void GPUParticlePass::Shutdown()
{
    m_System.reset();
    m_Step = 0.0f;
}

void GPUParticlePass::AdvanceTime(float dt)
{
    if (m_System) {
        m_Step += dt;
    }
}

PassCounts GPUParticlePass::Record(const ScenePassFrame& frame)
{
    if (m_System && frame.camera != nullptr && frame.scene != nullptr && frame.scene->renderer != nullptr) {
        m_System->Simulate(frame.commandBuffer, m_Step, frame.scene->renderer->GetCurrentFrame());
        // Cleared only after a step, so a skipped Record keeps its time: frames of 0.016 and 0.017
        // then make one step of 0.033.
        m_Step = 0.0f;
    }
    return {};
}

} // namespace Orvek::ECS
