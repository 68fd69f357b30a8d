/*
 * Runs the ImGui layer on a real window and Vulkan renderer and checks its start, fonts, drawing
 * and shutdown. The fixture owns the layer, and GuiFrame drives one whole frame: begin the frame,
 * open the main pass, let the layer record the GUI, end the frame. Some tests read the captured
 * pixels back to prove that the GUI reached the image. The layer has to go before the renderer it
 * was started with, which also matters when a test replaces it.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ECS/Systems/ShaderFolder.h"
#include "GUI/ImGuiLayer.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

// The second half of the font test loads this system file and needs it for the second heading and
// the small font.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A layer on the test window's renderer, with the compiled GUI shaders found from the build folder.
class ImGuiLayerTest : public RendererTest {
protected:
    void SetUp() override
    {
        // The shader folder is set up before the renderer and released after it, so it covers the
        // renderer's whole lifetime.
        folder = std::make_unique<ShaderFolderScope>();
        RendererTest::SetUp();
    }
    void TearDown() override
    {
        layer.reset(); // before the window and renderer it uses
        RendererTest::TearDown();
        folder.reset();
    }

    /// One frame with the GUI drawn by draw inside the main pass; the captured pixels when capture is set.
    std::vector<uint8_t> GuiFrame(const std::function<void()>& draw, bool capture = false)
    {
        // The helper returns a value, so it records a failure and returns empty pixels instead of
        // using ASSERT; callers check for empty before they index.
        if (!renderer->BeginFrameVulkan()) {
            ADD_FAILURE() << "the frame did not begin";
            return {};
        }
        renderer->BeginMainRenderPass();
        layer->BeginFrame();
        draw();
        // The layer records into the current command buffer, so this has to run while the main
        // pass is open and before the renderer ends the frame.
        layer->EndFrame(renderer->GetCurrentCommandBuffer());
        // The capture is requested before EndFrame and collected after it, because it is this
        // frame's image that is wanted.
        if (capture) {
            renderer->RequestFrameCapture();
        }
        renderer->EndFrame();
        uint32_t width = 0;
        uint32_t height = 0;
        return capture ? renderer->TakeCapturedFrame(width, height) : std::vector<uint8_t>{};
    }

    std::unique_ptr<ShaderFolderScope> folder;
    std::unique_ptr<GUI::ImGuiLayer> layer = std::make_unique<GUI::ImGuiLayer>();
};

TEST_F(ImGuiLayerTest, StartsRecordsFramesIntoTheMainPassAndShutsDownOnce)
{
    LogCapture log;
    ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), {}));
    EXPECT_TRUE(layer->Initialize(window.get(), renderer.get(), {})) << "a second start is a no-op";
    EXPECT_EQ(log.Count("ImGui initialized successfully"), 1u);
    // A null file name stops ImGui from loading and saving its window settings on disk.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_NE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard, 0);

    // Without font files: one built-in font at 15 pixels for body and headings, no other fonts.
    ASSERT_NE(layer->BodyFont(), nullptr);
    EXPECT_EQ(layer->HeadingFont(), layer->BodyFont());
    EXPECT_FLOAT_EQ(layer->BodyFont()->LegacySize, 15.0f);
    EXPECT_EQ(layer->H2Font(), nullptr);
    EXPECT_EQ(layer->SmallFont(), nullptr);
    EXPECT_EQ(layer->MonoFont(), nullptr);

    const auto redSquare = []() {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(110, 110), IM_COL32(255, 0, 0, 255));
        ImGui::ShowMetricsWindow(); // a window with text: the font atlas goes up to the GPU too
    };
    for (int frame = 0; frame < 3; ++frame) {
        GuiFrame(redSquare);
    }
    const std::vector<uint8_t> pixels = GuiFrame(redSquare, true);
    ASSERT_FALSE(pixels.empty());
    const uint32_t width = renderer->GetSwapchainWidth();
    // Four bytes per pixel, rows packed without gaps: the pixel at (60, 60) starts at byte (60 *
    // width + 60) * 4, with red first and green second.
    const auto pixel = [&](uint32_t x, uint32_t y) { return &pixels[(size_t(y) * width + x) * 4]; };
    // (60, 60) lies in the middle of the square from 10 to 110, while (5, 5) lies outside it.
    EXPECT_EQ(pixel(60, 60)[0], 255);
    EXPECT_EQ(pixel(60, 60)[1], 0);
    EXPECT_LT(pixel(5, 5)[0], 100) << "outside the square the clear colour shows";

    layer->Shutdown();
    layer->Shutdown();
    // The second Shutdown must find nothing left to do, so the message is logged once.
    EXPECT_EQ(log.Count("ImGui shut down"), 1u);
    EXPECT_FALSE(layer->IsInitialized());
}

TEST_F(ImGuiLayerTest, MissingInputsFailAndLeaveNothingBehind)
{
    LogCapture log;
    EXPECT_FALSE(layer->Initialize(nullptr, renderer.get(), {}));
    EXPECT_FALSE(layer->Initialize(window.get(), nullptr, {}));
    EXPECT_EQ(log.Count("ImGuiLayer::Initialize called with null window or renderer"), 2u);
    EXPECT_FALSE(layer->IsInitialized());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "no GUI context was created";
    layer->BeginFrame(); // does nothing on a layer that did not start
    EXPECT_FALSE(layer->IsFrameOpen());
    // No frame is open, so the null command buffer must never be used.
    layer->EndFrame(VK_NULL_HANDLE);
    layer->Shutdown();
    EXPECT_FALSE(log.Contains("ImGui shut down"));
}

TEST_F(ImGuiLayerTest, FontsThatDoNotLoadFallBackOrStayAbsent)
{
    // No body path is given, so the body is the built-in font. The heading falls back to it, while
    // the second heading and the monospace font have no fallback and stay null, which callers must
    // expect.
    GUI::GuiFontConfig fonts;
    fonts.headingFontPath = "missing-heading.ttf";
    fonts.monoFontPath = "missing-mono.ttf";
    LogCapture log;
    ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), fonts));
    EXPECT_EQ(layer->HeadingFont(), layer->BodyFont());
    EXPECT_EQ(layer->H2Font(), nullptr);
    EXPECT_EQ(layer->MonoFont(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load heading font: missing-heading.ttf, falling back to body font"));
    EXPECT_TRUE(log.Contains("Failed to load H2 font from: missing-heading.ttf"));
    EXPECT_TRUE(log.Contains("Failed to load monospace font: missing-mono.ttf"));
    layer->Shutdown();

    // A body font that loads also gives the second heading and the small font, at their sizes.
    fonts = {};
    fonts.bodyFontPath = kDejaVu;
    fonts.monoFontPath = "missing-mono.ttf";
    // The first layer has been shut down, so replacing it here destroys an idle object.
    layer = std::make_unique<GUI::ImGuiLayer>();
    ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), fonts));
    ASSERT_NE(layer->H2Font(), nullptr);
    ASSERT_NE(layer->SmallFont(), nullptr);
    EXPECT_FLOAT_EQ(layer->BodyFont()->LegacySize, 15.0f);
    EXPECT_FLOAT_EQ(layer->H2Font()->LegacySize, 16.0f);
    EXPECT_FLOAT_EQ(layer->SmallFont()->LegacySize, 12.0f);
    EXPECT_EQ(layer->HeadingFont(), layer->BodyFont());
    GuiFrame([]() { ImGui::Text("DejaVu"); });
}

// Texture ids belong to the back-end that issued them. Changing the sample count replaces the main
// pass, so the layer builds a new back-end and must forget the old ids.
TEST_F(ImGuiLayerTest, AReplacedMainPassRebuildsTheBackEndAndDropsTheTextureIds)
{
    ASSERT_TRUE(layer->Initialize(window.get(), renderer.get(), {}));
    auto texture = std::make_shared<Renderer::Texture>(renderer->context.get());
    ASSERT_TRUE(texture->CreateSolidColor(0, 255, 0, 255));
    const VkDescriptorSet id = layer->GetTextureId("green.png", texture);
    ASSERT_NE(id, VK_NULL_HANDLE);
    // The id is asked for again in each frame rather than kept, so frames after the rebuild pick
    // up one from the new back-end.
    const auto image = [&]() {
        ImGui::GetForegroundDrawList()->AddImage(
            ImTextureRef(reinterpret_cast<ImTextureID>(layer->GetTextureId("green.png", texture))), ImVec2(0, 0),
            ImVec2(50, 50));
    };
    GuiFrame(image);

    const int32_t samples = std::min(4, renderer->context->GetMaxUsableSampleCount());
    // With a single sample there is no change of main pass to test; GTEST_SKIP leaves the test
    // here.
    if (samples < 2) {
        GTEST_SKIP() << "the device cannot multisample";
    }
    ASSERT_TRUE(renderer->SetMSAASamples(samples));
    EXPECT_EQ(layer->TextureIdCount(), 0u) << "ids of the old back-end are dropped";
    for (int frame = 0; frame < 3; ++frame) {
        GuiFrame(image); // drawn again with an id of the new back-end
    }
    EXPECT_EQ(layer->TextureIdCount(), 1u);
    const std::vector<uint8_t> pixels = GuiFrame(image, true);
    ASSERT_FALSE(pixels.empty());
    // Byte 1 is green, read at (25, 25), the middle of the 50 by 50 image.
    EXPECT_EQ(pixels[(size_t(25) * renderer->GetSwapchainWidth() + 25) * 4 + 1], 255);
}

} // namespace
} // namespace Orvek::Testing
