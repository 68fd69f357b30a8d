/*
 * Draws the sky as a cube around the camera behind the opaque meshes, and turns the scene's sky
 * settings into the cube map it samples. Initialize builds the cube's vertex buffer, the shaders,
 * one descriptor set and the main pipeline; InitializeOffscreen adds a second pipeline from the
 * same shaders and set layout, so it has to come later. ApplyPendingSettings replaces the cube map
 * and points the set at it, and Record then draws with whichever pipeline suits the view. A shader
 * reload goes through ReloadShaders, ApplyReloadedShaders and RebuildPipelines in that order. When
 * a resource is missing, Record draws nothing.
 */
#include "ECS/Systems/Passes/SkyPass.h"

#include <cstdint>
#include <vector>

#include "Core/IContentReader.h"
#include "Core/ImageDecoder.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Skybox.h"
#include "Renderer/SkyboxFaces.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

namespace {

// Indexed like the paths and the loaded faces, in the order Vulkan gives a cube map's layers; the
// text itself only goes into log messages.
constexpr const char* kFaceLabels[6] = {"+X (Right)",  "-X (Left)",  "+Y (Top)",
                                        "-Y (Bottom)", "+Z (Front)", "-Z (Back)"};
constexpr uint32_t kSkyBinding = 1;

// 12 triangles of the unit cube, drawn without an index buffer.
constexpr float kCube[36 * 3] = {
    -1, -1, -1, 1,  -1, -1, 1,  1,  -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, -1, -1, 1,  1,  1,  1, 1,  -1, 1,
    1,  1,  1,  -1, -1, 1,  -1, 1,  1,  -1, 1,  1,  -1, -1, -1, -1, 1,  -1, -1, -1, -1, -1, 1,  1, -1, -1, 1,
    1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,  -1, -1, 1,  -1, 1,  1,  1,  1,  -1, -1, -1, 1,  -1, 1, 1,  -1, -1,
    1,  -1, 1,  -1, -1, -1, -1, -1, 1,  -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1, -1, 1,  -1,
};

// The fallback of a cube map that cannot be loaded: fixed colours, not the scene's.
const Math::Vector3 kFallbackTop{0.1f, 0.2f, 0.6f};
const Math::Vector3 kFallbackBottom{0.4f, 0.3f, 0.2f};
const Math::Vector3 kFallbackHorizon{0.5f, 0.7f, 0.9f};

} // namespace

// Reads, decodes and checks the faces one at a time and stops at the first failure. By then
// outFaces may hold the earlier faces and outHdr may be written, so both count only when this
// returns true. A null content fails like an unreadable file.
bool LoadSkyFaces(const std::array<std::string, 6>& paths, const IContentReader* content, Renderer::CubeFaces& outFaces,
                  bool* outHdr)
{
    bool hdr = false;
    uint32_t firstWidth = 0, firstHeight = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        const char* label = kFaceLabels[i];
        if (paths[i].empty()) {
            ORVEK_LOG_WARN(RENDER, "Cubemap face %s has empty path, falling back to procedural", label);
            return false;
        }
        std::vector<uint8_t> bytes;
        if (content == nullptr || !content->Read(paths[i], bytes)) {
            ORVEK_LOG_WARN(RENDER, "Failed to load cubemap face %s: %s, falling back to procedural", label,
                           paths[i].c_str());
            return false;
        }
        // The first face decides for all six.
        if (i == 0) {
            hdr = IsRadianceHdr(bytes.data(), bytes.size());
            if (outHdr != nullptr) {
                *outHdr = hdr;
            }
        }
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
        // Both branches leave 8-bit RGBA in pixels, so the checks below and the caller need not
        // know which kind of file it was.
        if (hdr) {
            DecodedFloatImage image;
            if (!DecodeFloatImageMemory(bytes.data(), bytes.size(), image)) {
                ORVEK_LOG_WARN(RENDER, "Failed to load HDR cubemap face %s: %s, falling back to procedural", label,
                               paths[i].c_str());
                return false;
            }
            width = image.width;
            height = image.height;
            pixels.resize(image.rgba.size());
            for (size_t p = 0; p < image.rgba.size(); ++p) {
                // Every fourth value (p = 3, 7, 11 and so on) is alpha and becomes opaque; the
                // colour values between them are tone mapped down to a byte.
                pixels[p] = (p % 4 == 3) ? 255 : Renderer::ToneMappedByte(image.rgba[p]);
            }
        } else {
            DecodedImage image;
            if (!DecodeImageMemory(bytes.data(), bytes.size(), image)) {
                ORVEK_LOG_WARN(RENDER, "Failed to load cubemap face %s: %s, falling back to procedural", label,
                               paths[i].c_str());
                return false;
            }
            width = image.width;
            height = image.height;
            pixels = std::move(image.rgba);
        }
        // A cube's faces are square; the rows of a wider face would not line up with its layer.
        if (width != height) {
            ORVEK_LOG_WARN(RENDER, "Cubemap face %s is %ux%u, not square, falling back to procedural", label, width,
                           height);
            return false;
        }
        // The face is square here, so one number describes it. If the first face is 512x512, a
        // later 256x256 one is rejected, because all layers of a cube image share one size.
        if (i == 0) {
            firstWidth = width;
            firstHeight = height;
            outFaces.size = width;
        } else if (width != firstWidth || height != firstHeight) {
            ORVEK_LOG_WARN(RENDER,
                           "Cubemap face %s size %ux%u differs from first face %ux%u, falling back to procedural",
                           label, width, height, firstWidth, firstHeight);
            return false;
        }
        outFaces.faces[i] = std::move(pixels);
    }
    return true;
}

// The Skybox object exists from construction on, which is why HasCubemap and Shutdown use it
// without a null check even if Initialize never ran.
SkyPass::SkyPass() : m_Skybox(std::make_unique<Renderer::Skybox>()) {}

// Shutdown destroys objects through the device, so the device has to outlive this pass.
SkyPass::~SkyPass() { Shutdown(); }

// Makes a sky pipeline for one render pass, or returns null after logging. Both shaders and
// m_SetLayout must exist already, and samples and colorAttachments must agree with renderPass, or
// the pipeline cannot be used in it.
std::unique_ptr<Renderer::VulkanPipeline> SkyPass::BuildPipeline(const ScenePassSetup& setup, VkRenderPass renderPass,
                                                                 int32_t samples, uint32_t colorAttachments) const
{
    // Tightly packed positions of 12 bytes each, so the 36 vertices of kCube take 432 bytes.
    static const VkVertexInputBindingDescription kBinding{0, 3 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX};
    static const VkVertexInputAttributeDescription kAttribute{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
    static const VkPipelineVertexInputStateCreateInfo kInput{
        VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO, nullptr, 0, 1, &kBinding, 1, &kAttribute};
    Renderer::PipelineConfig config;
    config.renderPass = renderPass;
    // Drawn after the opaque meshes, on the far plane (depth 1, see Record): only where none was drawn, since a
    // mesh's depth passed the test against the cleared 1 there. Nothing after it reads a sky depth.
    config.depthTestEnable = true;
    config.depthWriteEnable = false;
    // The equality matters: where nothing was drawn the test is 1 <= 1 and the sky passes, while a
    // plain less-than would reject it everywhere. Over a mesh at depth 0.9 the test 1 <= 0.9 fails
    // and the mesh stays.
    config.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    // The camera sits inside the cube and sees its inner sides; without culling the winding of the
    // triangles does not matter.
    config.cullMode = VK_CULL_MODE_NONE;
    // Vulkan's sample count bits have the value of the count itself (4 samples is bit value 4), so
    // a cast is enough.
    config.samples = static_cast<VkSampleCountFlagBits>(samples);
    config.colorAttachmentCount = colorAttachments;
    config.vertexInput = &kInput;
    auto pipeline = std::make_unique<Renderer::VulkanPipeline>(setup.context);
    if (!pipeline->CreateWithLayout(config, m_VertexShader.get(), m_FragmentShader.get(), m_SetLayout)) {
        // Without a layout the pipeline itself was never attempted.
        ORVEK_LOG_WARN(RENDER, pipeline->GetLayout() == VK_NULL_HANDLE ? "Failed to create skybox pipeline layout"
                                                                       : "Failed to create skybox pipeline");
        return nullptr;
    }
    return pipeline;
}

void SkyPass::Initialize(const ScenePassSetup& setup)
{
    // Releases what an earlier Initialize made, so calling this again does not leak.
    Shutdown();
    m_Context = setup.context;
    if (setup.context != nullptr && setup.context->device != VK_NULL_HANDLE) {
        m_Device = setup.context->device;
        // Without the sampler no cube map could be bound.
        if (!m_Skybox->Initialize(setup.context)) {
            // CreateSkyboxPipeline is skipped too, which leaves no pipeline and so no sky.
            return;
        }
        m_Cube = std::make_unique<Renderer::VulkanBuffer>(setup.context);
        if (!m_Cube->Create(sizeof(kCube), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true) ||
            !m_Cube->UploadData(kCube, sizeof(kCube), 0)) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create skybox VBO");
            // The pipeline is still built below; Record checks for the missing buffer and skips
            // the draw.
            m_Cube.reset();
        }
    }
    CreateSkyboxPipeline(setup);
}

// Each step needs the one before: shaders, set layout, pipeline, pool, set. A failure returns
// early and keeps what was made so far, which Shutdown releases; Record stays idle because the
// pipeline or the set is still null.
void SkyPass::CreateSkyboxPipeline(const ScenePassSetup& setup)
{
    ORVEK_LOG_INFO(RENDER, "CreateSkyboxPipeline called");
    if (setup.context == nullptr || setup.renderer == nullptr || m_Device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "CreateSkyboxPipeline: No renderer or context!");
        return;
    }
    m_VertexShader = LoadPassShader(setup, "skybox.vert");
    if (!m_VertexShader) {
        ORVEK_LOG_WARN(RENDER, "Skybox vertex shader not available, skybox disabled");
        return;
    }
    m_FragmentShader = LoadPassShader(setup, "skybox.frag");
    if (!m_FragmentShader) {
        ORVEK_LOG_WARN(RENDER, "Skybox fragment shader not available, skybox disabled");
        // Keeps the shaders as a pair: either both are loaded or neither is.
        m_VertexShader.reset();
        return;
    }
    const VkDescriptorSetLayoutBinding binding{kSkyBinding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout.bindingCount = 1;
    layout.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(m_Device, &layout, nullptr, &m_SetLayout) != VK_SUCCESS) {
        // Other methods compare the handle with null to learn whether it exists, so a failed
        // create must not leave anything else in it.
        m_SetLayout = VK_NULL_HANDLE;
        ORVEK_LOG_WARN(RENDER, "Failed to create skybox descriptor set layout");
        return;
    }
    // The main pass has two colour attachments and the renderer's sample count; the offscreen pass
    // has one of each.
    m_Pipeline = BuildPipeline(setup, setup.renderer->renderPass, setup.renderer->msaaSamples, 2);
    if (!m_Pipeline) {
        return;
    }
    // Room for exactly one set with one image. That set is rewritten when the sky changes, never
    // allocated again.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = 1;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (vkCreateDescriptorPool(m_Device, &pool, nullptr, &m_Pool) != VK_SUCCESS) {
        m_Pool = VK_NULL_HANDLE;
        ORVEK_LOG_WARN(RENDER, "Failed to create skybox descriptor pool");
        return;
    }
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = m_Pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &m_SetLayout;
    if (vkAllocateDescriptorSets(m_Device, &allocate, &m_Set) != VK_SUCCESS) {
        m_Set = VK_NULL_HANDLE;
        ORVEK_LOG_WARN(RENDER, "Failed to allocate skybox descriptor sets");
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Skybox pipeline created");
}

// Reuses the shaders and set layout of CreateSkyboxPipeline and does nothing without them. The old
// pipeline goes first, so a setup without an offscreen pass leaves none behind.
void SkyPass::InitializeOffscreen(const ScenePassSetup& setup)
{
    m_OffscreenPipeline.reset();
    if (setup.offscreenRenderPass == VK_NULL_HANDLE || m_SetLayout == VK_NULL_HANDLE || !m_VertexShader ||
        !m_FragmentShader) {
        return;
    }
    m_OffscreenPipeline = BuildPipeline(setup, setup.offscreenRenderPass, 1, 1);
}

// Only the pipelines are made again. The set layout, pool and set stay, so the cube map written
// into the set remains bound across a rebuild.
void SkyPass::RebuildPipelines(const ScenePassSetup& setup)
{
    ReleasePipelines();
    // New shaders make the sky's pipeline again, as the start-up made it; a new main pass only rebuilds it.
    const bool reloaded = m_ShadersSwapped;
    m_ShadersSwapped = false;
    if (reloaded) {
        ORVEK_LOG_INFO(RENDER, "CreateSkyboxPipeline called");
    }
    if (m_SetLayout == VK_NULL_HANDLE || setup.renderer == nullptr || !m_VertexShader || !m_FragmentShader) {
        return;
    }
    m_Pipeline = BuildPipeline(setup, setup.renderer->renderPass, setup.renderer->msaaSamples, 2);
    if (reloaded && m_Pipeline) {
        ORVEK_LOG_INFO(RENDER, "Skybox pipeline created");
    }
    // ReleasePipelines dropped the offscreen pipeline as well, so it has to be rebuilt here.
    InitializeOffscreen(setup);
}

void SkyPass::ReleasePipelines()
{
    m_OffscreenPipeline.reset();
    m_Pipeline.reset();
}

// Can be called repeatedly, since each handle is nulled once destroyed. The GPU must have finished
// with these objects beforehand.
void SkyPass::Shutdown()
{
    ReleasePipelines();
    m_Skybox->Shutdown();
    m_Cube.reset();
    if (m_Device != VK_NULL_HANDLE) {
        if (m_Pool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(m_Device, m_Pool, nullptr);
        }
        if (m_SetLayout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(m_Device, m_SetLayout, nullptr);
        }
    }
    m_Pool = VK_NULL_HANDLE;
    // The set was freed together with its pool, so clearing the handle is all that is left to do.
    m_Set = VK_NULL_HANDLE;
    m_SetLayout = VK_NULL_HANDLE;
    m_ReloadedFragment.reset();
    m_ReloadedVertex.reset();
    m_FragmentShader.reset();
    m_VertexShader.reset();
}

// Compiles both shaders into locals and hands them over only when both succeed. After any failure
// the members are untouched and the current sky keeps drawing.
PendingRecreation SkyPass::ReloadShaders(const ShaderHotReload& sources)
{
    if (sources.GetDirectory().empty() || m_Context == nullptr || !m_Pipeline) {
        return PendingRecreation::None;
    }
    std::unique_ptr<Renderer::VulkanShader> vertex;
    std::unique_ptr<Renderer::VulkanShader> fragment;
    const ShaderSourceResult vertexResult =
        CompileShaderSource(m_Context, sources, "skybox.vert", VK_SHADER_STAGE_VERTEX_BIT, vertex);
    // A broken vertex shader spares the fragment compile. The result is then Broken for both, and
    // the checks below report the vertex shader because they test it first.
    const ShaderSourceResult fragmentResult =
        vertexResult == ShaderSourceResult::Broken
            ? ShaderSourceResult::Broken
            : CompileShaderSource(m_Context, sources, "skybox.frag", VK_SHADER_STAGE_FRAGMENT_BIT, fragment);
    if (vertexResult == ShaderSourceResult::Unreadable || fragmentResult == ShaderSourceResult::Unreadable) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read skybox shader files");
        return PendingRecreation::None;
    }
    if (vertexResult == ShaderSourceResult::Broken) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: skybox.vert compilation failed");
        return PendingRecreation::None;
    }
    if (fragmentResult == ShaderSourceResult::Broken) {
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: skybox.frag compilation failed");
        return PendingRecreation::None;
    }
    // Kept for the rebuild, so the edit shows.
    m_ReloadedVertex = std::move(vertex);
    m_ReloadedFragment = std::move(fragment);
    return PendingRecreation::PassPipelines;
}

// Swaps in the waiting pair, or returns false when none waits. The pipelines still come from the
// old shaders until RebuildPipelines runs, which reads m_ShadersSwapped.
bool SkyPass::ApplyReloadedShaders()
{
    if (!m_ReloadedVertex || !m_ReloadedFragment) {
        return false;
    }
    m_VertexShader = std::move(m_ReloadedVertex);
    m_FragmentShader = std::move(m_ReloadedFragment);
    m_ShadersSwapped = true;
    return true;
}

bool SkyPass::HasCubemap() const { return m_Skybox->GetCubemapView() != VK_NULL_HANDLE; }

// Takes over the settings waiting in m_Pending, once; later calls return at once until new ones
// arrive. Without a device the settings are still stored, but no cube map is made.
void SkyPass::ApplyPendingSettings(const IContentReader* content)
{
    if (!m_Pending) {
        return;
    }
    m_Settings = *m_Pending;
    m_Pending.reset();
    if (m_Device == VK_NULL_HANDLE) {
        return;
    }
    // Type 1 loads six image files, 2 is a gradient of three colours, 3 is one colour, and any
    // other value removes the cube map.
    switch (m_Settings.type) {
    case 1: {
        Renderer::CubeFaces faces;
        bool hdr = false;
        // The upload is tried only after all six faces loaded. If either step fails the fallback
        // colours are used, while m_Settings keeps type 1.
        if (LoadSkyFaces(m_Settings.cubemapPaths, content, faces, &hdr) &&
            m_Skybox->SetFaces(faces, "Failed to create cubemap image for loaded faces")) {
            ORVEK_LOG_INFO(RENDER, "Loaded cubemap skybox (%ux%u per face, %s)", faces.size, faces.size,
                           hdr ? "HDR" : "LDR");
        } else {
            m_Skybox->CreateProcedural(kFallbackTop, kFallbackBottom, kFallbackHorizon);
        }
        break;
    }
    case 2: m_Skybox->CreateProcedural(m_Settings.topColor, m_Settings.bottomColor, m_Settings.horizonColor); break;
    case 3: m_Skybox->CreateSolidColor(m_Settings.solidColor); break;
    default: m_Skybox->DestroyCubemap(); break;
    }
    // The set refers to a particular image view, so it has to be rewritten after the cube map was
    // replaced.
    WriteSet();
}

void SkyPass::WriteSet()
{
    // With no cube map the set keeps its old contents; that does no harm because Record tests
    // HasCubemap before binding it.
    if (m_Set == VK_NULL_HANDLE || !HasCubemap()) {
        return;
    }
    const VkDescriptorImageInfo info = m_Skybox->GetDescriptorInfo();
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = m_Set;
    write.dstBinding = kSkyBinding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &info;
    vkUpdateDescriptorSets(m_Device, 1, &write, 0, nullptr);
}

void SkyPass::Record(const RenderFrameContext& view) const
{
    // A view with a target of its own is drawn in the offscreen pass, whose attachments and sample
    // count differ from the main pass.
    const Renderer::VulkanPipeline* pipeline = view.target ? m_OffscreenPipeline.get() : m_Pipeline.get();
    if (pipeline == nullptr || !HasCubemap() || !m_Cube || m_Set == VK_NULL_HANDLE || view.camera == nullptr ||
        view.commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    Math::Matrix4 rotation = view.camera->GetViewMatrix();
    // Elements 12 to 14 hold the view's translation. Clearing them keeps the cube centred on the
    // camera: standing at x = 10 or x = 500 with the same orientation gives the same sky.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    const Math::Matrix4 viewProj = view.camera->GetProjectionMatrix() * rotation;
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    // Every sky fragment lies at depth 1 exactly, whatever the rounding of its clip depth.
    VkViewport farPlane = view.viewport;
    // The viewport maps depth z to minDepth + z * (maxDepth - minDepth), here 1 + z * 0 = 1.
    farPlane.minDepth = 1.0f;
    farPlane.maxDepth = 1.0f;
    vkCmdSetViewport(commandBuffer, 0, 1, &farPlane);
    vkCmdSetScissor(commandBuffer, 0, 1, &view.scissor);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->GetPipeline());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->GetLayout(), 0, 1, &m_Set, 0,
                            nullptr);
    vkCmdPushConstants(commandBuffer, pipeline->GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                       sizeof(viewProj), &viewProj);
    const VkBuffer buffer = m_Cube->GetBuffer();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    vkCmdDraw(commandBuffer, 36, 1, 0, 0);
    // Puts the view's own depth range back; otherwise later draws in this command buffer would all
    // land at depth 1.
    vkCmdSetViewport(commandBuffer, 0, 1, &view.viewport);
}

// One colour standing for the whole sky. A gradient gives 60% horizon and 40% top and ignores the
// bottom: horizon (0.5, 0.7, 0.9) with top (0.1, 0.2, 0.6) gives (0.34, 0.5, 0.78). Cube maps and
// unknown types get a fixed blue-grey, as no image is sampled here.
Math::Vector3 SkyReflectColor(const Scene::SkyboxSettings& sky)
{
    switch (sky.type) {
    case 2:
        return {0.6f * sky.horizonColor.x + 0.4f * sky.topColor.x, 0.6f * sky.horizonColor.y + 0.4f * sky.topColor.y,
                0.6f * sky.horizonColor.z + 0.4f * sky.topColor.z};
    case 3: return sky.solidColor;
    default: return {0.4f, 0.5f, 0.7f};
    }
}

PassCounts SkyPass::Record(const ScenePassFrame& frame)
{
    if (frame.view != nullptr) {
        Record(*frame.view);
    }
    // The counts stay at their defaults even when the sky was drawn, so its draw does not show up
    // in them.
    return {};
}

} // namespace Orvek::ECS
