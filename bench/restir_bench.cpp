// GPU time of the three reservoir passes (initial, temporal and spatial reuse, with the copy the spatial pass
// reads) at 320 x 180 with 64 point lights, submitted and waited for, beside a floor that dispatches the same
// three embedded modules bare: the set written once, the same groups, barriers and copy, no flip and no
// descriptor rewrite. Headless; the set layout holds the bindings the passes read.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Renderer/RayTracing/RTComputePipeline.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace {

using namespace Orvek;

// Sizes the light buffer and is also the light count given to the passes on both sides, so the two
// rows work on the same number of records. The loop that fills them lays them out eight to a row,
// which makes 64 an 8 by 8 grid.
constexpr uint32_t kLights = 64;

/// The headless context, a set of the passes' bindings over a tilted floor's depth, the frame block and the
/// lights, made once per row.
struct Gpu {
    // The images, buffers, sampler and owned handles below take this member's address, so a Gpu
    // has to stay where it was built, and the context has to outlive what they hold.
    Renderer::VulkanContext context;
    Renderer::VulkanOwned<VkDescriptorSetLayout> layout;
    Renderer::VulkanOwned<VkDescriptorPool> pool;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::unique_ptr<Renderer::VulkanImage> depth;
    std::unique_ptr<Renderer::VulkanImage> still;
    Renderer::VulkanSampler sampler;
    std::unique_ptr<Renderer::VulkanBuffer> block;
    std::unique_ptr<Renderer::VulkanBuffer> lights;
    std::unique_ptr<Renderer::VulkanBuffer> nodes;
    uint32_t width = 0;
    uint32_t height = 0;
    // Turns true as the constructor's last act. An early return leaves it false, and both
    // benchmarks test it before touching anything else here.
    bool ready = false;

    // Height follows from the width at 16:9. Multiplying before the integer division keeps the
    // result exact: 320 * 9 / 16 is 2880 / 16 = 180.
    explicit Gpu(uint32_t w) : width(w), height(w * 9 / 16)
    {
        context.headless = true;
        if (!context.Initialize()) {
            return;
        }
        const VkDevice device = context.device;
        const VkShaderStageFlags c = VK_SHADER_STAGE_COMPUTE_BIT;
        // Seven bindings, of which this constructor writes five. 19 and 20 are left for the
        // reservoir buffers, which do not belong to Gpu; the floor fills them itself before its
        // first dispatch.
        layout.Reset(&context, Renderer::CreateSetLayout(
                                   device, {Renderer::SetBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, c),
                                            Renderer::SetBinding(4, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, c),
                                            Renderer::SetBinding(13, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, c),
                                            Renderer::SetBinding(16, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, c),
                                            Renderer::SetBinding(19, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, c),
                                            Renderer::SetBinding(20, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, c),
                                            Renderer::SetBinding(27, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, c)}));
        // Room for exactly one set of the layout above: two samplers (2 and 4), one uniform buffer
        // (13) and four storage buffers (16, 19, 20 and 27). A binding added to the layout needs
        // its count raised here too.
        pool.Reset(&context, Renderer::CreateDescriptorPool(device, 1,
                                                            {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2},
                                                             {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                                             {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4}}));
        if (!layout || !pool) {
            return;
        }
        set = Renderer::AllocateDescriptorSet(device, pool.Get(), layout.Get());
        std::vector<float> depths;
        // Row by row, as the image upload expects. Depth rises by 0.4 across and 0.1 down, so it
        // stays between 0.3 and just under 0.8; at x = 160, y = 90 it is 0.3 + 0.2 + 0.05 = 0.55.
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                depths.push_back(0.3f + 0.4f * static_cast<float>(x) / static_cast<float>(width) +
                                 0.1f * static_cast<float>(y) / static_cast<float>(height));
            }
        }
        const uint8_t zero[4] = {0, 0, 0, 0};
        depth = std::make_unique<Renderer::VulkanImage>(&context);
        still = std::make_unique<Renderer::VulkanImage>(&context);
        Renderer::SamplerDesc nearest;
        nearest.addressModeU = nearest.addressModeV = nearest.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        block = std::make_unique<Renderer::VulkanBuffer>(&context);
        lights = std::make_unique<Renderer::VulkanBuffer>(&context);
        nodes = std::make_unique<Renderer::VulkanBuffer>(&context);
        // The chain stops at the first failure and returns with ready still false. The 4 is bytes
        // per pixel, which fits both one 32-bit float and four 8-bit channels.
        if (set == VK_NULL_HANDLE || !depth->CreateFromData(depths.data(), width, height, 4, VK_FORMAT_R32_SFLOAT) ||
            !still->CreateFromData(zero, 1, 1, 4, VK_FORMAT_R8G8B8A8_UNORM) || !sampler.Create(&context, nearest) ||
            !block->Create(Renderer::kLightDataBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true) ||
            !lights->Create(kLights * sizeof(Renderer::RTLight), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) ||
            !nodes->Create(256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false)) {
            return;
        }
        Renderer::LightData data;
        data.screenSize[0] = static_cast<float>(width);
        data.screenSize[1] = static_cast<float>(height);
        data.cameraPos[2] = -1.0f;
        block->UploadData(&data, sizeof(data), 0);
        std::vector<Renderer::RTLight> records(kLights);
        // Column is i % 8 and row is i / 8, divided as integers before the cast. Light 10 gets x =
        // 2 / 4 - 1 = -0.5, y = 1 / 4 - 1 = -0.75 and intensity 0.6. Positions run from -1 to 0.75
        // on both axes, and no two lights share an intensity.
        for (uint32_t i = 0; i < kLights; ++i) {
            Renderer::RTLight& light = records[i];
            light.type = 1;
            light.position[0] = static_cast<float>(i % 8) / 4.0f - 1.0f;
            light.position[1] = static_cast<float>(i / 8) / 4.0f - 1.0f;
            light.position[2] = 0.1f;
            light.intensity = 0.5f + 0.01f * static_cast<float>(i);
            light.color[0] = light.color[1] = light.color[2] = 1.0f;
        }
        lights->UploadData(records.data(), records.size() * sizeof(Renderer::RTLight), 0);
        // These arrays are pointed to by the writes below, so they must stay alive until
        // vkUpdateDescriptorSets returns. The layout named here must be the one the images are in
        // when a pass samples them.
        const VkDescriptorImageInfo images[2] = {
            {sampler.GetSampler(), depth->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {sampler.GetSampler(), still->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        const VkDescriptorBufferInfo buffers[3] = {{block->GetBuffer(), 0, Renderer::kLightDataBufferSize},
                                                   {lights->GetBuffer(), 0, VK_WHOLE_SIZE},
                                                   {nodes->GetBuffer(), 0, VK_WHOLE_SIZE}};
        // The order matters, since the loop picks type and source by index: 0 and 1 are images, 2
        // is the uniform buffer, 3 and 4 are storage buffers. Index 3, for example, ties binding
        // 16 to buffers[1], the lights.
        const uint32_t bindings[5] = {2, 4, 13, 16, 27};
        VkWriteDescriptorSet writes[5]{};
        for (int i = 0; i < 5; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = bindings[i];
            writes[i].descriptorCount = 1;
            if (i < 2) {
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes[i].pImageInfo = &images[i];
            } else {
                writes[i].descriptorType =
                    i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                writes[i].pBufferInfo = &buffers[i - 2];
            }
        }
        vkUpdateDescriptorSets(device, 5, writes, 0, nullptr);
        ready = true;
    }

    ~Gpu()
    {
        // Without the guard this would wait on a device that may not exist, since ready is also
        // false when Initialize failed.
        if (ready) {
            vkDeviceWaitIdle(context.device);
        }
        // Done by hand because members are destroyed after this body has run, by which time
        // Shutdown has already taken the context down. Whatever was made from the context
        // therefore goes first. The set needs no call of its own, as it goes with its pool.
        depth.reset();
        still.reset();
        block.reset();
        lights.reset();
        nodes.reset();
        sampler.Destroy();
        pool.Reset();
        layout.Reset();
        context.Shutdown();
    }
};

void BM_ReSTIR(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count.
    // Setup is repeated on each call but lies outside the timed loop. Being declared before
    // restir, gpu is destroyed after it.
    Gpu gpu(static_cast<uint32_t>(state.range(0)));
    if (!gpu.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Renderer::ReSTIR restir(&gpu.context);
    if (!restir.Initialize(gpu.width, gpu.height, gpu.layout.Get())) {
        state.SkipWithError("ReSTIR did not start");
        return;
    }
    // All three switches are on so that the work matches the floor, which records all three passes
    // unconditionally.
    restir.enabled = true;
    restir.temporalReuse = true;
    restir.spatialReuse = true;
    uint32_t frame = 0;
    // The first dispatches compile the shaders' machine code: outside the timing, as for the floor.
    for (int i = 0; i < 3; ++i) {
        Renderer::OneTimeCommands commands(&gpu.context);
        commands.Begin("reservoir passes");
        restir.Dispatch(commands.GetCommandBuffer(), gpu.set, ++frame, kLights, 0);
        commands.SubmitAndWait();
    }
    // One iteration covers recording, submission and the wait for the GPU, so the CPU cost of
    // Dispatch counts as well. The frame number carries on from the warm-up, so the first timed
    // frame is 4.
    for (auto _ : state) {
        Renderer::OneTimeCommands commands(&gpu.context);
        commands.Begin("reservoir passes");
        restir.Dispatch(commands.GetCommandBuffer(), gpu.set, ++frame, kLights, 0);
        commands.SubmitAndWait();
    }
    vkDeviceWaitIdle(gpu.context.device);
}

void BM_ReSTIRFloor(benchmark::State& state)
{
    Gpu gpu(static_cast<uint32_t>(state.range(0)));
    if (!gpu.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // Widened to 64 bits before the multiplication. At 320 by 180 this is 57,600 reservoirs, one
    // per pixel.
    const uint64_t bytes = uint64_t{gpu.width} * gpu.height * sizeof(Renderer::Reservoir);
    const VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    Renderer::VulkanBuffer current(&gpu.context);
    Renderer::VulkanBuffer previous(&gpu.context);
    Renderer::RTComputePipeline initial;
    Renderer::RTComputePipeline temporal;
    Renderer::RTComputePipeline spatial;
    if (!current.Create(bytes, usage, false) || !previous.Create(bytes, usage, false) ||
        !initial.Create(&gpu.context, gpu.layout.Get(), "restir_initial.comp", sizeof(Renderer::ReSTIRInitialPush)) ||
        !temporal.Create(&gpu.context, gpu.layout.Get(), "restir_temporal.comp",
                         sizeof(Renderer::ReSTIRTemporalPush)) ||
        !spatial.Create(&gpu.context, gpu.layout.Get(), "restir_spatial.comp", sizeof(Renderer::ReSTIRSpatialPush))) {
        state.SkipWithError("floor pipelines");
        return;
    }
    const VkDescriptorBufferInfo infos[2] = {{current.GetBuffer(), 0, VK_WHOLE_SIZE},
                                             {previous.GetBuffer(), 0, VK_WHOLE_SIZE}};
    VkWriteDescriptorSet writes[2]{};
    // Binding 19 gets current and 20 gets previous, completing the set. It happens before any
    // command buffer uses the set, and the roles never swap, so one write serves all frames.
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = gpu.set;
        writes[i].dstBinding = 19 + i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(gpu.context.device, 2, writes, 0, nullptr);
    // Rounds up so that a partial block of 8 still gets a group: 327 / 8 = 40 across and 187 / 8 =
    // 23 down, where plain division of 180 would give 22 and miss the last four rows.
    const uint32_t gx = (gpu.width + 7) / 8;
    const uint32_t gy = (gpu.height + 7) / 8;
    const auto bare = [&](uint32_t frame) {
        Renderer::OneTimeCommands commands(&gpu.context);
        commands.Begin("bare reservoir passes");
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        // The push structs are filled by position, so their values depend on the field order in
        // the declaration. Each type must also match the size its pipeline was created with.
        const Renderer::ReSTIRInitialPush a{kLights, 8, 0.1f, frame, 0};
        initial.Record(cmd, gpu.set, &a, gx, gy);
        Renderer::RecordComputeWriteBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                            VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
        const Renderer::ReSTIRTemporalPush b{kLights, 20, 0.1f, 0.9f, frame};
        temporal.Record(cmd, gpu.set, &b, gx, gy);
        // The next user of the reservoirs is the copy rather than a shader, so the temporal pass's
        // writes are made visible to the transfer stage.
        Renderer::RecordComputeWriteBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                            VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
        const VkBufferCopy whole{0, 0, bytes};
        vkCmdCopyBuffer(cmd, current.GetBuffer(), previous.GetBuffer(), 1, &whole);
        VkMemoryBarrier copied{};
        copied.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        copied.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        copied.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        // Here the writer is the copy, so the source is the transfer stage and the compute-write
        // helper does not fit. Without this barrier the spatial pass could read previous before
        // the copy has landed.
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &copied,
                             0, nullptr, 0, nullptr);
        const Renderer::ReSTIRSpatialPush c{kLights, 5, 30.0f, 0.1f, 0.9f, frame};
        spatial.Record(cmd, gpu.set, &c, gx, gy);
        // No dispatch follows in this command buffer, but a pipeline barrier also covers commands
        // submitted later to the same queue.
        Renderer::RecordComputeWriteBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
        commands.SubmitAndWait();
    };
    uint32_t frame = 0;
    // The first dispatches compile the shaders' machine code: outside the timing, as for the passes.
    for (int i = 0; i < 3; ++i) {
        bare(++frame);
    }
    for (auto _ : state) {
        bare(++frame);
    }
    // The pipelines are destroyed by hand while gpu is still alive; its destructor, which shuts
    // the context down, runs when the function returns.
    vkDeviceWaitIdle(gpu.context.device);
    initial.Destroy();
    temporal.Destroy();
    spatial.Destroy();
}

} // namespace

// The argument is the width. Real time is needed because the thread spends the GPU's work blocked
// in the wait, which CPU time would largely leave out. Keep the settings equal to the floor's, or
// the two rows no longer compare.
BENCHMARK(BM_ReSTIR)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReSTIRFloor)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_MAIN();
