#include "ECS/Systems/Passes/WireframeOverlayPass.h"

#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

WireframeOverlayPass::WireframeOverlayPass(const MeshPass& meshes) : m_Meshes(meshes) {}

WireframeOverlayPass::~WireframeOverlayPass() { Shutdown(); }

void WireframeOverlayPass::Initialize(const ScenePassSetup& setup)
{
    Shutdown();
    m_FragmentShader = LoadPassShader(setup, "outline.frag");
    RebuildPipelines(setup);
}

void WireframeOverlayPass::RebuildPipelines(const ScenePassSetup& setup)
{
    m_Pipeline.reset();
    if (setup.mainPipeline == nullptr || m_Meshes.GetVertexShader() == nullptr || !m_FragmentShader) {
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
    m_Pipeline = BuildOnMainLayout(setup, config, m_Meshes.GetVertexShader(), m_FragmentShader.get(),
                                   "Failed to create wireframe overlay pipeline");
}

void WireframeOverlayPass::ReleasePipelines() { m_Pipeline.reset(); }

void WireframeOverlayPass::Shutdown()
{
    ReleasePipelines();
    m_FragmentShader.reset();
}

void WireframeOverlayPass::Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const
{
    if (m_Pipeline) {
        RecordOverlayDraws(view, *m_Pipeline, draws, false);
    }
}

PassCounts WireframeOverlayPass::Record(const ScenePassFrame& frame)
{
    if (frame.view != nullptr && !frame.view->target && frame.wireframeDraws != nullptr) {
        Record(*frame.view, *frame.wireframeDraws);
    }
    return {};
}

} // namespace Orvek::ECS
