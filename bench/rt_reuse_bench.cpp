// Time (wall and whole-process CPU: lavapipe runs the shaders on its own threads) to record, submit and wait for
// one frame's filtering of the traced effects at 320 x 180: temporal reuse of four signals, the SVGF denoiser on
// six and the composite, through RTTemporalReuse, SVGFDenoiser and RTCompositor; beside a floor that dispatches
// the same embedded modules bare: every set written once up front, the same groups, barriers and copies. Run
// headless.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "Renderer/RayTracing/RTCompositor.h"
#include "Renderer/RayTracing/RTComputeShader.h"
#include "Renderer/RayTracing/RTTemporalReuse.h"
#include "Renderer/RayTracing/SVGFDenoiser.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace {

using namespace Orvek;
using Renderer::RTSampledView;

// The order of the signals is a contract: IsVisibility takes 0 and 1 as single-channel, temporal
// reuse runs over 0 to 3, and CompositeSet picks 0 to 3 by index. Moving one means changing all of
// these.
constexpr int kSignals = 6; // shadows, AO (R16), reflections, GI, translucency, caustics (RGBA16)

bool IsVisibility(int signal) { return signal < 2; }

/// The headless context and the frame's images: six signals, the guides and the composite target.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    Renderer::VulkanContext context;
    std::vector<std::unique_ptr<Renderer::VulkanImage>> signals;
    std::unique_ptr<Renderer::VulkanImage> depth, normal, motion, scene;
    // Becomes true only when the clears were submitted and waited for. Each early return leaves it
    // false, and the benchmarks must test it before they use an image.
    bool ready = false;

    explicit Frame(uint32_t w, uint32_t h) : width(w), height(h)
    {
        // Has to be set before Initialize, as there is no window here to make a surface from.
        context.headless = true;
        if (!context.Initialize()) {
            return;
        }
        auto make = [&](VkFormat format) {
            auto image = std::make_unique<Renderer::VulkanImage>(&context);
            Renderer::ImageDesc desc;
            desc.format = format;
            desc.width = width;
            desc.height = height;
            // Storage for the filters' writes, sampled for their reads, and transfer destination
            // for the clear below.
            desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
            // A failed creation becomes a null pointer, which is tested before anything is
            // recorded for that image.
            return image->Create(desc) ? std::move(image) : nullptr;
        };
        for (int i = 0; i < kSignals; ++i) {
            signals.push_back(make(IsVisibility(i) ? VK_FORMAT_R16_SFLOAT : VK_FORMAT_R16G16B16A16_SFLOAT));
        }
        depth = make(VK_FORMAT_R32_SFLOAT);
        normal = make(VK_FORMAT_R8G8B8A8_UNORM);
        motion = make(VK_FORMAT_R16G16_SFLOAT);
        scene = make(VK_FORMAT_R16G16B16A16_SFLOAT);
        Renderer::OneTimeCommands commands(&context);
        // The tests short-circuit, so the command buffer begins only when the four guide images
        // exist. The signals are tested in the loop that collects them.
        if (!depth || !normal || !motion || !scene || !commands.Begin("rt reuse bench images")) {
            return;
        }
        std::vector<Renderer::VulkanImage*> all = {depth.get(), normal.get(), motion.get(), scene.get()};
        for (const auto& signal : signals) {
            if (!signal) {
                return;
            }
            all.push_back(signal.get());
        }
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        uint32_t seed = 1;
        for (Renderer::VulkanImage* image : all) {
            // A fixed seed and wrapping 32-bit arithmetic give both benchmarks the same input on
            // each run. The first step yields 1015568748; the shift keeps 24 bits, 3967065, which
            // a float holds exactly, and dividing by 2^24 gives about 0.236. The result stays in
            // [0, 1).
            seed = seed * 1664525u + 1013904223u;
            const float v = static_cast<float>(seed >> 8) / 16777216.0f;
            const VkClearColorValue value{{v, 0.5f * v, 1.0f - v, 1.0f}};
            // The images are new, so the undefined old layout discards nothing and there is no
            // earlier access to wait for. The general layout serves the clear, sampling and
            // storage writes alike.
            Renderer::RecordImageBarrier(commands.GetCommandBuffer(), image->GetImage(), VK_IMAGE_ASPECT_COLOR_BIT,
                                         VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0,
                                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                         VK_PIPELINE_STAGE_TRANSFER_BIT);
            vkCmdClearColorImage(commands.GetCommandBuffer(), image->GetImage(), VK_IMAGE_LAYOUT_GENERAL, &value, 1,
                                 &range);
        }
        Renderer::ComputeToComputeBarrier(commands.GetCommandBuffer());
        ready = commands.SubmitAndWait();
    }
    // Members are destroyed only after this body ends, when the context is already shut down. The
    // images are therefore released here first, while the device they belong to still exists.
    ~Frame()
    {
        signals.clear();
        depth.reset();
        normal.reset();
        motion.reset();
        scene.reset();
        context.Shutdown();
    }
    // Reports the layout in which the constructor left the images. A signal can be sampled and
    // written as storage in the same layout, so no transition is needed between the two uses.
    RTSampledView Sampled(const Renderer::VulkanImage& image) const
    {
        return {image.GetView(), VK_IMAGE_LAYOUT_GENERAL};
    }
};

/// The composite's bindings of the shared set (1, 5 to 8), written once.
struct CompositeSet {
    Renderer::VulkanOwned<VkDescriptorSetLayout> layout;
    Renderer::VulkanOwned<VkDescriptorPool> pool;
    // Allocated from the pool and freed along with it, so it needs no owner of its own.
    VkDescriptorSet set = VK_NULL_HANDLE;

    explicit CompositeSet(Frame& frame)
    {
        const VkDevice device = frame.context.device;
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        // The binding numbers have gaps, and they must agree with the numbers table below that the
        // writes use.
        for (const uint32_t binding : {1u, 5u, 6u, 7u, 8u}) {
            bindings.push_back(
                Renderer::SetBinding(binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT));
        }
        layout.Reset(&frame.context, Renderer::CreateSetLayout(device, bindings));
        // Sized exactly: one set holding five storage images, one for each binding above.
        pool.Reset(&frame.context, Renderer::CreateDescriptorPool(device, 1, {{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 5}}));
        set = Renderer::AllocateDescriptorSet(device, pool.Get(), layout.Get());
        // Paired by position with the numbers below: the scene goes to 1, shadows to 5,
        // reflections to 6, ambient occlusion to 7 and global illumination to 8. Signals 2 and 1
        // are thus swapped against their index order. Signals 4 and 5 are not bound here.
        const VkImageView views[5] = {frame.scene->GetView(), frame.signals[0]->GetView(), frame.signals[2]->GetView(),
                                      frame.signals[1]->GetView(), frame.signals[3]->GetView()};
        const uint32_t numbers[5] = {1, 5, 6, 7, 8};
        for (int i = 0; i < 5; ++i) {
            const VkDescriptorImageInfo info{VK_NULL_HANDLE, views[i], VK_IMAGE_LAYOUT_GENERAL};
            VkWriteDescriptorSet write{};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.dstBinding = numbers[i];
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            write.pImageInfo = &info;
            // The call reads the write and its image info before it returns, so both may be locals
            // of this iteration.
            vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        }
    }
};

// The clock adds up the CPU time of all threads in the process, so shader work on worker threads
// counts, and it can run faster than wall time. Only the difference between two readings is used.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Submits and waits for each iteration's recording, counting the process's CPU time beside the wall time.
template <typename Record>
void Measure(benchmark::State& state, Frame& frame, Record record)
{
    // One frame first: the histories become valid and the denoiser makes its signals' images.
    {
        // The block ends the life of the warm-up's command object before timing starts.
        Renderer::OneTimeCommands commands(&frame.context);
        if (!commands.Begin("rt reuse bench warm-up")) {
            state.SkipWithError("no command buffer");
            return;
        }
        record(commands.GetCommandBuffer());
        commands.SubmitAndWait();
    }
    double cpu = 0.0;
    for (auto _ : state) {
        // Read before the command object exists, so making it, recording, submitting and waiting
        // all count. The sum is taken before the object is destroyed at the end of the body, so
        // its destruction falls in the wall time alone.
        const double start = ProcessSeconds();
        Renderer::OneTimeCommands commands(&frame.context);
        if (!commands.Begin("rt reuse bench")) {
            // Returning right after the skip also leaves out the counter below, which would
            // otherwise be an average over an incomplete run.
            state.SkipWithError("no command buffer");
            return;
        }
        record(commands.GetCommandBuffer());
        if (!commands.SubmitAndWait()) {
            state.SkipWithError("submit failed");
            return;
        }
        cpu += ProcessSeconds() - start;
    }
    // Mean milliseconds per iteration: 0.6 s of CPU time over 20 iterations reports 30. The
    // division is done here, so the default flags keep the library from scaling the value again.
    state.counters["process_cpu_ms"] =
        benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()), benchmark::Counter::kDefaults);
}

void BM_ReuseAndDenoise(benchmark::State& state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    // The height follows from 16:9, and multiplying first keeps the integer division exact here:
    // 320 * 9 / 16 = 180.
    Frame frame(width, width * 9 / 16);
    if (!frame.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // The filters and the composite set are declared after the frame, so they are destroyed before
    // it. The frame's destructor shuts down the context that they hold.
    Renderer::RTTemporalReuse reuse(&frame.context);
    Renderer::SVGFDenoiser denoiser(&frame.context);
    Renderer::RTCompositor compositor(&frame.context);
    CompositeSet composite(frame);
    // The compositor is given the layout from which composite.set was allocated, so that the set
    // fits its pipeline when Composite binds it.
    if (!reuse.Initialize(frame.width, frame.height) || !denoiser.Initialize(frame.width, frame.height) ||
        !compositor.Initialize(composite.layout.Get())) {
        state.SkipWithError("filters did not start");
        return;
    }
    reuse.enabled = true;
    const RTSampledView depth = frame.Sampled(*frame.depth);
    const RTSampledView normal = frame.Sampled(*frame.normal);
    const RTSampledView motion = frame.Sampled(*frame.motion);
    using Process = void (Renderer::RTTemporalReuse::*)(VkCommandBuffer, const RTSampledView&, const RTSampledView&,
                                                        const RTSampledView&, const RTSampledView&, VkImageView);
    // In the order of signals 0 to 3, since the loop below uses one index for both the function
    // and its image.
    const Process processes[4] = {&Renderer::RTTemporalReuse::ProcessShadows, &Renderer::RTTemporalReuse::ProcessAO,
                                  &Renderer::RTTemporalReuse::ProcessReflections,
                                  &Renderer::RTTemporalReuse::ProcessGI};
    Measure(state, frame, [&](VkCommandBuffer cmd) {
        // Input and output are the same image, so each signal is filtered in place. Nothing resets
        // the signals between iterations: each frame starts from what the one before it left.
        for (int i = 0; i < 4; ++i) {
            (reuse.*processes[i])(cmd, frame.Sampled(*frame.signals[i]), depth, normal, motion,
                                  frame.signals[i]->GetView());
        }
        // Signals 0 to 3 arrive here already reused, while 4 and 5 come straight from the frame.
        // The format decides the entry point, and the output again overwrites the input.
        for (int i = 0; i < kSignals; ++i) {
            const RTSampledView input = frame.Sampled(*frame.signals[i]);
            if (IsVisibility(i)) {
                denoiser.DenoiseVisibility(cmd, input, depth, normal, motion, frame.signals[i]->GetView());
            } else {
                denoiser.DenoiseRadiance(cmd, input, depth, normal, motion, frame.signals[i]->GetView());
            }
        }
        // The flags equal the enableFlags that BareFilters::Record pushes, so both sides ask the
        // same of the composite.
        compositor.Composite(cmd, composite.set, frame.width, frame.height, 15);
    });
}

/// The same modules with their own layouts, one set per dispatch written once, the same barriers.
struct BareFilters {
    using VulkanOwnedPipeline = Renderer::VulkanOwned<VkPipeline>;

    // A reference, so the frame must outlive this object. The benchmark ensures that by declaring
    // the frame first.
    Frame& frame;
    Renderer::VulkanSampler sampler;       ///< the denoiser's: nearest
    Renderer::VulkanSampler linearSampler; ///< the temporal reuse's
    Renderer::VulkanOwned<VkDescriptorSetLayout> reuseLayout, svgfLayout;
    Renderer::VulkanOwned<VkPipelineLayout> reusePipelineLayout, svgfPipelineLayout, compositePipelineLayout;
    Renderer::VulkanOwned<VkDescriptorPool> pool;
    Renderer::VulkanOwned<VkPipeline> reuseSingle, reuseColour, temporal, variance, wavelet, copySingle, copyColour,
        composite;
    // Owns every image that the raw pointers below refer to. Holding them by unique_ptr keeps
    // those pointers valid when the vector grows.
    std::vector<std::unique_ptr<Renderer::VulkanImage>> images; // histories, moments, confidence, shared
    VkDescriptorSet reuseSets[4] = {};
    VkDescriptorSet svgfSets[kSignals] = {};
    Renderer::VulkanImage* reuseHistory[4] = {};
    Renderer::VulkanImage* svgfHistory[kSignals] = {};
    Renderer::VulkanImage* svgfMoments[kSignals] = {};
    // Shared by all six signals, unlike the histories and moments, so the signals' passes have to
    // run one after another.
    Renderer::VulkanImage *variance_ = nullptr, *ping = nullptr, *pong = nullptr;
    bool ready = false;

    // compositeLayout must be the layout from which the set later passed to Record was allocated.
    // A failed step leaves ready false, and Record must not be called then.
    BareFilters(Frame& f, VkDescriptorSetLayout compositeLayout)
        : frame(f), sampler(&f.context), linearSampler(&f.context)
    {
        Renderer::VulkanContext* context = &frame.context;
        const VkDevice device = context->device;
        Renderer::SamplerDesc desc;
        desc.addressModeU = desc.addressModeV = desc.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        desc.maxLod = 0.0f;
        sampler.Create(desc);
        // Only the filters change for the second sampler; the clamped addressing and the single
        // mip level carry over from the first.
        desc.magFilter = desc.minFilter = VK_FILTER_LINEAR;
        linearSampler.Create(desc);
        // Bindings 0 to 3 are sampled images and the rest storage images: 7 bindings make 4 and 3,
        // 10 make 4 and 6. The write lambda and the pool sizes below rely on the same split.
        auto layoutOf = [&](uint32_t count) {
            std::vector<VkDescriptorSetLayoutBinding> bindings;
            for (uint32_t b = 0; b < count; ++b) {
                bindings.push_back(Renderer::SetBinding(
                    b, b < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                    VK_SHADER_STAGE_COMPUTE_BIT));
            }
            return Renderer::CreateSetLayout(device, bindings);
        };
        reuseLayout.Reset(context, layoutOf(7));
        svgfLayout.Reset(context, layoutOf(10));
        // The push range is sized from the structs that Record pushes, so a change to one of them
        // changes the range with it.
        auto pipelineLayout = [&](VkDescriptorSetLayout set, uint32_t bytes) {
            return Renderer::CreatePipelineLayout(device, {set}, {{VK_SHADER_STAGE_COMPUTE_BIT, 0, bytes}});
        };
        reusePipelineLayout.Reset(context, pipelineLayout(reuseLayout.Get(), sizeof(Renderer::RTTemporalReusePush)));
        svgfPipelineLayout.Reset(context, pipelineLayout(svgfLayout.Get(), sizeof(Renderer::SVGFPushConstants)));
        compositePipelineLayout.Reset(context, pipelineLayout(compositeLayout, sizeof(Renderer::RTCompositePush)));
        auto pipeline = [&](VulkanOwnedPipeline& out, const char* name, VkPipelineLayout layout) {
            Renderer::EmbeddedPipelineStep failed = Renderer::EmbeddedPipelineStep::None;
            out.Reset(context, Renderer::CreateEmbeddedComputePipeline(context, name, layout, failed));
            return out.Get() != VK_NULL_HANDLE;
        };
        // The chain stops at the first pipeline that cannot be made. The result is carried on in
        // ok through the image creation and tested once, before any handle is used.
        bool ok = pipeline(reuseSingle, "rt_temporal_reuse_r16f.comp", reusePipelineLayout.Get()) &&
                  pipeline(reuseColour, "rt_temporal_reuse_rgba16f.comp", reusePipelineLayout.Get()) &&
                  pipeline(temporal, "svgf_temporal.comp", svgfPipelineLayout.Get()) &&
                  pipeline(variance, "svgf_variance.comp", svgfPipelineLayout.Get()) &&
                  pipeline(wavelet, "svgf_wavelet.comp", svgfPipelineLayout.Get()) &&
                  pipeline(copySingle, "svgf_copy_r16f.comp", svgfPipelineLayout.Get()) &&
                  pipeline(copyColour, "svgf_copy_rgba16f.comp", svgfPipelineLayout.Get()) &&
                  pipeline(composite, "rt_composite.comp", compositePipelineLayout.Get());
        // Counted exactly: 4 + 6 = 10 sets, 4 * 10 = 40 sampled images, and 3 * 4 + 6 * 6 = 48
        // storage images. Another set or binding needs these numbers raised as well.
        pool.Reset(context, Renderer::CreateDescriptorPool(device, 4 + kSignals,
                                                           {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4 * 10},
                                                            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 3 * 4 + 6 * kSignals}}));
        // Returns a pointer even when creation failed. After one failure ok stays false and no
        // further image is created, and the test of ok below returns before any of the pointers is
        // used.
        auto image = [&](VkFormat format) {
            images.push_back(std::make_unique<Renderer::VulkanImage>(context));
            Renderer::ImageDesc d;
            d.format = format;
            d.width = frame.width;
            d.height = frame.height;
            d.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
            ok = ok && images.back()->Create(d);
            return images.back().get();
        };
        // One confidence image is bound in all four reuse sets, which is one reason their
        // dispatches need a barrier between them.
        Renderer::VulkanImage* confidence = image(VK_FORMAT_R8_UNORM);
        for (auto& history : reuseHistory) {
            history = image(VK_FORMAT_R16G16B16A16_SFLOAT);
        }
        // A history and its moments carry over from frame to frame, so each signal needs a pair of
        // its own.
        for (int i = 0; i < kSignals; ++i) {
            svgfHistory[i] = image(VK_FORMAT_R16G16B16A16_SFLOAT);
            svgfMoments[i] = image(VK_FORMAT_R16G16_SFLOAT);
        }
        variance_ = image(VK_FORMAT_R16_SFLOAT);
        ping = image(VK_FORMAT_R16G16B16A16_SFLOAT);
        pong = image(VK_FORMAT_R16G16B16A16_SFLOAT);
        if (!ok || !pool) {
            return;
        }
        const VkImageLayout general = VK_IMAGE_LAYOUT_GENERAL;
        // Each view goes to the binding equal to its position in the list, so the list must have
        // the order and length of the set's layout.
        auto write = [&](VkDescriptorSet set, const std::vector<VkImageView>& views, VkSampler s) {
            std::vector<VkDescriptorImageInfo> infos;
            for (size_t b = 0; b < views.size(); ++b) {
                // A storage image needs no sampler, so only the first four bindings get one.
                infos.push_back({b < 4 ? s : VK_NULL_HANDLE, views[b], general});
            }
            // A second loop, because it takes the addresses of elements in infos: growing that
            // vector while pointers to it were being stored would leave them dangling.
            std::vector<VkWriteDescriptorSet> writes(views.size());
            for (size_t b = 0; b < views.size(); ++b) {
                writes[b] = {};
                writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                writes[b].dstSet = set;
                writes[b].dstBinding = static_cast<uint32_t>(b);
                writes[b].descriptorCount = 1;
                writes[b].descriptorType =
                    b < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
                writes[b].pImageInfo = &infos[b];
            }
            vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
        };
        const VkImageView d = frame.depth->GetView(), n = frame.normal->GetView(), m = frame.motion->GetView();
        for (int i = 0; i < 4; ++i) {
            reuseSets[i] = Renderer::AllocateDescriptorSet(device, pool.Get(), reuseLayout.Get());
            const VkImageView signal = frame.signals[i]->GetView();
            // The signal appears twice, at binding 0 as sampled input and at binding 5 as storage
            // output, which matches the in-place filtering on the other side.
            write(reuseSets[i], {signal, d, n, m, reuseHistory[i]->GetView(), signal, confidence->GetView()},
                  linearSampler.GetSampler());
        }
        for (int i = 0; i < kSignals; ++i) {
            svgfSets[i] = Renderer::AllocateDescriptorSet(device, pool.Get(), svgfLayout.Get());
            const VkImageView signal = frame.signals[i]->GetView();
            // Ten views for the ten bindings: the four sampled ones, then history, moments,
            // variance, ping, pong and, at 9, the signal again as output.
            write(svgfSets[i],
                  {signal, d, n, m, svgfHistory[i]->GetView(), svgfMoments[i]->GetView(), variance_->GetView(),
                   ping->GetView(), pong->GetView(), signal},
                  sampler.GetSampler());
        }
        // Every image starts in the general layout, so each frame keeps its contents.
        Renderer::OneTimeCommands commands(context);
        if (!commands.Begin("rt reuse bench layouts")) {
            return;
        }
        for (const auto& each : images) {
            // These images hold nothing yet, so false is passed here, while Record passes true for
            // the histories and moments that must survive between frames.
            Renderer::ComputeImageToGeneral(commands.GetCommandBuffer(), each->GetImage(), false);
        }
        ready = commands.SubmitAndWait();
    }

    // Records the same sequence as BM_ReuseAndDenoise: reuse of signals 0 to 3, the denoiser on
    // all six, then the composite. It writes no descriptor, since the constructor prepared every
    // set.
    void Record(VkCommandBuffer cmd, VkDescriptorSet compositeSet) const
    {
        // Rounds up to groups of 8 pixels: 320 gives 40 groups and 180 gives 23, which cover 184
        // rows. Plain division would give 22 and leave the last 4 rows undone.
        const uint32_t gx = (frame.width + 7) / 8, gy = (frame.height + 7) / 8;
        for (int i = 0; i < 4; ++i) {
            Renderer::ComputeImageToGeneral(cmd, reuseHistory[i]->GetImage(), true);
            Renderer::RTTemporalReusePush push;
            // Bit 0 marks a single-channel signal: signals 0 and 1 push 3, the other two push 2.
            // The pipeline bound next is picked by the same test, so flag and image format agree.
            push.flags = 2 | (IsVisibility(i) ? 1 : 0);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE,
                              IsVisibility(i) ? reuseSingle.Get() : reuseColour.Get());
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, reusePipelineLayout.Get(), 0, 1, &reuseSets[i],
                                    0, nullptr);
            vkCmdPushConstants(cmd, reusePipelineLayout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
            vkCmdDispatch(cmd, gx, gy, 1);
            // The next dispatch uses the same confidence image, and the denoiser goes on to read
            // the signal just written.
            Renderer::ComputeToComputeBarrier(cmd);
        }
        for (int i = 0; i < kSignals; ++i) {
            // The scratch images carry nothing from one signal to the next, so they get false
            // where the history and moments get true.
            for (Renderer::VulkanImage* shared : {variance_, ping, pong}) {
                Renderer::ComputeImageToGeneral(cmd, shared->GetImage(), false);
            }
            Renderer::ComputeImageToGeneral(cmd, svgfHistory[i]->GetImage(), true);
            Renderer::ComputeImageToGeneral(cmd, svgfMoments[i]->GetImage(), true);
            Renderer::SVGFPushConstants push;
            push.flags = 2 | (IsVisibility(i) ? 1 : 0);
            const VkPipelineLayout layout = svgfPipelineLayout.Get();
            // Captures push by reference, so each run sends the values set just before it. The
            // barrier at its end lets the next pass read what this one wrote.
            auto run = [&](VkPipeline pipeline) {
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
                vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
                vkCmdDispatch(cmd, gx, gy, 1);
                Renderer::ComputeToComputeBarrier(cmd);
            };
            // Bound once per signal: the pipelines that follow share one layout, so the set stays
            // bound while they change.
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &svgfSets[i], 0, nullptr);
            run(temporal.Get());
            run(variance.Get());
            // The step size doubles over five passes, 1, 2, 4, 8 and 16, which widens the
            // wavelet's reach without more samples per pass.
            for (int step = 0; step < 5; ++step) {
                push.stepSize = 1 << step;
                push.iteration = step;
                run(wavelet.Get());
            }
            // The loop leaves iteration at 4, so it is set anew for the copy, while stepSize keeps
            // its last value of 16.
            push.iteration = 1;
            run(IsVisibility(i) ? copySingle.Get() : copyColour.Get());
        }
        Renderer::ComputeToComputeBarrier(cmd);
        Renderer::RTCompositePush push;
        push.enableFlags = 15;
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, composite.Get());
        // The composite has a pipeline layout and a set of its own, so the denoiser's binding
        // cannot serve it.
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, compositePipelineLayout.Get(), 0, 1, &compositeSet,
                                0, nullptr);
        vkCmdPushConstants(cmd, compositePipelineLayout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), &push);
        vkCmdDispatch(cmd, gx, gy, 1);
    }
};

void BM_ReuseAndDenoiseFloor(benchmark::State& state)
{
    const auto width = static_cast<uint32_t>(state.range(0));
    Frame frame(width, width * 9 / 16);
    if (!frame.ready) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // Declared between the frame and the bare filters on purpose: its layout goes into their
    // composite pipeline, and destruction then runs from the filters back to the frame that holds
    // the context.
    CompositeSet composite(frame);
    BareFilters bare(frame, composite.layout.Get());
    if (!bare.ready) {
        state.SkipWithError("bare modules did not start");
        return;
    }
    // The same harness as the other benchmark, warm-up included, so the two differ only in what is
    // recorded.
    Measure(state, frame, [&](VkCommandBuffer cmd) { bare.Record(cmd, composite.set); });
}

} // namespace

// The argument is the width. Wall time is reported because the calling thread mostly waits; the
// process_cpu_ms counter shows the work of the other threads.
BENCHMARK(BM_ReuseAndDenoise)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReuseAndDenoiseFloor)->Arg(320)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
