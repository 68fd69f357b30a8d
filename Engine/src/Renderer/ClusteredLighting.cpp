/*
 * Uploads lights and camera terms into per-frame buffers and records up to two compute dispatches
 * that sort the lights into clusters. Initialize makes the buffers, then the layouts, pool and
 * sets that point at them, then the pipelines, since each step uses handles of an earlier one.
 * AssignLights checks the camera, uploads, clears the grid, recomputes the cluster boxes if the
 * projection changed and then lists the lights, with a barrier after each GPU step. The boxes sit
 * in one buffer shared by the frames, tracked by m_BoundsDirty and m_BoundsParams. Shutdown
 * releases everything and also runs from the destructor.
 */
#include "Renderer/ClusteredLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Logging/Logger.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/ComputeShaderFiles.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

// One NaN must not reach the block: NaN differs from itself, so ClusterProjectionChanged would
// report a change on every call.
bool AllFinite(const Math::Matrix4& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float value) { return std::isfinite(value); });
}

VkDescriptorBufferInfo Whole(const VulkanBuffer& buffer) { return {buffer.GetBuffer(), 0, buffer.GetSize()}; }

} // namespace

// Takes from the projection just the terms needed to relate screen tiles to view space: two
// scales, two offsets and the kind. AssignLights treats false as a camera to ignore.
bool MakeClusterParams(const Math::Matrix4& view, const Math::Matrix4& projection, float nearPlane, float farPlane,
                       uint32_t lightCount, ClusterParams& out)
{
    // Finiteness is tested before the ranges because every ordered comparison with NaN is false: a
    // NaN near plane would pass nearPlane <= 0.
    if (!std::isfinite(nearPlane) || !std::isfinite(farPlane) || nearPlane <= 0.0f || farPlane <= nearPlane ||
        !AllFinite(view) || !AllFinite(projection)) {
        return false;
    }
    // Filled locally and copied to out at the end, so the zero-scale rejection further down leaves
    // out untouched as well.
    ClusterParams params;
    params.view = view;
    params.nearPlane = nearPlane;
    params.farPlane = farPlane;
    params.scaleX = projection(0, 0);
    params.scaleY = projection(1, 1);
    // A perspective projection divides by view depth (row 3 is (0, 0, -1, 0)); an orthographic one keeps w = 1.
    const bool orthographic = projection(3, 2) == 0.0f && projection(3, 3) == 1.0f;
    params.kind = orthographic ? ClusterProjection::Orthographic : ClusterProjection::Perspective;
    // The offset of an off-centre view sits in the translation column for an orthographic matrix
    // and in the depth column for a perspective one. For example, an orthographic x range of 0 to
    // 10 gives scaleX 0.2 and offsetX -1, which maps 0 to -1 and 10 to 1. A centred view has 0 in
    // both offsets.
    const int offsetColumn = orthographic ? 3 : 2;
    params.offsetX = projection(0, offsetColumn);
    params.offsetY = projection(1, offsetColumn);
    // A zero scale squashes an axis onto a single line, so no screen tile could be traced back to
    // a width or height in view space.
    if (params.scaleX == 0.0f || params.scaleY == 0.0f) {
        return false;
    }
    // Clamped to what the lights buffer holds: 1500 lights become 1024, and the rest are dropped
    // by their place in the array, not by distance or brightness.
    params.lightCount = std::min(lightCount, kMaxClusterLights);
    out = params;
    return true;
}

// Compares exactly, without a tolerance: a needless recompute costs one dispatch, while a missed
// change would leave boxes that don't match the camera. A moving camera changes only the view, so
// it doesn't trigger the bounds pass.
bool ClusterProjectionChanged(const ClusterParams& a, const ClusterParams& b)
{
    return a.nearPlane != b.nearPlane || a.farPlane != b.farPlane || a.scaleX != b.scaleX || a.scaleY != b.scaleY ||
           a.kind != b.kind || a.offsetX != b.offsetX || a.offsetY != b.offsetY;
}

ClusteredLightingSystem::ClusteredLightingSystem(VulkanContext* context) : m_Context(context) {}

ClusteredLightingSystem::~ClusteredLightingSystem() { Shutdown(); }

// An index past the frames in flight gives null, the same answer as before Initialize, so one null
// check covers both.
VulkanBuffer* ClusteredLightingSystem::GetLightGridBuffer(uint32_t frame) const
{
    return frame < kFramesInFlight ? m_Frames[frame].grid.get() : nullptr;
}

VulkanBuffer* ClusteredLightingSystem::GetLightIndexBuffer(uint32_t frame) const
{
    return frame < kFramesInFlight ? m_Frames[frame].indices.get() : nullptr;
}

VulkanBuffer* ClusteredLightingSystem::GetLightsBuffer(uint32_t frame) const
{
    return frame < kFramesInFlight ? m_Frames[frame].lights.get() : nullptr;
}

VulkanBuffer* ClusteredLightingSystem::GetParamsBuffer(uint32_t frame) const
{
    return frame < kFramesInFlight ? m_Frames[frame].params.get() : nullptr;
}

// On failure m_Initialized stays false, which keeps AssignLights from touching missing buffers;
// whatever was already made stays in the members until Shutdown.
bool ClusteredLightingSystem::Initialize(uint32_t screenWidth, uint32_t screenHeight)
{
    if (m_Initialized) {
        return true;
    }
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ClusteredLighting: Failed to create buffers");
        return false;
    }
    m_ScreenWidth = screenWidth;
    m_ScreenHeight = screenHeight;
    if (!CreateBuffers()) {
        ORVEK_LOG_ERROR(RENDER, "ClusteredLighting: Failed to create buffers");
        return false;
    }
    if (!CreateDescriptorSets()) {
        ORVEK_LOG_ERROR(RENDER, "ClusteredLighting: Failed to create descriptor sets");
        return false;
    }
    // Missing pipelines are not fatal: the buffers and shading sets exist by now, and the zeroed
    // grid lists no lights, so shading can still bind them.
    if (!CreateComputePipelines()) {
        ORVEK_LOG_WARN(RENDER, "ClusteredLighting: Compute pipelines not available, using CPU fallback");
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "ClusteredLighting initialized (%ux%ux%u = %u clusters, screen %ux%u)", kClusterTilesX,
                   kClusterTilesY, kClusterSlices, kClusterCount, m_ScreenWidth, m_ScreenHeight);
    return true;
}

bool ClusteredLightingSystem::CreateBuffers()
{
    // A buffer that can't be created is reset to null, so the getters never hand out a half-made
    // one.
    auto make = [this](std::unique_ptr<VulkanBuffer>& out, uint64_t bytes, VkBufferUsageFlags usage) {
        out = std::make_unique<VulkanBuffer>(m_Context);
        if (!out->Create(bytes, usage, true)) {
            out.reset();
            return false;
        }
        return true;
    };
    constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    // The grid and the counter are zeroed on the GPU by vkCmdFillBuffer in ClearGrid, which
    // requires transfer-destination usage.
    constexpr VkBufferUsageFlags kCleared = kStorage | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (!make(m_Bounds, kBoundsBytes, kStorage)) {
        return false;
    }
    // Without a bounds pass every box stays empty at the origin rather than whatever the memory held.
    std::memset(m_Bounds->Map(), 0, kBoundsBytes);
    for (FrameBuffers& frame : m_Frames) {
        if (!make(frame.grid, kGridBytes, kCleared) || !make(frame.indices, kIndexBytes, kStorage) ||
            !make(frame.lights, kLightsBytes, kStorage) || !make(frame.counter, 4, kCleared) ||
            !make(frame.params, sizeof(ClusterParams), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)) {
            return false;
        }
        // Shading may read a grid before its first assignment: it lists nothing.
        std::memset(frame.grid->Map(), 0, kGridBytes);
        std::memset(frame.counter->Map(), 0, 4);
        std::memset(frame.params->Map(), 0, sizeof(ClusterParams));
        frame.gridHoldsLights = false;
    }
    return true;
}

// Makes three layouts, one pool and three sets per frame, then points the sets at the buffers.
// CreateBuffers must have succeeded first, because the writes dereference every buffer.
bool ClusteredLightingSystem::CreateDescriptorSets()
{
    const VkDevice device = m_Context->device;
    VkResult result = VK_SUCCESS;
    constexpr VkDescriptorType kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    constexpr VkShaderStageFlags kCompute = VK_SHADER_STAGE_COMPUTE_BIT;
    constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;

    // Only the fragment stage sees this set; the two compute passes have layouts of their own,
    // although they name some of the same buffers.
    m_ShadingLayout.Reset(m_Context,
                          CreateSetLayout(device,
                                          {SetBinding(0, kStorage, kFragment), SetBinding(1, kStorage, kFragment),
                                           SetBinding(2, kStorage, kFragment)},
                                          &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    m_BoundsLayout.Reset(
        m_Context,
        CreateSetLayout(device, {SetBinding(0, kStorage, kCompute), SetBinding(1, kUniform, kCompute)}, &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    std::vector<VkDescriptorSetLayoutBinding> assign;
    // Bindings 0 to 4 are the bounds, lights, grid, indices and counter, and 5 is the uniform
    // block. The order has to match the write tables below and the assignment shader.
    for (uint32_t binding = 0; binding < 5; ++binding) {
        assign.push_back(SetBinding(binding, kStorage, kCompute));
    }
    assign.push_back(SetBinding(5, kUniform, kCompute));
    m_AssignLayout.Reset(m_Context, CreateSetLayout(device, assign, &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    // Three sets per frame in flight: shading (3 storage), bounds (1 + 1 uniform), assign (5 + 1 uniform).
    constexpr uint32_t kFrames = kFramesInFlight;
    // Storage descriptors per frame are 3 + 1 + 5 = 9 and uniform ones 1 + 1 = 2. With two frames
    // that would make 6 sets, 18 storage and 4 uniform descriptors. A binding added to a layout
    // must be added here too.
    m_Pool.Reset(m_Context, CreateDescriptorPool(device, 3 * kFrames,
                                                 {{kStorage, 9 * kFrames}, {kUniform, 2 * kFrames}}, 0, &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    for (uint32_t f = 0; f < kFrames; ++f) {
        m_ShadingSets[f] = AllocateDescriptorSet(device, m_Pool.Get(), m_ShadingLayout.Get(), &result);
        if (result != VK_SUCCESS) {
            return false;
        }
        m_BoundsSets[f] = AllocateDescriptorSet(device, m_Pool.Get(), m_BoundsLayout.Get(), &result);
        if (result != VK_SUCCESS) {
            return false;
        }
        m_AssignSets[f] = AllocateDescriptorSet(device, m_Pool.Get(), m_AssignLayout.Get(), &result);
        if (result != VK_SUCCESS) {
            return false;
        }
    }

    for (uint32_t f = 0; f < kFrames; ++f) {
        const FrameBuffers& frame = m_Frames[f];
        // infos, sets and bindings are parallel tables: entry i of each describes one write. Entry
        // 7, for example, puts the grid at binding 2 of the assignment set. A new entry must go in
        // at the same place in all three, and the array sizes must grow with it.
        const std::array<VkDescriptorBufferInfo, 11> infos = {
            Whole(*frame.grid),    Whole(*frame.indices), Whole(*frame.lights),                        // shading
            Whole(*m_Bounds),      Whole(*frame.params),                                               // bounds
            Whole(*m_Bounds),      Whole(*frame.lights),  Whole(*frame.grid),   Whole(*frame.indices), // assign
            Whole(*frame.counter), Whole(*frame.params)};
        const VkDescriptorSet sets[11] = {m_ShadingSets[f], m_ShadingSets[f], m_ShadingSets[f], m_BoundsSets[f],
                                          m_BoundsSets[f],  m_AssignSets[f],  m_AssignSets[f],  m_AssignSets[f],
                                          m_AssignSets[f],  m_AssignSets[f],  m_AssignSets[f]};
        const uint32_t bindings[11] = {0, 1, 2, 0, 1, 0, 1, 2, 3, 4, 5};
        std::array<VkWriteDescriptorSet, 11> writes{};
        for (size_t i = 0; i < writes.size(); ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = sets[i];
            writes[i].dstBinding = bindings[i];
            writes[i].descriptorCount = 1;
            // Entries 4 and 10 are the two places where the params buffer appears; the others are
            // storage buffers. Inserting an entry shifts these indices.
            writes[i].descriptorType = (i == 4 || i == 10) ? kUniform : kStorage;
            // Points into infos, which therefore has to stay alive until vkUpdateDescriptorSets
            // has returned.
            writes[i].pBufferInfo = &infos[i];
        }
        // The sets are written once, here. Replacing a buffer later would leave them naming a
        // destroyed one until they are written again.
        vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }
    return true;
}

// Returns false only when a pipeline layout fails. A missing or refused shader leaves that
// pipeline null, and AssignLights tests each pipeline before using it.
bool ClusteredLightingSystem::CreateComputePipelines()
{
    const VkDevice device = m_Context->device;
    VkResult result = VK_SUCCESS;
    m_BoundsPipelineLayout.Reset(m_Context, CreatePipelineLayout(device, {m_BoundsLayout.Get()}, {}, &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    VulkanShader bounds(m_Context);
    const bool boundsFound = !LoadComputeShader(bounds, "light_cluster_bounds.comp.spv").empty();
    if (boundsFound) {
        // A refused pipeline stays null: the pass then never computes bounds.
        m_BoundsPipeline.Reset(
            m_Context, CreateComputePipeline(device, bounds.GetModule(), m_BoundsPipelineLayout.Get(), &result));
    }
    // The module is needed only while the pipeline is being created, so it can go now.
    bounds.Destroy();

    m_AssignPipelineLayout.Reset(m_Context, CreatePipelineLayout(device, {m_AssignLayout.Get()}, {}, &result));
    if (result != VK_SUCCESS) {
        return false;
    }
    VulkanShader assign(m_Context);
    const bool assignFound = !LoadComputeShader(assign, "light_cluster_assign.comp.spv").empty();
    if (assignFound) {
        // This pipeline decides whether AssignLights records anything: without it even the bounds
        // pass is skipped, since nothing would read the boxes.
        m_AssignPipeline.Reset(
            m_Context, CreateComputePipeline(device, assign.GetModule(), m_AssignPipelineLayout.Get(), &result));
    }
    assign.Destroy();
    if (!boundsFound || !assignFound) {
        ORVEK_LOG_WARN(RENDER, "ClusteredLighting: Some compute shaders not found");
    }
    return true;
}

// Both fills must be recorded outside a render pass, as vkCmdFillBuffer requires. One global
// barrier then covers both buffers.
void ClusteredLightingSystem::ClearGrid(VkCommandBuffer commandBuffer, const FrameBuffers& buffers) const
{
    // The counter is reset together with the grid, so an assignment never begins with the count
    // left by the last use of this frame's buffers.
    vkCmdFillBuffer(commandBuffer, buffers.counter->GetBuffer(), 0, 4, 0);
    vkCmdFillBuffer(commandBuffer, buffers.grid->GetBuffer(), 0, kGridBytes, 0);
    // The earlier compute stage is in the first scope too: the previous frame's assignment may still read the
    // shared bounds that a dirty projection rewrites next.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    // Write access is included because the assignment writes the same grid and counter that were
    // just filled; the fragment stage is among the destinations for the case where no assignment
    // follows and shading reads the cleared grid.
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1, &barrier,
                         0, nullptr, 0, nullptr);
}

// Uploads come first and commands second, and each early return leaves the buffers in a state that
// shading can still read. The caller must pass a frame whose earlier GPU work has finished,
// because the uploads overwrite its lights and params.
void ClusteredLightingSystem::AssignLights(VkCommandBuffer commandBuffer, uint32_t frame, const ClusterLight* lights,
                                           uint32_t count, const Math::Matrix4& view, const Math::Matrix4& projection,
                                           float nearPlane, float farPlane)
{
    if (!m_Initialized || frame >= kFramesInFlight) {
        return;
    }
    FrameBuffers& buffers = m_Frames[frame];
    if (count == 0 || lights == nullptr) {
        // The last light went: the grid must stop listing it, once; the lights keep their bytes.
        if (buffers.gridHoldsLights && m_AssignPipeline && commandBuffer != VK_NULL_HANDLE) {
            // Each frame slot has its own flag, so after the last light goes, every slot clears
            // its own grid when its turn comes and then records nothing more.
            ClearGrid(commandBuffer, buffers);
            buffers.gridHoldsLights = false;
        }
        return;
    }
    ClusterParams params;
    if (!MakeClusterParams(view, projection, nearPlane, farPlane, count, params)) {
        return; // an unusable camera keeps the earlier results
    }
    const uint32_t n = params.lightCount;
    // Sized by the clamped n, not by count: at most 1024 * 48 = 49152 bytes, exactly kLightsBytes.
    buffers.lights->UploadData(lights, uint64_t{n} * sizeof(ClusterLight), 0);
    buffers.params->UploadData(&params, sizeof(params), 0);
    // The flag is set here and cleared only once a bounds dispatch has been recorded, so a change
    // noticed while nothing can be recorded is not lost.
    if (ClusterProjectionChanged(params, m_BoundsParams)) {
        m_BoundsDirty = true;
    }
    if (!m_AssignPipeline || commandBuffer == VK_NULL_HANDLE) {
        return;
    }

    // Must come before both dispatches: its barrier orders them after the fills and holds back a
    // rewrite of the shared boxes.
    ClearGrid(commandBuffer, buffers);
    if (m_BoundsDirty && m_BoundsPipeline) {
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_BoundsPipeline.Get());
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_BoundsPipelineLayout.Get(), 0, 1,
                                &m_BoundsSets[frame], 0, nullptr);
        // 16 * 9 * 24 = 3456 clusters at 64 per group make exactly 54 groups.
        vkCmdDispatch(commandBuffer, kClusterGroups, 1, 1);
        // The assignment reads the boxes this pass has just written, so the writes must be visible
        // to the next compute dispatch.
        ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        ++m_Dispatches;
        m_BoundsDirty = false;
        // Remembered only after a recorded pass, so the comparison is with the projection the
        // boxes were really computed from, not merely the last one seen.
        m_BoundsParams = params;
    }
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_AssignPipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_AssignPipelineLayout.Get(), 0, 1,
                            &m_AssignSets[frame], 0, nullptr);
    vkCmdDispatch(commandBuffer, kClusterGroups, 1, 1);
    // Fragment shading reads the grid and the index list, so it has to wait for these writes too.
    ComputeMemoryBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    ++m_Dispatches;
    // Tells a later call without lights that this grid needs one clearing.
    buffers.gridHoldsLights = true;
}

// Runs whether or not Initialize succeeded, so a partly built system is released as well. A second
// call finds empty members and does nothing further.
void ClusteredLightingSystem::Shutdown()
{
    // With a null context Initialize fails before making anything, so there is nothing to release.
    if (m_Context == nullptr) {
        return;
    }
    m_BoundsPipeline.Reset();
    m_AssignPipeline.Reset();
    m_BoundsPipelineLayout.Reset();
    m_AssignPipelineLayout.Reset();
    m_BoundsLayout.Reset();
    m_AssignLayout.Reset();
    m_ShadingLayout.Reset();
    m_Pool.Reset(); // frees the sets
    m_BoundsSets = {};
    m_AssignSets = {};
    m_ShadingSets = {};
    m_Bounds.reset();
    // Assigning a fresh FrameBuffers frees the five buffers and also drops gridHoldsLights.
    for (FrameBuffers& frame : m_Frames) {
        frame = FrameBuffers{};
    }
    m_Initialized = false;
}

} // namespace Orvek::Renderer
