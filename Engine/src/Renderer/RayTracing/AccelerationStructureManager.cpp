/*
 * Keeps the bottom-level structures of meshes and the per-frame top-level structures in step. A
 * new mesh hash gets a slot and a queued build; the flush records the queue and copies each result
 * into m_Built, from which AddInstance takes the address for its record. BuildTLAS then turns the
 * collected records into the given frame's structure. A change to the set of bottom-level
 * structures marks every frame dirty, and each frame clears its own flag when its build is
 * attempted.
 */
#include "Renderer/RayTracing/AccelerationStructureManager.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

AccelerationStructureManager::AccelerationStructureManager(VulkanContext* context, DeferredReleaseQueue* release)
    : m_Context(context), m_Release(release)
{
    // No frame has a structure yet, so the first build of each must be a full one.
    m_Dirty.fill(true);
}

AccelerationStructureManager::~AccelerationStructureManager()
{
    // The owner has waited for the device before the manager goes.
    for (std::unique_ptr<TLAS>& tlas : m_TLAS) {
        tlas.reset();
    }
    m_BLAS.clear();
}

void AccelerationStructureManager::Initialize()
{
    if (m_Initialized) {
        return;
    }
    // The loading must come first: each TLAS and BLAS takes its own copy of the functions when it
    // is constructed, so RequestBLAS too belongs after Initialize.
    m_Functions = RayTracingFunctions::Load(m_Context != nullptr ? m_Context->device : VK_NULL_HANDLE);
    for (std::unique_ptr<TLAS>& tlas : m_TLAS) {
        tlas = std::make_unique<TLAS>(m_Context, m_Functions);
    }
    // A reported maximum of 0 leaves the present limit alone; any other value replaces it, even
    // one set before this call.
    if (m_Context != nullptr && m_Context->rtCapabilities.maxInstanceCount != 0) {
        m_MaxInstances = m_Context->rtCapabilities.maxInstanceCount;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "AccelerationStructureManager initialized");
}

uint32_t AccelerationStructureManager::RequestBLAS(uint64_t meshHash, uint64_t vertexAddress, uint32_t vertexCount,
                                                   uint32_t vertexStride, uint64_t indexAddress, uint32_t indexCount)
{
    const auto found = m_HashToIndex.find(meshHash);
    // A known hash returns its slot whatever the other arguments say, so changed geometry needs a
    // new hash or a RemoveBLAS first. A failed build is not queued again either.
    if (found != m_HashToIndex.end()) {
        return found->second;
    }
    // The new index is the old size: with three slots it is 3. m_BLAS and m_Built must grow
    // together, because one index serves both.
    const auto index = static_cast<uint32_t>(m_BLAS.size());
    m_BLAS.push_back(std::make_unique<BLAS>(m_Context, m_Functions));
    m_Built.emplace_back();
    m_HashToIndex.emplace(meshHash, index);
    // Only addresses are queued, so the mesh buffers must still exist when the flush records the
    // build and the GPU runs it.
    m_Pending.push_back({meshHash, vertexAddress, vertexCount, vertexStride, indexAddress, indexCount, index});
    return index;
}

void AccelerationStructureManager::AddInstance(uint32_t blasIndex, const Math::Matrix4& world, uint32_t customIndex,
                                               uint32_t mask, uint32_t sbtOffset, uint32_t flags)
{
    // A mesh requested in this frame is still unbuilt until the flush, so in the usual calling
    // order its instances first appear a frame later.
    if (blasIndex >= m_Built.size() || !m_Built[blasIndex].built) {
        return;
    }
    if (m_Instances.size() >= m_MaxInstances) {
        // The flag is never reset, so the warning comes once in the manager's lifetime and not
        // every frame.
        if (!m_WarnedInstanceLimit) {
            m_WarnedInstanceLimit = true;
            ORVEK_LOG_WARN(RENDER, "Ray tracing: more than %llu instances, the rest are left out",
                           static_cast<unsigned long long>(m_MaxInstances));
        }
        return;
    }
    m_Instances.push_back(PackInstance(world, customIndex, mask, sbtOffset, flags, m_Built[blasIndex].address));
}

void AccelerationStructureManager::FlushPendingBLASBuilds(VkCommandBuffer commandBuffer)
{
    if (m_Pending.empty()) {
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Building %zu pending BLAS structures", m_Pending.size());
    for (const PendingBLASBuild& pending : m_Pending) {
        if (pending.blasIndex >= m_BLAS.size() || !m_BLAS[pending.blasIndex]) {
            continue;
        }
        if (!m_BLAS[pending.blasIndex]->Build(commandBuffer, pending.vertexAddress, pending.vertexCount,
                                              pending.vertexStride, pending.indexAddress, pending.indexCount,
                                              VK_GEOMETRY_OPAQUE_BIT_KHR, m_Release)) {
            ORVEK_LOG_ERROR(RENDER, "Failed to build BLAS for mesh hash %llu",
                            static_cast<unsigned long long>(pending.meshHash));
        }
        const BLAS& blas = *m_BLAS[pending.blasIndex];
        // Copied after a failure as well: the getters then give address 0 and false, which makes
        // AddInstance skip the slot.
        m_Built[pending.blasIndex] = {blas.GetDeviceAddress(), blas.IsBuilt()};
    }
    m_Pending.clear();
    // Every frame's top-level structure now needs a full build, not just that of the frame being
    // recorded.
    MarkDirty();
}

bool AccelerationStructureManager::BuildTLAS(VkCommandBuffer commandBuffer, bool allowUpdate, uint32_t frame)
{
    // An empty list returns before the dirty flag is touched, so a full build that was due remains
    // due.
    if (frame >= m_TLAS.size() || !m_TLAS[frame] || m_Instances.empty()) {
        return false;
    }
    TLAS& tlas = *m_TLAS[frame];
    const bool update = allowUpdate && !m_Dirty[frame] && tlas.IsBuilt();
    const bool built = tlas.Build(commandBuffer, m_Instances.data(), static_cast<uint32_t>(m_Instances.size()), update);
    // Clears this frame's flag only; the others keep theirs until their own turn.
    m_Dirty[frame] = false;
    return built;
}

VkAccelerationStructureKHR AccelerationStructureManager::GetTLAS(uint32_t frame) const
{
    return frame < m_TLAS.size() && m_TLAS[frame] ? m_TLAS[frame]->GetHandle() : VK_NULL_HANDLE;
}

// Takes ownership in either case. The shared_ptr makes the callback copyable, and the structure is
// destroyed when the queue lets go of it.
void AccelerationStructureManager::Release(std::unique_ptr<BLAS> blas)
{
    if (!blas) {
        return;
    }
    if (m_Release == nullptr) {
        blas.reset();
        return;
    }
    std::shared_ptr<BLAS> held(std::move(blas));
    m_Release->Enqueue([held]() mutable { held.reset(); });
}

void AccelerationStructureManager::RemoveBLAS(uint64_t meshHash)
{
    const auto found = m_HashToIndex.find(meshHash);
    if (found == m_HashToIndex.end()) {
        return;
    }
    // The move leaves a null in the slot instead of erasing it, so other indices do not shift.
    // With slots 0, 1 and 2, removing 1 and requesting its hash again gives 3.
    Release(std::move(m_BLAS[found->second]));
    m_Built[found->second] = {};
    m_HashToIndex.erase(found);
    // The queued build must go too, as its slot no longer holds a structure to build.
    std::erase_if(m_Pending, [meshHash](const PendingBLASBuild& pending) { return pending.meshHash == meshHash; });
    ++m_ReleaseCount;
    MarkDirty();
}

void AccelerationStructureManager::InvalidateAll()
{
    for (std::unique_ptr<BLAS>& blas : m_BLAS) {
        Release(std::move(blas));
    }
    // Clearing the slots restarts the indices at 0, so an old index may soon name another mesh;
    // the raised release count tells holders to ask again.
    m_BLAS.clear();
    m_Built.clear();
    m_HashToIndex.clear();
    m_Pending.clear();
    m_Instances.clear();
    for (std::unique_ptr<TLAS>& tlas : m_TLAS) {
        if (tlas) {
            // The top-level structures refer to the released bottom-level ones, so they are
            // retired too. Their objects stay and can be built again.
            tlas->Retire(m_Release);
        }
    }
    ++m_ReleaseCount;
    MarkDirty();
    ORVEK_LOG_INFO(RENDER, "AccelerationStructureManager: all BLAS invalidated");
}

} // namespace Orvek::Renderer
