// One flower-system update over 2,000 tethered parts on 200 stems, one of them dragged, beside a floor: a plain
// loop over a vector of the same tether records doing the same integration, tracking and break tests.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Simulation/FlowerSystem.h"

namespace {

using namespace Orvek;
using ECS::TetherComponent;
using Math::Vector3;

// The floor's break tests spell out this same rate as 60.0f and 1.0f / 60.0f, so changing the step
// here alone would leave its speeds and timers out of line with its motion.
constexpr float kDt = 1.0f / 60.0f;
// The stem count is the part count divided by this, rounded down, while the item counters use the
// requested number. Arguments should stay multiples of ten, or more parts are counted than built.
constexpr int kPartsPerStem = 10;

// Stems stand 3 apart in rows of twenty, and each carries two rows of five parts centred on it.
// Stem 21, part 7 gives x = 3 + 0.8 - 0.8 = 3, y = 1 + 0.3 = 1.3 and z = 3.
Vector3 PartPosition(int stem, int part)
{
    return {static_cast<float>(stem % 20) * 3.0f + static_cast<float>(part % 5) * 0.4f - 0.8f,
            1.0f + static_cast<float>(part / 5) * 0.3f, static_cast<float>(stem / 20) * 3.0f};
}

Vector3 StemPosition(int stem)
{
    return {static_cast<float>(stem % 20) * 3.0f, 0.0f, static_cast<float>(stem / 20) * 3.0f};
}

/// A small pull on the first part: it moves every update but never breaks.
constexpr Vector3 kDragOffset{0.05f, 0.0f, 0.0f};

// The system is handed the address of the world beside it. Members are destroyed in reverse order,
// so the world must stay declared first to outlive the system.
struct FlowerScene {
    ECS::World world;
    ECS::FlowerSystem flowers;

    explicit FlowerScene(int parts)
    {
        const int stems = parts / kPartsPerStem;
        for (int s = 0; s < stems; ++s) {
            const ECS::Entity stem = world.CreateEntity();
            world.AddComponent(stem, ECS::TransformComponent{});
            world.GetComponent<ECS::TransformComponent>(stem)->position = StemPosition(s);
            world.AddComponent(stem, ECS::FlowerStemComponent{});
            for (int p = 0; p < kPartsPerStem; ++p) {
                const ECS::Entity part = world.CreateEntity();
                world.AddComponent(part, ECS::TransformComponent{});
                world.GetComponent<ECS::TransformComponent>(part)->position = PartPosition(s, p);
                TetherComponent tether;
                tether.stemEntity = stem;
                tether.connectedEntity = stem;
                world.AddComponent(part, tether);
                ECS::GrabbableComponent grabbable;
                // Exactly one part in the whole scene is held, matching the single grabbed record
                // in the plain loop.
                if (s == 0 && p == 0) {
                    grabbable.isGrabbed = true;
                    grabbable.grabTarget = PartPosition(s, p) + kDragOffset;
                }
                world.AddComponent(part, grabbable);
            }
        }
        flowers.SetWorld(&world);
        flowers.SetEnabled(true);
    }
};

void BM_FlowerUpdate(benchmark::State& state)
{
    FlowerScene scene(static_cast<int>(state.range(0)));
    // One update runs untimed, so whatever the system does only on its first pass stays out of the
    // measurement. The floor has no such call because its records are filled in by hand.
    scene.flowers.Update(kDt);
    for (auto _ : state) {
        scene.flowers.Update(kDt);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlowerUpdate)->Arg(2000);

/// The floor's record: the part's and anchor's positions, its tether and its grab, side by side.
struct PlainPart {
    Vector3 position;
    Vector3 anchor;
    TetherComponent tether;
    bool grabbed = false;
    Vector3 grabTarget;
    float grabSpring = 40.0f;
    float grabDamper = 12.0f;
    float maxSpeed = 5.0f;
};

float Ratio(float stretch, float maxDistance)
{
    return stretch > 0.0f ? (maxDistance > 0.0f ? std::fmin(stretch / maxDistance, 1.0f) : 1.0f) : 0.0f;
}

// Works in two passes: the first moves every unbroken part, the second measures the new positions
// and decides on breaks. Broken tethers are skipped in both, so their parts stop where they are.
void PlainStep(std::vector<PlainPart>& parts, float dt)
{
    for (PlainPart& part : parts) {
        TetherComponent& t = part.tether;
        if (t.broken) {
            continue;
        }
        Vector3 v = t.endVelocity;
        const Vector3 toAnchor = part.anchor - part.position;
        const float length = toAnchor.Length();
        const float stretch = length - t.restLength;
        // The length and mass checks protect the two divisions below, and a slack tether adds no
        // force at all.
        if (length > 0.001f && stretch > 0.0f && t.autoMass > 0.0f) {
            const float u = Ratio(stretch, t.maxDistance);
            const Vector3 n = toAnchor / length;
            const float k = (t.stiffnessScaleMin + (t.stiffnessScaleMax - t.stiffnessScaleMin) * u) * t.autoSpringK;
            const float c = (t.dampingScaleMin + (t.dampingScaleMax - t.dampingScaleMin) * u) * t.autoDamping;
            const float force = std::fmin(t.driveMaxForce, k * stretch + c * n.Dot(v));
            // The tether can pull a part toward its anchor but never push it away, so a zero or
            // negative force is dropped.
            if (force > 0.0f) {
                v += n * (force / t.autoMass * dt);
            }
        }
        // Without the floor at zero, strong drag would reverse the motion: a drag of 90 over 1/60
        // s gives 1 - 1.5 = -0.5.
        v *= std::fmax(0.0f, 1.0f - dt * t.autoDrag);
        if (part.grabbed) {
            const Vector3 e = part.grabTarget - part.position;
            const float d = e.Length();
            if (d > 0.001f) {
                // The wanted speed grows with distance up to a cap, and the velocity moves toward
                // it by a share that depends on the time step. At 0.05 away the target is 0.05 *
                // 40 = 2, the share is 1 - exp(-0.2), about 0.18, so a part at rest reaches about
                // 0.36.
                const float m = std::fmin(part.maxSpeed, d * part.grabSpring);
                const float b = 1.0f - std::exp(-part.grabDamper * dt);
                v = e / d * m * b + v * (1.0f - b);
            }
        }
        // A non-finite velocity is cleared before it is stored or added to the position, since a
        // position that became NaN would stay so.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            v = {};
        }
        t.endVelocity = v;
        part.position += v * dt;
    }
    // At most one tether breaks per call. Other candidates stay unbroken and are tested again on
    // the next one.
    bool brokeOne = false;
    for (PlainPart& part : parts) {
        TetherComponent& t = part.tether;
        if (t.broken) {
            continue;
        }
        const Vector3 offset = part.position - part.anchor;
        const float length = offset.Length();
        t.breakPoint = part.position + (part.anchor - part.position) * 0.3f;
        t.stretchRatio = Ratio(length - t.restLength, t.maxDistance);
        // Steps and travel are differences from the last call, so they must be taken before the
        // previous values are overwritten below. Anchors stand still here, which makes the
        // relative speed equal to the part's own.
        const Vector3 ownStep = part.position - t.previousOwnPosition;
        const float step = ownStep.Length();
        t.ownTravel += step;
        t.relativeTravel += (offset - t.previousOffset).Length();
        const float ownSpeed = step * 60.0f;
        const float relativeSpeed = (ownStep - (part.anchor - t.previousConnectedPosition)).Length() * 60.0f;
        t.previousOwnPosition = part.position;
        t.previousOffset = offset;
        t.previousConnectedPosition = part.anchor;
        t.timeSinceArmed += 1.0f / 60.0f;
        // Travel keeps adding up during the delay, so it already counts toward the thresholds when
        // the tests begin.
        if (t.timeSinceArmed < t.armDelay) {
            continue;
        }
        bool breaks = t.relativeTravel > t.relativeTravelThreshold || t.ownTravel > t.absoluteTravelThreshold ||
                      ownSpeed > t.ownSpeedThreshold || relativeSpeed > t.relativeSpeedThreshold ||
                      length > t.restLength + t.maxDistance;
        // The timer needs an unbroken run of high stretch; a single step below the ratio starts it
        // again from zero.
        if (t.stretchRatio >= t.sustainedStretchRatio) {
            t.sustainedStretchTimer += 1.0f / 60.0f;
            breaks = breaks || t.sustainedStretchTimer >= t.sustainedStretchTime;
        } else {
            t.sustainedStretchTimer = 0.0f;
        }
        // Snapping takes two stages: a high stretch arms it, then a fall below the release ratio
        // breaks it. Disarming comes after the test so that a drop straight to slack in one step
        // still counts.
        t.snapArmed = t.snapArmed || t.stretchRatio >= t.snapArmRatio;
        breaks = breaks || (t.snapArmed && t.stretchRatio < t.snapReleaseRatio);
        if (t.stretchRatio < 0.05f) {
            t.snapArmed = false;
        }
        if (breaks && !brokeOne) {
            brokeOne = true;
            t.broken = true;
        }
    }
}

void BM_PlainTetherLoop(benchmark::State& state)
{
    const int parts = static_cast<int>(state.range(0));
    std::vector<PlainPart> records;
    records.reserve(static_cast<std::size_t>(parts));
    for (int s = 0; s < parts / kPartsPerStem; ++s) {
        for (int p = 0; p < kPartsPerStem; ++p) {
            PlainPart part;
            part.position = PartPosition(s, p);
            part.anchor = StemPosition(s);
            // Taking the rest length from the starting pose means each tether begins with no
            // stretch.
            part.tether.restLength = (part.position - part.anchor).Length();
            // Starting the history at the current pose keeps the first step from counting the
            // distance from the default position as travel.
            part.tether.previousOwnPosition = part.position;
            part.tether.previousConnectedPosition = part.anchor;
            part.tether.previousOffset = part.position - part.anchor;
            part.tether.initialised = true;
            part.grabbed = s == 0 && p == 0;
            part.grabTarget = part.position + kDragOffset;
            records.push_back(part);
        }
    }
    for (auto _ : state) {
        PlainStep(records, kDt);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainTetherLoop)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
