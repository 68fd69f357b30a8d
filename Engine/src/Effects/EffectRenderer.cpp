/*
 * Holds the Vulkan resources an effect draws with and records its instanced quads. Initialize
 * loads a vertex and a fragment module per shader pair and builds the main pass's pipelines from
 * them; RecreateForRenderPass does the same for the offscreen pass, and ReloadShaders swaps in
 * modules compiled from source files and rebuilds both. Modules and pipelines share the pair
 * index, and a null entry stands for a pair that could not be built. The device is made idle
 * before pipelines that may be in use are replaced. To draw, instance data is uploaded first and
 * DrawQuadInstances then records the commands.
 */
#include "Effects/EffectRenderer.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Effects {

namespace {

// Position, then texture coordinate, of a unit square centred on the origin, so scaling an
// instance by its size gives exactly that width and height.
constexpr EffectRenderer::QuadVertex kQuad[4] = {
    {{-0.5f, -0.5f}, {0.0f, 0.0f}},
    {{0.5f, -0.5f}, {1.0f, 0.0f}},
    {{0.5f, 0.5f}, {1.0f, 1.0f}},
    {{-0.5f, 0.5f}, {0.0f, 1.0f}},
};
// Two triangles that share the diagonal from corner 0 to corner 2.
constexpr uint32_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr uint32_t kMaxIncludeDepth = 8;
constexpr const char* kStageNames[2] = {"vertex", "fragment"};

// Binary mode keeps the bytes as they are, line endings included. An empty file counts as read and
// gives an empty string; only a file that cannot be opened gives false.
bool ReadWhole(const std::filesystem::path& path, std::string& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    out = text.str();
    return true;
}

/// The compiler runs on a temporary copy, so quoted includes are put in place here, from the source's own
/// folder only (plain file names; anything else is left for the compiler to refuse).
bool ExpandIncludes(const std::filesystem::path& directory, const std::string& source, std::string& out, uint32_t depth)
{
    // Output is appended to out, so an included file's lines land exactly where its directive
    // stood. Each line gets a newline, even a last one that had none in the source.
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t hash = line.find_first_not_of(" \t");
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        // The directive must be the first thing on the line after spaces or tabs, and the name is
        // what lies between the first two quotes. An include in angle brackets has no quotes and
        // is copied unchanged.
        if (hash != std::string::npos && line.compare(hash, 8, "#include") == 0 && close != std::string::npos) {
            const std::string name = line.substr(open + 1, close - open - 1);
            std::string included;
            // The depth limit ends files that include themselves: the source is depth 0, files are
            // pulled in from depths 0 to 7, and at depth 8 the directive stays in the text. A file
            // that cannot be read also leaves its directive there.
            if (depth < kMaxIncludeDepth && name.find_first_of("/\\") == std::string::npos && name != ".." &&
                ReadWhole(directory / name, included)) {
                if (!ExpandIncludes(directory, included, out, depth + 1)) {
                    return false;
                }
                continue;
            }
        }
        out += line;
        out += '\n';
    }
    return true;
}

} // namespace

EffectRenderer::EffectRenderer() = default;

EffectRenderer::~EffectRenderer() { Release(); }

// Calling it again after success changes nothing. After a failure m_Initialized stays false, so
// the methods that test it refuse to work, and the destructor's Release frees the buffers, modules
// and pipelines made so far.
bool EffectRenderer::Initialize(const EffectSetup& setup)
{
    if (m_Initialized) {
        return true;
    }
    if (setup.renderer == nullptr || setup.renderer->context == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to initialize resources", Name());
        return false;
    }
    m_Renderer = setup.renderer;
    m_Context = setup.renderer->context.get();
    m_SetLayout = setup.setLayout;
    m_Shaders = setup.shaders;
    const bool usesQuad = UsesQuad();
    if (usesQuad) {
        // A failure here shows later as a null buffer pointer, which the check before success
        // looks for.
        CreateQuadBuffers();
        if (!CreateInstanceBuffer()) {
            ORVEK_LOG_ERROR(RENDER, "%s: Failed to create instance buffer", Name());
        }
    }
    const bool mesh = CreateMesh();
    const std::vector<ShaderPair> pairs = ShaderPairs();
    // Indexed by pair, then by stage: 0 is vertex, 1 is fragment. A module that fails to load
    // stays null, so the other pairs are still tried and each failure is logged.
    m_Modules.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const char* files[2] = {pairs[i].vertex, pairs[i].fragment};
        for (size_t stage = 0; stage < 2; ++stage) {
            m_Modules[i][stage] = Renderer::LoadEmbeddedShader(m_Context, files[stage], m_Shaders);
            if (!m_Modules[i][stage]) {
                ORVEK_LOG_ERROR(RENDER, "%s: Failed to load %s%s shader", Name(), pairs[i].shaderLabel,
                                kStageNames[stage]);
            }
        }
    }
    PassState& main = m_Passes[static_cast<size_t>(EffectPass::Main)];
    main.renderPass = m_Renderer->renderPass;
    // Attachment and sample counts must match the render pass the pipelines are used in, so the
    // sample count comes from the renderer.
    main.colorAttachments = 2;
    main.samples = m_Renderer->msaaSamples;
    BuildPipelines(main, m_SetLayout);
    bool required = true;
    for (size_t i = 0; i < main.pipelines.size(); ++i) {
        // Only a missing pipeline that RequiresPair names stops the start; other pairs may be
        // absent.
        if (!main.pipelines[i] && RequiresPair(i)) {
            required = false;
        }
    }
    if (!required || !mesh || (usesQuad && (!m_QuadVertices || !m_QuadIndices || !m_InstanceBuffer))) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to initialize resources", Name());
        return false;
    }
    // Only a renderer that starts runs without its optional pairs; one that does not start says only that.
    for (size_t i = 0; i < main.pipelines.size(); ++i) {
        if (!main.pipelines[i] && pairs[i].missingWarning != nullptr) {
            ORVEK_LOG_WARN(RENDER, "%s: %s", Name(), pairs[i].missingWarning);
        }
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "%s initialized", Name());
    return true;
}

// A buffer that was created but could not be filled is dropped, so a non-null pointer means the
// data is in place.
bool EffectRenderer::CreateQuadBuffers()
{
    m_QuadVertices = std::make_unique<Renderer::VulkanBuffer>(m_Context);
    if (!m_QuadVertices->Create(sizeof(kQuad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true) ||
        !m_QuadVertices->UploadData(kQuad, sizeof(kQuad), 0)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create quad vertex buffer", Name());
        m_QuadVertices.reset();
        return false;
    }
    m_QuadIndices = std::make_unique<Renderer::VulkanBuffer>(m_Context);
    if (!m_QuadIndices->Create(sizeof(kQuadIndices), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true) ||
        !m_QuadIndices->UploadData(kQuadIndices, sizeof(kQuadIndices), 0)) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create quad index buffer", Name());
        m_QuadIndices.reset();
        return false;
    }
    return true;
}

// A buffer that cannot be mapped is dropped as well, since UploadInstances writes through the
// mapping.
bool EffectRenderer::CreateInstanceBuffer()
{
    m_InstanceBuffer = std::make_unique<Renderer::VulkanBuffer>(m_Context);
    if (!m_InstanceBuffer->Create(InstanceBufferSize(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true) ||
        m_InstanceBuffer->Map() == nullptr) {
        m_InstanceBuffer.reset();
        return false;
    }
    return true;
}

// Replaces the pass's pipelines, one slot per module pair. The old ones are destroyed at once, so
// the GPU must no longer be using them. A null render pass leaves every slot null.
void EffectRenderer::BuildPipelines(PassState& state, VkDescriptorSetLayout setLayout)
{
    state.pipelines.clear();
    state.pipelines.resize(m_Modules.size());
    if (state.renderPass == VK_NULL_HANDLE) {
        return;
    }
    Renderer::PipelineConfig config;
    config.renderPass = state.renderPass;
    config.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Effects are hidden by nearer geometry in the depth buffer but write no depth, so blended
    // layers do not cut each other out. Without culling, a quad shows from both sides.
    config.depthTestEnable = true;
    config.depthWriteEnable = false;
    config.cullMode = VK_CULL_MODE_NONE;
    config.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    config.polygonMode = VK_POLYGON_MODE_FILL;
    config.samples = static_cast<VkSampleCountFlagBits>(state.samples);
    config.hasColorAttachments = true;
    config.blendEnable = true;
    config.colorAttachmentCount = state.colorAttachments;
    config.vertexInput = VertexInput();
    // Runs after the defaults are set, so an effect can override any of them. The result serves
    // every pair of this pass.
    AdjustPipeline(config);
    const std::vector<ShaderPair> pairs = ShaderPairs();
    for (size_t i = 0; i < m_Modules.size(); ++i) {
        if (!m_Modules[i][0] || !m_Modules[i][1]) {
            continue;
        }
        auto pipeline = std::make_unique<Renderer::VulkanPipeline>(m_Context);
        if (pipeline->CreateWithLayout(config, m_Modules[i][0].get(), m_Modules[i][1].get(), setLayout)) {
            state.pipelines[i] = std::move(pipeline);
        } else {
            ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %spipeline", Name(), pairs[i].pipelineLabel);
        }
    }
}

// Points the offscreen pass at another render pass, single-sampled. Passing a null render pass
// just drops its pipelines. The handle is kept, so a later ReloadShaders rebuilds for the same
// pass.
void EffectRenderer::RecreateForRenderPass(VkRenderPass renderPass, VkDescriptorSetLayout setLayout,
                                           uint32_t colorAttachments)
{
    if (!m_Initialized || m_Renderer == nullptr) {
        return;
    }
    WaitIdle();
    PassState& offscreen = m_Passes[static_cast<size_t>(EffectPass::Offscreen)];
    offscreen.renderPass = renderPass;
    offscreen.colorAttachments = colorAttachments;
    offscreen.samples = 1;
    BuildPipelines(offscreen, setLayout);
    if (renderPass != VK_NULL_HANDLE && !offscreen.pipelines.empty() && !offscreen.pipelines[0]) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to recreate pipeline for render pass", Name());
    }
}

// Works in two stages: everything is read and compiled before anything in use is touched, so an
// error up to there leaves the running shaders as they were. False after the swap means instead
// that a main pipeline is missing, an optional pair's included.
bool EffectRenderer::ReloadShaders(const std::string& directory, VkDescriptorSetLayout setLayout)
{
    if (!m_Initialized || m_Renderer == nullptr) {
        return false;
    }
    const std::vector<ShaderPair> pairs = ShaderPairs();
    const std::filesystem::path folder = Platform::PathFromUtf8(directory);
    // Pair i keeps its vertex source at 2i and its fragment source at 2i + 1; with three pairs,
    // the last fragment source is at index 5.
    std::vector<std::string> sources(pairs.size() * 2);
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!ReadWhole(folder / pairs[i].vertex, sources[i * 2]) ||
            !ReadWhole(folder / pairs[i].fragment, sources[i * 2 + 1])) {
            return false;
        }
    }
    std::vector<std::array<std::unique_ptr<Renderer::VulkanShader>, 2>> compiled(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const char* files[2] = {pairs[i].vertex, pairs[i].fragment};
        const uint32_t stages[2] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
        for (size_t stage = 0; stage < 2; ++stage) {
            std::string expanded;
            auto shader = std::make_unique<Renderer::VulkanShader>(m_Context);
            if (!ExpandIncludes(folder, sources[i * 2 + stage], expanded, 0) ||
                !shader->CompileFromGLSL(expanded, stages[stage])) {
                const std::string what =
                    pairs[i].compileNamesFile ? files[stage] : std::string(kStageNames[stage]) + " shader";
                ORVEK_LOG_ERROR(RENDER, "%s: %s compilation failed", Name(), what.c_str());
                return false; // the modules compiled so far go with `compiled`; the running ones stay
            }
            compiled[i][stage] = std::move(shader);
        }
    }
    WaitIdle();
    // The old modules can go while pipelines built from them still exist, since Vulkan needs a
    // module only while a pipeline is being created.
    m_Modules = std::move(compiled);
    m_SetLayout = setLayout;
    for (PassState& state : m_Passes) {
        BuildPipelines(state, setLayout);
    }
    const PassState& main = m_Passes[static_cast<size_t>(EffectPass::Main)];
    for (const auto& pipeline : main.pipelines) {
        if (!pipeline) {
            return false;
        }
    }
    return true;
}

// Null when the index is out of range or the pair has no pipeline in this pass. The pointer lasts
// until the pass is rebuilt or released, so it should not be kept across a reload.
const Renderer::VulkanPipeline* EffectRenderer::Pipeline(EffectPass pass, size_t pair) const
{
    const PassState& state = m_Passes[static_cast<size_t>(pass)];
    return pair < state.pipelines.size() ? state.pipelines[pair].get() : nullptr;
}

// The instance buffer must exist, and offset + bytes must stay within InstanceBufferSize(), as
// neither is checked here.
bool EffectRenderer::UploadInstances(const void* instances, size_t bytes, VkDeviceSize offset) const
{
    auto* mapped = static_cast<uint8_t*>(m_InstanceBuffer->Map());
    if (mapped == nullptr) {
        return false;
    }
    // With no bytes to copy, instances may be null.
    if (bytes > 0) {
        std::memcpy(mapped + offset, instances, bytes);
    }
    return true;
}

// Returns the number of draw calls recorded, 0 or 1. The instances must already lie in the buffer
// at instanceOffset.
uint32_t EffectRenderer::DrawQuadInstances(const EffectView& view, const Renderer::VulkanPipeline& pipeline,
                                           const void* push, uint32_t pushSize, VkDeviceSize instanceOffset,
                                           uint32_t count) const
{
    const VkExtent2D extent = SwapchainExtent();
    // The same fallback as in SetViewport: a view of size 0 is drawn at the swapchain's size, and
    // only when that is 0 too is nothing recorded.
    if ((view.width == 0 || view.height == 0) && (extent.width == 0 || extent.height == 0)) {
        return 0;
    }
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    pipeline.Bind(commandBuffer);
    SetViewport(view);
    BindMainSet(commandBuffer, pipeline.GetLayout(), view.viewSet);
    vkCmdPushConstants(commandBuffer, pipeline.GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0, pushSize,
                       push);
    BindQuad(commandBuffer, instanceOffset);
    vkCmdDrawIndexed(commandBuffer, 6, count, 0, 0, 0);
    return 1;
}

// Binding 0 carries the quad's corners and binding 1 the instances, so VertexInput() must describe
// them in that order. The byte offset lets several batches share one instance buffer.
void EffectRenderer::BindQuad(VkCommandBuffer commandBuffer, VkDeviceSize instanceOffset) const
{
    const VkBuffer buffers[2] = {m_QuadVertices->GetBuffer(), m_InstanceBuffer->GetBuffer()};
    const VkDeviceSize offsets[2] = {0, instanceOffset};
    vkCmdBindVertexBuffers(commandBuffer, 0, 2, buffers, offsets);
    // The index type must match the uint32_t elements of kQuadIndices.
    vkCmdBindIndexBuffer(commandBuffer, m_QuadIndices->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
}

VkExtent2D EffectRenderer::SwapchainExtent() const
{
    if (m_Renderer == nullptr) {
        return {0, 0};
    }
    return {m_Renderer->GetSwapchainWidth(), m_Renderer->GetSwapchainHeight()};
}

// Returns false, with nothing recorded, when neither the view nor the swapchain has a size.
bool EffectRenderer::SetViewport(const EffectView& view) const
{
    VkExtent2D extent{view.width, view.height};
    if (extent.width == 0 || extent.height == 0) {
        extent = SwapchainExtent();
    }
    if (extent.width == 0 || extent.height == 0) {
        return false;
    }
    VkViewport viewport = view.viewport;
    // Width 0 marks a viewport the caller left unset. A view of size 0 on a 1920 by 1080 swapchain
    // then gets a viewport of 1920 by 1080 at the origin, with depth 0 to 1.
    if (viewport.width == 0.0f) {
        viewport = {0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
    }
    // The scissor follows the viewport, with fractions cut off: x 10.5 and width 100.5 become 10
    // and 100.
    const VkRect2D scissor{{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y)},
                           {static_cast<uint32_t>(viewport.width), static_cast<uint32_t>(viewport.height)}};
    vkCmdSetViewport(view.commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(view.commandBuffer, 0, 1, &scissor);
    return true;
}

// Does nothing before Initialize has set the context.
void EffectRenderer::WaitIdle() const
{
    if (m_Context != nullptr) {
        m_Context->WaitIdle();
    }
}

// Waits for the GPU before destroying what its commands may still use. Clearing m_Initialized
// afterwards lets Initialize run again.
void EffectRenderer::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    WaitIdle();
    Release();
    ReleaseMesh();
    m_Initialized = false;
}

// Shared by Shutdown and the destructor. A second call finds everything empty and does nothing. It
// does not wait for the GPU, and it leaves the mesh to ReleaseMesh.
void EffectRenderer::Release()
{
    for (PassState& state : m_Passes) {
        state.pipelines.clear();
    }
    m_Modules.clear();
    m_InstanceBuffer.reset();
    m_QuadIndices.reset();
    m_QuadVertices.reset();
}

} // namespace Orvek::Effects
