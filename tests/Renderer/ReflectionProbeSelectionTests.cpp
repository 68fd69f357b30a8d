/*
 * Tests the parts of the reflection probe system that need no GPU: choosing a probe for a point,
 * evaluating spherical harmonics, packing probe records and working through the bake queue.
 * Selection cases are built as entities in a world, collected by SceneGather and passed to
 * FindProbeForEntity, the path from components to result. The bake test uses a host without a
 * renderer, so each bake stops at a check that can be recognised by its log message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Renderer/IProbeBakeHost.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/NonFinite.h"

namespace {

using namespace Orvek;
using Math::Vector3;
using Renderer::ReflectionProbeResult;
using Renderer::ReflectionProbeSystem;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

/// One probe entity of a selection case; a box of +-1 around position unless changed.
struct ProbeSetup {
    Vector3 position;
    int32_t priority = 0;
    float blendDistance = 1.0f;
    float intensity = 1.0f;
    // The box is relative to position; the result reports it in world space, with the position
    // added.
    Vector3 boxMin{-1.0f, -1.0f, -1.0f};
    Vector3 boxMax{1.0f, 1.0f, 1.0f};
    bool active = true;
    // When false, the entity gets no TransformComponent at all, rather than one at the origin.
    bool transform = true;
    // Sets only the component's flag; no cube map is made for it.
    bool baked = false;
};

struct ProbeSelectionCase {
    const char* name;
    std::vector<ProbeSetup> probes;
    Vector3 point;
    int chosen;   ///< index into probes, -1 for none
    float weight; ///< the result's weight
};

ProbeSetup Probe(Vector3 position, int32_t priority = 0, float blend = 1.0f)
{
    ProbeSetup setup;
    setup.position = position;
    setup.priority = priority;
    setup.blendDistance = blend;
    return setup;
}

// Changes one setting of a probe inside a case table. The plain function pointer accepts only
// lambdas without captures, and the setup is a copy, so cases do not affect each other.
ProbeSetup With(ProbeSetup setup, void (*change)(ProbeSetup&))
{
    change(setup);
    return setup;
}

// Creates one entity per setup and returns them in the same order. The case with equal weights
// relies on this, as the earlier probe in storage must win.
std::vector<ECS::Entity> Populate(ECS::World& world, const std::vector<ProbeSetup>& probes)
{
    std::vector<ECS::Entity> entities;
    for (const ProbeSetup& setup : probes) {
        const ECS::Entity entity = world.CreateEntity();
        if (setup.transform) {
            ECS::TransformComponent transform;
            transform.position = setup.position;
            world.AddComponent(entity, transform);
        }
        ECS::ReflectionProbeComponent probe;
        probe.priority = setup.priority;
        probe.blendDistance = setup.blendDistance;
        probe.intensity = setup.intensity;
        probe.boxMin = setup.boxMin;
        probe.boxMax = setup.boxMax;
        probe.isActive = setup.active;
        probe.baked = setup.baked;
        world.AddComponent(entity, probe);
        entities.push_back(entity);
    }
    return entities;
}

// The point (0.5, 0, 0) is 0.5 from the nearest face of a +-1 box at the origin: weight 0.5 with blend 1.
const std::vector<ProbeSelectionCase> kSelectionCases = {
    {"no probe covers the point", {Probe({10, 0, 0})}, {0.5f, 0, 0}, -1, 0.0f},
    {"priority -2 is never taken", {Probe({0, 0, 0}, -2)}, {0.5f, 0, 0}, -1, 0.0f},
    {"priority -1 is taken with a weight above 0", {Probe({0, 0, 0}, -1)}, {0.5f, 0, 0}, 0, 0.5f},
    {"priority -1 on a face (weight 0) is not taken", {Probe({0, 0, 0}, -1)}, {1.0f, 0, 0}, -1, 0.0f},
    {"priority 0 on a face is taken with weight 0", {Probe({0, 0, 0}, 0)}, {1.0f, 0, 0}, 0, 0.0f},
    {"higher priority wins over a greater weight",
     {Probe({0, 0, 0}, 0), Probe({1.3f, 0, 0}, 2)},
     {0.5f, 0, 0},
     1,
     0.2f},
    {"equal priority: the greater weight wins", {Probe({1.3f, 0, 0}), Probe({0, 0, 0})}, {0.5f, 0, 0}, 1, 0.5f},
    {"equal weights: the earlier in storage stays", {Probe({0, 0, 0}), Probe({1.0f, 0, 0})}, {0.5f, 0, 0}, 0, 0.5f},
    {"blend distance 0.001 gives weight 1", {Probe({0, 0, 0}, 0, 0.001f)}, {0.99f, 0, 0}, 0, 1.0f},
    {"the weight is clamped to 1", {Probe({0, 0, 0}, 0, 0.25f)}, {0.0f, 0, 0}, 0, 1.0f},
    {"inactive probes are skipped",
     {With(Probe({0, 0, 0}, 5), [](ProbeSetup& p) { p.active = false; }), Probe({0, 0, 0})},
     {0.5f, 0, 0},
     1,
     0.5f},
    {"probes without a transform are skipped",
     {With(Probe({0, 0, 0}, 5), [](ProbeSetup& p) { p.transform = false; })},
     {0.5f, 0, 0},
     -1,
     0.0f},
    {"intensity scales the weight",
     {With(Probe({0, 0, 0}), [](ProbeSetup& p) { p.intensity = 2.0f; })},
     {0.5f, 0, 0},
     0,
     1.0f},
    {"a box with its minimum above its maximum covers nothing",
     {With(Probe({0, 0, 0}), [](ProbeSetup& p) { p.boxMin.x = 2.0f; })},
     {0.5f, 0, 0},
     -1,
     0.0f},
    {"a non-finite box is never chosen",
     {With(Probe({0, 0, 0}, 3), [](ProbeSetup& p) { p.boxMax.y = kInf; }), Probe({0, 0, 0})},
     {0.5f, 0, 0},
     1,
     0.5f},
    {"a NaN intensity is never chosen",
     {With(Probe({0, 0, 0}, 3), [](ProbeSetup& p) { p.intensity = kNaN; })},
     {0.5f, 0, 0},
     -1,
     0.0f},
    {"a NaN blend distance is never chosen",
     {With(Probe({0, 0, 0}, 3), [](ProbeSetup& p) { p.blendDistance = kNaN; })},
     {0.5f, 0, 0},
     -1,
     0.0f},
};

// The weight is the distance to the nearest face over the blend distance, clamped to 1 and scaled
// by intensity. A probe at x = 1.3 covers 0.3 to 2.3, so the point at 0.5 lies 0.2 inside and
// weighs 0.2, yet with priority 2 it beats a weight of 0.5 at priority 0.
TEST(ReflectionProbeSelectionTest, ChoosesByPriorityThenWeightThenStorageOrder)
{
    for (const ProbeSelectionCase& c : kSelectionCases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        Populate(world, c.probes);
        ECS::SceneGather gather;
        gather.Gather(world, false);
        // A new system for each case, never initialised: selection works on the gathered list
        // alone and needs no context.
        ReflectionProbeSystem probes;
        const ReflectionProbeResult result = probes.FindProbeForEntity(gather.ReflectionProbes(), c.point);
        EXPECT_NEAR(result.weight, c.weight, 1e-5f);
        // Checked for every case, so that infinity or NaN in a rejected probe cannot reach the
        // result.
        for (const float value : {result.position[0], result.boxMin[0], result.boxMax[0], result.blendDistance}) {
            EXPECT_TRUE(std::isfinite(value));
        }
        if (c.chosen < 0) {
            // No choice yields a zero box and a blend distance of 1, which keeps a later division
            // by the distance defined.
            EXPECT_EQ(result.boxMax[0], 0.0f) << "the empty result";
            EXPECT_EQ(result.blendDistance, 1.0f);
            continue;
        }
        const ProbeSetup& setup = c.probes[static_cast<size_t>(c.chosen)];
        EXPECT_FLOAT_EQ(result.position[0], setup.position.x);
        EXPECT_FLOAT_EQ(result.boxMin[0], setup.position.x + setup.boxMin.x);
        EXPECT_FLOAT_EQ(result.boxMax[0], setup.position.x + setup.boxMax.x);
        EXPECT_FLOAT_EQ(result.blendDistance, setup.blendDistance);
        EXPECT_EQ(result.cubemapFlag, 0.0f);
    }
}

TEST(ReflectionProbeSelectionTest, BakedWithoutACubeMapHasNoCubeMapFlag)
{
    ECS::World world;
    const std::vector<ECS::Entity> entities =
        Populate(world, {With(Probe({0, 0, 0}), [](ProbeSetup& p) { p.baked = true; })});
    // A scene file may say "baked" and a stale index may be left: neither is a cube map of the system's.
    world.GetComponent<ECS::ReflectionProbeComponent>(entities[0])->cubemapIndex = 7;
    ECS::SceneGather gather;
    gather.Gather(world, false);
    ReflectionProbeSystem probes;
    const ReflectionProbeResult result = probes.FindProbeForEntity(gather.ReflectionProbes(), {0.5f, 0.0f, 0.0f});
    EXPECT_GT(result.weight, 0.0f);
    EXPECT_EQ(result.cubemapFlag, 0.0f);
    EXPECT_FALSE(probes.HasActiveBinding());
    // An empty probe list is valid input and gives the empty result.
    EXPECT_EQ(probes.FindProbeForEntity({}, {}).weight, 0.0f);
}

Renderer::SHProbe ShProbe(Vector3 position, float scale, bool valid = true)
{
    Renderer::SHProbe probe;
    probe.position = position;
    // Index 6 holds 0.5 while most others hold 1, so a term that reads the wrong coefficient
    // changes the sum.
    probe.red = {2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f};
    probe.green[0] = -1.0f; // a negative sum
    // Blue has only its constant term, so it comes out as pi * 0.2821 * scale for any normal and
    // tells which probe was used.
    probe.blue[0] = scale;
    probe.valid = valid;
    return probe;
}

TEST(ReflectionProbeSelectionTest, EvaluatesTheNearestIrradianceProbe)
{
    constexpr float kPi = 3.1415927f;
    Renderer::SHProbeSet set;
    set.probes = {ShProbe({0, 0, 0}, 1.0f)};
    const Renderer::SHProbe& p = set.probes[0];

    const Vector3 zero = ReflectionProbeSystem::EvaluateSH(set, {}, {0, 0, 0});
    // For a zero normal the linear and product terms vanish, but the 3z^2 - 1 term leaves -1:
    // 1.772 - 0.124, about 1.649. The result is finite because a zero vector is not divided by its
    // length.
    EXPECT_NEAR(zero.x, kPi * 0.2821f * p.red[0] - kPi / 4 * 0.3154f * p.red[6], 1e-4f) << "zero normal";
    EXPECT_EQ(zero.y, 0.0f) << "a negative sum is clamped";

    const Vector3 up = ReflectionProbeSystem::EvaluateSH(set, {}, {0, 2, 0});
    // For (0, 1, 0) the linear y term adds 1.023, while the 3z^2 - 1 and x^2 - y^2 terms are both
    // -1: 1.772 + 1.023 - 0.124 - 0.429, about 2.243. Without normalising, the length of 2 would
    // double the linear term.
    const float expected = kPi * 0.2821f * p.red[0] + 2.0943952f * 0.4886f * p.red[1] -
                           0.7853982f * 0.3154f * p.red[6] - 0.7853982f * 0.5463f * p.red[8];
    EXPECT_NEAR(up.x, expected, 1e-4f) << "normal (0, 1, 0), normalised first";
    EXPECT_NEAR(up.z, kPi * 0.2821f, 1e-5f);

    set.probes = {ShProbe({1, 0, 0}, 1.0f), ShProbe({-1, 0, 0}, 2.0f)};
    EXPECT_EQ(ReflectionProbeSystem::FindNearestProbe(set, {}), &set.probes[0]) << "the first of equally near";
    // Blue shows scale 1, not 2 or a mix: one probe is evaluated, and probes are not interpolated.
    EXPECT_NEAR(ReflectionProbeSystem::EvaluateSH(set, {}, {0, 1, 0}).z, kPi * 0.2821f, 1e-5f);

    // The invalid probe is nearer than the valid one at distance 5. It still counts as the
    // nearest, and there is no fallback to the next.
    set.probes = {ShProbe({0, 0, 0}, 1.0f, false), ShProbe({5, 0, 0}, 1.0f)};
    const Vector3 invalid = ReflectionProbeSystem::EvaluateSH(set, {}, {0, 1, 0});
    EXPECT_EQ(invalid.x + invalid.y + invalid.z, 0.0f) << "an invalid nearest probe gives nothing";
    EXPECT_EQ(ReflectionProbeSystem::FindNearestProbe(Renderer::SHProbeSet{}, {}), nullptr);
}

TEST(ReflectionProbeSelectionTest, PacksProbeRecordsAs48ByteEntries)
{
    Renderer::GPUProbeList list;
    Renderer::GPUProbeRecord record;
    record.flag = 7;
    record.position = {1, 2, 3};
    record.second = {4, 5, 6};
    record.secondFlag = 255;
    record.third = {7, 8, 9};
    record.scalar = 0.5f;
    list.records = {record};
    const std::vector<Renderer::GPUProbeEntry> entries = ReflectionProbeSystem::BuildGPUProbeList(list);
    ASSERT_EQ(entries.size(), 1u);
    float bytes[12];
    std::memcpy(bytes, entries.data(), sizeof(bytes));
    // Each vector of three is followed by its scalar, making three groups of four floats, 48
    // bytes. The integer flags are converted to float values, not copied bit by bit.
    const float expected[12] = {1, 2, 3, 7.0f, 4, 5, 6, 255.0f, 7, 8, 9, 0.5f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(bytes[i], expected[i]) << "float " << i;
    }
    EXPECT_TRUE(ReflectionProbeSystem::BuildGPUProbeList({}).empty());

    // Sized for the header and exactly the maximum number of entries, so one entry more would run
    // past the end. The 0xAB filling makes bytes that were not written recognisable.
    std::vector<uint8_t> buffer(Renderer::kGPUProbeHeaderBytes + Renderer::kMaxGPUProbeEntries * 48, 0xAB);
    auto header = [&buffer] {
        uint32_t count = 0;
        std::memcpy(&count, buffer.data(), sizeof(count));
        return count;
    };
    list.records.assign(300, record);
    ReflectionProbeSystem::WriteGPUProbeBuffer(&list, buffer.data());
    EXPECT_EQ(header(), 256u) << "only the first 256 reach the buffer";
    // The byte after the 4-byte count was 0xAB before, so the rest of the header is being written
    // as well.
    EXPECT_EQ(buffer[4], 0u);
    float last = 0.0f;
    // The last four bytes are the scalar of entry 256, which shows that the list is filled to the
    // very end.
    std::memcpy(&last, buffer.data() + buffer.size() - 4, 4);
    EXPECT_EQ(last, 0.5f);
    // A null list still writes a header with count 0, so the 256 entries from before are no longer
    // counted.
    ReflectionProbeSystem::WriteGPUProbeBuffer(nullptr, buffer.data());
    EXPECT_EQ(header(), 0u);
    list.records.clear();
    ReflectionProbeSystem::WriteGPUProbeBuffer(&list, buffer.data());
    EXPECT_EQ(header(), 0u);
}

/// A scene renderer without a renderer: every bake that gets past its entity checks stops there.
class NoRendererHost : public Renderer::IProbeBakeHost {
public:
    Renderer::VulkanRenderer* GetVulkanRenderer() const override { return nullptr; }
    void RenderShadowPassForCamera(Renderer::RenderCamera*) override { ++draws; }
    void RenderToTarget(Renderer::RenderTarget*, Renderer::RenderCamera*, uint32_t) override { ++draws; }
    VkRenderPass GetOffscreenRenderPass() const override { return VK_NULL_HANDLE; }
    void SetOffscreenRenderPass(VkRenderPass) override { ++draws; }
    // Raised by each call that would render or switch the render pass; it must stay 0 when bakes
    // fail early.
    int draws = 0;
};

TEST(ReflectionProbeSelectionTest, QueuedBakesOfBrokenEntitiesFailEachAndTheQueueGoesOn)
{
    Testing::LogCapture log;
    ECS::World world;
    // Three entities that fail differently: one without components, one destroyed after creation,
    // and one complete.
    const ECS::Entity bare = world.CreateEntity();
    const ECS::Entity gone = Populate(world, {Probe({0, 0, 0})})[0];
    world.DestroyEntity(gone);
    const ECS::Entity whole = Populate(world, {Probe({0, 0, 0})})[0];
    NoRendererHost host;
    ReflectionProbeSystem probes;
    // Queued before Initialize, so it fails on the system's own state before the entity is looked
    // at.
    probes.QueueBake(whole);
    probes.ProcessPendingBakes(&world, &host);
    EXPECT_EQ(log.Count("ReflectionProbeSystem::BakeProbe - not initialized or null parameters"), 1u);
    EXPECT_FALSE(probes.HasPendingBakes()) << "failed bakes are not retried";

    Renderer::VulkanContext context; // no device: nothing is drawn or made
    probes.Initialize(&context);
    // The complete entity comes last, so its message about the renderer proves that the two
    // failures ahead of it did not stop the queue.
    for (const ECS::Entity entity : {bare, gone, whole}) {
        probes.QueueBake(entity);
    }
    probes.ProcessPendingBakes(&world, &host);
    // Two messages, for the bare and the destroyed entity: a dead handle is reported like one
    // without components.
    EXPECT_EQ(log.Count("ReflectionProbeSystem::BakeProbe - entity missing required components"), 2u);
    EXPECT_EQ(log.Count("ReflectionProbeSystem::BakeProbe - no VulkanRenderer available"), 1u);
    EXPECT_FALSE(probes.HasPendingBakes());
    EXPECT_EQ(host.draws, 0);
    // A failed bake must leave the component unbaked.
    EXPECT_FALSE(world.GetComponent<ECS::ReflectionProbeComponent>(whole)->baked);
    probes.Shutdown();
}

} // namespace
