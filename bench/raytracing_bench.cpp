// CPU time of the ray-tracing frame preparation (instance list, traced materials, the recorded top-level build) for
// many visible mesh entities of 16 shapes, recorded and not submitted, beside a floor that writes the same instance
// and material records from cached matrices into mapped memory and records one top-level build; and a whole traced
// frame at 160 x 90, submitted and waited for. Run under a display (Xvfb) from the build folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Platform/GLFWWindow.h"
#include "Renderer/RayTracing/AccelerationStructure.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace {

using namespace Orvek;

// Three benchmarks run on a real window, renderer and render system, which TracedScene sets up and
// takes down. The constructor draws a few frames first, so that the preparation is timed on a
// scene that has already been drawn. A setup that fails part way leaves an object that is not
// Ready, and each benchmark tests this before it touches the renderer, then skips. The preparation
// and its floor put new commands in place while the timer is paused and time only the CPU work;
// the traced frame goes through the normal frame path and waits for the GPU.
ECS::MeshComponent Box(float size)
{
    ECS::MeshComponent mesh;
    const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (const auto& corner : corners) {
        ECS::Vertex vertex;
        vertex.position = {corner[0] * size, corner[1] * size, corner[2] * size};
        mesh.vertices.push_back(vertex);
    }
    mesh.indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 4, 7, 7, 3, 0,
                    1, 5, 6, 6, 2, 1, 3, 2, 6, 6, 7, 3, 0, 1, 5, 5, 4, 0};
    return mesh;
}

// The destructor's body runs before the members go, and members are destroyed in reverse order, so
// the window outlives the renderer that was initialised with it.
struct TracedScene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
    std::unique_ptr<ECS::World> world;
    // A plain pointer to the system added to the world; it must not be used once the world is
    // reset.
    ECS::RenderSystem* system = nullptr;
    // Stays null when the window or renderer could not be made, which is how Ready sees an early
    // return.
    ECS::RayTracingPass* pass = nullptr;
    // The system is given this member's address, so the scene has to stay where it was built. Its
    // unique_ptr members and its own destructor rule out copies and moves.
    Renderer::RenderCamera camera;

    TracedScene(int entities, uint32_t width, uint32_t height)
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
        camera.SetPerspective(60.0f, static_cast<float>(width) / static_cast<float>(height), 0.1f, 500.0f);
        camera.SetLookAt({0.0f, 40.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
        system->SetSkipBatchingAndClusteredLights(true);
        system->SetRayTracingEnabled(true);
        system->Initialize();
        pass = system->FindPass<ECS::RayTracingPass>();
        // The current settings are read, two fields changed and the whole applied, so the other
        // settings keep their values.
        ECS::RenderSystemSettings settings = system->GetSettings();
        settings.rtEnabled = true;
        settings.aaMode = ECS::AntiAliasingMode::None;
        system->ApplySettings(settings);
        std::vector<ECS::MeshComponent> shapes;
        for (int i = 0; i < 16; ++i) {
            // Half sizes run from 0.05 to 0.20, so the widest box is 0.4 across, the same as the
            // grid spacing, and neighbours do not overlap.
            shapes.push_back(Box(0.05f + 0.01f * static_cast<float>(i)));
        }
        for (int i = 0; i < entities; ++i) {
            const ECS::Entity entity = world->CreateEntity();
            ECS::TransformComponent transform;
            // Rows of 100 along x, 0.4 apart: entity 250 is column 50 of row 2, at x = 50 * 0.4 -
            // 20 = 0 and z = 2 * 0.4 - 20 = -19.2.
            transform.position = {static_cast<float>(i % 100) * 0.4f - 20.0f, 0.0f,
                                  static_cast<float>(i / 100) * 0.4f - 20.0f};
            world->AddComponent(entity, transform);
            world->AddComponent(entity, shapes[static_cast<size_t>(i) % shapes.size()]);
            world->AddComponent(entity, ECS::MaterialComponent{});
        }
        const ECS::Entity sun = world->CreateEntity();
        world->AddComponent(sun, ECS::TransformComponent{});
        ECS::LightComponent light;
        light.type = 0;
        world->AddComponent(sun, light);
        for (int i = 0; i < 3; ++i) { // buffers, structures and the set are made on the first frames
            Frame();
        }
    }

    bool Ready() const { return pass != nullptr && pass->IsStarted(); }

    // A frame that cannot begin is skipped whole, so EndFrame runs only after a successful begin.
    void Frame()
    {
        if (renderer->BeginFrameVulkan()) {
            world->Update(0.0f);
            renderer->EndFrame();
        }
    }

    // The order matters: the GPU must be done with the resources before they are released, the
    // system is shut down while the world still exists, and the renderer goes last because the
    // system was built on it. The null tests cover a constructor that returned early.
    ~TracedScene()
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

void BM_PrepareRTFrame(benchmark::State& state)
{
    TracedScene scene(static_cast<int>(state.range(0)), 160, 90);
    if (!scene.Ready()) {
        state.SkipWithError("no ray-tracing device");
        return;
    }
    Renderer::VulkanContext* context = scene.renderer->context.get();
    ECS::SceneGather gather;
    // Declared after the scene, so the last one is destroyed before the renderer it was made from.
    std::unique_ptr<Renderer::OneTimeCommands> commands; // each dropped unsubmitted, outside the timing
    for (auto _ : state) {
        state.PauseTiming();
        commands = std::make_unique<Renderer::OneTimeCommands>(context);
        commands->Begin("prepare a traced frame");
        state.ResumeTiming();
        // The gather is part of the measured time, as its result feeds the preparation.
        gather.Gather(*scene.world, false, std::nullopt, true);
        benchmark::DoNotOptimize(scene.pass->PrepareRTFrame(commands->GetCommandBuffer(), 0, gather));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PrepareRTFrameFloor(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    // No mesh entities are needed; the scene only supplies a device with ray tracing running.
    TracedScene scene(0, 160, 90);
    if (!scene.Ready()) {
        state.SkipWithError("no ray-tracing device");
        return;
    }
    Renderer::VulkanContext* context = scene.renderer->context.get();
    std::vector<Math::Matrix4> matrices(count);
    for (uint32_t i = 0; i < count; ++i) {
        matrices[i] = Math::Matrix4::Translation({static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)});
    }
    const ECS::MaterialComponent material;
    Renderer::VulkanBuffer records(context);
    // One buffer holds three arrays back to back: instances of 64 bytes, then materials, then
    // simplified materials. With 1,000 entities the materials start at byte 64,000. The 64-bit
    // count keeps the product from wrapping at 32 bits.
    records.Create(uint64_t{count} * (64 + sizeof(Renderer::MaterialSSBO) + sizeof(Renderer::RTSimplifiedMaterial)),
                   VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    auto* instances = static_cast<VkAccelerationStructureInstanceKHR*>(records.Map());
    // These offsets must follow the order and sizes summed in Create above, or the last array
    // would run past the buffer.
    auto* materials = reinterpret_cast<Renderer::MaterialSSBO*>(instances + count);
    auto* simplified = reinterpret_cast<Renderer::RTSimplifiedMaterial*>(materials + count);
    Renderer::TLAS tlas(context, Renderer::RayTracingFunctions::Load(context->device));
    std::unique_ptr<Renderer::OneTimeCommands> commands;
    for (auto _ : state) {
        state.PauseTiming();
        commands = std::make_unique<Renderer::OneTimeCommands>(context);
        commands->Begin("floor of a traced frame");
        state.ResumeTiming();
        for (uint32_t i = 0; i < count; ++i) {
            instances[i] = Renderer::PackInstance(matrices[i], i, 0xFF, 0, 1, 0x1000);
            materials[i] = Renderer::MakeMaterialRecord(material);
            // Derived from the material record just written, so it has to come after that line.
            simplified[i] = ECS::MakeSimplifiedMaterial(materials[i]);
        }
        benchmark::DoNotOptimize(tlas.Build(commands->GetCommandBuffer(), instances, count, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TracedFrame(benchmark::State& state)
{
    TracedScene scene(static_cast<int>(state.range(0)), 160, 90);
    if (!scene.Ready()) {
        state.SkipWithError("no ray-tracing device");
        return;
    }
    for (auto _ : state) {
        scene.Frame();
        // Waiting inside the loop puts the GPU's work into each iteration and keeps frames from
        // overlapping.
        scene.renderer->WaitIdle();
    }
}

} // namespace

BENCHMARK(BM_PrepareRTFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_PrepareRTFrameFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30);
// Wall-clock time is reported because the thread may sleep while it waits for the GPU, which its
// CPU time would not show.
BENCHMARK(BM_TracedFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK_MAIN();
