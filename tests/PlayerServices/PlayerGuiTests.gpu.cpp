#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Build/ContentSource.h"
#include "CameraService.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/ShaderFolder.h"
#include "GUI/GameMenuSystem.h"
#include "GUI/ImGuiLayer.h"
#include "GamePlayer.h"
#include "GuiLayerService.h"
#include "MenuService.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"
#include "PostProcessService.h"
#include "Renderer/Vulkan/TestWindow.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"
#include "WorldService.h"

namespace Orvek::Testing {
namespace {

/// The player with a test window in place of the one the engine would make.
class WindowedPlayer : public GamePlayer {
public:
    explicit WindowedPlayer(std::unique_ptr<Window> window) { m_Window = std::move(window); }
    /// What the engine does when an exception ended the loop, just before it destroys the window.
    void ReleaseAfterException()
    {
        ReleaseWindowUsers();
        m_Window.reset();
    }
};

/// The player's renderer, World and GUI started on a test window, as the start phase does it.
class PlayerGuiTest : public VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto window = std::make_unique<TestWindow>(480, 270);
        ASSERT_NE(window->GetNativeWindow(), nullptr) << "no display for a window";
        player = std::make_unique<WindowedPlayer>(std::move(window));
        ASSERT_TRUE(services().Get<RendererService>().Start());
        services().Get<CameraService>().CreateCamera();
        services().Get<WorldService>().CreateWorldAndRenderSystem();
        services().Get<GuiLayerService>().Start();
        ASSERT_TRUE(services().Get<GuiLayerService>().HasLayer());
        services().Get<MenuService>().Configure();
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
    Renderer::VulkanRenderer& renderer() { return *services().Get<RendererService>().Renderer(); }

    /// The mean brightness of the frame drawn by the player's render phase.
    double RenderedBrightness()
    {
        renderer().RequestFrameCapture();
        player->Render();
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> pixels = renderer().TakeCapturedFrame(width, height);
        double sum = 0.0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            sum += pixels[i] + pixels[i + 1] + pixels[i + 2];
        }
        return pixels.empty() ? -1.0 : sum / double(pixels.size() / 4 * 3);
    }

    ShaderFolderScope folder;
    std::unique_ptr<WindowedPlayer> player;
};

TEST_F(PlayerGuiTest, TheMainMenuDrawsOverTheSceneAndTheLayerShutsDownOnce)
{
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        player->Render();
    }
    const double without = RenderedBrightness();
    services().Get<MenuService>().ShowMainMenu();
    for (int frame = 0; frame < 3; ++frame) {
        player->Render();
    }
    const double with = RenderedBrightness();
    ASSERT_GT(without, 0.0);
    EXPECT_NE(with, without) << "the menu's backdrop and buttons change the picture";
    EXPECT_FALSE(log.Contains("[ERROR]"));

    player->Shutdown();
    player.reset(); // the destructor finds nothing left to shut down
    EXPECT_EQ(log.Count("ImGui shut down"), 1u);
}

TEST_F(PlayerGuiTest, AfterAnExceptionTheLayerLetsGoOfTheWindowBeforeItGoes)
{
    services().Get<MenuService>().ShowMainMenu();
    player->Render();
    LogCapture log;
    player->ReleaseAfterException(); // a layer still on the window would restore its callbacks on a dead one
    EXPECT_FALSE(services().Get<GuiLayerService>().HasLayer());
    EXPECT_EQ(services().Get<RendererService>().Renderer(), nullptr);
    EXPECT_EQ(log.Count("ImGui shut down"), 1u);
    player.reset();
    EXPECT_EQ(log.Count("ImGui shut down"), 1u);
}

// The renderer and the render system are there, the post-process stage is not (it starts when the splash ends).
TEST_F(PlayerGuiTest, OptionsApplyToTheRendererRenderSystemAndThePlayer)
{
    GUI::GraphicsSettings graphics;
    graphics.vsync = false;
    graphics.fullscreen = true;
    graphics.fieldOfView = 75.4f;
    graphics.shadows = false;
    graphics.bloom = false;
    graphics.fxaa = true;
    graphics.shadowQuality = 7;
    LogCapture log;
    services().Get<MenuService>().OnSettingsApplied(graphics, {});
    EXPECT_EQ(log.Count("Settings applied: vsync=0 fullscreen=1 fov=75 shadows=0 bloom=0 fxaa=1"), 1u);
    PlayerState& state = services().State();
    EXPECT_TRUE(state.fullscreenChangePending);
    EXPECT_TRUE(state.requestedFullscreen);
    EXPECT_FLOAT_EQ(state.fieldOfViewOverride, 75.4f);
    ECS::RenderSystem& renderSystem = *services().Get<WorldService>().RenderSystem();
    EXPECT_FALSE(renderSystem.GetSettings().shadowsEnabled);
    EXPECT_TRUE(renderSystem.ShadowSettingsChanged());

    // Without a stage the options' bloom and FXAA go nowhere (the stage's own test shows where they go).
    const PostProcessService& postProcess = services().Get<PostProcessService>();
    ASSERT_EQ(postProcess.Stage(), nullptr);
    EXPECT_EQ(postProcess.EffectiveSettings().bloomEnabled, 1u);
    EXPECT_EQ(postProcess.EffectiveSettings().fxaaEnabled, 1u);
}

TEST_F(PlayerGuiTest, GuiTextureIdsFollowTheRenderSystemsTextureOfAPath)
{
    // GUI images are game files: content paths, read below the game's folder.
    TempFolder temp;
    const Build::ContentSource content = Build::ContentSource::FromFolder(temp.Path());
    ECS::RenderSystem& renderSystem = *services().Get<WorldService>().RenderSystem();
    renderSystem.SetContentReader(&content);
    const auto image = [](uint8_t red) { return "P6\n2 2\n255\n" + std::string(12, '\0').replace(0, 1, 1, char(red)); };
    temp.WriteFile("badge.ppm", image(255));
    const std::string path = "badge.ppm";
    GuiLayerService& gui = services().Get<GuiLayerService>();
    EXPECT_EQ(gui.GetGuiTextureId(""), VK_NULL_HANDLE);
    EXPECT_EQ(gui.GetGuiTextureId("missing.png"), VK_NULL_HANDLE);
    const VkDescriptorSet first = gui.GetGuiTextureId(path);
    ASSERT_NE(first, VK_NULL_HANDLE);
    EXPECT_EQ(gui.GetGuiTextureId(path), first);
    EXPECT_EQ(gui.Layer()->TextureIdCount(), 1u);

    // The file changes: the render system retires its texture and the GUI registers the new one.
    temp.WriteFile("badge.ppm", image(128));
    renderSystem.OnTextureFileChanged(path);
    const VkDescriptorSet second = gui.GetGuiTextureId(path);
    EXPECT_NE(second, VK_NULL_HANDLE);
    EXPECT_NE(second, first);
    EXPECT_EQ(gui.Layer()->TextureIdCount(), 2u);
    for (int frame = 0; frame < 3; ++frame) {
        player->Render(); // the frames in flight that could draw the old id pass
    }
    EXPECT_EQ(gui.Layer()->TextureIdCount(), 1u);
    gui.ReleaseTextures();
    EXPECT_EQ(gui.Layer()->TextureIdCount(), 0u);
    renderSystem.SetContentReader(nullptr); // the source goes before the player does
}

} // namespace
} // namespace Orvek::Testing
