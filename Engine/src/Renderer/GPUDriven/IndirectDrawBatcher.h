#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// One queued indexed draw of a textured mesh.
struct IndirectDrawItem {
    uint32_t entity = 0; ///< low 32 bits of the entity id
    uint64_t key = 0;    ///< draws of equal key share a batch (the texture set)
    uint32_t indexCount = 0;
    uint32_t firstIndex = 0;
    int32_t vertexOffset = 0;
    uint32_t firstInstance = 0; ///< the object's index into the per-object data

    bool operator==(const IndirectDrawItem&) const = default;
};

/// A run of commands of one key, drawn with one indirect call and one texture binding.
struct IndirectDrawBatch {
    uint64_t key = 0;
    uint32_t firstCommand = 0; ///< into the command list and, times 20 bytes, the indirect buffer
    uint32_t commandCount = 0;
    uint32_t entity = 0; ///< the first draw's entity after sorting: whose material the batch binds
};

/// Collects one draw per textured mesh, sorts them by key, cuts them into batches of equal key and writes one
/// indexed-indirect command per draw into a persistently mapped buffer. Per frame: SetFrameSlot, Clear,
/// AddDraw..., BuildBatches, then UploadCommands when it returned true.
///
/// The buffer is kept once per frame in flight. A frame that queues the same draws as the last build reuses its
/// batches, and a slot whose buffer already holds them is not written again.
class IndirectDrawBatcher {
public:
    static constexpr uint32_t kCommandStride = sizeof(VkDrawIndexedIndirectCommand);
    static constexpr uint32_t kFrameSlots = 2;

    IndirectDrawBatcher();
    ~IndirectDrawBatcher();
    IndirectDrawBatcher(const IndirectDrawBatcher&) = delete;
    IndirectDrawBatcher& operator=(const IndirectDrawBatcher&) = delete;

    /// Reserves the lists and makes the indirect buffer of maxObjects commands; false (logged) on failure.
    bool Initialize(VulkanContext* context, uint32_t maxObjects);
    /// The lists only, without a buffer: what the pure tests and a failed Initialize leave usable.
    void SetMaxObjects(uint32_t maxObjects) { m_MaxObjects = maxObjects; }
    /// The frame in flight whose buffer the next upload writes and GetIndirectBuffer names; taken modulo the slots.
    void SetFrameSlot(uint32_t slot) { m_Slot = slot % kFrameSlots; }
    /// Empties the draw, batch and command lists (the last build is kept aside for reuse).
    void Clear();
    /// Queues a draw; ignored once maxObjects draws are queued. True when it was queued.
    bool AddDraw(uint32_t entity, uint64_t key, uint32_t indexCount, uint32_t firstIndex, int32_t vertexOffset,
                 uint32_t firstInstance);
    /// Sorts the draws by key (unsigned) and builds the batches and commands; true when there is a batch.
    bool BuildBatches();
    /// Copies the commands to the start of this slot's indirect buffer unless it already holds them; false without
    /// a buffer or a command.
    bool UploadCommands();
    /// Destroys the buffers, empties the lists and forgets the context.
    void Shutdown();

    /// This slot's indirect buffer.
    VkBuffer GetIndirectBuffer() const;
    /// Times the batches were built anew (not reused).
    uint64_t GetBuildCount() const { return m_BuildCount; }
    const std::vector<IndirectDrawBatch>& GetBatches() const { return m_Batches; }
    const std::vector<VkDrawIndexedIndirectCommand>& GetCommands() const { return m_Commands; }
    uint32_t GetCommandCount() const { return m_CommandCount; }
    uint32_t GetMaxObjects() const { return m_MaxObjects; }
    size_t GetQueuedDrawCount() const { return m_Draws.size(); }

private:
    VulkanContext* m_Context = nullptr;
    std::vector<IndirectDrawItem> m_Draws;
    std::vector<IndirectDrawBatch> m_Batches;
    std::vector<VkDrawIndexedIndirectCommand> m_Commands;
    std::vector<IndirectDrawItem> m_BuiltFrom;    ///< the queue of the last build, in queued order
    std::vector<IndirectDrawBatch> m_KeptBatches; ///< the last build's lists, set aside by Clear
    std::vector<VkDrawIndexedIndirectCommand> m_KeptCommands;
    std::array<std::unique_ptr<VulkanBuffer>, kFrameSlots> m_Buffers;
    std::array<uint64_t, kFrameSlots> m_UploadedBuild{}; ///< the build each slot's buffer holds (0: none)
    uint64_t m_BuildCount = 0;
    uint32_t m_Slot = 0;
    uint32_t m_MaxObjects = 0;
    uint32_t m_CommandCount = 0;
};

} // namespace Orvek::Renderer
