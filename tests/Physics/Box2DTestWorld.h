/*
 * Base fixture for the 2D physics tests. The constructor ties the back-end to the world and sends
 * its four contact callbacks to Record, which fills two logs in step with each other. A test
 * places entities, calls Steps and then reads the transforms, the bodies or the logs.
 */
#pragma once

// A real World with a Box2D back-end, short ways to put 2D bodies into it, and a log of the contact callbacks.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/Box2DBackend.h"

namespace Orvek::Physics::Test2D {

using ECS::Entity;
using Math::Vector2;
using Math::Vector3;

// Sixty steps simulate one second.
constexpr float kStep = 1.0f / 60.0f;

class Box2DTestWorld : public ::testing::Test {
protected:
    Box2DTestWorld()
    {
        backend.Initialize(&world);
        // The kind strings are what Count searches for, so a change here must be made in the
        // tests' Count calls too.
        backend.SetCollisionEnterCallback([this](const Contact2D& c) { Record("enter", c); });
        backend.SetCollisionExitCallback([this](const Contact2D& c) { Record("exit", c); });
        backend.SetTriggerEnterCallback([this](const Contact2D& c) { Record("trigger enter", c); });
        backend.SetTriggerExitCallback([this](const Contact2D& c) { Record("trigger exit", c); });
    }

    Entity Place(float x, float y)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {x, y, 0.0f};
        world.AddComponent(e, transform);
        return e;
    }

    Entity WithBody(float x, float y, const Body2DComponent& body)
    {
        const Entity e = Place(x, y);
        world.AddComponent(e, body);
        return e;
    }

    // The arguments are half extents: the defaults make a 1 x 1 box.
    static Body2DComponent BoxBody(float hx = 0.5f, float hy = 0.5f)
    {
        Body2DComponent body;
        body.shapeType = Body2DShapeType::Box;
        body.boxHalfExtents = {hx, hy};
        return body;
    }

    static Body2DComponent StaticBox(float hx, float hy)
    {
        Body2DComponent body = BoxBody(hx, hy);
        body.isStatic = true;
        return body;
    }

    /// A 40 x 1 static box whose top face is at y = 0; it does not bounce (restitution mixes as the maximum).
    Entity Ground()
    {
        Body2DComponent ground = StaticBox(20.0f, 0.5f);
        // With the maximum rule, 0 here leaves the bounce to the other body's own restitution.
        ground.restitution = 0.0f;
        return WithBody(0.0f, -0.5f, ground);
    }

    void Steps(int count, float dt = kStep)
    {
        for (int i = 0; i < count; ++i) {
            backend.Step(dt);
        }
    }

    // These helpers use the component pointer unchecked, so PositionOf and MoveTo need an entity
    // that has a transform. MoveTo writes the transform alone and sets z to 0.
    Vector3 PositionOf(Entity e) { return world.GetComponent<ECS::TransformComponent>(e)->position; }
    Body2DComponent* BodyOf(Entity e) { return world.GetComponent<Body2DComponent>(e); }
    void MoveTo(Entity e, float x, float y) { world.GetComponent<ECS::TransformComponent>(e)->position = {x, y, 0}; }

    int Count(const std::string& kind) const
    {
        int n = 0;
        for (const std::string& line : events) {
            // A match at position 0 is a prefix test: Count("enter") takes "enter 3 4" but not
            // "trigger enter 3 4".
            n += line.rfind(kind + " ", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    void Record(const char* kind, const Contact2D& c)
    {
        // Line i of events describes the contact at index i of contacts.
        events.push_back(std::string(kind) + " " + std::to_string(c.entityA) + " " + std::to_string(c.entityB));
        contacts.push_back(c);
    }

    // The world is declared before the back-end that holds its address, so it is destroyed after
    // it.
    ECS::World world;
    Box2DBackend backend;
    std::vector<std::string> events;
    std::vector<Contact2D> contacts;
};

} // namespace Orvek::Physics::Test2D
