#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ECS/Systems/ShaderFolder.h"
#include "GUI/GameMenuSystem.h"
#include "GUI/ImGuiLayer.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/PixelColour.h"

namespace Orvek::Testing {
namespace {

// A bright, slightly warm picture under the menus, as a lit scene leaves it.
constexpr int kScene[3] = {230, 214, 196};

struct Rgba {
    int r, g, b, a;
};

/// What a GUI colour of alpha a leaves over the scene, mixed in 8-bit sRGB units as the GUI's colours mean.
Rgb Mix(const Rgba& shade)
{
    const double a = shade.a / 255.0;
    const auto channel = [&](int over, int scene) { return static_cast<int>(std::lround(over * a + scene * (1 - a))); };
    return {channel(shade.r, kScene[0]), channel(shade.g, kScene[1]), channel(shade.b, kScene[2])};
}

/// Game menus drawn by the GUI layer into the main pass of the test window's renderer, over the scene.
class GameMenuPixelTest : public RendererTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<ShaderFolderScope>();
        RendererTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), {}));
    }

    /// The layer again, as on a device without two-source blending: the channels share one blend factor.
    void RestartWithOneBlendFactor()
    {
        layer->Shutdown();
        renderer->context->supportsDualSrcBlend = false;
        ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), {}));
    }
    void TearDown() override
    {
        layer.reset();
        RendererTest::TearDown();
        folder.reset();
    }

    /// A few frames of the menus, with overlays drawn after them; the last one read back.
    void DrawMenus(const std::function<void()>& overlays = [] {})
    {
        const float w = static_cast<float>(renderer->GetSwapchainWidth());
        const float h = static_cast<float>(renderer->GetSwapchainHeight());
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_TRUE(renderer->BeginFrameVulkan());
            renderer->BeginMainRenderPass();
            layer->BeginFrame();
            // The scene: the first thing on the background list, so the backdrop goes over it.
            ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(w, h),
                                                          IM_COL32(kScene[0], kScene[1], kScene[2], 255));
            menus.Draw(w, h);
            overlays();
            layer->EndFrame(renderer->GetCurrentCommandBuffer());
            if (frame == 3) {
                renderer->RequestFrameCapture();
            }
            renderer->EndFrame();
        }
        uint32_t width = 0;
        uint32_t height = 0;
        pixels = renderer->TakeCapturedFrame(width, height);
        ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
        ASSERT_EQ(width, renderer->GetSwapchainWidth());
    }

    /// The mean colour of a rectangle of the last frame.
    Rgb Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const
    {
        const uint32_t width = renderer->GetSwapchainWidth();
        double sum[3] = {};
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    sum[c] += p[c];
                }
            }
        }
        const double count = double(x1 - x0) * (y1 - y0);
        return {int(std::lround(sum[0] / count)), int(std::lround(sum[1] / count)), int(std::lround(sum[2] / count))};
    }

    std::unique_ptr<ShaderFolderScope> folder;
    std::unique_ptr<GUI::ImGuiLayer> layer = std::make_unique<GUI::ImGuiLayer>();
    GUI::GameMenuSystem menus;
    std::vector<uint8_t> pixels;
};

// Tinted shades mix within a few 8-bit steps on an sRGB target; grey ones and opaque colours exactly.
constexpr int kTolerance = 6;

TEST_F(GameMenuPixelTest, TheMenusBackdropDarkensTheSceneByItsGradientsAlpha)
{
    // The backdrop is nearly grey, so one shared blend factor mixes it as closely.
    for (const bool twoSource : {true, false}) {
        if (!twoSource) {
            RestartWithOneBlendFactor();
        }
        const GUI::GameMenuState state = twoSource ? GUI::GameMenuState::MainMenu : GUI::GameMenuState::Paused;
        SCOPED_TRACE(twoSource ? "main menu, two-source blending" : "pause menu, one blend factor");
        menus.SetState(state);
        DrawMenus();
        const uint32_t h = renderer->GetSwapchainHeight();
        // The menus' windows have no background; left of their buttons only the backdrop covers the scene.
        const Rgb top = Mean(2, 0, 14, 2);
        const Rgb bottom = Mean(2, h - 2, 14, h);
        EXPECT_TRUE(Near(top, Mix({8, 10, 18, 100}), kTolerance)) << top << " expected " << Mix({8, 10, 18, 100});
        EXPECT_TRUE(Near(bottom, Mix({12, 12, 20, 180}), kTolerance))
            << bottom << " expected " << Mix({12, 12, 20, 180});
        EXPECT_LT(bottom.Sum(), top.Sum()) << "darker towards the bottom";
    }
}

TEST_F(GameMenuPixelTest, TheGameOverScreenShadesTheSceneToTheResultsColour)
{
    struct Case {
        bool won;
        Rgba shade;
    };
    for (const Case& c : {Case{true, {5, 15, 5, 220}}, Case{false, {18, 5, 5, 220}}}) {
        SCOPED_TRACE(c.won ? "won" : "lost");
        menus.ShowGameOver(c.won, c.won ? "You win" : "You lose", true, true);
        DrawMenus();
        const uint32_t h = renderer->GetSwapchainHeight();
        const Rgb empty = Mean(0, 0, 30, h); // left of the message and the buttons
        EXPECT_TRUE(Near(empty, Mix(c.shade), kTolerance)) << empty << " expected " << Mix(c.shade);
        if (c.won) {
            EXPECT_GT(empty.g, empty.r);
            EXPECT_GT(empty.g, empty.b);
        } else {
            EXPECT_GT(empty.r, empty.g);
            EXPECT_GT(empty.r, empty.b);
        }
    }
}

TEST_F(GameMenuPixelTest, OpaqueColoursKeepTheirValuesAndTheForegroundDrawsAboveTheWindows)
{
    // A framed window (options) under a HUD rectangle on the foreground list.
    menus.SetState(GUI::GameMenuState::Options);
    const float w = static_cast<float>(renderer->GetSwapchainWidth());
    const float h = static_cast<float>(renderer->GetSwapchainHeight());
    const auto hud = [&]() {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(w / 2 - 10, h / 2 - 10), ImVec2(w / 2 + 10, h / 2 + 10),
                                                      IM_COL32(200, 40, 90, 255));
    };
    DrawMenus(hud);
    const uint32_t cx = renderer->GetSwapchainWidth() / 2;
    const uint32_t cy = renderer->GetSwapchainHeight() / 2;
    EXPECT_TRUE(Near(Mean(cx - 5, cy - 5, cx + 5, cy + 5), Rgb{200, 40, 90}, 1))
        << Mean(cx - 5, cy - 5, cx + 5, cy + 5);
    // Beside it the options window's own background (alpha 0.95) covers backdrop and scene.
    const Rgb window = Mean(cx + 40, cy + 20, cx + 60, cy + 30);
    EXPECT_LT(window.Sum(), 3 * 80) << window;
}

} // namespace
} // namespace Orvek::Testing
