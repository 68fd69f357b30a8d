/*
 * Culls objects against the view on the GPU and leaves indirect draw commands, a draw count and
 * per-object visibility flags in buffers kept per frame slot. SubmitObjects fills the current
 * slot's object records and sets the object count; ExecuteCulling or ExecuteTwoPhaseCulling then
 * uploads the frustum, records the compute work and hands out the draw buffer. After recording,
 * both call ReadBackVisibility, whose CPU-side flags and totals come from the slot's previous
 * pass. Without its pipeline the two-phase path falls back to the single pass, which in turn
 * reports all objects visible.
 */
#include "Renderer/GPUDriven/GPUCullingSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Logging/Logger.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {
// SubmitObjects steps through CullObject values but counts bytes with this constant, so the two
// sizes have to be equal. The 64-bit type keeps the buffer sizes from wrapping: 2^25 objects of
// 128 bytes would come out as 0 in 32 bits.
constexpr uint64_t kObjectBytes = 128;
// The size of a VkDrawIndexedIndirectCommand, which is five 32-bit values.
constexpr uint64_t kDrawCommandBytes = 20;
constexpr uint64_t kObjectDataBytes = 192;
// Has to hold the larger of the two blocks that share this buffer: the 100 bytes from
// ExecuteCulling or the HiZCullingParams from ExecuteTwoPhaseCulling.
constexpr uint64_t kFrustumBytes = 176;
constexpr uint32_t kWorkgroupSize = 64;

// A global barrier that names no buffer, so a single call covers the draw, visibility, count and
// occlusion buffers together.
void MemoryBarrier(VkCommandBuffer commandBuffer, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                   VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Gives a null handle for a buffer that was not created or was already released, so the getters
// can be called at such times.
VkBuffer HandleOf(const std::unique_ptr<VulkanBuffer>& buffer) { return buffer ? buffer->GetBuffer() : VK_NULL_HANDLE; }

} // namespace

// Works on the rows of projection * view. A point is inside when -w <= x <= w in clip space, and
// likewise for y and z, so each plane is row 3 plus or minus one other row. With identity matrices
// plane 0 is (1, 0, 0, 1), meaning x + 1 >= 0, and plane 1 is (-1, 0, 0, 1), meaning x <= 1.
// Positive values are inside.
CullingFrustum ExtractFrustumPlanes(const Math::Matrix4& view, const Math::Matrix4& projection)
{
    const Math::Matrix4 m = projection * view;
    auto row = [&](int r, float(&out)[4]) {
        for (int c = 0; c < 4; ++c) {
            out[c] = m(r, c);
        }
    };
    float r0[4], r1[4], r2[4], r3[4];
    row(0, r0);
    row(1, r1);
    row(2, r2);
    row(3, r3);
    CullingFrustum frustum;
    for (int c = 0; c < 4; ++c) {
        frustum.planes[0][c] = r3[c] + r0[c];
        frustum.planes[1][c] = r3[c] - r0[c];
        frustum.planes[2][c] = r3[c] + r1[c];
        frustum.planes[3][c] = r3[c] - r1[c];
        frustum.planes[4][c] = r3[c] + r2[c];
        frustum.planes[5][c] = r3[c] - r2[c];
    }
    // Scales each plane to a unit normal so that its value at a point is a distance, comparable
    // with a radius: (0, 0, 2, 6) has length 2 and becomes (0, 0, 1, 3).
    for (auto& plane : frustum.planes) {
        const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // A plane with almost no normal is left as it is, which avoids dividing by zero.
        if (length > 1.1920929e-7f) {
            for (float& value : plane) {
                value /= length;
            }
        }
    }
    return frustum;
}

GPUCullingSystem::GPUCullingSystem(VulkanContext* inContext, uint32_t inMaxObjects)
    : maxObjects(inMaxObjects), context(inContext)
{
}

GPUCullingSystem::~GPUCullingSystem() { Shutdown(); }

// Succeeds without a cull shader too, because CreateComputePipeline fails only when its descriptor
// sets cannot be made. The HiZ pipeline is not made here but on the first two-phase call that
// needs it.
bool GPUCullingSystem::Initialize()
{
    ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: Initializing GPU Culling System...");
    if (!CreateBuffers() || !CreateComputePipeline()) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: GPU Culling System initialized (max objects: %u)", maxObjects);
    return true;
}

bool GPUCullingSystem::CreateBuffers()
{
    // The member pointer lets one table describe the buffers of every frame slot.
    struct BufferSpec {
        std::unique_ptr<VulkanBuffer> FrameBuffers::*buffer;
        uint64_t size;
        VkBufferUsageFlags usage;
        const char* failure;
    };
    const BufferSpec descs[] = {
        {&FrameBuffers::objectBuffer, maxObjects * kObjectBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
         "Failed to create object buffer"},
        {&FrameBuffers::indirectDrawBuffer, maxObjects * kDrawCommandBytes,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT,
         "Failed to create indirect draw buffer"},
        {&FrameBuffers::frustumBuffer, kFrustumBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
         "Failed to create frustum buffer"},
        {&FrameBuffers::visibilityBuffer, maxObjects * 4ull, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
         "Failed to create visibility buffer"},
        {&FrameBuffers::drawCountBuffer, 4,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
         "Failed to create draw count buffer"},
        {&FrameBuffers::objectDataBuffer, maxObjects * kObjectDataBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
         "Failed to create object data buffer"},
        {&FrameBuffers::occlusionFlagBuffer, maxObjects * 4ull,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
         "Failed to create occlusion flag buffer"},
    };
    for (FrameBuffers& frame : m_Frames) {
        for (const BufferSpec& desc : descs) {
            std::unique_ptr<VulkanBuffer>& buffer = frame.*desc.buffer;
            buffer = std::make_unique<VulkanBuffer>(context);
            if (!buffer->Create(desc.size, desc.usage, true)) {
                ORVEK_LOG_ERROR(RENDER, "GPUCullingSystem: %s", desc.failure);
                // Buffers made before the failure stay with their slots until Shutdown.
                buffer.reset();
                return false;
            }
        }
        // Nothing writes commands until a culling pass runs; the count must read 0 until then.
        const uint32_t zero = 0;
        frame.drawCountBuffer->UploadData(&zero, sizeof(zero), 0);
        // New buffers make an already written set stale, so WriteCullingSet has to write it again.
        frame.cullSetWritten = false;
        // Nothing has been culled into the new visibility buffer, so ReadBackVisibility must not
        // take any flag from it.
        frame.culledCount = 0;
    }
    return true;
}

bool GPUCullingSystem::CreateComputePipeline()
{
    using Kind = ComputeBindingKind;
    // The numbers and kinds have to match the buffers array and the descriptor types in
    // WriteCullingSet. Binding 2, the frustum, is the one uniform buffer.
    const std::vector<ComputeBinding> bindings = {{0, Kind::StorageBuffer},
                                                  {1, Kind::StorageBuffer},
                                                  {2, Kind::UniformBuffer},
                                                  {3, Kind::StorageBuffer},
                                                  {4, Kind::StorageBuffer}};
    std::vector<VkDescriptorSet*> sets;
    for (FrameBuffers& frame : m_Frames) {
        sets.push_back(&frame.cullSet);
    }
    // The 0 goes with this pass having no push constants; it gets the object count through the
    // frustum buffer instead.
    if (!cull.CreateSets(context, bindings, 0, sets, {"GPUCullingSystem", "", true})) {
        return false;
    }

    VkResult result = VK_SUCCESS;
    const std::string path = cull.CreatePipeline(context, "cull.comp.spv", result);
    // A missing shader still counts as success. The pipeline stays empty, and ExecuteCulling tests
    // for that on each call.
    if (path.empty()) {
        ORVEK_LOG_WARN(RENDER,
                       "GPUCullingSystem: Compute shader not found at any path, GPU culling will use CPU fallback");
        ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: To enable GPU culling, compile: glslc Engine/shaders/cull.comp -o "
                               "Engine/shaders/cull.comp.spv");
        return true;
    }
    ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: Loaded compute shader from: %s", path.c_str());
    if (!cull.pipeline) {
        ORVEK_LOG_ERROR(RENDER, "GPUCullingSystem: Failed to create compute pipeline: %d", static_cast<int>(result));
        ORVEK_LOG_WARN(RENDER, "GPUCullingSystem: GPU Culling will use CPU fallback");
    } else {
        ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: GPU Culling compute pipeline created successfully");
    }
    return true;
}

bool GPUCullingSystem::CreateHiZComputePipeline()
{
    // One attempt is made and its outcome kept, so a missing shader is not searched for and logged
    // again every frame.
    if (hiZAttempted) {
        return static_cast<bool>(hiZ.pipeline);
    }
    hiZAttempted = true;
    using Kind = ComputeBindingKind;
    // Extends the cull bindings with the depth pyramid at 5 and the occlusion flags at 6, in the
    // order ExecuteTwoPhaseCulling writes them.
    const std::vector<ComputeBinding> bindings = {
        {0, Kind::StorageBuffer}, {1, Kind::StorageBuffer},        {2, Kind::UniformBuffer}, {3, Kind::StorageBuffer},
        {4, Kind::StorageBuffer}, {5, Kind::CombinedImageSampler}, {6, Kind::StorageBuffer}};
    std::vector<VkDescriptorSet*> sets;
    for (FrameBuffers& frame : m_Frames) {
        sets.push_back(&frame.hiZSet);
    }
    if (!hiZ.CreateSets(context, bindings, 4, sets, {"GPUCullingSystem", "HiZ ", false})) {
        return false;
    }
    VkResult result = VK_SUCCESS;
    const std::string path = hiZ.CreatePipeline(context, "cull_hiz.comp.spv", result);
    if (path.empty()) {
        ORVEK_LOG_WARN(RENDER, "GPUCullingSystem: HiZ cull shader not found, two-phase culling unavailable");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: Loaded HiZ cull shader from: %s", path.c_str());
    if (!hiZ.pipeline) {
        ORVEK_LOG_ERROR(RENDER, "GPUCullingSystem: Failed to create HiZ compute pipeline");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "GPUCullingSystem: Two-phase HiZ culling pipeline created");
    return true;
}

void GPUCullingSystem::SubmitObjects(const std::vector<CullObject>& objects)
{
    SubmitObjects(objects, 0, objects.size());
}

// Uploads one range of the table into the current slot, with each record kept at its own index.
// The totals come from the table's size, not from count, so records outside the range must already
// be in this slot's buffer. With 1000 objects, a maximum of 800, first 700 and count 200, the end
// is min(900, 800) = 800, and 100 records go to byte 700 * 128 = 89,600.
void GPUCullingSystem::SubmitObjects(const std::vector<CullObject>& objects, size_t first, size_t count)
{
    if (objects.size() > maxObjects) {
        ORVEK_LOG_WARN(RENDER, "GPUCullingSystem: Too many objects (%zu), truncating to %u", objects.size(),
                       maxObjects);
    }
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(objects.size(), maxObjects));
    const size_t end = std::min<size_t>(first + count, n);
    const auto& objectBuffer = Slot().objectBuffer;
    // An empty range skips the upload but still updates the counts below, which suits a table that
    // only shrank.
    if (end > first && (!objectBuffer || !objectBuffer->UploadData(objects.data() + first, (end - first) * kObjectBytes,
                                                                   first * kObjectBytes))) {
        ORVEK_LOG_ERROR(RENDER, "GPUCullingSystem: Failed to upload object data for culling");
        // The counts keep their earlier values, so the next pass does not reach for records that
        // failed to arrive.
        return;
    }
    totalObjects = n;
    objectCount = n;
}

bool GPUCullingSystem::UploadObjectData(const void* records, size_t byteCount)
{
    return UploadObjectData(records, 0, byteCount);
}

// Here records points at the first byte to copy, not at the start of the whole table; firstByte
// moves only the destination. A null pointer, an empty range or a start past the end returns
// false.
bool GPUCullingSystem::UploadObjectData(const void* records, size_t firstByte, size_t byteCount)
{
    const auto& objectDataBuffer = Slot().objectDataBuffer;
    if (!objectDataBuffer || records == nullptr || byteCount == 0) {
        return false;
    }
    const size_t capacity = static_cast<size_t>(maxObjects) * kObjectDataBytes;
    // Tested first so that the subtraction below cannot go under zero.
    if (firstByte >= capacity) {
        return false;
    }
    if (firstByte + byteCount > capacity) {
        ORVEK_LOG_WARN(RENDER, "GPUCullingSystem: ObjectData upload truncated: %zu > %zu bytes", firstByte + byteCount,
                       capacity);
        // Cuts the range at the end of the buffer. With 100 objects the capacity is 19,200 bytes,
        // so 384 bytes at 19,008 shrink to 192, a single record. The return value is then that of
        // the shortened upload.
        byteCount = capacity - firstByte;
    }
    return objectDataBuffer->UploadData(records, byteCount, firstByte);
}

void GPUCullingSystem::WriteCullingSet()
{
    FrameBuffers& frame = Slot();
    // Written once per slot, as the slot's buffers stay the same until CreateBuffers clears the
    // flag. This also avoids updating a set that submitted work may still use.
    if (frame.cullSetWritten || frame.cullSet == VK_NULL_HANDLE) {
        return;
    }
    const VkBuffer buffers[5] = {HandleOf(frame.objectBuffer), HandleOf(frame.indirectDrawBuffer),
                                 HandleOf(frame.frustumBuffer), HandleOf(frame.visibilityBuffer),
                                 HandleOf(frame.drawCountBuffer)};
    VkDescriptorBufferInfo infos[5]{};
    VkWriteDescriptorSet writes[5]{};
    for (uint32_t i = 0; i < 5; ++i) {
        infos[i] = {buffers[i], 0, VK_WHOLE_SIZE};
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = frame.cullSet;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(context->device, 5, writes, 0, nullptr);
    frame.cullSetWritten = true;
}

// Has to be recorded outside a render pass, as Vulkan demands for fills. The callers have already
// ruled out an objectCount of 0, which would make the occlusion fill's size 0, and Vulkan does not
// allow that.
void GPUCullingSystem::RecordFillsAndBarrier(VkCommandBuffer commandBuffer, bool clearOcclusion)
{
    vkCmdFillBuffer(commandBuffer, Slot().drawCountBuffer->GetBuffer(), 0, 4, 0);
    if (clearOcclusion) {
        vkCmdFillBuffer(commandBuffer, Slot().occlusionFlagBuffer->GetBuffer(), 0, objectCount * 4ull, 0);
    }
    // The shader must see the cleared values, so its reads and writes wait for the fills.
    MemoryBarrier(commandBuffer, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

void GPUCullingSystem::ReadBackVisibility(uint32_t& outMaxDraws)
{
    // Called while this frame's pass is being recorded: the slot holds what its previous pass wrote, which has
    // completed (the slot's fence signalled). Objects that pass did not cull count as visible.
    FrameBuffers& frame = Slot();
    const void* mapped = frame.visibilityBuffer ? frame.visibilityBuffer->Map() : nullptr;
    // With 80 objects culled last time and 100 now, known is 80 and entries 80 to 99 are set to 1
    // below. If 30 of the 80 flags are 0, the result is 70 visible and 30 culled. A failed map
    // gives 0, and every object counts as visible.
    const uint32_t known = mapped != nullptr ? std::min(frame.culledCount, objectCount) : 0;
    visibilityFlags.resize(objectCount);
    if (known > 0) {
        std::memcpy(visibilityFlags.data(), mapped, known * 4ull);
    }
    std::fill(visibilityFlags.begin() + known, visibilityFlags.end(), 1u);
    uint32_t visible = 0;
    for (uint32_t flag : visibilityFlags) {
        visible += flag != 0 ? 1 : 0;
    }
    visibleObjects = visible;
    culledObjects = static_cast<int32_t>(objectCount - visible);
    // Stored after known was taken from the old value. It records how many flags the pass now
    // being recorded will leave for the slot's next read.
    frame.culledCount = objectCount;
    // The upper limit for the indirect draw is the full object count, not the visible total,
    // because that total belongs to an earlier pass. The count buffer holds this frame's number.
    outMaxDraws = objectCount;
    totalObjects = objectCount;
}

// Records one frustum pass outside a render pass, for the objects last submitted. It returns false
// for a null command buffer and true in the remaining cases.
bool GPUCullingSystem::ExecuteCulling(const Math::Matrix4& view, const Math::Matrix4& projection,
                                      VkCommandBuffer commandBuffer, VkBuffer& outDrawBuffer, uint32_t& outMaxDraws)
{
    if (commandBuffer == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "GPUCullingSystem: Invalid command buffer");
        return false;
    }
    outMaxDraws = 0;
    // Nothing is recorded and outDrawBuffer is not touched, so callers should look at outMaxDraws
    // before they use it.
    if (objectCount == 0) {
        return true;
    }
    // Without a pipeline each object is reported visible and no GPU work is recorded.
    if (!cull.pipeline) {
        visibilityFlags.assign(objectCount, 1u);
        outMaxDraws = totalObjects = visibleObjects = objectCount;
        culledObjects = 0;
        outDrawBuffer = HandleOf(Slot().indirectDrawBuffer);
        return true;
    }
    // The spare bytes after the planes carry the object count, so stale records past it make no draws.
    uint8_t block[100]{};
    const CullingFrustum frustum = ExtractFrustumPlanes(view, projection);
    std::memcpy(block, &frustum, sizeof(frustum));
    // The six planes take 6 * 16 = 96 bytes, so the count lands at byte 96 and fills the block up
    // to its 100 bytes.
    std::memcpy(block + sizeof(frustum), &objectCount, sizeof(objectCount));
    Slot().frustumBuffer->UploadData(block, sizeof(block), 0);
    WriteCullingSet();

    RecordFillsAndBarrier(commandBuffer, false);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, cull.pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, cull.pipelineLayout.Get(), 0, 1,
                            &Slot().cullSet, 0, nullptr);
    // Rounded up to whole groups: 130 objects give (130 + 63) / 64 = 3.
    vkCmdDispatch(commandBuffer, (objectCount + kWorkgroupSize - 1) / kWorkgroupSize, 1, 1);
    // The draw reads the commands and the count as indirect input, and the vertex and fragment
    // stages may read the shader's other output, so these stages wait for the dispatch.
    MemoryBarrier(commandBuffer, VK_ACCESS_SHADER_WRITE_BIT,
                  VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    outDrawBuffer = HandleOf(Slot().indirectDrawBuffer);
    ReadBackVisibility(outMaxDraws);
    return true;
}

// Runs the HiZ shader twice over the same objects, with the phase number as its push constant.
// Without a pyramid, objects or the HiZ pipeline it hands over to ExecuteCulling, which also
// reports a null command buffer.
bool GPUCullingSystem::ExecuteTwoPhaseCulling(const Math::Matrix4& view, const Math::Matrix4& projection,
                                              VkCommandBuffer commandBuffer, VkBuffer& outDrawBuffer,
                                              uint32_t& outMaxDraws)
{
    if (hiZSource == nullptr || commandBuffer == VK_NULL_HANDLE || objectCount == 0) {
        return ExecuteCulling(view, projection, commandBuffer, outDrawBuffer, outMaxDraws);
    }
    if (!hiZAttempted) {
        CreateHiZComputePipeline();
    }
    if (!hiZ.pipeline) {
        return ExecuteCulling(view, projection, commandBuffer, outDrawBuffer, outMaxDraws);
    }
    HiZCullingParams params;
    const CullingFrustum frustum = ExtractFrustumPlanes(view, projection);
    std::memcpy(params.planes, frustum.planes, sizeof(params.planes));
    params.viewProjection = projection * view;
    params.pyramidWidth = static_cast<float>(hiZSource->width);
    params.pyramidHeight = static_cast<float>(hiZSource->height);
    params.objectCount = objectCount;
    FrameBuffers& frame = Slot();
    // Uses the same buffer as the single pass but with another layout. The upload happens now
    // while the GPU reads it later, so only one of the two culling paths may be recorded for a
    // slot per frame.
    frame.frustumBuffer->UploadData(&params, sizeof(params), 0);

    const VkBuffer buffers[7] = {HandleOf(frame.objectBuffer),       HandleOf(frame.indirectDrawBuffer),
                                 HandleOf(frame.frustumBuffer),      HandleOf(frame.visibilityBuffer),
                                 HandleOf(frame.drawCountBuffer),    VK_NULL_HANDLE,
                                 HandleOf(frame.occlusionFlagBuffer)};
    VkDescriptorBufferInfo bufferInfos[7]{};
    // The pyramid has to be in this layout by the time the pass runs; no transition is recorded
    // here.
    VkDescriptorImageInfo imageInfo{hiZSource->sampler, hiZSource->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet writes[7]{};
    for (uint32_t i = 0; i < 7; ++i) {
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        // Written on each call, unlike the cull set, so a changed pyramid view or sampler is
        // picked up. The GPU must be done with the slot's previous pass by then.
        writes[i].dstSet = frame.hiZSet;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        // Binding 5 takes the pyramid image, so the null handle at index 5 of the buffers array is
        // only a placeholder and is never used.
        if (i == 5) {
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = &imageInfo;
            continue;
        }
        bufferInfos[i] = {buffers[i], 0, VK_WHOLE_SIZE};
        writes[i].descriptorType = i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &bufferInfos[i];
    }
    vkUpdateDescriptorSets(context->device, 7, writes, 0, nullptr);

    const uint32_t groups = (objectCount + kWorkgroupSize - 1) / kWorkgroupSize;
    // The fills run once, ahead of both phases, so whatever the first phase counts or flags is
    // still there for the second.
    RecordFillsAndBarrier(commandBuffer, true);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, hiZ.pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, hiZ.pipelineLayout.Get(), 0, 1,
                            &frame.hiZSet, 0, nullptr);
    for (uint32_t phase = 0; phase < 2; ++phase) {
        vkCmdPushConstants(commandBuffer, hiZ.pipelineLayout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, 4, &phase);
        vkCmdDispatch(commandBuffer, groups, 1, 1);
        // After phase 0 the next reader is the second dispatch; after phase 1 it is the draw,
        // together with its vertex and fragment shaders.
        const VkPipelineStageFlags next =
            phase == 0 ? VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT
                       : VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        MemoryBarrier(commandBuffer, VK_ACCESS_SHADER_WRITE_BIT,
                      VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT,
                      VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, next);
    }
    outDrawBuffer = HandleOf(Slot().indirectDrawBuffer);
    ReadBackVisibility(outMaxDraws);
    return true;
}

// These getters return the handles of the current slot, so a caller has to ask again each frame
// instead of keeping one.
VkBuffer GPUCullingSystem::GetObjectBuffer() const { return HandleOf(Slot().objectBuffer); }
VkBuffer GPUCullingSystem::GetIndirectDrawBuffer() const { return HandleOf(Slot().indirectDrawBuffer); }
VkBuffer GPUCullingSystem::GetVisibilityBuffer() const { return HandleOf(Slot().visibilityBuffer); }
VkBuffer GPUCullingSystem::GetDrawCountBuffer() const { return HandleOf(Slot().drawCountBuffer); }
VkBuffer GPUCullingSystem::GetObjectDataBuffer() const { return HandleOf(Slot().objectDataBuffer); }
// Reaches a given slot's buffer no matter which one is current. The number wraps at kFrameSlots.
VkBuffer GPUCullingSystem::GetObjectDataBuffer(uint32_t slot) const
{
    return HandleOf(m_Frames[slot % kFrameSlots].objectDataBuffer);
}

// The device has to be idle, since buffers and pipelines are destroyed at once. Assigning empty
// slots also clears the set handles and cullSetWritten, and the getters return null from then on.
void GPUCullingSystem::Shutdown()
{
    cull.Reset();
    for (FrameBuffers& frame : m_Frames) {
        frame = FrameBuffers{};
    }
    hiZ.Reset();
}

} // namespace Orvek::Renderer
