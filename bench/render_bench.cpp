// CPU time to record one main-pass frame of many mesh entities, beside an empty frame in the same run.
// Run under a display (Xvfb) from the build folder, where bin/shaders holds the compiled shaders.
#include <benchmark/benchmark.h>

#include <memory>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/World.h"
#include "Platform/GLFWWindow.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace {

using namespace Orvek;

ECS::MeshComponent SmallQuad()
{
    ECS::MeshComponent mesh;
    mesh.vertices.resize(4);
    mesh.vertices[1].position = {0.2f, 0.0f, 0.0f};
    mesh.vertices[2].position = {0.2f, 0.2f, 0.0f};
    mesh.vertices[3].position = {0.0f, 0.2f, 0.0f};
    for (ECS::Vertex& vertex : mesh.vertices) {
        vertex.normal = {0.0f, 0.0f, 1.0f};
    }
    mesh.indices = {0, 1, 2, 2, 3, 0};
    return mesh;
}

struct Scene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
    std::unique_ptr<ECS::World> world;
    ECS::RenderSystem* system = nullptr;
    Renderer::RenderCamera camera;

    explicit Scene(int entities)
    {
        WindowProps props;
        props.width = 640;
        props.height = 360;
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
        camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 500.0f);
        camera.SetLookAt({0.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->camera = &camera;
        system->Initialize();
        if (auto* transform = world->GetComponent<ECS::TransformComponent>(system->defaultMeshEntity)) {
            transform->visible = false;
        }
        const ECS::MeshComponent quad = SmallQuad();
        for (int i = 0; i < entities; ++i) {
            const ECS::Entity entity = world->CreateEntity();
            ECS::TransformComponent transform;
            transform.position = {static_cast<float>(i % 100) * 0.3f - 15.0f, static_cast<float>(i / 100 % 100) * 0.3f - 15.0f,
                                  -static_cast<float>(i / 10000)};
            world->AddComponent(entity, transform);
            world->AddComponent(entity, quad);
            ECS::MaterialComponent material;
            material.alphaMode = i % 3 == 0 ? 2 : 0; // a blended share sorts behind the opaque draws
            world->AddComponent(entity, material);
        }
        for (int i = 0; i < 3; ++i) { // buffers and material records are built on the first frames
            Frame();
        }
    }

    ~Scene()
    {
        if (system != nullptr) {
            system->Shutdown();
        }
        world.reset();
        if (renderer) {
            renderer->Shutdown();
        }
    }

    void Frame()
    {
        if (renderer->BeginFrameVulkan()) {
            world->Update(0.0f);
            renderer->EndFrame();
        }
    }
};

void RecordFrame(benchmark::State& state)
{
    const int entities = static_cast<int>(state.range(0));
    Scene scene(entities);
    if (scene.system == nullptr || !scene.system->initialized) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const bool begun = scene.renderer->BeginFrameVulkan();
        state.ResumeTiming();
        if (begun) {
            scene.world->Update(0.0f); // the render system records the frame
        }
        state.PauseTiming();
        if (begun) {
            scene.renderer->EndFrame();
        }
        state.ResumeTiming();
    }
    state.counters["draws"] = static_cast<double>(scene.system->frameRenderer->frameStats[0]);
    if (entities > 0) {
        state.counters["per_entity"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * entities,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// The empty frame is the floor: the same frame update with no mesh entity to draw.
BENCHMARK(RecordFrame)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30);

} // namespace

BENCHMARK_MAIN();
