/*
 * Keeps an order-independent transparency manager alive between Start and Shutdown, with its
 * composite pipeline matched to the renderer's current main pass and sample count; Record adds no
 * commands.
 */
#include "ECS/Systems/Passes/OITPass.h"

#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "Logging/Logger.h"
#include "Renderer/OITManager.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

OITPass::OITPass() = default;

OITPass::~OITPass() = default;

void OITPass::Start(const ScenePassSetup& setup)
{
    if (setup.context == nullptr || setup.renderer == nullptr) {
        return;
    }
    m_Manager = std::make_unique<Renderer::OITManager>();
    // A manager that fails here is dropped again, so a non-null m_Manager implies a successful
    // initialisation, which is all RebuildPipelines and Shutdown test for.
    if (!m_Manager->Initialize(setup.context, setup.width, setup.height, setup.renderer->renderPass, 2,
                               static_cast<VkSampleCountFlagBits>(setup.renderer->msaaSamples))) {
        ORVEK_LOG_WARN(RENDER, "OITManager init failed, OIT disabled");
        m_Manager.reset();
    }
}

void OITPass::RebuildPipelines(const ScenePassSetup& setup)
{
    if (m_Manager && setup.renderer != nullptr) {
        m_Manager->RebuildCompositePipeline(setup.renderer->renderPass, 2,
                                            static_cast<VkSampleCountFlagBits>(setup.renderer->msaaSamples));
    }
}

void OITPass::Shutdown()
{
    // Resetting the pointer makes a second call, or one after a failed start, do nothing.
    if (m_Manager) {
        m_Manager->Shutdown();
        m_Manager.reset();
    }
}

PassCounts OITPass::Record(const ScenePassFrame& /*frame*/) { return {}; }

} // namespace Orvek::ECS
