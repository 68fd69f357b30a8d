/*
 * Refills resource pools over time, one entity at a time, with the delay timer and the depleted
 * flag kept in the component itself.
 */
#include "ResourceRegeneration.h"

#include <algorithm>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"

void RegenerateResource(Orvek::ECS::ResourceComponent& resource, float dt)
{
    resource.regenTimer += dt;
    if (resource.regenTimer >= resource.regenDelay && resource.currentValue < resource.maxValue) {
        // The frame that reaches the delay already gains for its whole dt. At 49.5 of 50 with rate
        // 10 and dt 0.1, the sum 50.5 is cut to 50.
        resource.currentValue = std::min(resource.maxValue, resource.currentValue + resource.regenRate * dt);
        if (resource.isDepleted && resource.currentValue >= resource.depletedThreshold) {
            resource.isDepleted = false;
        }
    }
}

void RegenerateResources(Orvek::ECS::World& world, float dt)
{
    for (const Orvek::ECS::Entity entity : world.GetEntitiesWith<Orvek::ECS::ResourceComponent>()) {
        if (auto* resource = world.GetComponent<Orvek::ECS::ResourceComponent>(entity)) {
            RegenerateResource(*resource, dt);
        }
    }
}
