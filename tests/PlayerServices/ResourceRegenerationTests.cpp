/*
 * Checks how a resource pool refills, first in single steps on one component, then over many
 * frames on two pools in a world. A step adds its time to the timer, refills for the whole step
 * once the delay is reached, and only then decides whether depletion ends. From 50 with the timer
 * at 0.75, a step of 0.25 reaches 1 and gives 52.5.
 */
#include <gtest/gtest.h>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "ResourceRegeneration.h"

namespace {

using Orvek::ECS::ResourceComponent;

TEST(ResourceRegenerationTest, RefillsAfterTheDelayUpToTheMaximumAndClearsDepletionAtTheThreshold)
{
    struct Case {
        const char* name;
        float current, timer, dt;
        bool depleted;
        float expectedCurrent, expectedTimer;
        bool expectedDepleted;
    };
    // maxValue 100, regenRate 10 per second, regenDelay 1 s, depletedThreshold 20.
    const Case cases[] = {
        {"within the delay nothing refills", 50.0f, 0.5f, 0.25f, false, 50.0f, 0.75f, false},
        {"the delay reached this frame refills this frame", 50.0f, 0.75f, 0.25f, false, 52.5f, 1.0f, false},
        {"never past the maximum", 99.5f, 2.0f, 0.1f, false, 100.0f, 2.1f, false},
        {"a full pool stays full", 100.0f, 2.0f, 0.1f, false, 100.0f, 2.1f, false},
        {"depleted below the threshold stays depleted", 10.0f, 2.0f, 0.1f, true, 11.0f, 2.1f, true},
        {"depletion clears once the threshold is reached", 19.0f, 2.0f, 0.1f, true, 20.0f, 2.1f, false},
        {"depletion waits for the delay", 50.0f, 0.0f, 0.1f, true, 50.0f, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Maximum, rate, delay and threshold keep the component's defaults, so changing those
        // defaults changes the expected numbers in the table.
        ResourceComponent resource;
        resource.currentValue = c.current;
        resource.regenTimer = c.timer;
        resource.isDepleted = c.depleted;
        RegenerateResource(resource, c.dt);
        EXPECT_FLOAT_EQ(resource.currentValue, c.expectedCurrent);
        EXPECT_FLOAT_EQ(resource.regenTimer, c.expectedTimer);
        EXPECT_EQ(resource.isDepleted, c.expectedDepleted);
    }
}

TEST(ResourceRegenerationTest, OneSecondDelayRefillsFromTheSecondSecondOnForEveryPool)
{
    Orvek::ECS::World world;
    const Orvek::ECS::Entity first = world.CreateEntity();
    const Orvek::ECS::Entity second = world.CreateEntity();
    for (const Orvek::ECS::Entity entity : {first, second}) {
        ResourceComponent resource;
        resource.currentValue = 0.0f;
        resource.isDepleted = true;
        world.AddComponent<ResourceComponent>(entity, resource);
    }
    // Four quarter seconds bring the timer to exactly 1, so only the last of them refills: 10 *
    // 0.25 = 2.5.
    for (int frame = 0; frame < 4; ++frame) {
        RegenerateResources(world, 0.25f); // the fourth frame reaches the delay
    }
    EXPECT_FLOAT_EQ(world.GetComponent<ResourceComponent>(first)->currentValue, 2.5f);
    // Eight more frames add 2.5 each, 2.5 + 20 = 22.5. The pool reaches the threshold of 20 on the
    // seventh of them, which clears depletion.
    for (int frame = 0; frame < 8; ++frame) {
        RegenerateResources(world, 0.25f);
    }
    for (const Orvek::ECS::Entity entity : {first, second}) {
        const ResourceComponent* resource = world.GetComponent<ResourceComponent>(entity);
        EXPECT_FLOAT_EQ(resource->currentValue, 22.5f);
        EXPECT_FALSE(resource->isDepleted);
    }
}

} // namespace
