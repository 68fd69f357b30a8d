/*
 * Calls AddTween directly, without a script, to pin how it builds an entry. It creates the tween
 * component on first use, appends one entry per call and returns that entry's index. The last
 * argument chooses the start value: 0 keeps the one passed in, 1 reads it from the entity's
 * transform or material where the property has a source there. The tests read the stored entries
 * back through the fixture's world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsTween.h"

namespace Orvek::Scripting {
namespace {

using Math::Vector3;

class TweenHelperTest : public ::testing::Test {
protected:
    const ECS::TweenEntry& Entry(ECS::Entity entity, uint32_t index)
    {
        // Needs an entity that already has the component, since the pointer is not checked; at()
        // throws on an index past the end.
        return world.GetComponent<ECS::TweenComponent>(entity)->tweens.at(index);
    }

    ECS::World world;
    // Kept apart from the world so that a test can null it and still look into the world for side
    // effects.
    ECS::World* target = &world;
};

TEST_F(TweenHelperTest, IndicesComponentAndClampedDurations)
{
    const ECS::Entity e = world.CreateEntity();
    EXPECT_EQ(AddTween(target, e, 6, {1, 0, 0}, {2, 0, 0}, 0.5f, 3, 0), 0u);
    ASSERT_TRUE(world.HasComponent<ECS::TweenComponent>(e));
    EXPECT_FALSE(world.GetComponent<ECS::TweenComponent>(e)->autoPlay);
    // Zero, negative and NaN durations all have to end at the shortest one, 0.001. NaN fails every
    // ordered comparison, so a clamp written the wrong way round would let it through.
    EXPECT_EQ(AddTween(target, e, 6, {}, {}, 0.0f, 0x1FF, 0), 1u);
    EXPECT_EQ(AddTween(target, e, 6, {}, {}, -2.0f, 0, 0), 2u);
    EXPECT_EQ(AddTween(target, e, 6, {}, {}, std::numeric_limits<float>::quiet_NaN(), 0, 0), 3u);

    const ECS::TweenEntry& first = Entry(e, 0);
    EXPECT_FLOAT_EQ(first.duration, 0.5f);
    EXPECT_FLOAT_EQ(first.startValue.x, 1.0f);
    EXPECT_EQ(static_cast<int>(first.easing), 3);
    EXPECT_TRUE(first.isPlaying);
    EXPECT_FALSE(first.isFinished);
    EXPECT_EQ(first.direction, 1);
    EXPECT_EQ(first.mode, ECS::TweenMode::Once);
    EXPECT_EQ(static_cast<int>(Entry(e, 1).easing), 0xFF) << "the low 8 bits of the easing";
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_FLOAT_EQ(Entry(e, i).duration, 0.001f) << i;
    }
}

TEST_F(TweenHelperTest, StartValuesFromTheEntity)
{
    const ECS::Entity e = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {1, 2, 3};
    transform.scale = {4, 5, 6};
    // 90 degrees about Y.
    transform.rotation = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
    world.AddComponent(e, transform);
    ECS::MaterialComponent material;
    material.baseColor = {0.1f, 0.2f, 0.3f};
    material.opacity = 0.4f;
    world.AddComponent(e, material);

    // Nines match none of the component values, so a start that was not read from the entity shows
    // up at once.
    const Vector3 passed{9, 9, 9};
    struct Case {
        uint8_t property;
        Vector3 expected;
    };
    // Property 4 starts from zero, 5 replaces x alone and leaves the other two as passed, and 6
    // has no source on the entity. For property 1 the quaternion holds sin 45° and cos 45°, half
    // of the 90° turn, which gives pi / 2 on y.
    const Case cases[] = {
        {0, {1, 2, 3}}, {1, {0.0f, 1.5707964f, 0.0f}}, // radians, whatever the target's unit
        {2, {4, 5, 6}}, {3, {0.1f, 0.2f, 0.3f}},       {4, {0, 0, 0}}, {5, {0.4f, 9, 9}}, {6, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        const uint32_t index = AddTween(target, e, c.property, passed, {}, 1.0f, 0, 1);
        const Vector3 start = Entry(e, index).startValue;
        // asin is steep next to 90 degrees: a rounding of the quaternion moves it by a few 1e-4.
        EXPECT_NEAR(start.x, c.expected.x, 1e-3f) << int(c.property);
        EXPECT_NEAR(start.y, c.expected.y, 1e-3f) << int(c.property);
        EXPECT_NEAR(start.z, c.expected.z, 1e-3f) << int(c.property);
    }
    // Without a material an opacity tween keeps what was passed.
    const ECS::Entity bare = world.CreateEntity();
    EXPECT_FLOAT_EQ(Entry(bare, AddTween(target, bare, 5, {0, 0, 0}, {1, 0, 0}, 1.0f, 0, 1)).startValue.x, 0.0f);
}

TEST_F(TweenHelperTest, NothingWithoutWorldOrEntity)
{
    // 0 is also the index of a first tween, so the return value cannot tell failure from success;
    // the missing component does.
    EXPECT_EQ(AddTween(target, 0, 0, {}, {}, 1.0f, 0, 0), 0u);
    EXPECT_FALSE(world.HasComponent<ECS::TweenComponent>(0));
    target = nullptr;
    // The entity is made in the real world, which leaves the null target as the reason nothing is
    // added.
    const ECS::Entity e = world.CreateEntity();
    EXPECT_EQ(AddTween(target, e, 0, {}, {}, 1.0f, 0, 0), 0u);
    EXPECT_FALSE(world.HasComponent<ECS::TweenComponent>(e));
}

} // namespace
} // namespace Orvek::Scripting
