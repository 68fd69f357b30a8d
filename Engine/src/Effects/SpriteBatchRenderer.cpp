/*
 * Uploads the sprite plan of each view and records its draws. The views of a frame share one
 * region of the instance buffer: Render plans into the room that is left, copies the instances
 * behind those of earlier views and moves m_FrameUsed on. It then walks the batches, binding
 * pipeline and descriptor set only when they change. BeginFrame hands the region back, so it must
 * run before a frame's first view.
 */
#include "Effects/SpriteBatchRenderer.h"

#include <cstddef>
#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Effects {

namespace {

/// The 128-byte push block of the scene shaders; sprites read only the flag word.
struct SpritePush {
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float baseColor[3] = {1.0f, 1.0f, 1.0f};
    float metallic = 0.0f;
    float emissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.0f;
    float emissiveStrength = 0.0f;
    float opacity = 1.0f;
    float alphaCutoff = 0.0f;
    int32_t flags = 0;
    float trailing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
// 64 bytes of matrix and four groups of 16; the shaders read by offset, so members cannot be moved
// or resized alone.
static_assert(sizeof(SpritePush) == 128);

constexpr int32_t kHasNormalMap = 1 << 17;

} // namespace

std::vector<EffectRenderer::ShaderPair> SpriteBatchRenderer::ShaderPairs() const
{
    // Without the lit pair, lit requests draw with the unlit pipeline.
    return {{"sprite.vert", "sprite.frag", "sprite ", "sprite "},
            {"sprite_lit.vert", "sprite_lit.frag", "lit sprite ", "lit sprite ", true,
             "Lit pipeline failed to create, lit mode unavailable"}};
}

uint64_t SpriteBatchRenderer::InstanceBufferSize() const
{
    // Widened first so the product is formed in 64 bits; one frame's share is 16384 * 76 = 1245184
    // bytes.
    return static_cast<uint64_t>(kInstanceCapacity) * Renderer::kFramesInFlight * sizeof(SpriteInstance);
}

const VkPipelineVertexInputStateCreateInfo* SpriteBatchRenderer::VertexInput() const
{
    // The returned struct points at the binding and attribute arrays, so they are filled as
    // members that outlive this call; the method is const only because the base declares it so.
    auto* self = const_cast<SpriteBatchRenderer*>(this);
    self->m_Bindings[0] = {0, sizeof(QuadVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    self->m_Bindings[1] = {1, sizeof(SpriteInstance), VK_VERTEX_INPUT_RATE_INSTANCE};
    const VkVertexInputAttributeDescription attributes[8] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, position)},
        {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(QuadVertex, uv)},
        {2, 1, VK_FORMAT_R32G32B32_SFLOAT, offsetof(SpriteInstance, position)},
        {3, 1, VK_FORMAT_R32G32_SFLOAT, offsetof(SpriteInstance, size)},
        {4, 1, VK_FORMAT_R32_SFLOAT, offsetof(SpriteInstance, rotation)},
        {5, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(SpriteInstance, uvRect)},
        {6, 1, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(SpriteInstance, tintAlpha)},
        {7, 1, VK_FORMAT_R32_SINT, offsetof(SpriteInstance, flipFlags)},
    };
    // The local table and m_Attributes must both have 8 entries, as must the count given below.
    std::memcpy(self->m_Attributes, attributes, sizeof(attributes));
    self->m_VertexInput = {};
    self->m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    self->m_VertexInput.vertexBindingDescriptionCount = 2;
    self->m_VertexInput.pVertexBindingDescriptions = m_Bindings;
    self->m_VertexInput.vertexAttributeDescriptionCount = 8;
    self->m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
    return &m_VertexInput;
}

void SpriteBatchRenderer::BeginFrame(uint32_t frameIndex)
{
    m_Frame = frameIndex % Renderer::kFramesInFlight;
    m_FrameUsed = 0;
    m_WarnedThisFrame = false;
}

uint32_t SpriteBatchRenderer::Render(const SpriteView& view, std::span<const SpriteSource> sprites,
                                     const SpriteTextureBinder& binder)
{
    const Renderer::VulkanPipeline* unlit = Pipeline(view.pass, 0);
    // The view's set is not required here, because the binder may supply one for each batch.
    if (!IsInitialized() || unlit == nullptr || view.commandBuffer == VK_NULL_HANDLE) {
        return 0;
    }
    const Renderer::VulkanPipeline* lit =
        view.lit && Pipeline(view.pass, 1) != nullptr ? Pipeline(view.pass, 1) : unlit;
    // A view of another frame slot restarts the region even if BeginFrame was not called. A new
    // frame in the same slot goes unnoticed here and relies on that call.
    if (view.frameIndex % Renderer::kFramesInFlight != m_Frame) {
        BeginFrame(view.frameIndex);
    }
    // Cannot wrap below zero: a plan holds at most room instances, so m_FrameUsed stays within the
    // capacity.
    const uint32_t room = kInstanceCapacity - m_FrameUsed;
    BuildSpritePlan(sprites, m_Atlas, m_WorldMatrix, room, kBatchLimit, m_Plan);
    if (m_Plan.dropped > 0 && !m_WarnedThisFrame) {
        ORVEK_LOG_WARN(RENDER, "SpriteBatchRenderer: %u sprites past the %u instances of a frame were not drawn",
                       m_Plan.dropped, kInstanceCapacity);
        m_WarnedThisFrame = true;
    }
    if (m_Plan.batches.empty()) {
        return 0;
    }
    VkExtent2D extent{view.width, view.height};
    if (extent.width == 0 || extent.height == 0) {
        extent = SwapchainExtent();
    }
    if (extent.width == 0 || extent.height == 0) {
        return 0;
    }
    // Taken before m_FrameUsed moves on. In slot 1 with 100 instances already written this is
    // (16384 + 100) * 76 = 1252784 bytes.
    const uint64_t regionStart =
        (static_cast<uint64_t>(m_Frame) * kInstanceCapacity + m_FrameUsed) * sizeof(SpriteInstance);
    auto* mapped = static_cast<uint8_t*>(InstanceBuffer()->Map());
    if (mapped == nullptr) {
        return 0;
    }
    std::memcpy(mapped + regionStart, m_Plan.instances.data(), m_Plan.instances.size() * sizeof(SpriteInstance));
    // The exits above leave the counter alone, so a view that draws nothing takes no room from the
    // next.
    m_FrameUsed += static_cast<uint32_t>(m_Plan.instances.size());

    VkCommandBuffer commandBuffer = view.commandBuffer;
    VkViewport viewport = view.viewport;
    if (viewport.width == 0.0f) {
        viewport = {0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
    }
    const VkRect2D scissor{{static_cast<int32_t>(viewport.x), static_cast<int32_t>(viewport.y)},
                           {static_cast<uint32_t>(viewport.width), static_cast<uint32_t>(viewport.height)}};
    const Renderer::VulkanPipeline* bound = nullptr;
    VkDescriptorSet boundSet = VK_NULL_HANDLE;
    uint32_t draws = 0;
    for (const SpriteBatch& batch : m_Plan.batches) {
        const Renderer::VulkanPipeline* pipeline = batch.shadow ? unlit : lit;
        if (pipeline != bound) {
            pipeline->Bind(commandBuffer);
            vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
            vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
            bound = pipeline;
            // Forgetting the set makes the next batch bind it again with the new pipeline's
            // layout, even if the set is the same.
            boundSet = VK_NULL_HANDLE;
        }
        VkDescriptorSet set = binder ? binder(*batch.textureKey, *batch.normalKey) : VK_NULL_HANDLE;
        if (set == VK_NULL_HANDLE) {
            set = view.viewSet;
        }
        // With neither a binder set nor a view set the batch is skipped and not counted; its
        // instances stay in the buffer unread.
        if (set == VK_NULL_HANDLE) {
            continue;
        }
        if (set != boundSet) {
            BindMainSet(commandBuffer, pipeline->GetLayout(), set);
            boundSet = set;
        }
        SpritePush push;
        // Pushed for every batch, so the flag of one batch does not carry over to the next.
        push.flags = !batch.shadow && !batch.normalKey->empty() ? kHasNormalMap : 0;
        vkCmdPushConstants(commandBuffer, pipeline->GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                           sizeof(push), &push);
        // The batch's offset goes into the buffer binding, which is why the draw starts at
        // instance 0. A batch whose firstInstance is 10 binds 760 bytes past regionStart.
        BindQuad(commandBuffer, regionStart + static_cast<uint64_t>(batch.firstInstance) * sizeof(SpriteInstance));
        vkCmdDrawIndexed(commandBuffer, 6, batch.instanceCount, 0, 0, 0);
        ++draws;
    }
    return draws;
}

} // namespace Orvek::Effects
