/*
 * Draws outline hulls with one shader pair and up to two pipelines, one for the main pass and one
 * for render targets. Initialize loads the shaders and builds only the main pipeline;
 * InitializeOffscreen adds the other from the same shaders, so it has to come later. Recording
 * picks a pipeline by the view's target and hands the draw list to the shared overlay recorder.
 */
#include "ECS/Systems/Passes/OutlinePass.h"

#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

namespace {
// With front faces culled, only the far side of the grown hull is drawn, so the hull does not
// cover the mesh and shows around its silhouette.
constexpr ScenePipelineState kOutlineState{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, true, VK_CULL_MODE_FRONT_BIT,
                                           VK_POLYGON_MODE_FILL, false};
}

OutlinePass::~OutlinePass() { Shutdown(); }

void OutlinePass::Initialize(const ScenePassSetup& setup)
{
    // Starting from an empty state lets Initialize run again without keeping shaders or pipelines
    // of an earlier call.
    Shutdown();
    m_VertexShader = LoadPassShader(setup, "outline.vert");
    if (!m_VertexShader) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to load outline vertex shader");
    }
    m_FragmentShader = LoadPassShader(setup, "outline.frag");
    if (!m_FragmentShader) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to load outline fragment shader");
    }
    BuildPipeline(setup);
}

void OutlinePass::BuildPipeline(const ScenePassSetup& setup)
{
    m_Pipeline.reset();
    if (setup.mainPipeline == nullptr || !m_VertexShader || !m_FragmentShader) {
        return;
    }
    m_Pipeline = BuildOnMainLayout(setup, MainPassConfig(*setup.renderer, kOutlineState), m_VertexShader.get(),
                                   m_FragmentShader.get(), "Failed to create outline pipeline");
}

void OutlinePass::InitializeOffscreen(const ScenePassSetup& setup)
{
    m_OffscreenPipeline.reset();
    if (setup.offscreenRenderPass == VK_NULL_HANDLE || setup.mainPipeline == nullptr || !m_VertexShader ||
        !m_FragmentShader) {
        return;
    }
    m_OffscreenPipeline =
        BuildOnMainLayout(setup, ScenePassConfig(setup.offscreenRenderPass, 1, 1, kOutlineState), m_VertexShader.get(),
                          m_FragmentShader.get(), "Failed to create offscreen outline pipeline");
}

void OutlinePass::ReleasePipelines()
{
    m_OffscreenPipeline.reset();
    m_Pipeline.reset();
}

void OutlinePass::RebuildPipelines(const ScenePassSetup& setup)
{
    BuildPipeline(setup);
    InitializeOffscreen(setup);
}

void OutlinePass::Shutdown()
{
    ReleasePipelines();
    m_FragmentShader.reset();
    m_VertexShader.reset();
}

void OutlinePass::Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const
{
    const Renderer::VulkanPipeline* pipeline =
        view.target && m_OffscreenPipeline ? m_OffscreenPipeline.get() : m_Pipeline.get();
    if (pipeline != nullptr) {
        // The last argument selects outline mode, in which each draw's amount is pushed as the
        // hull width.
        RecordOverlayDraws(view, *pipeline, draws, true);
    }
}

PassCounts OutlinePass::Record(const ScenePassFrame& frame)
{
    if (frame.view != nullptr && frame.outlineDraws != nullptr) {
        Record(*frame.view, *frame.outlineDraws);
    }
    // The number of outline draws recorded is not reported, so these counts stay at their
    // defaults.
    return {};
}

} // namespace Orvek::ECS
