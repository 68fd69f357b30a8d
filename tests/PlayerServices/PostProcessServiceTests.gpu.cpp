#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "Accessibility/AccessibilitySettings.h"
#include "AccessibilityService.h"
#include "CameraService.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/ShaderFolder.h"
#include "ECS/World.h"
#include "GUI/GameMenuSystem.h"
#include "GamePlayer.h"
#include "MenuService.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "Renderer/PostProcessing/PostProcessing.h"
#include "Renderer/Vulkan/TestWindow.h"
#include "RendererService.h"
#include "Scene/SceneSerializer.h"
#include "SceneLoading.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptServices.h"
#include "Support/VulkanTestEnvironment.h"
#include "VisualScript/VisualScriptSystem.h"
#include "VisualScriptService.h"
#include "WorldService.h"

namespace Orvek::Testing {
namespace {

/// The player with a test window in place of the one the engine would make.
class StagePlayer : public GamePlayer {
public:
    explicit StagePlayer(std::unique_ptr<Window> window) { m_Window = std::move(window); }
};

/// The player's renderer, camera, World and post-process stage started on a test window, as the splash does it.
class PostProcessServiceTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto window = std::make_unique<TestWindow>(320, 180);
        ASSERT_NE(window->GetNativeWindow(), nullptr) << "no display for a window";
        player = std::make_unique<StagePlayer>(std::move(window));
        ASSERT_TRUE(services().Get<RendererService>().Start());
        services().Get<CameraService>().CreateCamera();
        services().Get<WorldService>().CreateWorldAndRenderSystem();
        postProcess().StartStage();
        ASSERT_NE(postProcess().Stage(), nullptr);
        services().State().initialized = true;
    }

    void TearDown() override
    {
        if (player) {
            player->Shutdown();
            player.reset();
        }
        VulkanTest::TearDown();
    }

    PlayerServices& services() { return player->Services(); }
    PostProcessService& postProcess() { return services().Get<PostProcessService>(); }
    /// The block the stage draws with.
    const ECS::PostProcessSettings& Drawn() { return postProcess().Stage()->Settings(); }

    /// The options window's "Back" with bloom and FXAA as given.
    void ApplyOptions(bool bloom, bool fxaa)
    {
        GUI::GraphicsSettings graphics;
        graphics.bloom = bloom;
        graphics.fxaa = fxaa;
        services().Get<MenuService>().OnSettingsApplied(graphics, {});
    }

    ShaderFolderScope folder;
    std::unique_ptr<StagePlayer> player;
};

TEST_F(PostProcessServiceTest, TheOptionsBloomAndFxaaAreWhereVolumesBlendAndASceneLoadSetsThemAgain)
{
    ApplyOptions(false, false);
    EXPECT_EQ(Drawn().bloomEnabled, 0u);
    EXPECT_EQ(Drawn().fxaaEnabled, 0u);

    // A global volume that turns bloom and FXAA on: it blends over the options' switches.
    ECS::World& world = *services().Get<WorldService>().World();
    ECS::PostProcessVolumeComponent volume;
    volume.isGlobal = true;
    volume.overrideMask = 0x2 | 0x40;
    volume.settings.bloomEnabled = 1;
    volume.settings.fxaaEnabled = 1;
    volume.settings.bloomIntensity = 2.0f;
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, volume);
    postProcess().UpdateInputsAndVolumes(0.016f);
    EXPECT_EQ(Drawn().bloomEnabled, 1u) << "the volume's bloom group shows";
    EXPECT_EQ(Drawn().fxaaEnabled, 1u);
    EXPECT_FLOAT_EQ(Drawn().bloomIntensity, 2.0f);

    // Options applied inside the volume hold until the next frame's blend.
    ApplyOptions(false, true);
    EXPECT_EQ(Drawn().bloomEnabled, 0u);
    postProcess().UpdateInputsAndVolumes(0.016f);
    EXPECT_EQ(Drawn().bloomEnabled, 1u);

    // Without volumes, a scene load sets the switches from the scene's render settings.
    world.GetComponent<ECS::PostProcessVolumeComponent>(entity)->isActive = false;
    ApplyOptions(false, false);
    Scene::SceneSerializer scene(&world);
    Scene::RenderSettings settings;
    settings.bloomEnabled = true;
    settings.aaMode = 1;
    scene.SetRenderSettings(settings);
    ApplySceneBlocks(services(), scene, std::nullopt);
    EXPECT_EQ(Drawn().bloomEnabled, 1u);
    EXPECT_EQ(Drawn().fxaaEnabled, 1u);
}

TEST_F(PostProcessServiceTest, AGraphsColourVisionModeIsDrawnButNotSaved)
{
    Accessibility::AccessibilitySettings& accessibility = services().Get<AccessibilityService>().Settings();
    accessibility.colorblindMode = 2;
    postProcess().ApplyAccessibilityOnTop();
    BindScriptServices(services());
    Scripting::IPostProcessControl* hooks =
        services().Get<VisualScriptService>().System().Executor().Services().postProcess;
    ASSERT_NE(hooks, nullptr);

    hooks->ChooseColorblindMode(6);
    EXPECT_EQ(Drawn().colorblindMode, 6u);
    EXPECT_EQ(accessibility.colorblindMode, 2u) << "a later save writes the player's own choice";
    for (int frame = 0; frame < 3; ++frame) {
        postProcess().UpdateInputsAndVolumes(0.016f);
    }
    EXPECT_EQ(Drawn().colorblindMode, 6u) << "held over the frames";
    ApplySceneBlocks(services(), Scene::SceneSerializer(services().Get<WorldService>().World()), std::nullopt);
    EXPECT_EQ(Drawn().colorblindMode, 6u) << "and over a scene load";

    // The player's choice changes later (a script, the settings): the later choice is drawn.
    accessibility.colorblindMode = 1;
    postProcess().UpdateInputsAndVolumes(0.016f);
    EXPECT_EQ(Drawn().colorblindMode, 1u);
    accessibility.colorblindMode = 2;
    postProcess().ApplyAccessibilityOnTop();
    EXPECT_EQ(Drawn().colorblindMode, 2u) << "the graph's mode does not come back";
}

} // namespace
} // namespace Orvek::Testing
