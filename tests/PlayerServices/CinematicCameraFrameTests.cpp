/*
 * One test sets a scene camera and a cinematic flight against each other and checks which of them
 * decides the frame's camera. The cinematic system places the camera first, then
 * PlaceCameraForFrame is told whether a cinematic is playing. The same call is repeated after the
 * stop, when the scene's camera takes over again.
 */
#include <gtest/gtest.h>

#include "CameraService.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Renderer/RenderCamera.h"

namespace {

using Orvek::Math::Vector3;

// The frame's camera follows the scene's camera entity, except while a cinematic plays: then it stays where
// the cinematic put it, with the cinematic's field of view, and only the aspect follows the frame.
TEST(CinematicCameraFrameTest, TheFrameKeepsAPlayingCinematicsCamera)
{
    Orvek::ECS::World world;
    const Orvek::ECS::Entity sceneCamera = world.CreateEntity();
    Orvek::ECS::TransformComponent transform;
    transform.position = {0.0f, 2.0f, 9.0f};
    world.AddComponent(sceneCamera, transform);
    world.AddComponent(sceneCamera, Orvek::ECS::CameraComponent{});

    const Orvek::ECS::Entity flight = world.CreateEntity();
    Orvek::ECS::CinematicCameraComponent path;
    Orvek::ECS::CinematicWaypoint from;
    from.position = {-5.0f, 1.0f, 0.0f};
    from.lookAt = {0.0f, 1.0f, 0.0f};
    from.fov = 30.0f;
    // A copy, so both ends share the look-at point and the field of view of 30, and only x
    // changes, from -5 to 5.
    Orvek::ECS::CinematicWaypoint to = from;
    to.position = {5.0f, 1.0f, 0.0f};
    path.waypoints = {from, to};
    world.AddComponent(flight, path);

    Orvek::Gameplay::CinematicCameraSystem cinematics;
    cinematics.SetEnabled(true);
    cinematics.Play(&world, flight);
    Orvek::Renderer::RenderCamera camera;
    cinematics.Update(&world, &camera, 0.1f);
    const Vector3 placed = camera.GetPosition();
    // Still in the first half of the flight. A negative x cannot be mistaken for the scene
    // camera's 0.
    ASSERT_LT(placed.x, 0.0f);

    PlaceCameraForFrame(world, camera, 2.0f, 0.0f, cinematics.IsPlaying(&world));
    EXPECT_FLOAT_EQ(camera.GetPosition().x, placed.x);
    EXPECT_FLOAT_EQ(camera.GetPosition().z, placed.z);
    EXPECT_FLOAT_EQ(camera.GetFov(), 30.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);

    cinematics.Stop(&world, flight);
    PlaceCameraForFrame(world, camera, 2.0f, 0.0f, cinematics.IsPlaying(&world));
    // The scene camera's z of 9 and its default field of view, 60, replace the flight's values.
    EXPECT_FLOAT_EQ(camera.GetPosition().z, 9.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 60.0f);
}

} // namespace
