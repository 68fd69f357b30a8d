#include <gtest/gtest.h>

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

} // namespace
