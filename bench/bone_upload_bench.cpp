// Copying 1,000 skinned entities' 64 bone matrices into the frame's bone arena, beside one memcpy of as many
// bytes into a mapped buffer of the same kind, in the same run. Run under a display (Xvfb).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/BoneArena.h"
#include "Math/Matrix4.h"
#include "Platform/GLFWWindow.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace {

using namespace Orvek;

constexpr int kEntities = 1000;
constexpr int kBones = 64;

// A null renderer is the one sign of failure that the benchmarks test. The window is declared
// first so that it is destroyed last, after the renderer that was initialised on it.
struct Device {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer::VulkanRenderer> renderer;

    Device()
    {
        WindowProps props;
        props.width = 64;
        props.height = 64;
        window.reset(CreateWindow(props));
        renderer = std::make_unique<Renderer::VulkanRenderer>();
        // The window is tested first, so Initialize is not reached with a null one. A renderer
        // that failed is dropped here, which also keeps the destructor from shutting it down.
        if (!window || !renderer->Initialize(window.get())) {
            renderer.reset();
        }
    }
    ~Device()
    {
        if (renderer) {
            renderer->Shutdown();
        }
    }
};

Device& TheDevice()
{
    // Made on the first call and shared by both benchmarks, so the window and renderer are set up
    // once per process.
    static Device device;
    return device;
}

std::vector<Math::Matrix4> Bones()
{
    std::vector<Math::Matrix4> bones(static_cast<size_t>(kEntities) * kBones);
    for (size_t i = 0; i < bones.size(); ++i) {
        // Each matrix carries its own index as x, so no two are alike.
        bones[i] = Math::Matrix4::Translation({static_cast<float>(i), 0.0f, 0.0f});
    }
    return bones;
}

void BM_BoneArenaUpload(benchmark::State& state)
{
    Device& device = TheDevice();
    if (!device.renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ECS::BoneArena arena;
    // Made for two frames with room for 64,000 matrices, exactly what one pass uploads.
    if (!arena.Create(device.renderer->context.get(), 2, static_cast<uint64_t>(kEntities) * kBones)) {
        state.SkipWithError("no bone arena");
        return;
    }
    const std::vector<Math::Matrix4> bones = Bones();
    uint32_t frame = 0;
    for (auto _ : state) {
        arena.BeginFrame(frame, static_cast<uint64_t>(kEntities) * kBones);
        // Every pass uses a different number and so a different entity, each with its own run of
        // 64 matrices: entity pass 2 reads from matrix 128 on.
        for (int e = 0; e < kEntities; ++e) {
            benchmark::DoNotOptimize(arena.Upload(ECS::MakeEntity(1, static_cast<uint32_t>(e) + 1),
                                                  &bones[static_cast<size_t>(e) * kBones], kBones));
        }
        // Alternates 0 and 1, staying within the two frames the arena was created with.
        frame ^= 1u;
    }
    // The last 64 is the bytes of one matrix, 16 floats of 4 bytes, giving 4,096,000 bytes per
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntities * kBones * 64);
}
BENCHMARK(BM_BoneArenaUpload)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFloor(benchmark::State& state)
{
    Device& device = TheDevice();
    if (!device.renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const std::vector<Math::Matrix4> bones = Bones();
    const uint64_t bytes = bones.size() * sizeof(Math::Matrix4);
    Renderer::VulkanBuffer buffer(device.renderer->context.get());
    // The mapping is tested too, because the loop writes straight through the pointer.
    if (!buffer.Create(bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) || buffer.Map() == nullptr) {
        state.SkipWithError("no buffer");
        return;
    }
    void* mapped = buffer.Map();
    for (auto _ : state) {
        std::memcpy(mapped, bones.data(), bytes);
        // Without this the compiler could treat the repeated copies as unused and remove them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
