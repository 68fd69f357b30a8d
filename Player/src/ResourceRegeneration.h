#pragma once

namespace Orvek::ECS {
class World;
struct ResourceComponent;
} // namespace Orvek::ECS

/// One frame of a resource pool refilling: the time since it was spent grows by dt; from regenDelay on, a pool
/// below its maximum gains regenRate x dt (never past maxValue), and a depleted pool becomes usable again once
/// it holds depletedThreshold.
void RegenerateResource(Orvek::ECS::ResourceComponent& resource, float dt);
/// RegenerateResource for every entity with a ResourceComponent.
void RegenerateResources(Orvek::ECS::World& world, float dt);
