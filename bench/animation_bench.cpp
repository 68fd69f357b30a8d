// 1,000 animators of 64 bones, each playing one looping clip keyed on every bone, through the per-frame
// animator update; beside a floor that does the same key search, lerp/slerp and three matrix products per
// bone over flat arrays. Also counts the heap allocations of an update (there should be none).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "Animation/AnimatorUpdate.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/World.h"

namespace {

// Constant-initialised, so calls to malloc before main can already count; relaxed order is enough,
// as nothing but the total is read.
std::atomic<long> gMallocs{0};

} // namespace

// Counts every malloc of the process: the engine's operator new ends there too.
extern "C" void* __libc_malloc(std::size_t size);
// Defined in the executable, this takes the place of the C library's malloc and forwards to the
// library's own entry point. Nothing in here may allocate through malloc, or it would call itself
// without end. Calls to calloc or realloc do not pass through this counter.
extern "C" void* malloc(std::size_t size)
{
    gMallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

using namespace Orvek;

constexpr int kAnimators = 1000;
constexpr int kBones = 64;
constexpr int kKeys = 16;
constexpr float kDuration = 2.0f;
constexpr float kStep = 1.0f / 60.0f;

std::shared_ptr<Animation::Skeleton> MakeSkeleton()
{
    auto skeleton = std::make_shared<Animation::Skeleton>();
    for (int i = 0; i < kBones; ++i) {
        Animation::Bone bone;
        bone.name = "b" + std::to_string(i);
        // Bones 1 and 2 hang on bone 0, bones 3 and 4 on bone 1. A parent has a lower index than
        // its children, which lets RunFloor build the model matrices in one forward pass.
        bone.parentIndex = i == 0 ? -1 : (i - 1) / 2; // a binary tree
        bone.bindPosition = {0.0f, 0.1f, 0.0f};
        skeleton->bones.push_back(bone);
    }
    return skeleton;
}

Animation::AnimationClip MakeClip()
{
    Animation::AnimationClip clip;
    clip.name = "loop";
    clip.duration = kDuration;
    for (int b = 0; b < kBones; ++b) {
        Animation::AnimationTrack track;
        // Must spell the name as MakeSkeleton does, since a track names its bone by string and
        // holds no index.
        track.boneName = "b" + std::to_string(b);
        for (int k = 0; k < kKeys; ++k) {
            // 16 keys make 15 equal gaps of 2/15 s, about 0.133 s; dividing by kKeys - 1 puts the
            // last key exactly at the clip's end.
            const float t = kDuration * static_cast<float>(k) / static_cast<float>(kKeys - 1);
            // Differs from key to key and bone to bone within 0.3 either way, so the slerp has two
            // different rotations to blend.
            const float angle = 0.3f * std::sin(static_cast<float>(k + b));
            track.positionTimes.push_back(t);
            track.positions.push_back({0.0f, 0.1f + 0.01f * static_cast<float>(k % 3), 0.0f});
            track.rotationTimes.push_back(t);
            track.rotations.push_back(Math::Quaternion({0.0f, 0.0f, 1.0f}, angle));
            track.scaleTimes.push_back(t);
            track.scales.push_back({1.0f, 1.0f + 0.01f * static_cast<float>(k % 2), 1.0f});
        }
        clip.tracks.push_back(track);
    }
    return clip;
}

struct Scene {
    ECS::World world;

    Scene()
    {
        const auto skeleton = MakeSkeleton();
        const Animation::AnimationClip clip = MakeClip();
        for (int i = 0; i < kAnimators; ++i) {
            ECS::AnimatorComponent animator;
            animator.SetSkeleton(skeleton);
            animator.player.AddClip(clip);
            animator.player.Play("loop", 0.0f);
            // Animator 500 starts at 1.0 s, for instance, and none starts at the full 2.0 s.
            animator.player.time = kDuration * static_cast<float>(i) / kAnimators; // spread the key searches
            world.AddComponent(world.CreateEntity(), animator);
        }
        // Runs outside the timed loop, so what a first update allocates is not counted.
        Animation::UpdateAnimators(world, kStep); // warm
    }
};

void BM_AnimatorUpdate(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the scene is built once and its clocks run on between calls.
    static Scene scene;
    long mallocs = 0;
    for (auto _ : state) {
        // Read right around the update, which leaves out the benchmark library's own allocations
        // between iterations, though a malloc on another thread during the update still counts.
        const long before = gMallocs.load(std::memory_order_relaxed);
        Animation::UpdateAnimators(scene.world, kStep);
        mallocs += gMallocs.load(std::memory_order_relaxed) - before;
    }
    state.counters["mallocs_per_update"] = static_cast<double>(mallocs) / static_cast<double>(state.iterations());
    state.counters["bones"] = kAnimators * kBones;
}
BENCHMARK(BM_AnimatorUpdate)->Unit(benchmark::kMillisecond);

/// The same work over flat arrays: every bone's three channels with their own key times, searched as the
/// player searches them. With copies > 1 every animator walks keys of its own, as the players do (each
/// player holds its own clip table).
struct Flat {
    // The three time arrays and the three value arrays run in parallel: one index names a key's
    // time and its value.
    std::vector<float> positionTimes, rotationTimes, scaleTimes; ///< kKeys per bone
    std::vector<Math::Vector3> positions, scales;
    std::vector<Math::Quaternion> rotations;
    std::vector<int> parents;
    std::vector<float> clock;
    std::vector<Math::Matrix4> model;
    size_t stride = 0; ///< key offset from one animator to the next

    explicit Flat(int copies)
    {
        const Animation::AnimationClip clip = MakeClip();
        for (int copy = 0; copy < copies; ++copy) {
            for (const auto& track : clip.tracks) {
                positionTimes.insert(positionTimes.end(), track.positionTimes.begin(), track.positionTimes.end());
                rotationTimes.insert(rotationTimes.end(), track.rotationTimes.begin(), track.rotationTimes.end());
                scaleTimes.insert(scaleTimes.end(), track.scaleTimes.begin(), track.scaleTimes.end());
                positions.insert(positions.end(), track.positions.begin(), track.positions.end());
                rotations.insert(rotations.end(), track.rotations.begin(), track.rotations.end());
                scales.insert(scales.end(), track.scales.begin(), track.scales.end());
            }
        }
        // With one copy the offset is 0 and all animators read the same 1,024 keys; with a copy
        // each, animator a starts at key 1,024 * a.
        stride = copies > 1 ? static_cast<size_t>(kBones) * kKeys : 0;
        for (const auto& bone : MakeSkeleton()->bones) {
            parents.push_back(bone.parentIndex);
        }
        for (int i = 0; i < kAnimators; ++i) {
            // The same starting times as in Scene, so both sides search the same spread of keys.
            clock.push_back(kDuration * static_cast<float>(i) / kAnimators);
        }
        model.resize(static_cast<size_t>(kAnimators) * kBones);
    }
};

/// Index of the key pair around t in times[0, kKeys) and the factor between them.
inline size_t FindKey(const float* times, float t, float& factor)
{
    // Finds the first key later than t; the one before it opens the pair. For t = 0.5 that is key
    // 4 at 0.533, so the pair is 3 and 4.
    const float* upper = std::upper_bound(times, times + kKeys, t);
    // The lower bound covers a t before the first key, the upper bound of 14 keeps i + 1 inside
    // the 16 keys: at t = 2.0 the search ends past the last key and 15 becomes 14.
    const size_t i = std::min(static_cast<size_t>(std::max<std::ptrdiff_t>(upper - times - 1, 0)), size_t{kKeys - 2});
    // For t = 0.5 this is (0.5 - 0.4) / 0.133 = 0.75. Neighbouring key times must differ, or the
    // division is by zero; the clamp holds the end poses outside the key range.
    factor = std::clamp((t - times[i]) / (times[i + 1] - times[i]), 0.0f, 1.0f);
    return i;
}

// Advances each animator's clock, samples its 64 bones and chains their matrices. The clocks stay
// in flat, so a later run goes on where the last one stopped.
void RunFloor(benchmark::State& state, Flat& flat)
{
    for (auto _ : state) {
        for (int a = 0; a < kAnimators; ++a) {
            float t = flat.clock[a] + kStep;
            if (t >= kDuration) {
                // Loops the clip by keeping the overshoot: 2.01 becomes 0.01.
                t = std::fmod(t, kDuration);
            }
            flat.clock[a] = t;
            Math::Matrix4* model = &flat.model[static_cast<size_t>(a) * kBones];
            for (int b = 0; b < kBones; ++b) {
                // With a stride of 1,024, bone 3 of animator 2 starts at 2,048 + 48 = 2,096; with
                // a stride of 0 it starts at 48 for every animator.
                const size_t base = static_cast<size_t>(a) * flat.stride + static_cast<size_t>(b) * kKeys;
                float fp = 0.0f, fr = 0.0f, fs = 0.0f;
                const size_t ip = base + FindKey(&flat.positionTimes[base], t, fp);
                const size_t ir = base + FindKey(&flat.rotationTimes[base], t, fr);
                const size_t is = base + FindKey(&flat.scaleTimes[base], t, fs);
                const Math::Vector3 p = flat.positions[ip] + (flat.positions[ip + 1] - flat.positions[ip]) * fp;
                const Math::Vector3 s = flat.scales[is] + (flat.scales[is + 1] - flat.scales[is]) * fs;
                const Math::Quaternion r = Math::Slerp(flat.rotations[ir], flat.rotations[ir + 1], fr);
                // Two matrix products here and a third with the parent below; the root bone has no
                // parent and skips the third.
                const Math::Matrix4 local = Math::Matrix4::Translation(p) * r.ToMatrix() * Math::Matrix4::Scale(s);
                model[b] = flat.parents[b] >= 0 ? model[flat.parents[b]] * local : local;
            }
        }
        // Together with the clobber below this makes the matrices count as used, so the compiler
        // cannot drop the work.
        benchmark::DoNotOptimize(flat.model.data());
        benchmark::ClobberMemory();
    }
    state.counters["bones"] = kAnimators * kBones;
}

void BM_FlatArrayFloor(benchmark::State& state)
{
    static Flat flat(1);
    RunFloor(state, flat);
}
BENCHMARK(BM_FlatArrayFloor)->Unit(benchmark::kMillisecond);

void BM_FlatArrayFloorKeysPerAnimator(benchmark::State& state)
{
    // Builds 1,024,000 keys per channel, so fetching them from memory weighs on the figure, unlike
    // the single shared copy above.
    static Flat flat(kAnimators);
    RunFloor(state, flat);
}
BENCHMARK(BM_FlatArrayFloorKeysPerAnimator)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
