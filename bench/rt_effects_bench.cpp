// GPU time of the five traced effects after the shadows (reflections, ambient occlusion, global illumination,
// translucency and caustics) at 160 x 90 on a floor with a box and a sun, recorded through the render system's
// effect dispatch and submitted and waited for, beside a floor that records the same five pipelines bare on the
// set written once, with the same launch sizes and barriers. Run under a display (Xvfb) from the build folder.
#include <benchmark/benchmark.h>

#include <memory>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"
#include "Platform/GLFWWindow.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTTranslucency.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace {

using namespace Orvek;

// hx, hy and hz are half extents, so Box(6, 0.05, 6) spans -6 to 6 in x and z and -0.05 to 0.05 in
// y. The eight corners are shared between faces: 36 indices make the 12 triangles.
ECS::MeshComponent Box(float hx, float hy, float hz)
{
    ECS::MeshComponent mesh;
    const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& corner : corners) {
        ECS::Vertex vertex;
        vertex.position = {corner[0] * hx, corner[1] * hy, corner[2] * hz};
        mesh.vertices.push_back(vertex);
    }
    mesh.indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 4, 7, 7, 3, 0,
                    1, 5, 6, 6, 2, 1, 3, 2, 6, 6, 7, 3, 0, 1, 5, 5, 4, 0};
    return mesh;
}

struct EffectScene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
    std::unique_ptr<ECS::World> world;
    // Both pointers are borrowed: the world hands them out and nothing here deletes them. They
    // stay null when the constructor returns early, which is what Ready and the destructor test.
    ECS::RenderSystem* system = nullptr;
    ECS::RayTracingPass* pass = nullptr;
    Renderer::RenderCamera camera;

    // Any failed step returns at once and leaves the scene half built, with no error reported. A
    // caller must therefore ask Ready before it touches pass or records anything.
    EffectScene(uint32_t width, uint32_t height)
    {
        WindowProps props;
        props.width = width;
        props.height = height;
        window.reset(CreateWindow(props));
        if (!window) {
            return;
        }
        renderer = std::make_unique<Renderer::VulkanRenderer>();
        if (!renderer->Initialize(window.get())) {
            return;
        }
        world = std::make_unique<ECS::World>();
        system = world->AddSystem<ECS::RenderSystem>(world.get(), renderer.get());
        camera.SetPerspective(60.0f, static_cast<float>(width) / static_cast<float>(height), 0.1f, 100.0f);
        camera.SetLookAt({3.0f, 3.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
        system->SetSkipBatchingAndClusteredLights(true);
        system->SetRayTracingEnabled(true);
        system->Initialize();
        pass = system->FindPass<ECS::RayTracingPass>();
        // The pass can exist without having started. It is then kept as it is, and Ready turns the
        // scene down through IsStarted.
        if (pass == nullptr || !pass->IsStarted()) {
            return;
        }
        // The current settings are read, changed and applied as a whole, so each field not named
        // here keeps its value.
        ECS::RenderSystemSettings settings = system->GetSettings();
        settings.rtEnabled = true;
        settings.aaMode = ECS::AntiAliasingMode::None;
        settings.rayTracing.shadowsEnabled = false; // the five effects alone
        settings.rayTracing.giEnabled = true;
        system->ApplySettings(settings);
        // These two effects are switched on through their own flags. Both pointers are tested
        // first, so if either is missing neither is enabled, and Ready later fails on the null
        // one.
        if (pass->GetTranslucency() != nullptr && pass->GetCaustics() != nullptr) {
            pass->GetTranslucency()->enabled = true;
            pass->GetCaustics()->enabled = true;
        }
        // The floor's centre lies at y = -0.05 with a half height of 0.05, so its top is at y = 0.
        // The box, centred at 0.5 with a half height of 0.5, stands exactly on it and reaches y =
        // 1.
        AddMesh(Box(6.0f, 0.05f, 6.0f), {0.0f, -0.05f, 0.0f});
        AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 0.5f, 0.0f});
        const ECS::Entity sun = world->CreateEntity();
        ECS::TransformComponent transform;
        // 45 degrees about -Z combined with 90 degrees about -Y. Quaternion products do not
        // commute, so swapping the factors would point the sun elsewhere.
        transform.rotation = Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
                             Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f);
        world->AddComponent(sun, transform);
        ECS::LightComponent light;
        light.type = 0;
        world->AddComponent(sun, light);
        for (int i = 0; i < 4; ++i) { // structures and both frames' sets are made on the first frames
            // The loop counts attempts, not frames: when no frame begins, neither Update nor
            // EndFrame runs. Ready checks afterwards that set 0 really was written.
            if (renderer->BeginFrameVulkan()) {
                world->Update(0.0f);
                renderer->EndFrame();
            }
        }
        // The benchmarks record with set 0, which these first frames also use, so their GPU work
        // has to be finished before timing starts.
        renderer->WaitIdle();
    }

    void AddMesh(const ECS::MeshComponent& mesh, const Math::Vector3& position)
    {
        const ECS::Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world->AddComponent(entity, transform);
        world->AddComponent(entity, mesh);
        world->AddComponent(entity, ECS::MaterialComponent{});
    }

    // pass is tested for null before it is dereferenced. Set 0 is the one both benchmarks trace
    // with, and all five effects must exist because the floor calls Dispatch through each pointer.
    bool Ready() const
    {
        return pass != nullptr && pass->IsStarted() && pass->IsSetWritten(0) && pass->GetReflections() != nullptr &&
               pass->GetAmbientOcclusion() != nullptr && pass->GetGlobalIllumination() != nullptr &&
               pass->GetTranslucency() != nullptr && pass->GetCaustics() != nullptr;
    }

    /// What both sides record around their traces: the wait on the last traces and the depth made readable and
    /// back, as the render system's frame does.
    void Around(VkCommandBuffer cmd, bool before) const
    {
        const VkImage depth = renderer->swapchain->depthImage;
        const VkFormat format = renderer->swapchain->depthFormat;
        // A barrier on a combined depth-stencil image has to name both aspects, while a depth-only
        // format such as VK_FORMAT_D32_SFLOAT has no stencil aspect to name.
        const VkImageAspectFlags aspect =
            VK_IMAGE_ASPECT_DEPTH_BIT | (format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT
                                             ? VK_IMAGE_ASPECT_STENCIL_BIT
                                             : 0);
        constexpr VkPipelineStageFlags kTrace = VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR;
        if (before) {
            // A global barrier from trace to trace: what earlier traces wrote becomes visible to
            // the reads and writes of the ones recorded next.
            VkMemoryBarrier previous{};
            previous.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            previous.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            previous.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            vkCmdPipelineBarrier(cmd, kTrace, kTrace, 0, 1, &previous, 0, nullptr, 0, nullptr);
            Renderer::RecordImageBarrier(cmd, depth, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                                         VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                                         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                                         VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, kTrace);
            return;
        }
        // The traces only read the depth, so there is no write to make available and the source
        // access is 0. The layout must go back to the attachment one, because the next call with
        // before set names it as the old layout.
        Renderer::RecordImageBarrier(cmd, depth, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                                     VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
                                     VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, kTrace,
                                     VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);
    }

    // The order matters: the GPU goes idle first, the system shuts down while the world still
    // exists, and the world goes before the renderer it was given. The window is declared first,
    // so it is destroyed last. The null tests cover a constructor that returned early.
    ~EffectScene()
    {
        if (renderer) {
            renderer->WaitIdle();
        }
        if (system != nullptr) {
            system->Shutdown();
        }
        world.reset();
        if (renderer) {
            renderer->Shutdown();
        }
    }
};

template <typename Record>
void SubmitEach(benchmark::State& state, EffectScene& scene, Record record)
{
    Renderer::VulkanContext* context = scene.renderer->context.get();
    for (auto _ : state) {
        // Making and beginning the command buffer stays off the clock. Recording, submitting and
        // waiting are timed.
        state.PauseTiming();
        Renderer::OneTimeCommands commands(context);
        commands.Begin("trace the effects");
        state.ResumeTiming();
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        scene.Around(cmd, true);
        record(cmd);
        scene.Around(cmd, false);
        benchmark::DoNotOptimize(commands.SubmitAndWait());
    }
    // One item per pixel and effect: at width 160 that is 160 * 90 * 5 = 72,000 items per
    // iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * 90 * 5);
}

void BM_EffectPasses(benchmark::State& state)
{
    // The scene is built before the timing loop, so starting the device and building the
    // structures is not measured.
    EffectScene scene(static_cast<uint32_t>(state.range(0)), 90);
    if (!scene.Ready()) {
        state.SkipWithError("no ray-tracing device");
        return;
    }
    SubmitEach(state, scene, [&](VkCommandBuffer cmd) { scene.pass->DispatchRTEffects(cmd, 0, scene.camera, false); });
}

void BM_EffectPassesFloor(benchmark::State& state)
{
    EffectScene scene(static_cast<uint32_t>(state.range(0)), 90);
    if (!scene.Ready()) {
        state.SkipWithError("no ray-tracing device");
        return;
    }
    ECS::RayTracingPass& pass = *scene.pass;
    Renderer::RTEffectPass* const effects[] = {pass.GetReflections(), pass.GetAmbientOcclusion(),
                                               pass.GetGlobalIllumination(), pass.GetTranslucency(),
                                               pass.GetCaustics()};
    // Fetched once, outside the loop: it is the set Ready found written, and the loop below
    // neither looks it up nor writes it again.
    const VkDescriptorSet set = pass.GetSet(0);
    // One default-built set of parameters serves the five effects in each iteration, so the floor
    // computes none while timed.
    const Renderer::RTFrameParams params;
    SubmitEach(state, scene, [&](VkCommandBuffer cmd) {
        for (Renderer::RTEffectPass* effect : effects) {
            effect->Dispatch(cmd, set, params);
        }
    });
}

} // namespace

// The argument is the window width; the height is fixed at 90. Real time is used because the
// calling thread blocks while the GPU works, and its own CPU time would miss that.
BENCHMARK(BM_EffectPasses)->Arg(160)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EffectPassesFloor)->Arg(160)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
