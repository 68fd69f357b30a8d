#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Vector3.h"
#include "Renderer/GPUProbeList.h"
#include "Renderer/PlacedReflectionProbe.h"
#include "Renderer/SHProbeSet.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Renderer {

class IProbeBakeHost;
class VulkanContext;
class VulkanImage;
class VulkanSampler;

/// One baked probe's cube map: six R8G8B8A8 faces of size x size, a cube view and its sampler. Empty (no
/// image, size 0) means none.
struct ProbeCubemap {
    ProbeCubemap();
    ~ProbeCubemap();
    ProbeCubemap(ProbeCubemap&&) noexcept;
    ProbeCubemap& operator=(ProbeCubemap&&) noexcept;

    VkImage Image() const;
    VkImageView View() const;
    VkSampler Sampler() const;

    std::unique_ptr<VulkanImage> image;
    std::unique_ptr<VulkanSampler> sampler;
    uint32_t size = 0;
    uint64_t countedBytes = 0; ///< the image memory this record added to the context's allocated bytes
};

/// The probe chosen for a position: twelve floats, as the lighting record takes them.
struct ReflectionProbeResult {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float weight = 0.0f; ///< blend weight times intensity
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float blendDistance = 1.0f;
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
    float cubemapFlag = 0.0f; ///< 1 while the chosen probe's cube map exists
};

/// Box-shaped reflection probes: bakes a probe entity's surroundings into a cube map by drawing the scene six
/// times through the render system, and picks the probe whose box holds a position. Also evaluates the
/// irradiance probes and packs the ray-traced passes' probe list. Main thread only.
///
/// Bakes stall the GPU at every face and run only while the renderer has no frame in progress.
class ReflectionProbeSystem {
public:
    /// Told of every cube map view about to be destroyed, while the device is idle, so that no descriptor set
    /// keeps naming it.
    using CubemapReleasedFn = std::function<void(VkImageView)>;

    static constexpr uint32_t kMinFaceSize = 32;
    static constexpr uint32_t kMaxFaceSize = 1024;

    ReflectionProbeSystem();
    ~ReflectionProbeSystem();
    ReflectionProbeSystem(const ReflectionProbeSystem&) = delete;
    ReflectionProbeSystem& operator=(const ReflectionProbeSystem&) = delete;

    /// Keeps the context (not owned) and marks the system ready to bake.
    void Initialize(VulkanContext* context);
    /// After the GPU is idle: releases every cube map and empties the queue. The context is kept.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }
    void SetCubemapReleasedCallback(CubemapReleasedFn callback) { m_OnCubemapReleased = std::move(callback); }

    /// Queues entity for baking at the next ProcessPendingBakes (nothing in a game queues one).
    void QueueBake(ECS::Entity entity) { m_BakeQueue.push_back(entity); }
    bool HasPendingBakes() const { return !m_BakeQueue.empty(); }
    const std::vector<ECS::Entity>& GetBakeQueue() const { return m_BakeQueue; }
    /// Bakes every queued entity in order, then empties the queue (failures are not retried). While the
    /// host's renderer has a frame in progress it returns at once with the queue untouched.
    void ProcessPendingBakes(ECS::World* world, IProbeBakeHost* host);
    /// Bakes one probe entity; false (logged) on failure, with the entity left without a cube map.
    bool BakeProbeInternal(ECS::World* world, IProbeBakeHost* host, ECS::Entity entity);

    /// A size x size cube map, transfer destination and sampled; on failure (logged) out is left empty.
    bool CreateCubemapImage(uint32_t size, ProbeCubemap& out);
    /// Uploads six faces of size x size RGBA bytes (a short face padded with 0x80, a long one cut) and leaves
    /// the cube map shader-readable. False without six faces or a context.
    bool UploadFacesToCubemap(ProbeCubemap& cubemap, const std::vector<std::vector<uint8_t>>& faces, uint32_t size);
    /// Releases the cube map's objects (no GPU wait) and empties the record.
    void DestroyProbe(ProbeCubemap& cubemap);

    /// The probe of probes whose box holds position, by priority, then weight, then order; also updates the
    /// active binding. Linear in the probes.
    ReflectionProbeResult FindProbeForEntity(std::span<const PlacedReflectionProbe> probes,
                                             const Math::Vector3& position);
    /// The nearest irradiance probe (the first of equally near ones); null for an empty set.
    static const SHProbe* FindNearestProbe(const SHProbeSet& set, const Math::Vector3& position);
    /// The irradiance of the nearest probe for normal, each channel at least 0; 0 without a valid probe.
    static Math::Vector3 EvaluateSH(const SHProbeSet& set, const Math::Vector3& position, const Math::Vector3& normal);
    /// One 48-byte entry per record, in order.
    static std::vector<GPUProbeEntry> BuildGPUProbeList(const GPUProbeList& list);
    /// Fills the ray-traced passes' probe buffer (kGPUProbeHeaderBytes + kMaxGPUProbeEntries entries): the
    /// entry count, at most kMaxGPUProbeEntries, then that many entries; a null list writes a count of 0.
    static void WriteGPUProbeBuffer(const GPUProbeList* list, uint8_t* buffer);

    /// The cube map the last FindProbeForEntity chose (sampler, view, shader-read-only layout); valid only while
    /// HasActiveBinding.
    const VkDescriptorImageInfo& GetActiveBinding() const { return m_ActiveBinding; }
    bool HasActiveBinding() const { return m_ActiveBindingValid; }
    /// The entity's cube map; null when it has none.
    const ProbeCubemap* FindCubemap(ECS::Entity entity) const;
    size_t GetCubemapCount() const { return m_Cubemaps.size(); }

private:
    /// Tells the listener, then destroys the entity's cube map and forgets it.
    void ReleaseCubemap(ECS::Entity entity);
    void ReleaseRecord(ProbeCubemap& cubemap);
    /// The six faces rendered from eye; false when none rendered. partial is set when any was replaced.
    bool RenderFaces(IProbeBakeHost& host, const Math::Vector3& eye, uint32_t size,
                     std::vector<std::vector<uint8_t>>& faces, bool& partial);

    VulkanContext* m_Context = nullptr;
    bool m_Initialized = false;
    std::vector<ECS::Entity> m_BakeQueue;
    std::unordered_map<ECS::Entity, ProbeCubemap> m_Cubemaps;
    VkDescriptorImageInfo m_ActiveBinding{};
    bool m_ActiveBindingValid = false;
    CubemapReleasedFn m_OnCubemapReleased;
};

} // namespace Orvek::Renderer
