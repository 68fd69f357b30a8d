#include "Effects/GPUParticleSystem.h"

#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Effects {

namespace {

/// A host-visible buffer of size bytes, zeroed so the shader never starts from whatever the memory held.
std::unique_ptr<Renderer::VulkanBuffer> MakeZeroedBuffer(Renderer::VulkanContext* context, uint64_t size,
                                                         VkBufferUsageFlags usage)
{
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        return nullptr;
    }
    void* memory = buffer->Map();
    if (memory == nullptr) {
        return nullptr;
    }
    std::memset(memory, 0, size);
    return buffer;
}

} // namespace

GPUParticleSystem::GPUParticleSystem(Renderer::VulkanContext* context) : m_Context(context) {}

GPUParticleSystem::~GPUParticleSystem()
{
    if (m_Initialized) {
        if (m_Context != nullptr) {
            m_Pipeline.Destroy(m_Context->device);
        }
        m_PipelineAttempted = false;
        m_Initialized = false;
    }
    ReleaseBuffers();
}

bool GPUParticleSystem::Initialize(const GPUParticleSettings& settings)
{
    if (m_Initialized) {
        return true;
    }
    m_Settings = settings;
    if (!CreateBuffers()) {
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "GPUParticleSystem initialized: max %u particles (%.1f MB SSBO)", m_Settings.maxParticles,
                   static_cast<double>(m_Settings.maxParticles) * kParticleBytes / 1048576.0);
    return true;
}

bool GPUParticleSystem::CreateBuffers()
{
    ReleaseBuffers();
    const uint64_t count = m_Settings.maxParticles;
    m_ParticleBuffer = MakeZeroedBuffer(m_Context, count * kParticleBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    if (!m_ParticleBuffer) {
        ORVEK_LOG_ERROR(RENDER, "GPUParticleSystem: failed to create particle SSBO");
        return false;
    }
    // Transfer source too: each pass copies its count out for the frame slot.
    m_AliveIndexBuffer = MakeZeroedBuffer(m_Context, 4 + 4 * count,
                                          VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                                              VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (!m_AliveIndexBuffer) {
        ORVEK_LOG_ERROR(RENDER, "GPUParticleSystem: failed to create alive index buffer");
        return false;
    }
    m_EmitterBuffer = MakeZeroedBuffer(m_Context, kEmitterBlockBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    if (!m_EmitterBuffer) {
        ORVEK_LOG_ERROR(RENDER, "GPUParticleSystem: failed to create emitter UBO");
        return false;
    }
    // Without the count copies every pass is recorded: nothing is lost but the skipping. A slot no finished pass
    // has written yet holds no 0, so it never reads as a dead pool.
    m_CountReadback = MakeZeroedBuffer(m_Context, 4 * kCountedFrameSlots, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    if (m_CountReadback != nullptr) {
        std::memset(m_CountReadback->Map(), 0xFF, 4 * kCountedFrameSlots);
    }
    return true;
}

void GPUParticleSystem::Simulate(VkCommandBuffer commandBuffer, float /*dt*/, uint32_t frameIndex)
{
    if (!m_Initialized || commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    if (!m_PipelineAttempted) {
        // Set whatever the outcome: a missing shader is looked for once, not every frame.
        m_PipelineAttempted = true;
        const std::vector<Renderer::ComputeBinding> bindings = {
            {0, Renderer::ComputeBindingKind::StorageBuffer},
            {1, Renderer::ComputeBindingKind::StorageBuffer},
            {2, Renderer::ComputeBindingKind::UniformBuffer},
        };
        m_Pipeline.Create(m_Context, bindings, "particle_simulate.comp");
        if (m_Pipeline.pipeline != VK_NULL_HANDLE) {
            const VkDevice device = m_Context->device;
            const uint64_t count = m_Settings.maxParticles;
            m_Pipeline.WriteBufferDescriptor(device, 0, m_ParticleBuffer->GetBuffer(), count * kParticleBytes,
                                             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
            m_Pipeline.WriteBufferDescriptor(device, 1, m_AliveIndexBuffer->GetBuffer(), 4 + 4 * count,
                                             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
            m_Pipeline.WriteBufferDescriptor(device, 2, m_EmitterBuffer->GetBuffer(), kEmitterBlockBytes,
                                             VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
        }
    }
    if (m_Pipeline.pipeline == VK_NULL_HANDLE) {
        return;
    }
    // The slot's last pass has finished (its frame was waited for). A 0 there means the pool was dead then, and a
    // dead pool stays dead: another pass would change nothing.
    auto* counts = m_CountReadback != nullptr && frameIndex < kCountedFrameSlots
                       ? static_cast<const uint32_t*>(m_CountReadback->Map())
                       : nullptr;
    if (counts != nullptr && counts[frameIndex] == 0) {
        return;
    }

    // The previous frame's pass may still be counting into the alive list on the queue: the reset waits for it.
    VkMemoryBarrier previous{};
    previous.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    previous.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    previous.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                         &previous, 0, nullptr, 0, nullptr);
    vkCmdFillBuffer(commandBuffer, m_AliveIndexBuffer->GetBuffer(), 0, 4, 0);
    VkMemoryBarrier reset{};
    reset.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    reset.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    reset.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                         &reset, 0, nullptr, 0, nullptr);
    m_Pipeline.Dispatch(commandBuffer, GroupCountFor(m_Settings.maxParticles), 1, 1);
    // Shader reads are not an access of the vertex-input stage: the draws that consume the pool read it as
    // vertex attributes, indirect counts or storage in their vertex shader.
    VkMemoryBarrier written{};
    written.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    written.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    written.dstAccessMask =
        VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT;
    VkPipelineStageFlags readers =
        VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    if (counts != nullptr) {
        written.dstAccessMask |= VK_ACCESS_TRANSFER_READ_BIT;
        readers |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    }
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, readers, 0, 1, &written, 0, nullptr, 0,
                         nullptr);
    if (counts == nullptr) {
        return;
    }
    const VkBufferCopy count{0, 4ull * frameIndex, 4};
    vkCmdCopyBuffer(commandBuffer, m_AliveIndexBuffer->GetBuffer(), m_CountReadback->GetBuffer(), 1, &count);
    VkMemoryBarrier copied{};
    copied.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    copied.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    copied.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &copied, 0,
                         nullptr, 0, nullptr);
}

void GPUParticleSystem::ReleaseBuffers()
{
    m_ParticleBuffer.reset();
    m_AliveIndexBuffer.reset();
    m_EmitterBuffer.reset();
    m_CountReadback.reset();
}

} // namespace Orvek::Effects
