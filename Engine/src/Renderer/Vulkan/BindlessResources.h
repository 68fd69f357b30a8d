#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;

struct BindlessTextureSlot {
    VkImageView imageView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    bool occupied = false;
};

struct BindlessBufferSlot {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint32_t descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    bool occupied = false;
};

/// One descriptor set holding every scene texture in one array (binding 0) and storage buffers (binding 1),
/// so shaders pick a texture by index. Main thread only.
class BindlessResourceManager {
public:
    /// Upper bounds of the tables; the device's limits may lower them further.
    static constexpr uint32_t kMaxTextures = 16384;
    static constexpr uint32_t kMaxBuffers = 4096;
    static constexpr uint32_t kInvalidSlot = 0xFFFFFFFFu;

    explicit BindlessResourceManager(VulkanContext* context);
    ~BindlessResourceManager();
    BindlessResourceManager(const BindlessResourceManager&) = delete;
    BindlessResourceManager& operator=(const BindlessResourceManager&) = delete;

    /// Creates the layout, the pool and the set; what was made before a failure goes with the destructor.
    bool Initialize();
    bool CreateDescriptorSetLayout();
    bool AllocateDescriptorSet();
    /// The slot shaders index binding 0 with, or kInvalidSlot. The view and sampler stay owned by the caller.
    uint32_t RegisterTexture(VkImageView imageView, VkSampler sampler);
    /// Gives a slot back when its texture goes; the slot is handed out again by a later registration.
    void ReleaseTexture(uint32_t slot);
    /// Rewrites the set when textures were registered or released since the last call.
    void Update();
    void RebuildDescriptorSet();

    VkDescriptorSetLayout GetSetLayout() const { return setLayout; }
    VkDescriptorSet GetDescriptorSet() const { return descriptorSet; }
    uint32_t GetTextureCapacity() const { return textureCapacity; }
    uint32_t GetBufferCapacity() const { return bufferCapacity; }
    uint32_t GetTextureCount() const { return textureCount; }
    uint32_t GetTextureHighWater() const { return textureHighWater; }
    bool IsDirty() const { return dirty; }

    /// The number of slots a table may have: the wanted count lowered to every device limit that applies
    /// (0 limits are ignored).
    static uint32_t ChooseCapacity(uint32_t wanted, std::initializer_list<uint32_t> deviceLimits);

private:
    void ChooseCapacities(bool updateAfterBind);

    VulkanContext* context;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::vector<BindlessTextureSlot> textureSlots;
    std::vector<uint32_t> freeTextureSlots;
    std::vector<BindlessBufferSlot> bufferSlots;
    std::vector<uint32_t> freeBufferSlots;
    uint32_t textureCount = 0;
    uint32_t bufferCount = 0;
    uint32_t textureHighWater = 0;
    uint32_t bufferHighWater = 0;
    bool dirty = true;
    bool updateAfterBind = false; ///< the layout and pool were made with update-after-bind
    bool variableBufferCount = false;
    uint32_t textureCapacity = 0;
    uint32_t bufferCapacity = 0;
};

} // namespace Orvek::Renderer
