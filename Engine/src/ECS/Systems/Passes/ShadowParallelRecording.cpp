#include <algorithm>
#include <future>

#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/ThreadPool.h"
#include "Renderer/Vulkan/CommandBufferPool.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

// The casters of the due cascades recorded on the render workers.

namespace Orvek::ECS {

std::vector<ShadowChunk> ShadowChunks(uint32_t casters, uint32_t workers)
{
    std::vector<ShadowChunk> chunks;
    if (workers == 0 || casters == 0) {
        return chunks;
    }
    const uint32_t chunk = (casters + workers - 1) / workers;
    for (uint32_t w = 0; w < workers; ++w) {
        const uint32_t begin = w * chunk;
        const uint32_t end = std::min(casters, begin + chunk);
        if (begin >= end) {
            break;
        }
        chunks.push_back({begin, end});
    }
    return chunks;
}

void ShadowPass::RecordParallel(const RenderFrameContext& view, const std::vector<uint32_t>& cascades,
                                const std::vector<const VkRect2D*>& areas)
{
    const uint64_t serial = view.scene->renderer->GetFrameSerial();
    const uint32_t workers = static_cast<uint32_t>(m_Threads->GetWorkerCount());
    const std::vector<ShadowChunk> chunks = ShadowChunks(static_cast<uint32_t>(m_Draws.size()), workers);
    const VkDescriptorSet frameSet = view.ActiveSet();
    const uint32_t frame = view.frameIndex;
    const uint32_t resolution = m_Map->GetResolution();
    m_PoolResetSerials.resize(workers, ~0ull);
    std::vector<Math::Matrix4> lights;
    std::vector<VkCommandBufferInheritanceInfo> inheritance(cascades.size());
    for (size_t k = 0; k < cascades.size(); ++k) {
        lights.push_back(m_Map->GetLightSpaceMatrix(cascades[k]));
        inheritance[k].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
        inheritance[k].renderPass = m_Map->GetRenderPass();
        inheritance[k].subpass = 0;
        inheritance[k].framebuffer = m_Map->GetCascadeFramebuffer(cascades[k]);
    }
    // buffers[k * chunks + w]: chunk w of due cascade k. One round of tasks records every cascade, so the
    // workers meet the main thread once a frame rather than once a cascade.
    std::vector<VkCommandBuffer> buffers(cascades.size() * chunks.size(), VK_NULL_HANDLE);
    std::vector<std::future<void>> futures;
    futures.reserve(chunks.size());
    for (uint32_t w = 0; w < chunks.size(); ++w) {
        futures.push_back(m_Threads->Submit([&, w] {
            // The pool is the running worker's own: its commands are freed by the thread that allocated them,
            // from its own heap, never while another thread allocates there. The frame's fence has been
            // waited, so the pool's buffers from its last use of this frame are free.
            const int32_t worker = Renderer::ThreadPool::CurrentWorkerIndex();
            if (worker < 0 || static_cast<uint32_t>(worker) >= workers) {
                return;
            }
            const uint32_t slot = static_cast<uint32_t>(worker);
            if (m_PoolResetSerials[slot] != serial) {
                m_CommandPools->ResetThreadFrame(slot, frame);
                m_PoolResetSerials[slot] = serial;
            }
            const VkViewport viewport{0.0f, 0.0f, static_cast<float>(resolution), static_cast<float>(resolution),
                                      0.0f, 1.0f};
            const VkRect2D whole{{0, 0}, {resolution, resolution}};
            for (size_t k = 0; k < cascades.size(); ++k) {
                const VkRect2D& scissor = areas[k] != nullptr ? *areas[k] : whole;
                const VkCommandBuffer commandBuffer = m_CommandPools->Allocate(slot, frame);
                if (commandBuffer == VK_NULL_HANDLE) {
                    return;
                }
                VkCommandBufferBeginInfo begin{};
                begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
                begin.flags =
                    VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
                begin.pInheritanceInfo = &inheritance[k];
                if (vkBeginCommandBuffer(commandBuffer, &begin) != VK_SUCCESS) {
                    return;
                }
                vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
                vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
                RecordDraws(commandBuffer, frameSet, lights[k], chunks[w].begin, chunks[w].end);
                if (vkEndCommandBuffer(commandBuffer) == VK_SUCCESS) {
                    buffers[k * chunks.size() + w] = commandBuffer;
                }
            }
        }));
    }
    for (std::future<void>& future : futures) {
        future.wait();
    }
    std::vector<VkCommandBuffer> recorded;
    for (size_t k = 0; k < cascades.size(); ++k) {
        recorded.clear();
        for (size_t w = 0; w < chunks.size(); ++w) {
            if (buffers[k * chunks.size() + w] != VK_NULL_HANDLE) {
                recorded.push_back(buffers[k * chunks.size() + w]);
            }
        }
        // A chunk that could not be recorded leaves its casters out: the cascade is drawn again next time.
        if (recorded.size() != chunks.size()) {
            m_CascadeKeys[cascades[k]].clear();
        }
        m_Map->BeginCascade(view.commandBuffer, cascades[k], VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS, areas[k]);
        if (!recorded.empty()) {
            vkCmdExecuteCommands(view.commandBuffer, static_cast<uint32_t>(recorded.size()), recorded.data());
        }
        m_Map->EndCascade(view.commandBuffer);
        // The main pass samples this cascade with the matrix its depth was made with, even on frames that skip it.
        m_Map->MarkCascadeRendered(cascades[k]);
    }
}

} // namespace Orvek::ECS
