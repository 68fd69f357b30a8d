#include <gtest/gtest.h>

#include <optional>

#include "ContentWarningService.h"
#include "ECS/Components/PostProcessSettings.h"
#include "GUI/ContentWarningScreen.h"
#include "GamePlayer.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "WorldService.h"

namespace {

using namespace Orvek;

/// The scene's render settings with an exposure and a bloom strength.
void SetScene(Scene::SceneSerializer& scene, float exposure, float bloomIntensity)
{
    Scene::RenderSettings settings;
    settings.exposure = exposure;
    settings.bloomIntensity = bloomIntensity;
    scene.SetRenderSettings(settings);
}

// The scene's render settings reach its post-processing block only through a render system: without one they
// are not applied at all, while its content warnings still are.
TEST(SceneBlocks, WithoutARenderSystemTheScenesPostProcessingIsNotApplied)
{
    GamePlayer player;
    PlayerServices& services = player.Services();
    WorldService& world = services.Get<WorldService>();
    world.CreateWorldAndRenderSystem();
    const ECS::PostProcessSettings& block = services.Get<PostProcessService>().SceneSettings();
    Scene::SceneSerializer scene(world.World());

    SetScene(scene, 2.5f, 3.0f);
    ApplySceneBlocks(services, scene, std::nullopt);
    EXPECT_FLOAT_EQ(block.exposure, 2.5f) << "with a render system the scene's fields land in the block";
    EXPECT_FLOAT_EQ(block.bloomIntensity, 3.0f);

    world.ShutdownRenderSystem();
    ASSERT_EQ(world.RenderSystem(), nullptr);
    SetScene(scene, 0.25f, 0.75f);
    Scene::ContentWarnings warnings;
    warnings.flags = 4;
    ApplySceneBlocks(services, scene, warnings);
    EXPECT_FLOAT_EQ(block.exposure, 2.5f) << "without one the block keeps what it held";
    EXPECT_FLOAT_EQ(block.bloomIntensity, 3.0f);
    EXPECT_TRUE(services.Get<ContentWarningService>().Screen().HasWarnings());
    world.DestroyWorld();
}

} // namespace
