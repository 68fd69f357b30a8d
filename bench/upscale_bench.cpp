// CPU time (of the whole process: lavapipe runs the shaders on its own threads) to record, submit and wait for
// one upscaling dispatch from 1072 x 604 to 1600 x 900: FSR 2 with motion vectors after a first frame, so every
// pass and the history copy run, and the Lanczos + CAS chain of the DLSS and XeSS upscalers; beside a floor of
// one 8 x 8-tiled dispatch of a one-tap bilinear shader from the same input to a 1600 x 900 image, submitted and
// waited alike. Run headless from the build's bin folder, which holds the compiled shaders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Renderer/Texture.h"
#include "Renderer/Upscaling/FSR2Upscaler.h"
#include "Renderer/Upscaling/UpscalerChain.h"
#include "Renderer/Upscaling/XeSSUpscaler.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace {

using namespace Orvek;

// The display size is about 1.49 times the render size on each axis: one dispatch writes 1,440,000
// pixels from 647,488.
constexpr uint32_t kRenderWidth = 1072;
constexpr uint32_t kRenderHeight = 604;
constexpr uint32_t kDisplayWidth = 1600;
constexpr uint32_t kDisplayHeight = 900;

// The centre of an output pixel becomes a uv between 0 and 1: column 0 of 1600 reads u = 0.5 /
// 1600. The bounds test is needed because 900 is no multiple of 8: 112 groups reach row 895, and a
// 113th also covers rows 900 to 903. The push block has to keep the field order of UpscalePush,
// whose bytes are pushed as they are; inputSize belongs to that layout although main does not read
// it.
const char* const kOneTapShader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D inputImage;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D outputImage;
layout(push_constant) uniform Params { uvec2 outputSize; uvec2 inputSize; } params;
void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= int(params.outputSize.x) || pixel.y >= int(params.outputSize.y)) {
        return;
    }
    const vec2 uv = (vec2(pixel) + 0.5) / vec2(params.outputSize);
    imageStore(outputImage, pixel, vec4(texture(inputImage, uv).rgb, 1.0));
}
)";

/// The headless context, the render-size input (soft detail) and motion vectors, made once for every row.
struct Gpu {
    Renderer::VulkanContext context;
    std::unique_ptr<Renderer::Texture> colour;
    std::unique_ptr<Renderer::Texture> motion;
    // True only once the context and both textures exist. The texture pointers can be null while
    // it is false, so the rows test it before they use them.
    bool ready = false;

    Gpu()
    {
        context.headless = true;
        if (!context.Initialize()) {
            return;
        }
        std::vector<float> rgba;
        std::vector<float> still;
        for (uint32_t y = 0; y < kRenderHeight; ++y) {
            for (uint32_t x = 0; x < kRenderWidth; ++x) {
                // A repeating ramp of 64 levels from 0 to 63/64: x = 10, y = 3 gives 109 % 64 =
                // 45, so g = 0.703125.
                const float g = static_cast<float>((x * 7 + y * 13) % 64) / 64.0f;
                rgba.insert(rgba.end(), {g, 1.0f - g, 0.5f, 1.0f});
                still.insert(still.end(), {0.0f, 0.0f, 0.0f, 0.0f});
            }
        }
        Renderer::SamplerDesc sampler;
        colour = std::make_unique<Renderer::Texture>(&context);
        motion = std::make_unique<Renderer::Texture>(&context);
        // A texel is four 32-bit floats, the 16 bytes passed here. The && skips the second texture
        // when the first fails, and ready then stays false.
        ready = colour->CreateFromData(rgba.data(), kRenderWidth, kRenderHeight, 16, VK_FORMAT_R32G32B32A32_SFLOAT,
                                       sampler) &&
                motion->CreateFromData(still.data(), kRenderWidth, kRenderHeight, 16, VK_FORMAT_R32G32B32A32_SFLOAT,
                                       sampler);
    }
    // The textures were made on the context, so they go before Shutdown. Left to member
    // destruction they would go after this body, with the context already shut down.
    ~Gpu()
    {
        colour.reset();
        motion.reset();
        context.Shutdown();
    }
};

Gpu& TheGpu()
{
    // Built on the first call and kept until the process exits, so the device and textures are
    // made outside the timed loops; a failed start is not retried.
    static Gpu gpu;
    return gpu;
}

/// A depth image in the depth-stencil read-only layout, as the temporal pass samples the swapchain's.
bool MakeDepth(Renderer::VulkanContext& context, Renderer::VulkanImage& depth)
{
    Renderer::ImageDesc desc;
    desc.format = VK_FORMAT_D32_SFLOAT;
    desc.width = kRenderWidth;
    desc.height = kRenderHeight;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (!depth.Create(&context, desc)) {
        return false;
    }
    Renderer::OneTimeCommands commands(&context);
    if (!commands.Begin("upscale bench depth")) {
        return false;
    }
    // The bench has written nothing to the image, so the barrier has no source access to wait for
    // and may start from UNDEFINED, which discards the contents. Its work is the layout change,
    // which must finish before a compute shader samples the image.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = depth.GetImage();
    barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands.GetCommandBuffer(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    return commands.SubmitAndWait();
}

/// Records with record, submits and waits.
template <typename Record>
bool SubmitAndWait(Renderer::VulkanContext& context, Record record)
{
    // A new command object for each call, so its set-up counts in the time of all three rows. When
    // Begin fails, record is not called.
    Renderer::OneTimeCommands commands(&context);
    if (!commands.Begin("upscale bench")) {
        return false;
    }
    record(commands.GetCommandBuffer());
    return commands.SubmitAndWait();
}

// The caller must have checked ready, because the input views are taken from the textures here
// without a test. The caller also owns the upscaler; the depth image is local and ends with this
// function.
void RunUpscaler(benchmark::State& state, Renderer::IUpscaler& upscaler)
{
    Gpu& gpu = TheGpu();
    Renderer::VulkanImage depth;
    if (!upscaler.Initialize(kRenderWidth, kRenderHeight, kDisplayWidth, kDisplayHeight, 2) ||
        !MakeDepth(gpu.context, depth)) {
        state.SkipWithError("upscaler did not start");
        return;
    }
    Renderer::UpscaleInputs inputs;
    inputs.colour = gpu.colour->GetDescriptorInfo().imageView;
    inputs.motionVectors = gpu.motion->GetDescriptorInfo().imageView;
    inputs.depth = depth.GetView();
    // The first frame has no history; from the second on every pass runs.
    for (int frame = 0; frame < 2; ++frame) {
        SubmitAndWait(gpu.context, [&](VkCommandBuffer cmd) { upscaler.Dispatch(cmd, inputs); });
    }
    for (auto _ : state) {
        if (!SubmitAndWait(gpu.context, [&](VkCommandBuffer cmd) { upscaler.Dispatch(cmd, inputs); })) {
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            state.SkipWithError("submit failed");
            break;
        }
    }
}

void FSR2Dispatch(benchmark::State& state)
{
    Gpu& gpu = TheGpu();
    if (!gpu.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Renderer::FSR2Upscaler fsr(&gpu.context);
    RunUpscaler(state, fsr);
    // Tested after RunUpscaler, which is what initialises the upscaler. With a pass left out the
    // dispatch would do less work, so its time is marked as an error instead of standing as the
    // FSR 2 result.
    if (!fsr.HasEasu() || !fsr.HasRcas() || !fsr.HasTemporal()) {
        state.SkipWithError("not every FSR 2 pass was built");
    }
}

void LanczosCasDispatch(benchmark::State& state)
{
    Gpu& gpu = TheGpu();
    if (!gpu.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Renderer::XeSSUpscaler xess(&gpu.context);
    RunUpscaler(state, xess);
}

void OneTapFloor(benchmark::State& state)
{
    Gpu& gpu = TheGpu();
    if (!gpu.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Renderer::UpscalerChain chain(&gpu.context, "floor");
    Renderer::UpscalerComputePass pass;
    Renderer::VulkanShader shader(&gpu.context);
    // The bindings must match the shader's: 0 is the sampled input, 1 the storage image. The steps
    // run left to right, and the first failure ends the row before anything is recorded.
    if (!chain.AcceptSizes(kRenderWidth, kRenderHeight, kDisplayWidth, kDisplayHeight) ||
        !chain.CreateImages(nullptr, 0) || !shader.CompileFromGLSL(kOneTapShader, VK_SHADER_STAGE_COMPUTE_BIT) ||
        !pass.objects.CreateSets(
            &gpu.context,
            {{0, Renderer::ComputeBindingKind::CombinedImageSampler}, {1, Renderer::ComputeBindingKind::StorageImage}},
            sizeof(Renderer::UpscalePush), {&pass.set}, {"floor", "", false})) {
        state.SkipWithError("floor did not start");
        return;
    }
    pass.objects.pipeline.Reset(&gpu.context, Renderer::CreateComputePipeline(gpu.context.device, shader.GetModule(),
                                                                              pass.objects.pipelineLayout.Get()));
    Renderer::UpscalePush push;
    push.outputWidth = kDisplayWidth;
    push.outputHeight = kDisplayHeight;
    push.inputWidth = kRenderWidth;
    push.inputHeight = kRenderHeight;
    const VkImageView colour = gpu.colour->GetDescriptorInfo().imageView;
    for (auto _ : state) {
        // A sampled image is read in SHADER_READ_ONLY_OPTIMAL, a storage image written in GENERAL.
        // Capturing by reference works because the lambda runs before SubmitAndWait returns.
        const bool done = SubmitAndWait(gpu.context, [&](VkCommandBuffer cmd) {
            chain.RecordPass(cmd, pass,
                             {{0, colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false},
                              {1, chain.outputImage.GetView(), VK_IMAGE_LAYOUT_GENERAL, true}},
                             &push, sizeof(push));
        });
        if (!done) {
            state.SkipWithError("submit failed");
            break;
        }
    }
    // The device must be done with the set, pipeline and image before they are released.
    gpu.context.WaitIdle();
    pass.Reset();
    chain.Release();
}

// The 1600 in the names is typed by hand and must follow kDisplayWidth. Without
// MeasureProcessCPUTime the CPU column would count the calling thread alone.
BENCHMARK(FSR2Dispatch)->Name("FSR2Dispatch/1600")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LanczosCasDispatch)->Name("LanczosCasDispatch/1600")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneTapFloor)->Name("OneTapFloor/1600")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
