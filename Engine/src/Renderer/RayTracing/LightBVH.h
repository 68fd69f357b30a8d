#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// One node of a light hierarchy as the reservoir passes read it (binding 27).
struct LightBVHNode {
    float boundsMinX = 0.0f;
    float boundsMinY = 0.0f;
    float boundsMinZ = 0.0f;
    float totalPower = 0.0f;
    float boundsMaxX = 0.0f;
    float boundsMaxY = 0.0f;
    float boundsMaxZ = 0.0f;
    int32_t leftChild = -1; ///< below 0: a leaf
    int32_t rightChild = -1;
    int32_t lightIndex = 0;
    int32_t lightCount = 0;
    float pad = 0.0f;
};
static_assert(sizeof(LightBVHNode) == 48);

/// A light hierarchy for importance-sampled light choice. Nothing builds one yet: the reservoir passes are given
/// no nodes and choose uniformly. Only its release exists.
class LightBVH {
public:
    explicit LightBVH(VulkanContext* context);
    ~LightBVH();
    LightBVH(const LightBVH&) = delete;
    LightBVH& operator=(const LightBVH&) = delete;

    /// Releases the node buffer and the node list; logs once when it was initialised.
    void Shutdown();

    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetNodeCount() const { return m_NodeCount; }

private:
    [[maybe_unused]] VulkanContext* m_Context; ///< what a later build makes its objects on
    std::vector<LightBVHNode> m_Nodes;
    uint32_t m_NodeCount = 0;
    std::unique_ptr<VulkanBuffer> m_Buffer; ///< host-visible, persistently mapped
    void* m_Mapped = nullptr;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
