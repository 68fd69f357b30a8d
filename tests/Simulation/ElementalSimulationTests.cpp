/*
 * Checks the particle store right after spawning: which slot a particle gets, what is written to
 * its arrays, and what the field queries make of it. No row advances time, so the values read are
 * those the spawners wrote. Each row is a small function that receives a store of its own, spawns
 * into it and then reads either the arrays by slot or the weighted mix around a point. Spawners
 * fill slots in order from 0 and return the slot, or the capacity of 8192 when they refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "Simulation/ElementalSimulation.h"

namespace {

using Orvek::Math::Vector3;
using Orvek::Math::Vector4;
using Orvek::Simulation::ElementalSimulation;

/// The store is large: keep it on the heap.
std::unique_ptr<ElementalSimulation> Store() { return std::make_unique<ElementalSimulation>(); }

TEST(ElementalSimulationTest, SpawnersFieldQueriesAndCounts)
{
    struct Row {
        const char* name;
        // The check returns nothing, so a failed ASSERT inside it leaves just that row and the
        // remaining rows still run.
        std::function<void(ElementalSimulation&)> check;
    };
    const Row rows[] = {
        {"no particle inside the radius gives 0",
         [](ElementalSimulation& s) {
             // Lies 10 away from the query point, far outside the radius of 3, so the total weight
             // is 0 and the query must not divide by it.
             s.SpawnFire({10.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
             EXPECT_EQ(s.GetFireIntensityAt({}, 3.0f), 0.0f);
             EXPECT_EQ(s.GetMoistureAt({}, 3.0f), 0.0f);
         }},
        {"a particle exactly on the radius weighs 0",
         [](ElementalSimulation& s) {
             s.SpawnFire({3.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
             // Weight falls off as 1 - d²/r², which is 1 - 9/9 = 0 on the radius itself. The fire
             // is found but adds nothing.
             EXPECT_EQ(s.SampleField({}, 3.0f), Vector4{});
             s.SpawnWater({1.0f, 0.0f, 0.0f}, {}, 1.0f);
             // The water weighs 1 - 1/9, and the result is its share of the total weight, so a
             // lone contributor gives exactly 1 whatever its distance.
             EXPECT_EQ(s.GetMoistureAt({}, 3.0f), 1.0f);
             EXPECT_EQ(s.GetFireIntensityAt({}, 3.0f), 0.0f);
         }},
        {"a radius of 0 or not finite samples nothing",
         [](ElementalSimulation& s) {
             s.SpawnFire({}, 1.0f, 1.0f);
             // The fire sits on the query point, where d and r would both be 0. The radius has to
             // be rejected before the division.
             EXPECT_EQ(s.SampleField({}, 0.0f), Vector4{});
             EXPECT_EQ(s.GetFireIntensityAt({}, 0.0f), 0.0f);
             EXPECT_EQ(s.SampleField({}, std::numeric_limits<float>::infinity()), Vector4{});
             EXPECT_EQ(s.SampleField({}, std::nanf("")), Vector4{});
         }},
        {"steam and snow count for neither fire nor water",
         [](ElementalSimulation& s) {
             s.SpawnSteam({}, 1.0f);
             s.SpawnSnow({}, 0.1f);
             EXPECT_EQ(s.CountByElement(0), 0u);
             EXPECT_EQ(s.CountByElement(1), 0u);
             // Element 3 holds the snow alone: the steam in slot 0 is told apart by its flag and
             // does not add to this count.
             EXPECT_EQ(s.CountByElement(3), 1u);
             EXPECT_EQ(s.flags[0], ElementalSimulation::kSteamFlag);
             EXPECT_EQ(s.flags[1], 0);
         }},
        {"fire of intensity 2 stores 1 but size 1 and speed 3",
         [](ElementalSimulation& s) {
             // Slot 0 is returned for the first particle. The intensity is limited to 1 when
             // stored, while the life of 4 is kept as given and copied to maxLife.
             EXPECT_EQ(s.SpawnFire({}, 2.0f, 4.0f), 0u);
             EXPECT_EQ(s.intensity[0], 1.0f);
             EXPECT_EQ(s.size[0], 1.0f);
             EXPECT_EQ(s.velocities[0], (Vector3{0.0f, 3.0f, 0.0f}));
             EXPECT_EQ(s.life[0], 4.0f);
             EXPECT_EQ(s.maxLife[0], 4.0f);
         }},
        {"sizes are clamped per element",
         [](ElementalSimulation& s) {
             // Four spawns fill slots 0 to 3 in this order. Too large and too small values are
             // tried for both elements: earth keeps to 0.05 to 1, snow to 0.02 to 0.3.
             s.SpawnEarth({}, {}, 5.0f);
             s.SpawnEarth({}, {}, 0.0f);
             s.SpawnSnow({}, 1.0f);
             s.SpawnSnow({}, -1.0f);
             EXPECT_EQ(s.size[0], 1.0f);
             EXPECT_EQ(s.size[1], 0.05f);
             EXPECT_EQ(s.size[2], 0.3f);
             EXPECT_EQ(s.size[3], 0.02f);
         }},
        {"a rain burst of four lands on the ring at its slots",
         [](ElementalSimulation& s) {
             s.SpawnRainBurst({1.0f, 2.0f, 3.0f}, 1.0f, 4);
             ASSERT_EQ(s.count, 4u);
             // Drops sit a quarter turn apart, at fixed distances with no randomness. For a radius
             // of 1 they fit 0.3 + 0.7 times 1/4, 0, 3/4 and 1/2, so none lands close to the
             // centre. The ring is horizontal and keeps the centre's height of 2.
             const float distances[4] = {0.475f, 0.3f, 0.825f, 0.65f};
             const Vector3 directions[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
             for (int i = 0; i < 4; ++i) {
                 const Vector3 expected = Vector3{1.0f, 2.0f, 3.0f} + directions[i] * distances[i];
                 EXPECT_NEAR((s.positions[i] - expected).Length(), 0.0f, 1e-5f) << i;
                 EXPECT_EQ(s.velocities[i], (Vector3{0.0f, -5.0f, 0.0f}));
                 EXPECT_EQ(s.intensity[i], 0.5f);
             }
         }},
        {"a debris burst throws earth out and up",
         [](ElementalSimulation& s) {
             s.SpawnDebrisBurst({}, {0.0f, 1.0f, 0.0f}, 2);
             ASSERT_EQ(s.count, 2u);
             // Two pieces leave in opposite directions at a sideways speed of 2, and the second
             // rises 0.5 faster than the first.
             EXPECT_NEAR((s.velocities[0] - Vector3{2.0f, 2.0f, 0.0f}).Length(), 0.0f, 1e-5f);
             EXPECT_NEAR((s.velocities[1] - Vector3{-2.0f, 2.5f, 0.0f}).Length(), 0.0f, 1e-5f);
             EXPECT_FLOAT_EQ(s.size[1], 0.2f);
             EXPECT_EQ(s.CountByElement(2), 2u);
         }},
        {"the 8193rd spawn is refused and bursts stop at the capacity",
         [](ElementalSimulation& s) {
             s.SpawnRainBurst({}, 1.0f, 8000);
             // After 8000 drops 192 slots are left, so the burst of 1000 is cut short there. The
             // count stops at 8192, and that same number is what a refused spawn returns, since it
             // can never be a valid slot.
             s.SpawnDebrisBurst({}, {}, 1000);
             EXPECT_EQ(s.count, ElementalSimulation::MaxParticles);
             EXPECT_EQ(s.SpawnSteam({}, 1.0f), 8192u);
             EXPECT_EQ(s.SpawnFire({}, 1.0f, 1.0f), 8192u);
             EXPECT_EQ(s.count, 8192u);
         }},
        {"fire stops at its own limit",
         [](ElementalSimulation& s) {
             s.maxFireParticles = 2;
             EXPECT_EQ(s.SpawnFire({}, 1.0f, 1.0f), 0u);
             EXPECT_EQ(s.SpawnFire({}, 1.0f, 1.0f), 1u);
             EXPECT_EQ(s.SpawnFire({}, 1.0f, 1.0f), 8192u);
             // The refused fire used up no slot, so water gets slot 2. The fire limit does not
             // hold back other elements.
             EXPECT_EQ(s.SpawnWater({}, {}, 1.0f), 2u);
         }},
        {"the mix is weighted by intensity and distance",
         [](ElementalSimulation& s) {
             s.SpawnFire({}, 1.0f, 1.0f);
             s.SpawnWater({1.0f, 0.0f, 0.0f}, {}, 1.0f);
             // Weights 1 and 1 - 1/4.
             const Vector4 mix = s.SampleField({}, 2.0f);
             // The weights are divided by their sum of 1.75, which gives about 0.571 for fire and
             // 0.429 for water, together 1.
             EXPECT_FLOAT_EQ(mix.x, 1.0f / 1.75f);
             EXPECT_FLOAT_EQ(mix.y, 0.75f / 1.75f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh store keeps one row's particles and its lowered fire limit from reaching the
        // next.
        auto store = Store();
        row.check(*store);
    }
}

} // namespace
