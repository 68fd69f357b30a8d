#pragma once

// A small World driven by the controller system through scripted input: one frame is an input poll, the 2D
// step when there is a 2D back-end, then the controllers, as in the player.

#include <gtest/gtest.h>

#include <memory>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Physics/Box2DBackend.h"
#include "Physics/ControllerSystem.h"
#include "Support/ScriptedInputDevice.h"

namespace Orvek::Physics::ControllerTest {

using ECS::Entity;
using Math::Vector2;
using Math::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kKeyW = 87;
constexpr int kKeyA = 65;
constexpr int kKeyD = 68;
constexpr int kKeyS = 83;
constexpr int kKeySpace = 32;
constexpr int kKeyShift = 340;
constexpr int kKeyC = 67;

class ControllerTestWorld : public ::testing::Test {
protected:
    ControllerTestWorld()
    {
        system.SetWorld(&world);
        system.SetEnabled(true);
    }

    /// Gives the system a real Box2D back-end over the World.
    void Use2DPhysics()
    {
        physics2D = std::make_unique<Box2DBackend>();
        physics2D->Initialize(&world);
        system.SetPhysics(nullptr, physics2D.get());
    }

    template <typename C>
    Entity Spawn(const C& controller, const Vector3& position)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(e, transform);
        world.AddComponent(e, controller);
        return e;
    }

    /// One frame with these keys held (pressed edges come from the previous frame's keys).
    void Frame(std::initializer_list<int> keys = {}, float dt = kFrame)
    {
        input.device.keys = keys;
        Input::Update();
        if (physics2D) {
            physics2D->Step(dt);
        }
        system.Update(dt);
    }

    void Frames(int count, std::initializer_list<int> keys = {}, float dt = kFrame)
    {
        for (int i = 0; i < count; ++i) {
            Frame(keys, dt);
        }
    }

    ECS::TransformComponent& TransformOf(Entity e) { return *world.GetComponent<ECS::TransformComponent>(e); }
    template <typename C>
    C& Of(Entity e)
    {
        return *world.GetComponent<C>(e);
    }

    Testing::ScopedScriptedInput input;
    ECS::World world;
    ControllerSystem system;
    std::unique_ptr<Box2DBackend> physics2D;
};

} // namespace Orvek::Physics::ControllerTest
