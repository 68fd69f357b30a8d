// CPU time to record one main-pass frame of many mesh entities (per entity, and on the GPU-driven path with untextured
// and textured materials and with device-generated commands, beside a floor of writing as many object records and one
// indirect-count draw), and the four shadow cascades of as many casters (serial and on the render workers), each beside
// the bare Vulkan calls of as many draws recorded in the same run; and the CPU side of the sprite draw beside a
// sort-and-copy floor. Run under a display (Xvfb) from bin/, whose shaders folder holds the compiled shaders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/World.h"
#include "Effects/SpriteBatchPlan.h"
#include "Math/Quaternion.h"
#include "Platform/GLFWWindow.h"
#include "Renderer/GPUDriven/CullingTypes.h"
#include "Renderer/GPUDriven/DeviceGeneratedCommands.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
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

/// How the main pass draws the meshes: per entity (as the player does), or on the GPU-driven path with untextured
/// materials, with four textures shared round the entities, or untextured with device-generated commands (the
/// validation layer must be off: it predates the extension, and the device is then made without it).
enum class DrawPath { PerEntity = 0, GpuDriven = 1, GpuDrivenTextured = 2, GpuDrivenGenerated = 3 };

struct Scene {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;
    std::unique_ptr<ECS::World> world;
    ECS::RenderSystem* system = nullptr;
    Renderer::RenderCamera camera;
    std::vector<std::unique_ptr<Renderer::Texture>> textures;
    bool generatedCommands = false; ///< the device-generated commands are on

    explicit Scene(int entities, DrawPath path = DrawPath::PerEntity)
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
        system->SetCamera(&camera);
        system->SetSkipBatchingAndClusteredLights(path == DrawPath::PerEntity);
        system->Initialize();
        if (path == DrawPath::GpuDrivenGenerated) {
            Renderer::DeviceGeneratedCommands* dgc =
                system->FindPass<ECS::GPUDrivenPass>()->GetDeviceGeneratedCommands();
            if (dgc == nullptr) {
                return; // RecordFrame reports the device has none
            }
            dgc->SetEnabled(true);
            generatedCommands = true;
        }
        if (path == DrawPath::GpuDrivenTextured) {
            for (int i = 0; i < 4; ++i) {
                const uint8_t pixel[4] = {static_cast<uint8_t>(60 * i), 128, 200, 255};
                auto texture = std::make_unique<Renderer::Texture>(renderer->context.get());
                if (texture->CreateFromData(pixel, 1, 1, 4, VK_FORMAT_R8G8B8A8_SRGB, Renderer::LinearSamplerDesc())) {
                    textures.push_back(std::move(texture));
                }
            }
        }
        if (auto* transform = world->GetComponent<ECS::TransformComponent>(system->GetDefaultMeshEntity())) {
            transform->visible = false;
        }
        const ECS::MeshComponent quad = SmallQuad();
        for (int i = 0; i < entities; ++i) {
            const ECS::Entity entity = world->CreateEntity();
            ECS::TransformComponent transform;
            transform.position = {static_cast<float>(i % 100) * 0.3f - 15.0f,
                                  static_cast<float>(i / 100 % 100) * 0.3f - 15.0f, -static_cast<float>(i / 10000)};
            world->AddComponent(entity, transform);
            world->AddComponent(entity, quad);
            ECS::MaterialComponent material;
            material.alphaMode = i % 3 == 0 ? ECS::AlphaMode::Blended
                                            : ECS::AlphaMode::Opaque; // a blended share sorts behind the opaque draws
            if (!textures.empty()) {
                // As a resolved texture path leaves the material.
                material.loadedBaseColorTexture = textures[static_cast<size_t>(i) % textures.size()].get();
                material.baseColorTexture = 1;
                material.texturesDirty = false;
            }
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
    const auto path = static_cast<DrawPath>(state.range(1));
    Scene scene(entities, path);
    if (scene.system == nullptr || !scene.system->IsInitialized()) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    if (path == DrawPath::GpuDrivenGenerated && !scene.generatedCommands) {
        state.SkipWithError("no device-generated commands (run without ORVEK_VULKAN_VALIDATION)");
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
    state.counters["draws"] = static_cast<double>(scene.system->GetFrameRenderer()->frameStats.drawCalls);
    if (entities > 0) {
        state.counters["per_entity"] = benchmark::Counter(static_cast<double>(state.iterations()) * entities,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// The floor: the bare Vulkan calls one mesh draw needs (push block, buffers, draw; the set is bound once per
// view), recorded N times into the same frame with the render system's own pipeline and buffers.
void BareDrawCalls(benchmark::State& state)
{
    const int draws = static_cast<int>(state.range(0));
    Scene scene(1);
    if (scene.system == nullptr || !scene.system->IsInitialized()) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    ECS::RenderSystem& rs = *scene.system;
    const std::vector<VkDescriptorSet>& frameSets = *rs.FrameResources().frameSets;
    const ECS::Entity entity = scene.world->GetEntitiesWith<ECS::MeshComponent>().back();
    const ECS::EntityGPUBuffers& record = rs.FrameResources().entities->GetRecords().at(ECS::EntityIndex(entity));
    const bool merged = record.mergedRange.valid;
    const VkBuffer vertexBuffer =
        merged ? rs.FrameResources().entities->GetMergedGeometry()->GetVertexBuffer()->GetBuffer()
               : record.vertexBuffer->GetBuffer();
    const VkBuffer indexBuffer = merged
                                     ? rs.FrameResources().entities->GetMergedGeometry()->GetIndexBuffer()->GetBuffer()
                                     : record.indexBuffer->GetBuffer();
    const VkPipelineLayout layout = rs.FindPass<ECS::MeshPass>()->GetPipeline()->GetLayout();
    const uint8_t push[128] = {};
    for (auto _ : state) {
        state.PauseTiming();
        const bool begun = scene.renderer->BeginFrameVulkan();
        if (begun) {
            scene.renderer->BeginMainRenderPass();
        }
        state.ResumeTiming();
        if (begun) {
            const VkCommandBuffer commandBuffer = scene.renderer->GetCurrentCommandBuffer();
            const VkDescriptorSet set = frameSets[scene.renderer->GetCurrentFrame()];
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                              rs.FindPass<ECS::MeshPass>()->GetPipeline()->GetPipeline());
            const uint32_t bonesOffset = 0; // the bones binding is dynamic
            vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1,
                                    &bonesOffset);
            for (int i = 0; i < draws; ++i) {
                const VkDeviceSize vertexOffset = 0;
                vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   sizeof(push), push);
                vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &vertexOffset);
                vkCmdBindIndexBuffer(commandBuffer, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
                vkCmdDrawIndexed(commandBuffer, 6, 1, merged ? record.mergedRange.firstIndex : 0,
                                 merged ? static_cast<int32_t>(record.mergedRange.vertexOffset) : 0, 0);
            }
        }
        state.PauseTiming();
        if (begun) {
            scene.renderer->EndFrame();
        }
        state.ResumeTiming();
    }
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * draws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The GPU-driven path's floor: N object records written from cached matrices into a mapped buffer, and one
// indirect-count draw recorded with the render system's pipeline and merged buffers.
void GpuDrivenFloor(benchmark::State& state)
{
    const int objects = static_cast<int>(state.range(0));
    Scene scene(1);
    if (scene.system == nullptr || !scene.system->IsInitialized() || scene.system->GetGpuCulling() == nullptr) {
        state.SkipWithError("no Vulkan renderer with GPU culling");
        return;
    }
    ECS::RenderSystem& rs = *scene.system;
    const std::vector<VkDescriptorSet>& frameSets = *rs.FrameResources().frameSets;
    const Renderer::GPUCullingSystem& culling = *rs.GetGpuCulling();
    Renderer::VulkanBuffer records(scene.renderer->context.get());
    if (!records.Create(static_cast<uint64_t>(objects) * sizeof(Renderer::ObjectData),
                        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) ||
        records.Map() == nullptr) {
        state.SkipWithError("no object buffer");
        return;
    }
    auto* mapped = static_cast<Renderer::ObjectData*>(records.Map());
    std::vector<Math::Matrix4> matrices(static_cast<size_t>(objects));
    for (int i = 0; i < objects; ++i) {
        matrices[static_cast<size_t>(i)] = Math::Matrix4::Translation({static_cast<float>(i % 100), 0.0f, 0.0f});
    }
    const VkPipelineLayout layout = rs.FindPass<ECS::MeshPass>()->GetPipeline()->GetLayout();
    const Renderer::MergedGeometryBuffer* merged = rs.FrameResources().entities->GetMergedGeometry();
    uint8_t push[128] = {};
    const float indirect = -1.0f;
    std::memcpy(push + 112, &indirect, sizeof(indirect));
    for (auto _ : state) {
        state.PauseTiming();
        const bool begun = scene.renderer->BeginFrameVulkan();
        if (begun) {
            scene.renderer->BeginMainRenderPass();
        }
        state.ResumeTiming();
        for (int i = 0; i < objects; ++i) {
            Renderer::ObjectData& record = mapped[i];
            record.model = matrices[static_cast<size_t>(i)];
            record.prevModel = matrices[static_cast<size_t>(i)];
            record.flags = 0;
            record.teleported = 0;
        }
        if (begun && merged != nullptr) {
            const VkCommandBuffer commandBuffer = scene.renderer->GetCurrentCommandBuffer();
            const VkDescriptorSet set = frameSets[scene.renderer->GetCurrentFrame()];
            const uint32_t boneOffset = 0;
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                              rs.FindPass<ECS::MeshPass>()->GetPipeline()->GetPipeline());
            vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, &boneOffset);
            merged->Bind(commandBuffer);
            vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof(push), push);
            vkCmdDrawIndexedIndirectCount(commandBuffer, culling.GetIndirectDrawBuffer(), 0,
                                          culling.GetDrawCountBuffer(), 0, culling.maxObjects, 20);
        }
        benchmark::DoNotOptimize(mapped);
        state.PauseTiming();
        if (begun) {
            scene.renderer->EndFrame();
        }
        state.ResumeTiming();
    }
}

// CPU side of the sprite draw: gather, sort, instance building and batching of N sprites over 16 textures, and
// their copy into an instance region (as the renderer writes its mapped buffer).
void Sprites(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    ECS::World world;
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f};
        world.AddComponent(entity, transform);
        ECS::Sprite2DComponent sprite;
        sprite.texturePath = "sprites/sheet" + std::to_string(random() % 16) + ".png";
        sprite.sortingLayer = static_cast<int32_t>(random() % 4);
        sprite.orderInLayer = static_cast<int32_t>(random() % 8);
        world.AddComponent(entity, sprite);
    }
    Effects::SpriteFramePlan plan;
    std::vector<Effects::SpriteSource> sources;
    std::vector<Effects::SpriteInstance> mapped(static_cast<size_t>(count));
    for (auto _ : state) {
        Effects::GatherSpriteSources(world, sources);
        Effects::BuildSpritePlan(sources, nullptr, {}, static_cast<uint32_t>(count), 8192, plan);
        std::memcpy(mapped.data(), plan.instances.data(), plan.instances.size() * sizeof(Effects::SpriteInstance));
        benchmark::DoNotOptimize(mapped.data());
    }
    state.counters["batches"] = static_cast<double>(plan.batches.size());
}

// The floor: a stable sort of N entries by the same keys, then N 76-byte instance writes.
void SpriteFloor(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    std::mt19937 random(7);
    std::vector<Effects::SpriteDrawEntry> source(count);
    for (Effects::SpriteDrawEntry& entry : source) {
        entry.sortingLayer = static_cast<int32_t>(random() % 4);
        entry.orderInLayer = static_cast<int32_t>(random() % 8);
        entry.texturePathHash = Effects::HashPath("sprites/sheet" + std::to_string(random() % 16) + ".png");
    }
    std::vector<Effects::SpriteDrawEntry> entries;
    std::vector<Effects::SpriteInstance> mapped(count);
    for (auto _ : state) {
        entries = source;
        std::stable_sort(entries.begin(), entries.end(), Effects::SpriteDrawsBefore);
        for (size_t i = 0; i < count; ++i) {
            Effects::SpriteInstance instance;
            instance.position[0] = static_cast<float>(entries[i].sortingLayer);
            std::memcpy(&mapped[i], &instance, sizeof(instance));
        }
        benchmark::DoNotOptimize(mapped.data());
    }
}

BENCHMARK(Sprites)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteFloor)->Arg(10000)->Unit(benchmark::kMicrosecond);

/// A sun that casts, so the shadow pass records its cascades.
void AddSun(Scene& scene)
{
    const ECS::Entity sun = scene.world->CreateEntity();
    ECS::TransformComponent transform;
    transform.rotation = Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -0.9f);
    scene.world->AddComponent(sun, transform);
    ECS::LightComponent light;
    light.type = 0;
    scene.world->AddComponent(sun, light);
}

// The four cascades of N casters: arg 1 is 0 for serial recording, 1 for the render workers. With redraw, every
// cascade is drawn again each frame, as after a turn of the sun; without, the unchanged scene keeps them.
void RunShadowPass(benchmark::State& state, bool redraw)
{
    const int casters = static_cast<int>(state.range(0));
    const bool parallel = state.range(1) != 0;
    Scene scene(casters);
    if (scene.system == nullptr || !scene.system->IsInitialized() ||
        scene.system->FindPass<ECS::ShadowPass>()->GetShadowMap() == nullptr) {
        state.SkipWithError("no Vulkan renderer or shadow map");
        return;
    }
    AddSun(scene);
    if (!parallel) {
        scene.system->FindPass<ECS::ShadowPass>()->SetWorkers(nullptr, nullptr);
    }
    scene.Frame();
    for (auto _ : state) {
        state.PauseTiming();
        const bool begun = scene.renderer->BeginFrameVulkan();
        // The software rasteriser's threads drawing the last frame would take the cores the recording is
        // timed on.
        scene.renderer->WaitIdle();
        if (redraw) {
            scene.system->FindPass<ECS::ShadowPass>()->InvalidateCascades();
        }
        state.ResumeTiming();
        if (begun) {
            scene.system->RenderShadowPassForCamera(&scene.camera);
        }
        state.PauseTiming();
        if (begun) {
            scene.renderer->EndFrame();
        }
        state.ResumeTiming();
    }
    state.counters["parallel"] = scene.system->FindPass<ECS::ShadowPass>()->LastRecordWasParallel() ? 1.0 : 0.0;
    state.counters["casters"] = scene.system->FindPass<ECS::ShadowPass>()->GetLastCasterCount();
    state.counters["cascades"] = scene.system->FindPass<ECS::ShadowPass>()->GetLastRenderedCascadeCount();
}

void ShadowPass(benchmark::State& state) { RunShadowPass(state, false); }
void ShadowPassRedrawn(benchmark::State& state) { RunShadowPass(state, true); }

// The shadow floor: four cascades of N bare push-and-draw calls with the shadow pipeline and one mesh's buffers,
// bound once per cascade.
void BareShadowDraws(benchmark::State& state)
{
    const int draws = static_cast<int>(state.range(0));
    Scene scene(1);
    if (scene.system == nullptr || !scene.system->IsInitialized() ||
        scene.system->FindPass<ECS::ShadowPass>()->GetShadowMap() == nullptr) {
        state.SkipWithError("no Vulkan renderer or shadow map");
        return;
    }
    ECS::RenderSystem& rs = *scene.system;
    const std::vector<VkDescriptorSet>& frameSets = *rs.FrameResources().frameSets;
    ECS::ShadowPass& pass = *rs.FindPass<ECS::ShadowPass>();
    Renderer::ShadowMap& map = *pass.GetShadowMap();
    const ECS::Entity entity = scene.world->GetEntitiesWith<ECS::MeshComponent>().back();
    const ECS::EntityGPUBuffers& record = rs.FrameResources().entities->GetRecords().at(ECS::EntityIndex(entity));
    const bool merged = record.mergedRange.valid;
    const VkBuffer vertexBuffer =
        merged ? rs.FrameResources().entities->GetMergedGeometry()->GetVertexBuffer()->GetBuffer()
               : record.vertexBuffer->GetBuffer();
    const VkBuffer indexBuffer = merged
                                     ? rs.FrameResources().entities->GetMergedGeometry()->GetIndexBuffer()->GetBuffer()
                                     : record.indexBuffer->GetBuffer();
    const VkPipelineLayout layout = pass.GetPipeline()->GetLayout();
    const uint8_t push[128] = {};
    for (auto _ : state) {
        state.PauseTiming();
        const bool begun = scene.renderer->BeginFrameVulkan();
        scene.renderer->WaitIdle(); // as in the shadow pass benchmark
        state.ResumeTiming();
        if (begun) {
            const VkCommandBuffer commandBuffer = scene.renderer->GetCurrentCommandBuffer();
            const VkDescriptorSet set = frameSets[scene.renderer->GetCurrentFrame()];
            for (uint32_t cascade = 0; cascade < map.GetCascadeCount(); ++cascade) {
                map.BeginCascade(commandBuffer, cascade, VK_SUBPASS_CONTENTS_INLINE);
                vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pass.GetPipeline()->GetPipeline());
                const uint32_t bonesOffset = 0; // the bones binding is dynamic
                vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1,
                                        &bonesOffset);
                // Bound once, as the pass binds the merged geometry its casters share: rebinding per draw
                // would be work the pass does not do.
                const VkDeviceSize vertexOffset = 0;
                vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &vertexOffset);
                vkCmdBindIndexBuffer(commandBuffer, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
                for (int i = 0; i < draws; ++i) {
                    vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                       0, sizeof(push), push);
                    vkCmdDrawIndexed(commandBuffer, 6, 1, merged ? record.mergedRange.firstIndex : 0,
                                     merged ? static_cast<int32_t>(record.mergedRange.vertexOffset) : 0, 0);
                }
                map.EndCascade(commandBuffer);
            }
        }
        state.PauseTiming();
        if (begun) {
            scene.renderer->EndFrame();
        }
        state.ResumeTiming();
    }
}

// The empty frame is the fixed cost of a frame update with no mesh entity to draw.
BENCHMARK(RecordFrame)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);
BENCHMARK(GpuDrivenFloor)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BareDrawCalls)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(ShadowPass)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30)
    ->UseRealTime();
BENCHMARK(ShadowPassRedrawn)
    ->ArgsProduct({{128, 1000, 2500, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30)
    ->UseRealTime();
BENCHMARK(BareShadowDraws)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(30)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
