/*
 * Draws a scene's meshes with the main shaders, into the main pass or an off-screen target, and
 * owns the pipelines, shaders and per-draw texture sets this takes. Record walks the draw list and
 * changes sets, pipeline or geometry only where a draw needs it: DrawSetFor supplies the textures,
 * FeaturePipelineFor a pipeline specialised for the draw's flags. The set layout of the main
 * pipeline is shared by the others, so they are built after it and released before it. BeginFrame
 * comes before a frame's recording, and shaders swapped in by a reload take effect only once the
 * pipelines are rebuilt.
 */
#include "ECS/Systems/Passes/MeshPass.h"

#include <cstddef>
#include <vector>

#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

namespace {

// The ray-tracing bindings are not read by the mesh shaders.
constexpr uint32_t kCopiedBindings = SCENE_BINDING_COUNT_WITHOUT_RT;
// The order must follow MeshDraw::TextureSet, because DrawSetFor pairs texture i with binding i of
// this table.
constexpr uint32_t kTextureBindings[6] = {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_HEIGHT_MAP,
                                          SCENE_BINDING_NORMAL_MAP,     SCENE_BINDING_METALLIC_ROUGHNESS_MAP,
                                          SCENE_BINDING_EMISSIVE_MAP,   SCENE_BINDING_MATCAP_MAP};
// Vulkan wants a push to name every stage of the layout's push ranges that it touches, so this has
// to agree with the pipeline layout.
constexpr VkShaderStageFlags kMeshPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

VkCullModeFlags CullMode(bool backfaceCulling)
{
    return backfaceCulling ? VkCullModeFlags(VK_CULL_MODE_BACK_BIT) : VkCullModeFlags(VK_CULL_MODE_NONE);
}

// The flag bits the main fragment shader branches on: the textures it samples, the alpha modes, flat and
// double-sided shading and shadow receiving.
constexpr int32_t kFeatureFlags = [] {
    using namespace Renderer::MaterialFlag;
    // Draws that differ only in a bit outside this mask share one narrowed pipeline. A flag the
    // shader starts to branch on has to be added here before it can be specialised. The term 3 <<
    // 8 covers bits 8 and 9.
    return kDoubleSided | kReceiveShadows | (3 << 8) | kHasBaseColor | kHasNormal | kHasMetallicRoughness |
           kHasEmissive | kFlatShading;
}();

// The fragment shader's specialisation constants: the flag bits a draw may carry and whether it may be an
// indirect draw.
struct MeshSpecialisation {
    // The defaults restrict nothing: -1 has every flag bit set, and indirect draws are allowed.
    int32_t flags = -1;
    VkBool32 indirect = VK_TRUE;
};
// The first number of each entry is the constant id, which must match the id declared in the
// fragment shader; offset and size locate the value in the struct.
constexpr VkSpecializationMapEntry kMeshSpecialisationEntries[2] = {
    {0, offsetof(MeshSpecialisation, flags), sizeof(int32_t)},
    {1, offsetof(MeshSpecialisation, indirect), sizeof(VkBool32)}};

} // namespace

MeshPass::~MeshPass() { Shutdown(); }

// Leaves either both shaders or neither, which the later builds test for. The off-screen pipelines
// are not made here: they need InitializeOffscreen, which RebuildPipelines also runs.
void MeshPass::Initialize(const ScenePassSetup& setup)
{
    Shutdown();
    m_Context = setup.context;
    if (setup.renderer == nullptr || setup.context == nullptr) {
        return;
    }
    m_TextureSets.Initialize(m_Context, kTextureSetsPerFrame, MainSetPoolSizes());
    m_VertexShader = LoadPassShader(setup, "triangle.vert");
    if (!m_VertexShader) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to load vertex shader");
        return;
    }
    // Without cube-array images the main shader may not declare the point lights' cube-array sampler.
    m_FragmentSource = MainFragmentSource(setup.bindless != nullptr, setup.context->supportsImageCubeArray);
    m_FragmentShader = LoadPassShader(setup, m_FragmentSource);
    if (!m_FragmentShader) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to load fragment shader");
        // A vertex shader alone is of no use; dropping it makes the pass look as unbuilt as if
        // both had failed.
        m_VertexShader.reset();
        return;
    }
    BuildPipelines(setup);
}

// The result speaks for the main triangle pipeline only: a line pipeline that could not be made
// does not turn it false.
bool MeshPass::BuildPipelines(const ScenePassSetup& setup)
{
    if (setup.renderer == nullptr || setup.context == nullptr || !m_VertexShader || !m_FragmentShader) {
        return false;
    }
    const ScenePipelineState state{VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, true, CullMode(setup.backfaceCulling),
                                   VK_POLYGON_MODE_FILL, false};
    m_Pipeline = std::make_unique<Renderer::VulkanPipeline>(setup.context);
    // The bindless layout becomes part of the pipeline layout, so it has to be set before Create.
    if (setup.bindless != nullptr) {
        m_Pipeline->SetBindlessSetLayout(setup.bindless->GetSetLayout());
    }
    Renderer::PipelineConfig config = MainPassConfig(*setup.renderer, state);
    // Stored before indirectBindable is set: the narrowed pipelines copy this config and serve
    // direct draws only.
    m_MainConfig = config;
    m_BindlessLayout = setup.bindless != nullptr ? setup.bindless->GetSetLayout() : VK_NULL_HANDLE;
    // The device-generated draws of the culled meshes name this pipeline in their execution set.
    config.indirectBindable = true;
    if (!m_Pipeline->Create(config, m_VertexShader.get(), m_FragmentShader.get())) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create graphics pipeline");
        m_Pipeline.reset();
        return false;
    }
    // The caller's setup may still point to an earlier main pipeline or none, so a copy naming the
    // new one goes to the builders that share its layout.
    ScenePassSetup onMain = setup;
    onMain.mainPipeline = m_Pipeline.get();
    m_LinePipeline = BuildOnMainLayout(onMain,
                                       MainPassConfig(*setup.renderer, {VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false,
                                                                        VK_CULL_MODE_NONE, VK_POLYGON_MODE_FILL, true}),
                                       m_VertexShader.get(), m_FragmentShader.get(), "Failed to create line pipeline");
    return true;
}

// The off-screen pipelines went with the release and depend on the new main layout, so they are
// made again only if the main pipeline was.
void MeshPass::RebuildPipelines(const ScenePassSetup& setup)
{
    ReleasePipelines();
    if (BuildPipelines(setup)) {
        InitializeOffscreen(setup);
    }
}

void MeshPass::InitializeOffscreen(const ScenePassSetup& setup)
{
    // Only narrowed pipelines for the target go, as they were built from the old m_TargetConfig.
    // Those for the main pass still match m_MainConfig and stay.
    std::erase_if(m_FeaturePipelines, [](const FeaturePipeline& narrowed) { return narrowed.target; });
    m_OffscreenLinePipeline.reset();
    m_OffscreenPipeline.reset();
    if (setup.offscreenRenderPass == VK_NULL_HANDLE || !m_Pipeline || !m_VertexShader || !m_FragmentShader) {
        return;
    }
    ScenePassSetup onMain = setup;
    onMain.mainPipeline = m_Pipeline.get();
    // Line fill needs a device feature; without it the wireframe setting falls back to filled
    // triangles. Only this triangle pipeline follows the setting, the main one is always filled.
    const VkPolygonMode fill =
        setup.wireframe && setup.context->supportsFillModeNonSolid ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // Built on the main set layout, so the per-frame and off-screen sets bind to either pipeline.
    m_TargetConfig =
        ScenePassConfig(setup.offscreenRenderPass, 1, 1,
                        {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, true, CullMode(setup.backfaceCulling), fill, false});
    m_OffscreenPipeline = BuildOnMainLayout(onMain, m_TargetConfig, m_VertexShader.get(), m_FragmentShader.get(),
                                            "Failed to create offscreen pipeline");
    m_OffscreenLinePipeline = BuildOnMainLayout(
        onMain,
        ScenePassConfig(setup.offscreenRenderPass, 1, 1,
                        {VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false, VK_CULL_MODE_NONE, VK_POLYGON_MODE_FILL, true}),
        m_VertexShader.get(), m_FragmentShader.get(), "Failed to create offscreen line pipeline");
}

// What depends on the main pipeline goes first: the narrowed, off-screen and line pipelines and
// the copied texture sets all use its set layout. The cached set handle is cleared because the set
// behind it is gone.
void MeshPass::ReleasePipelines()
{
    m_FeaturePipelines.clear();
    m_TextureSets.Release();
    m_TextureSet = VK_NULL_HANDLE;
    m_OffscreenLinePipeline.reset();
    m_OffscreenPipeline.reset();
    m_LinePipeline.reset();
    m_Pipeline.reset();
}

void MeshPass::Shutdown()
{
    ReleasePipelines();
    // A reloaded pair not yet applied is dropped too, so it cannot turn up after a later
    // Initialize.
    m_ReloadedFragment.reset();
    m_ReloadedVertex.reset();
    m_FragmentShader.reset();
    m_VertexShader.reset();
}

// The list is the same on every device, while ReloadShaders compiles only triangle.vert and the
// one fragment source Initialize chose.
std::vector<const char*> MeshPass::ShaderSources() const
{
    return {"triangle.vert", "triangle.frag", "triangle_bindless.frag", "triangle_no_cube_array.frag",
            "triangle_bindless_no_cube_array.frag"};
}

// Compiles both shaders into locals and stores them only when both succeed, so an error in either
// leaves the running shaders and their pipelines as they are. The new pair waits until
// ApplyReloadedShaders takes it over.
PendingRecreation MeshPass::ReloadShaders(const ShaderHotReload& sources)
{
    const std::string& directory = sources.GetDirectory();
    if (directory.empty() || m_Context == nullptr || m_FragmentSource == nullptr || !m_Pipeline) {
        return PendingRecreation::None;
    }
    std::unique_ptr<Renderer::VulkanShader> vertex;
    std::unique_ptr<Renderer::VulkanShader> fragment;
    switch (CompileShaderSource(m_Context, sources, "triangle.vert", VK_SHADER_STAGE_VERTEX_BIT, vertex)) {
    case ShaderSourceResult::Unreadable:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read %s/triangle.vert", directory.c_str());
        return PendingRecreation::None;
    case ShaderSourceResult::Broken:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: triangle.vert compilation failed, keeping old shader");
        return PendingRecreation::None;
    case ShaderSourceResult::Compiled: break;
    }
    switch (CompileShaderSource(m_Context, sources, m_FragmentSource, VK_SHADER_STAGE_FRAGMENT_BIT, fragment)) {
    case ShaderSourceResult::Unreadable:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read %s/%s", directory.c_str(), m_FragmentSource);
        return PendingRecreation::None;
    case ShaderSourceResult::Broken:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: %s compilation failed, keeping old shader", m_FragmentSource);
        return PendingRecreation::None;
    case ShaderSourceResult::Compiled: break;
    }
    m_ReloadedVertex = std::move(vertex);
    m_ReloadedFragment = std::move(fragment);
    // Every scene pipeline shares the main pipeline's set layout, which is rebuilt with it.
    return PendingRecreation::Pipelines;
}

// Moving the pair out empties the pending slots, so a second call returns false. Existing
// pipelines keep the old code until RebuildPipelines runs.
bool MeshPass::ApplyReloadedShaders()
{
    if (!m_ReloadedVertex || !m_ReloadedFragment) {
        return false;
    }
    m_VertexShader = std::move(m_ReloadedVertex);
    m_FragmentShader = std::move(m_ReloadedFragment);
    return true;
}

void MeshPass::BeginFrame(uint32_t frameIndex)
{
    // The renderer waited for this frame slot's fence: its draw sets are free again.
    m_TextureSets.BeginFrame(frameIndex);
}

const Renderer::VulkanPipeline* MeshPass::PipelineFor(const RenderFrameContext& view) const
{
    return view.target && m_OffscreenPipeline ? m_OffscreenPipeline.get() : m_Pipeline.get();
}

// Returns a pipeline specialised for the flags of this draw, made on first use and then found by
// flags and target. The main pipeline can draw everything, so it is the answer whenever narrowing
// is off, impossible or has failed.
const Renderer::VulkanPipeline* MeshPass::FeaturePipelineFor(const RenderFrameContext& view,
                                                             const Renderer::PushConstants& push)
{
    const Renderer::VulkanPipeline* main = PipelineFor(view);
    // An indirect-mode block reads object records, which only the main pipelines do.
    if (!m_UseFeaturePipelines || main == nullptr || push.parallaxScale == -1.0f) {
        return main;
    }
    // Judged by the pipeline chosen, not by view.target, so that key and config always belong to
    // the pipeline being narrowed.
    const bool target = main == m_OffscreenPipeline.get();
    const int32_t flags = push.flags & kFeatureFlags;
    for (const FeaturePipeline& narrowed : m_FeaturePipelines) {
        if (narrowed.flags == flags && narrowed.target == target) {
            // An entry without a pipeline marks a failed creation. Keeping it means later draws
            // with these flags go straight to the main pipeline instead of trying again on every
            // draw.
            return narrowed.pipeline ? narrowed.pipeline.get() : main;
        }
    }
    // Caps how many pipelines flag combinations can create; failed entries count as well.
    if (m_FeaturePipelines.size() >= kMaxFeaturePipelines) {
        return main;
    }
    // Bits outside the mask stay set, so they remain possible, while inside it only this draw's
    // bits do. For a draw whose only feature bit is kHasNormal, the constant is every non-feature
    // bit plus kHasNormal.
    const MeshSpecialisation constants{~kFeatureFlags | flags, VK_FALSE};
    const VkSpecializationInfo specialisation{2, kMeshSpecialisationEntries, sizeof(constants), &constants};
    Renderer::PipelineConfig config = target ? m_TargetConfig : m_MainConfig;
    // The config points at locals, which must live until CreateWithLayout returns. It is a copy
    // for that reason: the pointer must not end up in m_MainConfig or m_TargetConfig.
    config.fragmentSpecialization = &specialisation;
    // The main pipelines' creation is the one logged.
    config.createdMessage = nullptr;
    FeaturePipeline& made = m_FeaturePipelines.emplace_back();
    made.flags = flags;
    made.target = target;
    made.pipeline = std::make_unique<Renderer::VulkanPipeline>(m_Context);
    made.pipeline->SetBindlessSetLayout(m_BindlessLayout);
    if (!made.pipeline->CreateWithLayout(config, m_VertexShader.get(), m_FragmentShader.get(),
                                         main->GetDescriptorSetLayout())) {
        made.pipeline.reset();
        return main;
    }
    return made.pipeline.get();
}

PassCounts MeshPass::Record(const RenderFrameContext& view, const std::vector<MeshDraw>& draws)
{
    PassCounts counts{};
    const Renderer::VulkanPipeline* pipeline = PipelineFor(view);
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    if (pipeline == nullptr || commandBuffer == VK_NULL_HANDLE || view.scene == nullptr) {
        return counts;
    }
    VkDescriptorSet bound = BindScenePipeline(view, *pipeline);
    uint32_t boundOffset = 0; ///< of the material record
    // The narrowed pipelines have the main one's layout: the sets bound with it stay bound.
    const Renderer::VulkanPipeline* boundPipeline = pipeline;
    vkCmdSetViewport(commandBuffer, 0, 1, &view.viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &view.scissor);
    // A copied set also carries the other bindings of the view it was copied from, so a set cached
    // by an earlier Record must not serve this one.
    m_SetTextures = {};
    m_TextureSet = VK_NULL_HANDLE;
    const VkPipelineLayout layout = pipeline->GetLayout();
    EntityGPUBufferStore* entities = view.scene->entities;
    if (entities == nullptr) {
        return counts;
    }
    GeometryBinder geometry(entities->GetMergedGeometry());
    for (const MeshDraw& draw : draws) {
        // Each binding costs a driver a descriptor copy until the frame has run (lavapipe maps memory for
        // each, and crashed past the process's 65,530 mappings): a draw binds only when its texture set, its
        // bones or its material record differ from the last draw's.
        VkDescriptorSet set = DrawSetFor(view, draw.textures, counts);
        if (view.scene->bones != nullptr) {
            // Applied on top of the texture set, so a change of bones alone also yields a
            // different set and triggers the bind below.
            set = view.scene->bones->SetFor(set, pipeline->GetDescriptorSetLayout(), draw.boneOffset);
        }
        const uint32_t materialOffset = view.MaterialOffset(draw.materialIndex);
        if (set != VK_NULL_HANDLE && (set != bound || materialOffset != boundOffset)) {
            BindMainSet(commandBuffer, layout, set, materialOffset);
            bound = set;
            boundOffset = materialOffset;
        }
        // Looked up here: making a later entity's buffers may have moved the records.
        const EntityGPUBuffers* record = entities->Find(draw.entity);
        // A draw whose entity has no GPU record, or whose geometry cannot be bound, is skipped and
        // not counted.
        if (record == nullptr || !geometry.Bind(commandBuffer, *record)) {
            continue;
        }
        if (const Renderer::VulkanPipeline* narrowed = FeaturePipelineFor(view, draw.push); narrowed != boundPipeline) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, narrowed->GetPipeline());
            boundPipeline = narrowed;
        }
        vkCmdPushConstants(commandBuffer, layout, kMeshPushStages, 0, sizeof(draw.push), &draw.push);
        // An index count of 0 stands for the entity's whole mesh; anything else is a part of it.
        if (draw.indexCount == 0) {
            geometry.DrawWhole(commandBuffer, *record);
            counts.triangles += record->indexCount / 3;
        } else {
            const bool merged = geometry.IsMerged(*record);
            // A draw's firstIndex is relative to its own mesh, so in the merged buffer the mesh's
            // start is added: index 30 of a mesh that starts at 1200 becomes 1230. The indices
            // themselves stay mesh-relative, and vertexOffset shifts them to the mesh's vertices.
            const uint32_t firstIndex = draw.firstIndex + (merged ? record->mergedRange.firstIndex : 0u);
            const int32_t vertexOffset = merged ? static_cast<int32_t>(record->mergedRange.vertexOffset) : 0;
            vkCmdDrawIndexed(commandBuffer, draw.indexCount, 1, firstIndex, vertexOffset, 0);
            counts.triangles += draw.indexCount / 3;
        }
        ++counts.drawCalls;
    }
    return counts;
}

// Returns the set holding the draw's six textures, copying the view's set when the combination
// differs from the previous draw's. Only the latest combination is remembered, so draws sorted by
// texture need the fewest sets.
VkDescriptorSet MeshPass::DrawSetFor(const RenderFrameContext& view, const MeshDraw::TextureSet& requested,
                                     PassCounts& counts)
{
    Renderer::Texture* white = view.scene->whiteTexture;
    // With bindless textures the shaders read the material record's indices: the view's set serves.
    if (view.scene->bindless != nullptr || white == nullptr || !white->IsValid() || m_Context == nullptr) {
        return view.ActiveSet();
    }
    MeshDraw::TextureSet textures = requested;
    for (Renderer::Texture*& texture : textures) {
        if (texture == nullptr || !texture->IsValid()) {
            texture = white;
        }
    }
    // Compared after the white texture has replaced missing ones, so a null and an invalid texture
    // in the same slot count as equal.
    if (m_TextureSet != VK_NULL_HANDLE && textures == m_SetTextures) {
        ++counts.textureSetReuses;
        return m_TextureSet;
    }
    // The view's set may already be bound by earlier draws of this command buffer, so each texture
    // combination gets a set of its own, copied from it.
    VkDescriptorImageInfo images[6];
    for (uint32_t i = 0; i < 6; ++i) {
        images[i] = textures[i]->GetDescriptorInfo();
    }
    Renderer::FrameDescriptorSetCopies::Outcome outcome{};
    const VkDescriptorSet set = m_TextureSets.Copy(view.ActiveSet(), m_Pipeline->GetDescriptorSetLayout(),
                                                   kCopiedBindings, kTextureBindings, images, outcome);
    if (outcome == Renderer::FrameDescriptorSetCopies::Outcome::NoPool) {
        return view.ActiveSet();
    }
    // Out of sets for this frame. The cached textures are left unchanged, so they still describe
    // m_TextureSet; otherwise the next draw with this combination would pass for a proper match.
    // The flag keeps the warning from repeating on each draw.
    if (set == VK_NULL_HANDLE) {
        if (!m_LoggedPoolExhausted) {
            ORVEK_LOG_WARN(RENDER,
                           "SceneFrameRenderer: more than %u texture sets in a frame; later draws reuse the last",
                           kTextureSetsPerFrame);
            m_LoggedPoolExhausted = true;
        }
        return m_TextureSet != VK_NULL_HANDLE ? m_TextureSet : view.ActiveSet();
    }
    // Set and textures are remembered together, and only after a successful copy, because the
    // reuse test above relies on them belonging together.
    ++counts.textureSetWrites;
    m_SetTextures = textures;
    m_TextureSet = set;
    return set;
}

// A frame without a view or a draw list records nothing and reports zero counts.
PassCounts MeshPass::Record(const ScenePassFrame& frame)
{
    return frame.view != nullptr && frame.meshDraws != nullptr ? Record(*frame.view, *frame.meshDraws) : PassCounts{};
}

} // namespace Orvek::ECS
