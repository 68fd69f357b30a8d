#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ContentWarningService.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "GUI/ContentWarningScreen.h"
#include "GamePlayer.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "SaveService.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "WorldService.h"

namespace {

using Orvek::Testing::ScopedVariable;

/// A player with a World and a render system (no renderer) that saves below a folder of its own.
class SaveServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        services.Get<WorldService>().CreateWorldAndRenderSystem();
        services.Get<SaveService>().LoadMeta(); // the start-up's: it gives the saves their store
    }

    void TearDown() override
    {
        services.Get<WorldService>().ShutdownRenderSystem();
        services.Get<WorldService>().DestroyWorld();
    }

    /// What a scene load from the game hands on: fog, exposure and content warnings as given.
    void LoadScene(const std::string& path, float fog, float exposure, uint32_t warnings)
    {
        Orvek::Scene::SceneSerializer scene(World());
        Orvek::Scene::RenderSettings settings;
        settings.fogDensity = fog;
        settings.exposure = exposure;
        scene.SetRenderSettings(settings);
        Orvek::Scene::ContentWarnings notice;
        notice.flags = warnings;
        scene.SetContentWarnings(notice);
        services.Get<SaveService>().RememberScene(path, scene);
        ApplySceneBlocks(services, scene, notice);
    }

    Orvek::ECS::World* World() { return services.Get<WorldService>().World(); }
    float Fog() { return services.Get<WorldService>().RenderSystem()->GetSettings().lighting.fogDensity; }
    float Exposure() { return services.Get<PostProcessService>().SceneSettings().exposure; }
    bool Warned() { return services.Get<ContentWarningService>().Screen().HasWarnings(); }

    Orvek::Testing::TempFolder folder;
    // Before the player: its save system finds the folder when it is made.
    ScopedVariable appData{"APPDATA", nullptr};
    ScopedVariable dataHome{"XDG_DATA_HOME", folder.Path().string().c_str()};
    GamePlayer player;
    PlayerServices& services = player.Services();
};

// A restored slot brings its World, play time and scene name back and applies nothing of its scene's render
// settings or content warnings: the render system keeps those of the scene last loaded from the game.
TEST_F(SaveServiceTest, ARestoredSlotKeepsTheRenderSettingsOfTheLastLoadedScene)
{
    LoadScene("scenes/cave.json", 0.2f, 3.0f, 1u);
    World()->AddComponent(World()->CreateEntity(), Orvek::ECS::NameComponent{"Torch"});
    Orvek::Gameplay::TieredSaveSystem& saves = services.Get<SaveService>().System();
    ASSERT_TRUE(saves.SaveToSlot(0, World(), services.Get<SaveService>().SceneName()));

    LoadScene("scenes/field.json", 0.01f, 0.5f, 0u);
    World()->Clear();
    ASSERT_FALSE(Warned());
    ASSERT_TRUE(saves.LoadFromSlot(0, World()));
    EXPECT_NE(World()->FindEntityByName("Torch"), 0u);
    EXPECT_EQ(services.Get<SaveService>().SceneName(), "scenes/cave.json");
    EXPECT_FLOAT_EQ(Fog(), 0.01f);
    EXPECT_FLOAT_EQ(Exposure(), 0.5f);
    EXPECT_FALSE(Warned());
}

} // namespace
