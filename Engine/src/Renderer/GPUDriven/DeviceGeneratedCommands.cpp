/*
 * Lets the GPU write its own draws for the culled objects, through either the EXT or the NV
 * device-generated-commands extension. Initialize picks the extension, loads its entry points and
 * makes the slot buffers and the generate pipeline; CreateCommandsLayout must then succeed for the
 * main pipeline before Execute records anything. Per frame the order is GenerateCommands,
 * Preprocess, then Execute, with the same slot: the compute pass fills the slot's sequence and
 * count buffers, which the two later calls hand to the driver. The slot's preprocessed flag tells
 * Execute whether the driver's step was already recorded.
 */
#include "Renderer/GPUDriven/DeviceGeneratedCommands.h"

#include <string>

#include "Logging/Logger.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// Has to equal the local size of the generate shader, since DgcGroupCount turns objects into work
// groups with it.
constexpr uint32_t kGroupSize = 64;
// Push-constant bytes at the start of each sequence. The main pipeline layout needs a vertex and
// fragment push range that covers them.
constexpr uint32_t kPushBytes = 128;
// The draw arguments directly follow the push block. A VkDrawIndexedIndirectCommand is 20 bytes,
// so a sequence uses 128 + 20 = 148 bytes of its 160-byte stride. A larger push block has to move
// this offset and may need a larger stride.
constexpr uint32_t kDrawOffset = 128;
// Used for the push token and, with EXT, for the layout and the execute info too, which have to
// name the same stages.
constexpr VkShaderStageFlags kDrawStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
// The preprocess buffer's usage bit; the same value in the 64-bit usage flags.
constexpr VkBufferUsageFlags kPreprocessUsage = 0x80000000u;

// Records a global memory barrier. It names no buffer, so one call covers the sequence, count and
// preprocess buffers alike.
void Barrier(VkCommandBuffer commandBuffer, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
             VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// vkGetDeviceProcAddr gives null for a command the device does not offer, so a pointer from here
// needs a check before its first call.
template <typename T>
T LoadCommandsFunction(VkDevice device, const char* name)
{
    return reinterpret_cast<T>(vkGetDeviceProcAddr(device, name));
}

} // namespace

DgcExtension ChooseDgcExtension(bool hasEXT, bool hasNV)
{
    return hasEXT ? DgcExtension::EXT : hasNV ? DgcExtension::NV : DgcExtension::None;
}

// Rounds up so that a partly filled last group still runs: 64 objects give 1 group, 65 give (65 +
// 63) / 64 = 2, and 0 give 0.
uint32_t DgcGroupCount(uint32_t objectCount) { return (objectCount + kGroupSize - 1) / kGroupSize; }

DeviceGeneratedCommands::DeviceGeneratedCommands() = default;

// Shutdown may have run already; DestroyLayout then finds a null context and cleared handles and
// destroys nothing.
DeviceGeneratedCommands::~DeviceGeneratedCommands() { Shutdown(); }

// Does not make the commands layout, so IsReady stays false until CreateCommandsLayout has been
// called with the main pipeline.
bool DeviceGeneratedCommands::Initialize(VulkanContext* context, uint32_t maxSequences)
{
    m_Context = context;
    m_MaxSequences = maxSequences;
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_WARN(RENDER, "DGC: No valid Vulkan context");
        return false;
    }
    // Only an extension the device was created with may be used.
    m_Extension =
        ChooseDgcExtension(context->supportsDeviceGeneratedCommandsEXT, context->supportsDeviceGeneratedCommandsNV);
    if (m_Extension == DgcExtension::EXT) {
        ORVEK_LOG_INFO(RENDER, "DGC: VK_EXT_device_generated_commands available");
    } else if (m_Extension == DgcExtension::NV) {
        ORVEK_LOG_INFO(RENDER, "DGC: VK_NV_device_generated_commands available (EXT not supported)");
    } else {
        ORVEK_LOG_INFO(RENDER, "DGC: Neither VK_EXT nor VK_NV device_generated_commands available");
        m_Supported = false;
        return false;
    }
    if (!LoadFunctionPointers()) {
        ORVEK_LOG_WARN(RENDER, "DGC: Failed to load extension function pointers");
        m_Supported = false;
        return false;
    }
    if (!CreateBuffers(maxSequences)) {
        ORVEK_LOG_WARN(RENDER, "DGC: Failed to create buffers");
        m_Supported = false;
        return false;
    }
    // A missing generate pipeline does not fail Initialize. IsSupported is then true while IsReady
    // stays false, and GenerateCommands and Execute return without recording.
    if (!CreateComputePipeline()) {
        ORVEK_LOG_WARN(RENDER, "DGC: Command generation compute pipeline not available");
    }
    m_Enabled = false;
    m_Supported = true;
    ORVEK_LOG_INFO(RENDER, "DGC: Initialized (max sequences: %u, %s extension)", maxSequences,
                   m_Extension == DgcExtension::NV ? "NV" : "EXT");
    return true;
}

// Fetches the entry points of the chosen extension and leaves the other one's pointers alone. Only
// layout creation and execution are demanded here; the remaining pointers are tested for null
// where they are used.
bool DeviceGeneratedCommands::LoadFunctionPointers()
{
    const VkDevice device = m_Context->device;
    if (m_Extension == DgcExtension::EXT) {
        m_CreateLayoutEXT =
            LoadCommandsFunction<PFN_vkCreateIndirectCommandsLayoutEXT>(device, "vkCreateIndirectCommandsLayoutEXT");
        m_DestroyLayoutEXT =
            LoadCommandsFunction<PFN_vkDestroyIndirectCommandsLayoutEXT>(device, "vkDestroyIndirectCommandsLayoutEXT");
        m_CreateSetEXT =
            LoadCommandsFunction<PFN_vkCreateIndirectExecutionSetEXT>(device, "vkCreateIndirectExecutionSetEXT");
        m_DestroySetEXT =
            LoadCommandsFunction<PFN_vkDestroyIndirectExecutionSetEXT>(device, "vkDestroyIndirectExecutionSetEXT");
        m_PreprocessEXT = LoadCommandsFunction<PFN_vkCmdPreprocessGeneratedCommandsEXT>(
            device, "vkCmdPreprocessGeneratedCommandsEXT");
        m_ExecuteEXT =
            LoadCommandsFunction<PFN_vkCmdExecuteGeneratedCommandsEXT>(device, "vkCmdExecuteGeneratedCommandsEXT");
        m_RequirementsEXT = LoadCommandsFunction<PFN_vkGetGeneratedCommandsMemoryRequirementsEXT>(
            device, "vkGetGeneratedCommandsMemoryRequirementsEXT");
        m_UpdateSetEXT = LoadCommandsFunction<PFN_vkUpdateIndirectExecutionSetPipelineEXT>(
            device, "vkUpdateIndirectExecutionSetPipelineEXT");
        // The execution set functions are not demanded here: without m_CreateSetEXT it is
        // CreateLayoutEXT that fails, and without m_UpdateSetEXT UpdateMainPipeline builds the
        // layout again.
        if (m_CreateLayoutEXT == nullptr || m_ExecuteEXT == nullptr) {
            ORVEK_LOG_WARN(RENDER, "DGC: Missing critical EXT function pointers");
            return false;
        }
        return true;
    }
    m_CreateLayoutNV =
        LoadCommandsFunction<PFN_vkCreateIndirectCommandsLayoutNV>(device, "vkCreateIndirectCommandsLayoutNV");
    m_DestroyLayoutNV =
        LoadCommandsFunction<PFN_vkDestroyIndirectCommandsLayoutNV>(device, "vkDestroyIndirectCommandsLayoutNV");
    m_PreprocessNV =
        LoadCommandsFunction<PFN_vkCmdPreprocessGeneratedCommandsNV>(device, "vkCmdPreprocessGeneratedCommandsNV");
    m_ExecuteNV = LoadCommandsFunction<PFN_vkCmdExecuteGeneratedCommandsNV>(device, "vkCmdExecuteGeneratedCommandsNV");
    m_RequirementsNV = LoadCommandsFunction<PFN_vkGetGeneratedCommandsMemoryRequirementsNV>(
        device, "vkGetGeneratedCommandsMemoryRequirementsNV");
    if (m_CreateLayoutNV == nullptr || m_ExecuteNV == nullptr) {
        ORVEK_LOG_WARN(RENDER, "DGC: Missing critical NV function pointers");
        return false;
    }
    return true;
}

bool DeviceGeneratedCommands::CreateBuffers(uint32_t maxSequences)
{
    // Widened before the product, which would wrap in 32 bits above 26,843,545 sequences. For 4096
    // sequences it is 4096 * 160 = 655,360 bytes, logged as 640 KB.
    const size_t bytes = static_cast<size_t>(maxSequences) * kSequenceStride;
    // With buffers per slot, one frame can be recorded while the GPU may still be reading the
    // other slot's sequences.
    for (FrameSlot& frame : m_Frames) {
        frame.sequences = std::make_unique<VulkanBuffer>(m_Context);
        // Storage usage is for the generate pass that writes the buffer, indirect usage for the
        // driver that reads it, and the device address for the EXT path, which passes addresses
        // where NV passes handles.
        if (!frame.sequences->Create(bytes,
                                     VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                                         VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                                     false)) {
            ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create sequence buffer (%zu bytes)", bytes);
            // Slots built before the failure keep their buffers until Shutdown. Initialize leaves
            // m_Supported false, so CanRecord refuses them.
            frame.sequences.reset();
            return false;
        }
        frame.count = std::make_unique<VulkanBuffer>(m_Context);
        // This one is a transfer destination as well, because GenerateCommands clears it with
        // vkCmdFillBuffer.
        if (!frame.count->Create(4,
                                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                                 true)) {
            ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create sequence count buffer");
            frame.count.reset();
            return false;
        }
        const uint32_t zero = 0;
        // Starting at 0 keeps the driver from running undefined sequences if nothing has been
        // generated yet.
        frame.count->UploadData(&zero, sizeof(zero), 0);
    }
    ORVEK_LOG_INFO(RENDER, "DGC: Buffers created (sequence buffer: %zu KB)", bytes / 1024);
    return true;
}

bool DeviceGeneratedCommands::CreateComputePipeline()
{
    std::vector<ComputeBinding> bindings;
    // Bindings 0 to 4 are the objects, object data, visibility, sequences and count, in the order
    // of the buffers array in GenerateCommands. The two places have to change together.
    for (uint32_t i = 0; i < 5; ++i) {
        bindings.push_back({i, ComputeBindingKind::StorageBuffer});
    }
    // One set per frame in flight: a frame's set is never rewritten while the other frame's pass may run.
    std::vector<VkDescriptorSet*> sets;
    for (FrameSlot& frame : m_Frames) {
        // The slots' own handles are passed by address so that CreateSets can fill them in place.
        sets.push_back(&frame.set);
    }
    // The 4 matches the size of the object count that GenerateCommands pushes.
    if (!m_Generate.CreateSets(m_Context, bindings, 4, sets, {"DGC", "generate ", false})) {
        return false;
    }
    VkResult result = VK_SUCCESS;
    const std::string found = m_Generate.CreatePipeline(m_Context, "dgc_generate.comp.spv", result);
    // An empty path means that no shader file was found. A path without a pipeline, tested further
    // down, means the file was there but pipeline creation failed.
    if (found.empty()) {
        ORVEK_LOG_WARN(RENDER, "DGC: dgc_generate.comp.spv not found — compile with:");
        ORVEK_LOG_WARN(
            RENDER, "  glslangValidator -V Engine/shaders/dgc_generate.comp -o Engine/shaders/dgc_generate.comp.spv");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "DGC: Loaded command generation shader from: %s", found.c_str());
    if (!m_Generate.pipeline) {
        ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create command generation compute pipeline");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "DGC: Command generation compute pipeline created");
    return true;
}

bool DeviceGeneratedCommands::UpdateMainPipeline(VkPipelineLayout mainLayout, VkPipeline mainPipeline)
{
    if (!HasCommandsLayout()) {
        return false;
    }
    // A commands layout is created against one pipeline layout and cannot serve another. Null
    // handles also land here; CreateCommandsLayout rejects them before it destroys anything, so
    // the existing layout survives that failed call.
    if (mainLayout != m_MainLayout || mainLayout == VK_NULL_HANDLE || mainPipeline == VK_NULL_HANDLE) {
        return CreateCommandsLayout(mainLayout, mainPipeline);
    }
    // The layout still fits. The set is written even when the new pipeline got the old one's handle: the driver
    // may keep what it took from the old pipeline. Rebuilds come after the device went idle, so no pending draw
    // reads the old entry.
    if (m_ExecutionSet != VK_NULL_HANDLE) {
        // Without the update entry point the set cannot be rewritten, so the set and the layout
        // are both replaced.
        if (m_UpdateSetEXT == nullptr) {
            return CreateCommandsLayout(mainLayout, mainPipeline);
        }
        VkWriteIndirectExecutionSetPipelineEXT write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_INDIRECT_EXECUTION_SET_PIPELINE_EXT;
        // The set was created with maxPipelineCount 1, so index 0 is its one entry.
        write.index = 0;
        write.pipeline = mainPipeline;
        m_UpdateSetEXT(m_Context->device, m_ExecutionSet, 1, &write);
    }
    // NV has no set to write. FillInfoNV passes this handle with each call, so storing it is the
    // whole update there.
    m_MainPipeline = mainPipeline;
    return true;
}

bool DeviceGeneratedCommands::CreateCommandsLayout(VkPipelineLayout mainLayout, VkPipeline mainPipeline)
{
    if (!m_Supported || mainLayout == VK_NULL_HANDLE || mainPipeline == VK_NULL_HANDLE) {
        return false;
    }
    // A layout made again comes after the device went idle: the old objects are no longer in use.
    DestroyLayout();
    // Stored after DestroyLayout, which clears both, and before the create functions, which read
    // m_MainPipeline.
    m_MainLayout = mainLayout;
    m_MainPipeline = mainPipeline;
    // Zeroed because the create functions fill it only when the requirements entry point was
    // loaded. Otherwise the size stays 0 and no preprocess buffer is made.
    VkMemoryRequirements2 requirements{};
    requirements.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    const bool created = m_Extension == DgcExtension::NV ? CreateLayoutNV(mainLayout, requirements)
                                                         : CreateLayoutEXT(mainLayout, requirements);
    if (!created) {
        // The EXT path makes its execution set before the layout, so a failed layout can leave a
        // set behind. This call frees it and forgets the main handles.
        DestroyLayout();
        return false;
    }
    m_PreprocessSize = requirements.memoryRequirements.size;
    if (m_PreprocessSize > 0) {
        m_Preprocess = std::make_unique<VulkanBuffer>(m_Context);
        if (!m_Preprocess->Create(m_PreprocessSize,
                                  kPreprocessUsage | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                                      VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                                  false)) {
            ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create preprocess buffer (%llu bytes)",
                            static_cast<unsigned long long>(m_PreprocessSize));
            // The layout and the nonzero size stay in place. IsReady and CanRecord refuse a
            // nonzero size without a buffer, so neither Preprocess nor Execute records in this
            // state.
            m_Preprocess.reset();
            return false;
        }
        ORVEK_LOG_INFO(RENDER, "DGC: Preprocess buffer allocated (%llu KB)",
                       static_cast<unsigned long long>(m_PreprocessSize / 1024));
    }
    ORVEK_LOG_INFO(RENDER, "DGC: Commands layout created (%s extension, stride=%u bytes)",
                   m_Extension == DgcExtension::NV ? "NV" : "EXT", kSequenceStride);
    return true;
}

// Describes one sequence to the driver: push constants at byte 0, then an indexed draw at byte
// 128, read from a single stream that advances 160 bytes per sequence. Sequence 3 thus starts at
// byte 480 and has its draw arguments at byte 608.
bool DeviceGeneratedCommands::CreateLayoutNV(VkPipelineLayout mainLayout, VkMemoryRequirements2& requirements)
{
    VkIndirectCommandsLayoutTokenNV tokens[2]{};
    tokens[0].sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_TOKEN_NV;
    tokens[0].tokenType = VK_INDIRECT_COMMANDS_TOKEN_TYPE_PUSH_CONSTANT_NV;
    tokens[0].pushconstantPipelineLayout = mainLayout;
    tokens[0].pushconstantShaderStageFlags = kDrawStages;
    tokens[0].pushconstantSize = kPushBytes;
    tokens[1].sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_TOKEN_NV;
    // The draw token has to come last, because the draw uses the push constants that the token
    // before it sets.
    tokens[1].tokenType = VK_INDIRECT_COMMANDS_TOKEN_TYPE_DRAW_INDEXED_NV;
    tokens[1].offset = kDrawOffset;
    const uint32_t stride = kSequenceStride;
    VkIndirectCommandsLayoutCreateInfoNV info{};
    info.sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_CREATE_INFO_NV;
    // Preprocess records the driver's step ahead of the render pass; Execute then declares it done.
    info.flags = VK_INDIRECT_COMMANDS_LAYOUT_USAGE_EXPLICIT_PREPROCESS_BIT_NV;
    info.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    info.tokenCount = 2;
    info.pTokens = tokens;
    info.streamCount = 1;
    info.pStreamStrides = &stride;
    const VkResult result = m_CreateLayoutNV(m_Context->device, &info, nullptr, &m_LayoutNV);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create indirect commands layout (NV): %d", static_cast<int>(result));
        m_LayoutNV = VK_NULL_HANDLE;
        return false;
    }
    // The required size depends on the pipeline, the layout and the largest sequence count, so the
    // query has to wait until the layout exists.
    if (m_RequirementsNV != nullptr) {
        VkGeneratedCommandsMemoryRequirementsInfoNV query{};
        query.sType = VK_STRUCTURE_TYPE_GENERATED_COMMANDS_MEMORY_REQUIREMENTS_INFO_NV;
        query.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        query.pipeline = m_MainPipeline;
        query.indirectCommandsLayout = m_LayoutNV;
        query.maxSequencesCount = m_MaxSequences;
        m_RequirementsNV(m_Context->device, &query, &requirements);
    }
    return true;
}

// Describes the same sequence as the NV path, but makes the execution set first, since the
// requirements query names it. When the layout then fails, the set is left for
// CreateCommandsLayout to destroy.
bool DeviceGeneratedCommands::CreateLayoutEXT(VkPipelineLayout mainLayout, VkMemoryRequirements2& requirements)
{
    const VkDevice device = m_Context->device;
    // The set names the main pipeline to the driver; the pipeline is built indirect-bindable for it.
    VkIndirectExecutionSetPipelineInfoEXT pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_INDIRECT_EXECUTION_SET_PIPELINE_INFO_EXT;
    pipelineInfo.initialPipeline = m_MainPipeline;
    pipelineInfo.maxPipelineCount = 1;
    VkIndirectExecutionSetCreateInfoEXT setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_INDIRECT_EXECUTION_SET_CREATE_INFO_EXT;
    setInfo.type = VK_INDIRECT_EXECUTION_SET_INFO_TYPE_PIPELINES_EXT;
    setInfo.info.pPipelineInfo = &pipelineInfo;
    if (m_CreateSetEXT == nullptr || m_CreateSetEXT(device, &setInfo, nullptr, &m_ExecutionSet) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create indirect execution set (EXT)");
        m_ExecutionSet = VK_NULL_HANDLE;
        return false;
    }
    // The create call reaches this token and the array below through pointers, so they have to
    // stay in scope until it returns.
    VkIndirectCommandsPushConstantTokenEXT pushToken{};
    pushToken.updateRange = {kDrawStages, 0, kPushBytes};
    VkIndirectCommandsLayoutTokenEXT tokens[2]{};
    tokens[0].sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_TOKEN_EXT;
    tokens[0].type = VK_INDIRECT_COMMANDS_TOKEN_TYPE_PUSH_CONSTANT_EXT;
    tokens[0].data.pPushConstant = &pushToken;
    tokens[0].offset = 0;
    tokens[1].sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_TOKEN_EXT;
    tokens[1].type = VK_INDIRECT_COMMANDS_TOKEN_TYPE_DRAW_INDEXED_EXT;
    tokens[1].offset = kDrawOffset;
    VkIndirectCommandsLayoutCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_INDIRECT_COMMANDS_LAYOUT_CREATE_INFO_EXT;
    // Preprocess records the driver's step ahead of the render pass; Execute then declares it done.
    info.flags = VK_INDIRECT_COMMANDS_LAYOUT_USAGE_EXPLICIT_PREPROCESS_BIT_EXT;
    info.shaderStages = kDrawStages;
    // EXT has no streams, so the stride is a single value here and the buffer's address is given
    // later, in FillInfoEXT.
    info.indirectStride = kSequenceStride;
    info.pipelineLayout = mainLayout;
    info.tokenCount = 2;
    info.pTokens = tokens;
    const VkResult result = m_CreateLayoutEXT(device, &info, nullptr, &m_LayoutEXT);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "DGC: Failed to create indirect commands layout (EXT): %d", static_cast<int>(result));
        m_LayoutEXT = VK_NULL_HANDLE;
        return false;
    }
    if (m_RequirementsEXT != nullptr) {
        VkGeneratedCommandsMemoryRequirementsInfoEXT query{};
        query.sType = VK_STRUCTURE_TYPE_GENERATED_COMMANDS_MEMORY_REQUIREMENTS_INFO_EXT;
        query.indirectExecutionSet = m_ExecutionSet;
        query.indirectCommandsLayout = m_LayoutEXT;
        query.maxSequenceCount = m_MaxSequences;
        // The draw token stands for one indexed draw and is not a count-type token, so there is no
        // draw count per sequence to allow for.
        query.maxDrawCount = 0;
        m_RequirementsEXT(device, &query, &requirements);
    }
    return true;
}

// An execution set is demanded for EXT alone, as the NV path never creates one. The slots' buffers
// are not looked at here; CanRecord does that.
bool DeviceGeneratedCommands::IsReady() const
{
    return m_Supported && static_cast<bool>(m_Generate.pipeline) && HasCommandsLayout() &&
           (m_Extension != DgcExtension::EXT || m_ExecutionSet != VK_NULL_HANDLE) &&
           (m_PreprocessSize == 0 || m_Preprocess != nullptr);
}

// Records the count clear, a barrier, the dispatch and a barrier toward the draw. The slot wraps
// at kFrameSlots, so a running frame number works: frame 7 uses slot 1. The GPU must have finished
// the slot's previous frame, since its descriptor set may be rewritten here.
void DeviceGeneratedCommands::GenerateCommands(VkCommandBuffer commandBuffer, uint32_t slot, VkBuffer objects,
                                               VkBuffer objectData, VkBuffer visibility, uint32_t objectCount)
{
    FrameSlot& frame = m_Frames[slot % kFrameSlots];
    // Both resets come before the early return, so a skipped pass reads as 0 groups and Execute
    // cannot pick up a flag from the slot's previous use.
    m_LastGroupCount = 0;
    frame.preprocessed = false;
    if (!m_Generate.pipeline || !frame.sequences || !frame.count || frame.set == VK_NULL_HANDLE ||
        commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    // Without this clear, the count from the slot's previous use would still be in the buffer when
    // the shader runs.
    vkCmdFillBuffer(commandBuffer, frame.count->GetBuffer(), 0, 4, 0);
    // The fill, and the culling pass's visibility writes, before the generate pass reads them.
    Barrier(commandBuffer, VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT,
            VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // The slot's set is written once, and again only when the culling buffers it names change.
    if (frame.boundObjects != objects || frame.boundObjectData != objectData || frame.boundVisibility != visibility) {
        // The array index is the binding number. The remembered handles start out null, so the
        // first call with real buffers takes this branch and writes the set.
        const VkBuffer buffers[5] = {objects, objectData, visibility, frame.sequences->GetBuffer(),
                                     frame.count->GetBuffer()};
        VkDescriptorBufferInfo infos[5]{};
        VkWriteDescriptorSet writes[5]{};
        for (uint32_t i = 0; i < 5; ++i) {
            infos[i] = {buffers[i], 0, VK_WHOLE_SIZE};
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = frame.set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &infos[i];
        }
        vkUpdateDescriptorSets(m_Context->device, 5, writes, 0, nullptr);
        // Remembered so that the next call with the same three buffers skips the update.
        frame.boundObjects = objects;
        frame.boundObjectData = objectData;
        frame.boundVisibility = visibility;
    }
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Generate.pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Generate.pipelineLayout.Get(), 0, 1,
                            &frame.set, 0, nullptr);
    // The dispatch runs whole groups, so invocations can lie past the last object: 100 objects run
    // 2 groups, or 128 invocations. The pushed count gives the shader the real limit.
    vkCmdPushConstants(commandBuffer, m_Generate.pipelineLayout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, 4, &objectCount);
    m_LastGroupCount = DgcGroupCount(objectCount);
    // With no objects this dispatches 0 groups, which Vulkan allows, and the count keeps the 0
    // filled in above.
    vkCmdDispatch(commandBuffer, m_LastGroupCount, 1, 1);
    // Execute has the sequences and the count read as indirect input, so the shader's writes must
    // be finished and visible before that.
    Barrier(commandBuffer, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT,
            VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                VK_PIPELINE_STAGE_COMMAND_PREPROCESS_BIT_EXT);
}

// The check Preprocess and Execute share for one slot. It leaves out the generate pipeline.
bool DeviceGeneratedCommands::CanRecord(const FrameSlot& frame) const
{
    return m_Supported && frame.sequences && frame.count && HasCommandsLayout() &&
           (m_Extension != DgcExtension::EXT || m_ExecutionSet != VK_NULL_HANDLE) &&
           (m_PreprocessSize == 0 || m_Preprocess != nullptr);
}

// Describes one slot's sequences by device address. Preprocess and Execute both build their info
// here, because the execution has to be described in the same way as the preprocess that prepared
// it.
void DeviceGeneratedCommands::FillInfoEXT(VkGeneratedCommandsInfoEXT& info, const FrameSlot& frame) const
{
    info.sType = VK_STRUCTURE_TYPE_GENERATED_COMMANDS_INFO_EXT;
    info.shaderStages = kDrawStages;
    info.indirectExecutionSet = m_ExecutionSet;
    info.indirectCommandsLayout = m_LayoutEXT;
    info.indirectAddress = frame.sequences->GetDeviceAddress();
    info.indirectAddressSize = static_cast<VkDeviceSize>(m_MaxSequences) * kSequenceStride;
    // Address and size both become 0 when the driver asked for no preprocess buffer.
    info.preprocessAddress = m_Preprocess ? m_Preprocess->GetDeviceAddress() : 0;
    info.preprocessSize = m_Preprocess ? m_PreprocessSize : 0;
    // This is an upper bound. The driver runs the smaller of it and the value in the count buffer,
    // so a count of 37 under a maximum of 1000 runs 37 sequences.
    info.maxSequenceCount = m_MaxSequences;
    info.sequenceCountAddress = frame.count->GetDeviceAddress();
    info.maxDrawCount = 0;
}

// The info keeps a pointer to the caller's stream, so the stream has to outlive the Vulkan call
// that takes the info.
void DeviceGeneratedCommands::FillInfoNV(VkGeneratedCommandsInfoNV& info, const VkIndirectCommandsStreamNV& stream,
                                         const FrameSlot& frame) const
{
    info.sType = VK_STRUCTURE_TYPE_GENERATED_COMMANDS_INFO_NV;
    info.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    info.pipeline = m_MainPipeline;
    info.indirectCommandsLayout = m_LayoutNV;
    info.streamCount = 1;
    info.pStreams = &stream;
    // The limit alone; the count buffer set below supplies the number of sequences to run.
    info.sequencesCount = m_MaxSequences;
    info.preprocessBuffer = m_Preprocess ? m_Preprocess->GetBuffer() : VK_NULL_HANDLE;
    info.preprocessOffset = 0;
    info.preprocessSize = m_Preprocess ? m_PreprocessSize : 0;
    info.sequencesCountBuffer = frame.count->GetBuffer();
    info.sequencesCountOffset = 0;
}

// Has to follow GenerateCommands for the same slot, which writes the sequences read here and also
// clears the flag that is set at the end.
void DeviceGeneratedCommands::Preprocess(VkCommandBuffer commandBuffer, uint32_t slot)
{
    FrameSlot& frame = m_Frames[slot % kFrameSlots];
    if (!CanRecord(frame) || !m_Preprocess || commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    if (m_Extension == DgcExtension::EXT) {
        if (m_PreprocessEXT == nullptr) {
            return;
        }
        VkGeneratedCommandsInfoEXT info{};
        FillInfoEXT(info, frame);
        // The last argument is the command buffer whose bound state the driver uses for
        // preprocessing. Here it is the one being recorded.
        m_PreprocessEXT(commandBuffer, &info, commandBuffer);
    } else {
        if (m_PreprocessNV == nullptr) {
            return;
        }
        const VkIndirectCommandsStreamNV stream{frame.sequences->GetBuffer(), 0};
        VkGeneratedCommandsInfoNV info{};
        FillInfoNV(info, stream, frame);
        m_PreprocessNV(commandBuffer, &info);
    }
    // The preprocessed commands before the execute reads them in the render pass.
    Barrier(commandBuffer, VK_ACCESS_COMMAND_PREPROCESS_WRITE_BIT_EXT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT,
            VK_PIPELINE_STAGE_COMMAND_PREPROCESS_BIT_EXT, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT);
    // Set only once the step has been recorded. Each early return above leaves the false that
    // GenerateCommands stored.
    frame.preprocessed = true;
}

void DeviceGeneratedCommands::Execute(VkCommandBuffer commandBuffer, uint32_t slot)
{
    const FrameSlot& frame = m_Frames[slot % kFrameSlots];
    // IsReady adds the generate pipeline to the slot check; without that pipeline no pass has
    // written the slot's sequences.
    if (!IsReady() || !CanRecord(frame) || commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    // Without a preprocess this frame (the driver asked for no buffer) the driver does it as part of the execution.
    const VkBool32 preprocessed = frame.preprocessed ? VK_TRUE : VK_FALSE;
    if (m_Extension == DgcExtension::EXT) {
        VkGeneratedCommandsInfoEXT info{};
        FillInfoEXT(info, frame);
        m_ExecuteEXT(commandBuffer, preprocessed, &info);
        return;
    }
    const VkIndirectCommandsStreamNV stream{frame.sequences->GetBuffer(), 0};
    VkGeneratedCommandsInfoNV info{};
    FillInfoNV(info, stream, frame);
    m_ExecuteNV(commandBuffer, preprocessed, &info);
}

// Null until CreateBuffers has run and again after Shutdown. The slot keeps ownership, so the
// pointer must not be deleted or used past Shutdown.
VulkanBuffer* DeviceGeneratedCommands::GetCountBuffer(uint32_t slot) const
{
    return m_Frames[slot % kFrameSlots].count.get();
}

// Goes back to the state without a layout, after which HasCommandsLayout is false. Because the
// handles are cleared, calling it again does nothing more. Vulkan requires that no pending command
// buffer still uses these objects.
void DeviceGeneratedCommands::DestroyLayout()
{
    const VkDevice device = m_Context != nullptr ? m_Context->device : VK_NULL_HANDLE;
    if (device != VK_NULL_HANDLE) {
        if (m_LayoutEXT != VK_NULL_HANDLE && m_DestroyLayoutEXT != nullptr) {
            m_DestroyLayoutEXT(device, m_LayoutEXT, nullptr);
        }
        if (m_ExecutionSet != VK_NULL_HANDLE && m_DestroySetEXT != nullptr) {
            m_DestroySetEXT(device, m_ExecutionSet, nullptr);
        }
        if (m_LayoutNV != VK_NULL_HANDLE && m_DestroyLayoutNV != nullptr) {
            m_DestroyLayoutNV(device, m_LayoutNV, nullptr);
        }
    }
    m_LayoutEXT = VK_NULL_HANDLE;
    m_ExecutionSet = VK_NULL_HANDLE;
    m_LayoutNV = VK_NULL_HANDLE;
    // The buffer was sized for the layout just destroyed, so it goes too. The size returns to 0,
    // which the readiness checks take as no buffer needed.
    m_Preprocess.reset();
    m_PreprocessSize = 0;
    m_MainLayout = VK_NULL_HANDLE;
    m_MainPipeline = VK_NULL_HANDLE;
}

// The device has to be idle. DestroyLayout runs while m_Context is still set, since it takes the
// device from there.
void DeviceGeneratedCommands::Shutdown()
{
    DestroyLayout();
    m_Generate.Reset();
    for (FrameSlot& frame : m_Frames) {
        // Assigning an empty slot frees its buffers and forgets the set and the remembered
        // handles, so after a new Initialize the first GenerateCommands writes the new set.
        frame = FrameSlot{};
    }
    m_Enabled = false;
    m_Supported = false;
    m_Extension = DgcExtension::None;
    m_Context = nullptr;
}

} // namespace Orvek::Renderer
