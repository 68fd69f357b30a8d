#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/OITPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/SceneRenderFixture.h"

namespace Orvek::Testing {
namespace {

/// What a pass saw each time it recorded.
struct Seen {
    bool view = false;           ///< it had a view to record into
    bool mainPassActive = false; ///< the main pass was open
};

/// A pass made of nothing but its own class: it notes its start, records and shutdown, and in the main and
/// overlay stages clears the view's colour to magenta.
class ProbePass : public ECS::IScenePass {
public:
    explicit ProbePass(ECS::ScenePassStage stage) : m_Stage(stage) {}

    void Start(const ECS::ScenePassSetup& /*setup*/) override { ++starts; }
    void Shutdown() override { ++shutdowns; }
    ECS::ScenePassStage Stage() const override { return m_Stage; }
    ECS::PassCounts Record(const ECS::ScenePassFrame& frame) override
    {
        const Renderer::VulkanRenderer* renderer = frame.scene != nullptr ? frame.scene->renderer : nullptr;
        seen.push_back({frame.view != nullptr, renderer != nullptr && renderer->IsMainPassActive()});
        if (clear && frame.view != nullptr && renderer != nullptr && renderer->IsMainPassActive()) {
            VkClearAttachment attachment{};
            attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            attachment.colorAttachment = 0;
            attachment.clearValue.color = {{1.0f, 0.0f, 1.0f, 1.0f}};
            VkClearRect rect{};
            rect.rect = frame.view->scissor;
            rect.layerCount = 1;
            vkCmdClearAttachments(frame.view->commandBuffer, 1, &attachment, 1, &rect);
        }
        return {};
    }

    bool clear = false;
    int starts = 0;
    int shutdowns = 0;
    std::vector<Seen> seen;

private:
    ECS::ScenePassStage m_Stage;
};

/// The render system with one probe pass added per stage before it starts.
class ScenePassListTest : public CapturedSceneTest {
protected:
    void BeforeInitialize() override
    {
        CapturedSceneTest::BeforeInitialize();
        for (const ECS::ScenePassStage stage : {ECS::ScenePassStage::Compute, ECS::ScenePassStage::Shadows,
                                                ECS::ScenePassStage::Main, ECS::ScenePassStage::Overlays}) {
            auto pass = std::make_unique<ProbePass>(stage);
            probes.push_back(pass.get());
            ASSERT_TRUE(system->AddPass(std::move(pass)));
        }
    }

    ProbePass& Probe(ECS::ScenePassStage stage) { return *probes[static_cast<size_t>(stage)]; }

    std::vector<ProbePass*> probes; ///< by stage; owned by the system
};

TEST_F(ScenePassListTest, AnAddedPassStartsRecordsInItsStageAndShutsDown)
{
    EXPECT_FALSE(system->AddPass(std::make_unique<ProbePass>(ECS::ScenePassStage::Main)))
        << "the list is closed once the system has started";
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.shadowsEnabled = true; });
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    DrawAndCapture();
    const Rgb box = PixelAt({0.0f, 0.0f, 0.0f});
    ASSERT_FALSE(box.r > 240 && box.g < 15 && box.b > 240) << box;
    Probe(ECS::ScenePassStage::Overlays).clear = true;
    DrawAndCapture();

    struct Case {
        ECS::ScenePassStage stage;
        bool view;
        bool mainPassActive;
    };
    for (const Case& c :
         {Case{ECS::ScenePassStage::Compute, false, false}, Case{ECS::ScenePassStage::Shadows, true, false},
          Case{ECS::ScenePassStage::Main, true, true}, Case{ECS::ScenePassStage::Overlays, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        const ProbePass& probe = Probe(c.stage);
        EXPECT_EQ(probe.starts, 1);
        ASSERT_EQ(probe.seen.size(), 2u) << "once a frame";
        for (const Seen& seen : probe.seen) {
            EXPECT_EQ(seen.view, c.view);
            EXPECT_EQ(seen.mainPassActive, c.mainPassActive);
        }
    }
    // The overlay stage records over everything the main stage drew: the box is covered now.
    const Rgb centre = PixelAt({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(centre.r > 240 && centre.g < 15 && centre.b > 240) << centre;
    EXPECT_EQ(NewValidationErrors(), 0u);

    system->Shutdown();
    for (ProbePass* probe : probes) {
        EXPECT_EQ(probe->shutdowns, 1);
    }
}

// The main stage's order is the draw order: the sky goes after the opaque meshes (it fills only what they left),
// what blends in front (sprites, effects) after the outline hulls and wire lines, which go after the meshes
// they surround.
TEST_F(ScenePassListTest, TheMainStageRecordsInTheDrawOrder)
{
    auto nameOf = [](const ECS::IScenePass* pass) -> std::string {
        if (dynamic_cast<const ECS::SkyPass*>(pass) != nullptr) {
            return "sky";
        }
        if (dynamic_cast<const ECS::GPUDrivenPass*>(pass) != nullptr) {
            return "GPU-driven";
        }
        if (dynamic_cast<const ECS::MeshPass*>(pass) != nullptr) {
            return "meshes";
        }
        if (dynamic_cast<const ECS::OutlinePass*>(pass) != nullptr) {
            return "outline";
        }
        if (dynamic_cast<const ECS::WireframeOverlayPass*>(pass) != nullptr) {
            return "wireframe";
        }
        if (dynamic_cast<const ECS::SpritePass*>(pass) != nullptr) {
            return "sprites";
        }
        if (dynamic_cast<const ECS::EffectsPass*>(pass) != nullptr) {
            return "effects";
        }
        if (dynamic_cast<const ECS::OITPass*>(pass) != nullptr) {
            return "transparency";
        }
        return "added";
    };
    std::vector<std::string> order;
    for (const std::unique_ptr<ECS::IScenePass>& pass : *system->FrameResources().passes) {
        if (pass->Stage() == ECS::ScenePassStage::Main) {
            order.push_back(nameOf(pass.get()));
        }
    }
    const std::vector<std::string> expected = {"GPU-driven", "meshes",  "sky",          "outline", "wireframe",
                                               "sprites",    "effects", "transparency", "added"};
    EXPECT_EQ(order, expected);
}

} // namespace
} // namespace Orvek::Testing
