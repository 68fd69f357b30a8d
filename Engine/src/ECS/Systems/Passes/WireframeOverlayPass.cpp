#include "ECS/Systems/Passes/WireframeOverlayPass.h"

#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::ECS {

WireframeOverlayPass::~WireframeOverlayPass() { Shutdown(); }

void WireframeOverlayPass::Initialize(const ScenePassSetup& setup)
{
    m_Pipeline.reset();
    if (setup.mainPipeline == nullptr || setup.vertexShader == nullptr || setup.outlineFragmentShader == nullptr) {
        return;
    }
    // Line polygons need the device feature; without it the overlay is left out rather than made invalid.
    if (!setup.context->supportsFillModeNonSolid) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create wireframe overlay pipeline");
        return;
    }
    Renderer::PipelineConfig config = MainPassConfig(
        *setup.renderer, {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false, VK_CULL_MODE_NONE, VK_POLYGON_MODE_LINE, false});
    // The lines lie exactly on the drawn surface; pulled slightly towards the camera they pass the
    // less-than depth test instead of losing to the surface's own depth.
    config.depthBiasEnable = true;
    config.depthBiasConstantFactor = -2.0f;
    config.depthBiasSlopeFactor = -1.0f;
    m_Pipeline = BuildOnMainLayout(setup, config, setup.vertexShader, setup.outlineFragmentShader,
                                   "Failed to create wireframe overlay pipeline");
}

void WireframeOverlayPass::Shutdown() { m_Pipeline.reset(); }

void WireframeOverlayPass::Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const
{
    if (m_Pipeline) {
        RecordOverlayDraws(view, *m_Pipeline, draws, false);
    }
}

} // namespace Orvek::ECS
