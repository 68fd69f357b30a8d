/*
 * Builds small physics scenes for the tests: helpers add components to the world, Steps advances
 * the backend attached to it, and results are read back from the components or by querying the
 * backend. The shape helpers all start from Place, and a rigidbody added on top turns a static
 * shape into a moving one.
 */
#pragma once

// A real World with a Jolt back-end, and short ways to put bodies into it.

#include <memory>

#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/JoltBackend.h"

namespace Orvek::Physics::Test {

using ECS::Entity;
using Math::Quaternion;
using Math::Vector3;

constexpr float kStep = 1.0f / 60.0f;
constexpr ECS::BodyType kDynamic = ECS::BodyType::Dynamic;
constexpr ECS::BodyType kKinematic = ECS::BodyType::Kinematic;
constexpr ECS::BodyType kStatic = ECS::BodyType::Static;

class PhysicsTestWorld : public ::testing::Test {
protected:
    PhysicsTestWorld() : backend(std::make_unique<JoltBackend>()) { backend->SetWorld(&world); }

    Entity Place(const Vector3& position)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(e, transform);
        return e;
    }

    /// A static box (no rigidbody) of the given size.
    Entity StaticBox(const Vector3& position, const Vector3& size)
    {
        const Entity e = Place(position);
        ECS::BoxColliderComponent box;
        box.size = size;
        world.AddComponent(e, box);
        return e;
    }

    /// The ground: a 40 x 1 x 40 static box whose top face is at y = 0.
    Entity Ground() { return StaticBox({0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f}); }

    // Another body type can be passed in spite of the name. The returned pointer is
    // AddComponent's, for further edits.
    ECS::RigidbodyComponent* MakeDynamic(Entity e, ECS::BodyType bodyType = kDynamic)
    {
        ECS::RigidbodyComponent rigidbody;
        rigidbody.bodyType = bodyType;
        return world.AddComponent(e, rigidbody);
    }

    Entity DynamicSphere(const Vector3& position, float radius = 0.5f)
    {
        const Entity e = Place(position);
        ECS::SphereColliderComponent sphere;
        sphere.radius = radius;
        world.AddComponent(e, sphere);
        MakeDynamic(e);
        return e;
    }

    Entity DynamicBox(const Vector3& position, const Vector3& size = {1.0f, 1.0f, 1.0f})
    {
        const Entity e = StaticBox(position, size);
        MakeDynamic(e);
        return e;
    }

    // Each step has the same fixed length, so 60 steps are one simulated second however long they
    // really take.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            backend->Step(kStep);
        }
    }

    // The result is dereferenced unchecked, so the entity must have a transform; Place gives one
    // to each entity it makes.
    Vector3 PositionOf(Entity e) { return world.GetComponent<ECS::TransformComponent>(e)->position; }
    ECS::RigidbodyComponent* RigidbodyOf(Entity e) { return world.GetComponent<ECS::RigidbodyComponent>(e); }

    // Declared before the backend, which is given its address: members are destroyed in reverse
    // order, so the backend goes first.
    ECS::World world;
    std::unique_ptr<JoltBackend> backend;
};

} // namespace Orvek::Physics::Test
