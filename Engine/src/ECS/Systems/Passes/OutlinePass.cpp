#include "ECS/Systems/Passes/OutlinePass.h"

#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::ECS {

namespace {
constexpr ScenePipelineState kOutlineState{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, true, VK_CULL_MODE_FRONT_BIT,
                                           VK_POLYGON_MODE_FILL, false};
}

OutlinePass::~OutlinePass() { Shutdown(); }

void OutlinePass::Initialize(const ScenePassSetup& setup)
{
    m_Pipeline.reset();
    if (setup.mainPipeline == nullptr || setup.outlineVertexShader == nullptr ||
        setup.outlineFragmentShader == nullptr) {
        return;
    }
    m_Pipeline = BuildOnMainLayout(setup, MainPassConfig(*setup.renderer, kOutlineState), setup.outlineVertexShader,
                                   setup.outlineFragmentShader, "Failed to create outline pipeline");
}

void OutlinePass::InitializeOffscreen(const ScenePassSetup& setup)
{
    m_OffscreenPipeline.reset();
    if (setup.offscreenRenderPass == VK_NULL_HANDLE || setup.mainPipeline == nullptr ||
        setup.outlineVertexShader == nullptr || setup.outlineFragmentShader == nullptr) {
        return;
    }
    m_OffscreenPipeline = BuildOnMainLayout(setup, ScenePassConfig(setup.offscreenRenderPass, 1, 1, kOutlineState),
                                            setup.outlineVertexShader, setup.outlineFragmentShader,
                                            "Failed to create offscreen outline pipeline");
}

void OutlinePass::Shutdown()
{
    m_OffscreenPipeline.reset();
    m_Pipeline.reset();
}

void OutlinePass::Record(const RenderFrameContext& view, const std::vector<OverlayDraw>& draws) const
{
    const Renderer::VulkanPipeline* pipeline =
        view.target && m_OffscreenPipeline ? m_OffscreenPipeline.get() : m_Pipeline.get();
    if (pipeline != nullptr) {
        RecordOverlayDraws(view, *pipeline, draws, true);
    }
}

} // namespace Orvek::ECS
