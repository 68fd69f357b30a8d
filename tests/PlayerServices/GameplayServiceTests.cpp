#include <gtest/gtest.h>

#include "Audio/SimpleAudio.h"
#include "AudioService.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "GameplayService.h"
#include "PlayerServices.h"
#include "SceneLoading.h"
#include "WorldService.h"

namespace {

// A kill queued for the end of the frame must not outlive the scene: the next scene's entities reuse the ids.
TEST(GameplayServiceTest, AReplacedWorldForgetsTheQueuedDestroys)
{
    GamePlayer player; // services made, nothing started
    PlayerServices& services = player.Services();
    services.Get<WorldService>().CreateWorldAndRenderSystem();
    Orvek::ECS::World& world = *services.Get<WorldService>().World();
    GameplayService& gameplay = services.Get<GameplayService>();

    const Orvek::ECS::Entity doomed = world.CreateEntity();
    world.AddComponent(doomed, Orvek::ECS::TransformComponent{});
    Orvek::ECS::HealthComponent health;
    health.isDead = true;
    world.AddComponent(doomed, health);
    gameplay.ApplyGameRules(0.016f);
    ASSERT_EQ(gameplay.PendingDestroys().size(), 1u);

    world.Clear(); // a scene load empties the World, then tells everyone
    OnWorldReplaced(services);
    const Orvek::ECS::Entity reborn = world.CreateEntity();
    world.AddComponent(reborn, Orvek::ECS::TransformComponent{});
    ASSERT_EQ(reborn, doomed) << "ids start again";
    EXPECT_TRUE(gameplay.PendingDestroys().empty());
    gameplay.FlushPendingDestroys();
    world.Update(0.0f);
    EXPECT_TRUE(world.IsValid(reborn));
    services.Get<WorldService>().ShutdownRenderSystem();
    services.Get<WorldService>().DestroyWorld();
}

// A footstep is a 3D sound of the sound service at the walker, with the step's clip, volume and pitch; the
// walker's audio source holds it, so its playing flag ends with the sound.
TEST(GameplayServiceTest, FootstepsPlayThroughTheSoundService)
{
    GamePlayer player; // services made, nothing started
    PlayerServices& services = player.Services();
    services.Get<WorldService>().CreateWorldAndRenderSystem();
    Orvek::ECS::World& world = *services.Get<WorldService>().World();
    GameplayService& gameplay = services.Get<GameplayService>();
    Orvek::Audio::SimpleAudio& sound = services.Get<AudioService>().Audio();

    const Orvek::ECS::Entity walker = world.CreateEntity();
    Orvek::ECS::TransformComponent transform;
    transform.position = {3.0f, 0.0f, -2.0f};
    world.AddComponent(walker, transform);
    Orvek::ECS::FirstPersonController controller;
    controller.velocity = {2.0f, 0.0f, 0.0f};
    world.AddComponent(walker, controller);
    world.AddComponent(walker, Orvek::ECS::AudioSourceComponent{});
    Orvek::ECS::FootstepComponent steps;
    steps.defaultWalkSound = "sounds/step.wav";
    steps.volume = 0.6f;
    steps.pitchVariance = 0.2f;
    world.AddComponent(walker, steps);

    gameplay.UpdateFootsteps(1.0f);
    EXPECT_EQ(sound.ActiveSoundCount(), 0u) << "before the splash ends nothing steps";
    gameplay.Enable();
    gameplay.UpdateFootsteps(0.6f);
    ASSERT_EQ(sound.ActiveSoundCount(), 1u);
    const auto* source = world.GetComponent<Orvek::ECS::AudioSourceComponent>(walker);
    const Orvek::Audio::ActiveSound* step = sound.FindSound(source->soundHandle);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->spatial);
    EXPECT_FLOAT_EQ(step->position.x, 3.0f);
    EXPECT_FLOAT_EQ(step->position.z, -2.0f);
    EXPECT_FLOAT_EQ(step->volume, 0.6f);
    EXPECT_FLOAT_EQ(step->pitch, source->pitch);
    EXPECT_NE(step->pitch, 1.0f) << "the step's spread, not a 3D sound's plain pitch";
    EXPECT_EQ(step->clip, sound.LoadClip("sounds/step.wav"));
    EXPECT_TRUE(source->isPlaying);

    gameplay.Disable();
    services.Get<WorldService>().ShutdownRenderSystem();
    services.Get<WorldService>().DestroyWorld();
}

} // namespace
