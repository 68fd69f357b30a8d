/*
 * Bakes reflection probes: the scene is drawn six times from the probe's position, read back to
 * the CPU and uploaded as a cube map kept per entity. ProcessPendingBakes drains the queue outside
 * a frame and hands each entity to BakeProbeInternal, which drops the old cube map, has
 * RenderFaces draw the new faces and stores the result once the upload has succeeded. The GPU is
 * made idle before a cube map is released, because earlier frames may still be sampling it.
 */
#include <algorithm>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/IProbeBakeHost.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/RenderTarget.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

namespace {

/// Each face's view direction and up vector, in cube layer order (+X, -X, +Y, -Y, +Z, -Z).
struct FaceView {
    // Must not be parallel to up, or the look-at camera has no defined roll; this is why the +Y
    // and -Y faces use a Z axis as up.
    Math::Vector3 direction;
    Math::Vector3 up;
};
const FaceView kProbeFaces[6] = {{{1, 0, 0}, {0, -1, 0}},  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
                                 {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}}};

// Written to all four channels, alpha included, of a face that could not be drawn, so the upload
// still gets six full faces.
constexpr uint8_t kGrey = 0x80;

/// The render camera's projection puts +Y at the top of the picture (Vulkan's y points down), while a cube
/// face's first row looks along the face table's up vector: each captured face is turned upside down.
void FlipRows(std::vector<uint8_t>& pixels, uint32_t size)
{
    const size_t row = static_cast<size_t>(size) * 4;
    // Swaps rows from the outside in: with size 4, rows 0 and 3, then 1 and 2. An odd size leaves
    // its middle row in place. The size must be at least 1, since size - 1 would wrap at 0.
    for (size_t top = 0, bottom = size - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * row));
    }
}

} // namespace

ReflectionProbeSystem::ReflectionProbeSystem() = default;

// The context must outlive this object, as Shutdown still uses it while cube maps remain.
ReflectionProbeSystem::~ReflectionProbeSystem() { Shutdown(); }

void ReflectionProbeSystem::Initialize(VulkanContext* context)
{
    // Kept as a plain pointer and not owned.
    m_Context = context;
    m_Initialized = true;
}

void ReflectionProbeSystem::Shutdown()
{
    if (m_Context == nullptr) {
        return;
    }
    if (!m_Cubemaps.empty()) {
        WaitContextIdle(m_Context);
    }
    // Each release erases its own entry, so the loop starts again from begin() instead of holding
    // an iterator that the erase would invalidate.
    while (!m_Cubemaps.empty()) {
        ReleaseCubemap(m_Cubemaps.begin()->first);
    }
    m_BakeQueue.clear();
    m_ActiveBindingValid = false;
    m_Initialized = false;
}

// Returns null for an entity without a cube map. Don't keep the pointer across a bake or release
// of that entity, since both remove the entry.
const ProbeCubemap* ReflectionProbeSystem::FindCubemap(ECS::Entity entity) const
{
    const auto found = m_Cubemaps.find(entity);
    return found != m_Cubemaps.end() ? &found->second : nullptr;
}

void ReflectionProbeSystem::ReleaseCubemap(ECS::Entity entity)
{
    const auto found = m_Cubemaps.find(entity);
    if (found == m_Cubemaps.end()) {
        return;
    }
    // The view is read and announced before DestroyProbe, so the listener can drop its references
    // while the handle still exists. The active binding is cleared for the same reason: it would
    // otherwise name a destroyed view.
    const VkImageView view = found->second.View();
    if (view != VK_NULL_HANDLE) {
        if (m_OnCubemapReleased) {
            m_OnCubemapReleased(view);
        }
        if (m_ActiveBinding.imageView == view) {
            m_ActiveBinding = {};
            m_ActiveBindingValid = false;
        }
    }
    DestroyProbe(found->second);
    m_Cubemaps.erase(found);
}

void ReflectionProbeSystem::ProcessPendingBakes(ECS::World* world, IProbeBakeHost* host)
{
    if (m_BakeQueue.empty()) {
        return;
    }
    // A bake begins frames of its own: inside the caller's frame every face would fail.
    const VulkanRenderer* renderer = host != nullptr ? host->GetVulkanRenderer() : nullptr;
    if (renderer != nullptr && renderer->IsFrameInProgress()) {
        // The queue is left untouched, so the bakes wait for a later call made between frames.
        return;
    }
    std::vector<ECS::Entity> queue;
    // Swapped out first, so a request queued while baking goes into the emptied member for the
    // next call and does not disturb this loop. A bake that fails is not queued again.
    queue.swap(m_BakeQueue);
    for (const ECS::Entity entity : queue) {
        BakeProbeInternal(world, host, entity);
    }
}

// Fills faces with six images of size x size RGBA bytes. A face that fails becomes grey and sets
// partial, which is never cleared here, so the caller must start it at false. Returns false when
// the target can't be made or no face was drawn.
bool ReflectionProbeSystem::RenderFaces(IProbeBakeHost& host, const Math::Vector3& eye, uint32_t size,
                                        std::vector<std::vector<uint8_t>>& faces, bool& partial)
{
    VulkanRenderer* renderer = host.GetVulkanRenderer();
    RenderTarget target;
    if (!target.Create(renderer, size, size)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create render target for probe bake");
        target.Destroy();
        return false;
    }
    // The scene is drawn with the off-screen pipelines; without any, they are built on the target's pass for
    // this bake and dropped afterwards, so none outlives the target's pass.
    const VkRenderPass previous = host.GetOffscreenRenderPass();
    if (previous == VK_NULL_HANDLE) {
        host.SetOffscreenRenderPass(target.GetRenderPass());
    }
    // Four bytes a pixel, computed in size_t: 262144 for a size of 256.
    const size_t expected = static_cast<size_t>(size) * size * 4;
    faces.assign(6, {});
    uint32_t rendered = 0;
    for (int face = 0; face < 6; ++face) {
        RenderCamera camera;
        // A 90 degree view with aspect 1 makes the six pictures meet at the cube's edges without
        // gap or overlap. Geometry nearer than 0.1 or farther than 1000 is left out.
        camera.SetPerspective(90.0f, 1.0f, 0.1f, 1000.0f);
        camera.SetLookAt(eye, eye + kProbeFaces[face].direction, kProbeFaces[face].up);
        WaitContextIdle(m_Context);
        std::vector<uint8_t>& pixels = faces[face];
        if (!renderer->BeginFrameVulkan()) {
            ORVEK_LOG_WARN(RENDER, "Probe bake face %d: BeginFrame failed", face);
            pixels.assign(expected, kGrey);
            partial = true;
            continue;
        }
        const VkCommandBuffer commandBuffer = renderer->GetCurrentCommandBuffer();
        if (commandBuffer == VK_NULL_HANDLE) {
            ORVEK_LOG_WARN(RENDER, "Probe bake face %d: no command buffer", face);
            // BeginFrameVulkan succeeded, so the frame has to be closed even though nothing was
            // drawn.
            renderer->EndFrame();
            pixels.assign(expected, kGrey);
            partial = true;
            continue;
        }
        // The shadow maps are drawn inside the face's frame, before the target's pass opens.
        host.RenderShadowPassForCamera(&camera);
        target.Begin(commandBuffer);
        host.RenderToTarget(&target, &camera, 0);
        target.End(commandBuffer);
        renderer->EndFrame();
        // The drawing must have finished before its pixels are read back.
        WaitContextIdle(m_Context);
        pixels = target.CaptureToPixels();
        if (pixels.size() < expected) {
            ORVEK_LOG_WARN(RENDER, "Probe bake face %d: capture returned %zu bytes, expected %zu", face, pixels.size(),
                           expected);
            pixels.assign(expected, kGrey);
            partial = true;
            continue;
        }
        // Cuts a longer capture to the exact size; a shorter one was replaced by grey above.
        pixels.resize(expected);
        FlipRows(pixels, size);
        ++rendered;
    }
    // The host must let go of the pass before the target that owns it is destroyed.
    if (previous == VK_NULL_HANDLE) {
        host.SetOffscreenRenderPass(VK_NULL_HANDLE);
    }
    target.Destroy();
    // One to five good faces still count as a bake, with grey in place of the rest.
    if (rendered == 0) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbeSystem::BakeProbe - no face rendered, bake abandoned");
        return false;
    }
    return true;
}

// Checks its inputs before touching anything, so a bad request leaves an existing cube map alone.
// Once the old one has been released, a failure leaves the entity without any.
bool ReflectionProbeSystem::BakeProbeInternal(ECS::World* world, IProbeBakeHost* host, ECS::Entity entity)
{
    if (world == nullptr || host == nullptr || m_Context == nullptr || !m_Initialized) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbeSystem::BakeProbe - not initialized or null parameters");
        return false;
    }
    const ECS::ReflectionProbeComponent* probe =
        world->IsValid(entity) ? world->GetComponent<ECS::ReflectionProbeComponent>(entity) : nullptr;
    const ECS::TransformComponent* transform =
        probe != nullptr ? world->GetComponent<ECS::TransformComponent>(entity) : nullptr;
    if (probe == nullptr || transform == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbeSystem::BakeProbe - entity missing required components");
        return false;
    }
    if (host->GetVulkanRenderer() == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbeSystem::BakeProbe - no VulkanRenderer available");
        return false;
    }
    // The stored resolution is unsigned; values past 2^31 read back negative.
    const uint32_t size = std::clamp(static_cast<uint32_t>(probe->resolution), kMinFaceSize, kMaxFaceSize);
    // Copied by value, because the transform pointer may not stay good while the faces are drawn.
    const Math::Vector3 eye = transform->position;
    ORVEK_LOG_INFO(RENDER, "Baking reflection probe at (%.1f, %.1f, %.1f) resolution %u...", eye.x, eye.y, eye.z, size);

    WaitContextIdle(m_Context);
    // The old cube map goes first, so one bake never holds two.
    ReleaseCubemap(entity);
    ProbeCubemap cubemap;
    if (!CreateCubemapImage(size, cubemap)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create cubemap image for probe bake");
        return false;
    }
    std::vector<std::vector<uint8_t>> faces;
    bool partial = false;
    if (!RenderFaces(*host, eye, size, faces, partial)) {
        // Needed on each failure path: DestroyProbe also takes the image's bytes off the context's
        // allocation count.
        DestroyProbe(cubemap);
        return false;
    }
    if (partial) {
        ORVEK_LOG_WARN(RENDER, "Some probe faces failed to render, cubemap may have artifacts");
    }
    if (!UploadFacesToCubemap(cubemap, faces, size)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to upload face data to cubemap");
        DestroyProbe(cubemap);
        return false;
    }
    // Drawing may have moved the component storage: look the probe up again.
    ECS::ReflectionProbeComponent* baked = world->GetComponent<ECS::ReflectionProbeComponent>(entity);
    if (baked == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "ReflectionProbeSystem::BakeProbe - entity missing required components");
        DestroyProbe(cubemap);
        return false;
    }
    // emplace does not overwrite, so this relies on the entity's old entry having been released
    // above.
    m_Cubemaps.emplace(entity, std::move(cubemap));
    baked->baked = true;
    // Dropping the top bit keeps the index from going negative: entity value 0x80000005 gives 5.
    baked->cubemapIndex = static_cast<int32_t>(static_cast<uint32_t>(entity) & 0x7FFFFFFFu);
    ORVEK_LOG_INFO(RENDER, "Reflection probe baked successfully (%ux%u per face, 6 faces)", size, size);
    return true;
}

} // namespace Orvek::Renderer
