/*
 * Records the compute passes that choose a light for each pixel and keeps the two reservoir
 * buffers they share. Initialize makes the buffers and pipelines, and only the initial pipeline is
 * mandatory. Each Dispatch that gets past its guard flips m_CurrentIndex, points the descriptor
 * set at the buffers in their new roles, then records the initial, temporal and spatial passes
 * with a barrier between each producer and its consumer. The last barrier hands the current buffer
 * to later ray tracing and compute shaders. Release tears down any state, even a half-built one,
 * while Shutdown acts only after a successful Initialize.
 */
#include "Renderer/RayTracing/ReSTIR.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// The shader stages that may read the finished reservoirs; a reader in another stage has to be
// added here, or the closing barrier of Dispatch does not cover it.
constexpr VkPipelineStageFlags kReservoirReaderStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// Rounds up so that a partial group still covers the edge: 1080 pixels give 1087 / 8 = 135 groups,
// 1081 give 1088 / 8 = 136, the last one with a single row inside the image.
uint32_t Groups(uint32_t pixels) { return (pixels + ReSTIR::kGroupSize - 1) / ReSTIR::kGroupSize; }

} // namespace

ReSTIR::ReSTIR(VulkanContext* context) : m_Context(context) {}

ReSTIR::~ReSTIR() { Shutdown(); }

bool ReSTIR::Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout)
{
    if (m_Initialized) {
        return true;
    }
    m_Width = width;
    m_Height = height;
    // Takes its size from m_Width and m_Height, so both must be set before this call.
    if (!CreateReservoirBuffers()) {
        ORVEK_LOG_ERROR(RENDER, "ReSTIR: Failed to create reservoir buffers");
        // Shutdown would return at once here because m_Initialized is still false, so the failure
        // paths call Release directly.
        Release();
        return false;
    }
    if (!CreateLoggedRTComputePass(m_Initial, m_Context, sharedLayout, "restir_initial.comp", sizeof(ReSTIRInitialPush),
                                   "ReSTIR", "initial")) {
        Release();
        return false;
    }
    if (!CreateLoggedRTComputePass(m_Temporal, m_Context, sharedLayout, "restir_temporal.comp",
                                   sizeof(ReSTIRTemporalPush), "ReSTIR", "temporal")) {
        // Dispatch asks IsValid before recording this pass, so a failure costs only temporal reuse
        // and initialisation goes on.
        m_Temporal.Destroy();
        ORVEK_LOG_WARN(RENDER, "ReSTIR: Temporal reuse pipeline creation failed — temporal reuse disabled");
    }
    if (!CreateLoggedRTComputePass(m_Spatial, m_Context, sharedLayout, "restir_spatial.comp", sizeof(ReSTIRSpatialPush),
                                   "ReSTIR", "spatial")) {
        m_Spatial.Destroy();
        ORVEK_LOG_WARN(RENDER, "ReSTIR: Spatial reuse pipeline creation failed — spatial reuse disabled");
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "ReSTIR initialized (%ux%u, %u reservoirs, %u initial candidates, temporal=%s, spatial=%s)",
                   m_Width, m_Height, m_Width * m_Height, initialCandidates,
                   m_Temporal.IsValid() ? "available" : "unavailable",
                   m_Spatial.IsValid() ? "available" : "unavailable");
    return true;
}

bool ReSTIR::CreateReservoirBuffers()
{
    // The first factor is widened so that the whole product is computed in 64 bits: 1920 x 1080 x
    // 16 is 33177600 bytes per buffer.
    const uint64_t size = uint64_t{m_Width} * m_Height * sizeof(Reservoir);
    // Vulkan does not allow a buffer of size zero, so an empty render size fails before anything
    // is created.
    if (size == 0) {
        return false;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        auto buffer = std::make_unique<VulkanBuffer>(m_Context);
        // Transfer: the spatial pass reads a copy of the temporal result; tests read the reservoirs back.
        if (!buffer->Create(size,
                            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                            false)) {
            ORVEK_LOG_ERROR(RENDER, "ReSTIR: Failed to create reservoir buffer %u", i);
            // Buffer 0 may already exist when buffer 1 fails; it stays in m_Buffers for Initialize
            // to release.
            return false;
        }
        m_Buffers[i] = std::move(buffer);
    }
    ORVEK_LOG_INFO(RENDER, "ReSTIR: Created ping-pong reservoir buffers (%llu bytes each, %u reservoirs)",
                   static_cast<unsigned long long>(size), m_Width * m_Height);
    return true;
}

void ReSTIR::WriteReservoirBindings(VkDescriptorSet sharedSet) const
{
    // The order decides the roles: entry 0 goes to binding 19 and is the buffer written this
    // frame, entry 1 goes to binding 20 and is the other one.
    const VkDescriptorBufferInfo infos[2] = {{m_Buffers[m_CurrentIndex]->GetBuffer(), 0, VK_WHOLE_SIZE},
                                             {m_Buffers[1 - m_CurrentIndex]->GetBuffer(), 0, VK_WHOLE_SIZE}};
    VkWriteDescriptorSet writes[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = sharedSet;
        writes[i].dstBinding = 19 + i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    // The update happens now, not when the command buffer executes, so it has to come before the
    // passes bind the set.
    vkUpdateDescriptorSets(m_Context->device, 2, writes, 0, nullptr);
}

void ReSTIR::Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t frameIndex,
                      uint32_t lightCount, uint32_t bvhNodeCount)
{
    // Returning before the swap keeps the roles as they are, so a skipped frame does not turn the
    // last result into the buffer to be overwritten.
    if (!m_Initialized || !enabled || lightCount == 0 || sharedSet == VK_NULL_HANDLE) {
        return;
    }
    // After the flip, index 1 - m_CurrentIndex names the buffer the last Dispatch finished in,
    // which is the history for the temporal pass. The bindings must be written after this line.
    m_CurrentIndex = 1 - m_CurrentIndex;
    WriteReservoirBindings(sharedSet);
    const uint32_t groupsX = Groups(m_Width);
    const uint32_t groupsY = Groups(m_Height);

    const ReSTIRInitialPush initial{lightCount, initialCandidates, distanceBias, frameIndex, bvhNodeCount};
    m_Initial.Record(commandBuffer, sharedSet, &initial, groupsX, groupsY);
    if (temporalReuse && m_Temporal.IsValid()) {
        // The temporal pass works on what the initial pass has just written, hence both read and
        // write access on the receiving side.
        RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                  VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
        const ReSTIRTemporalPush temporal{lightCount, temporalMaxHistory, temporalDepthThreshold,
                                          temporalNormalThreshold, frameIndex};
        m_Temporal.Record(commandBuffer, sharedSet, &temporal, groupsX, groupsY);
    }
    if (spatialReuse && m_Spatial.IsValid()) {
        // The previous buffer has been read by now and is written again only next frame: it takes the copy the
        // spatial pass reads its neighbours from.
        RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                  VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
        // Both buffers are created with the same size, so the size of either serves for the copy.
        const VkBufferCopy whole{0, 0, m_Buffers[0]->GetSize()};
        vkCmdCopyBuffer(commandBuffer, m_Buffers[m_CurrentIndex]->GetBuffer(),
                        m_Buffers[1 - m_CurrentIndex]->GetBuffer(), 1, &whole);
        VkMemoryBarrier copied{};
        copied.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        copied.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // The spatial pass only reads the copied data, so making it visible to shader reads is
        // enough.
        copied.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                             &copied, 0, nullptr, 0, nullptr);
        const ReSTIRSpatialPush spatial{
            lightCount, spatialNeighbors, spatialRadius, spatialDepthThreshold, spatialNormalThreshold, frameIndex};
        m_Spatial.Record(commandBuffer, sharedSet, &spatial, groupsX, groupsY);
    }
    // Recorded whichever optional passes ran, so readers need not know which pass wrote last.
    RecordComputeWriteBarrier(commandBuffer, kReservoirReaderStages, VK_ACCESS_SHADER_READ_BIT);
}

void ReSTIR::Release()
{
    m_Buffers[0].reset();
    m_Buffers[1].reset();
    m_Initial.Destroy();
    m_Temporal.Destroy();
    m_Spatial.Destroy();
}

// The destructor calls this too; clearing m_Initialized makes that second call do nothing after an
// explicit shutdown.
void ReSTIR::Shutdown()
{
    // A failed Initialize has released what it made already.
    if (!m_Initialized) {
        return;
    }
    Release();
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "ReSTIR shut down");
}

} // namespace Orvek::Renderer
