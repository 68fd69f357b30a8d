/*
 * Checks when the render system starts, records and shuts down its passes, and in which order.
 * Probe passes are added before the system initializes, because its list closes at start-up; each
 * notes what it sees when the system calls it, and the tests compare the notes with fixed
 * expectations. One fixture adds a probe per recording stage and follows it through start, two
 * drawn frames and shutdown. The other adds one per start-up place and learns what already existed
 * when each was built and started.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ECS/Systems/Passes/ComputeLightingPass.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/Passes/GPUDrivenPass.h"
#include "ECS/Systems/Passes/GPUParticlePass.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/OITPass.h"
#include "ECS/Systems/Passes/OutlinePass.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/Passes/UpscalerPass.h"
#include "ECS/Systems/Passes/WireframeOverlayPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/ThreadPool.h"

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
        // One entry is added per call, so the length of the list is also the number of times the
        // pass recorded.
        seen.push_back({frame.view != nullptr, renderer != nullptr && renderer->IsMainPassActive()});
        // vkCmdClearAttachments is only allowed inside a render pass, so the clear is skipped
        // unless the main pass is open, even if it was asked for. It needs no pipeline of its own.
        if (clear && frame.view != nullptr && renderer != nullptr && renderer->IsMainPassActive()) {
            VkClearAttachment attachment{};
            attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            attachment.colorAttachment = 0;
            attachment.clearValue.color = {{1.0f, 0.0f, 1.0f, 1.0f}};
            VkClearRect rect{};
            // The clear covers the view's scissor; Vulkan requires the rectangle to stay within
            // the render area and the layer count to be above zero.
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
            // The raw pointer is saved before std::move empties the unique_ptr; from then on the
            // system owns the pass.
            probes.push_back(pass.get());
            ASSERT_TRUE(system->AddPass(std::move(pass)));
        }
    }

    // Indexes by the stage's enum value, which works only while the loop above adds the probes in
    // the order of those values, from Compute at 0 to Overlays at 3.
    ProbePass& Probe(ECS::ScenePassStage stage) { return *probes[static_cast<size_t>(stage)]; }

    std::vector<ProbePass*> probes; ///< by stage; owned by the system
};

TEST_F(ScenePassListTest, AnAddedPassStartsRecordsInItsStageAndShutsDown)
{
    EXPECT_FALSE(system->AddPass(std::make_unique<ProbePass>(ECS::ScenePassStage::Main)))
        << "the list is closed once the system has started";
    // Shadows are on before the first draw, because the shadow probe is expected to have recorded
    // with a view in both frames.
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.shadowsEnabled = true; });
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    DrawAndCapture();
    const Rgb box = PixelAt({0.0f, 0.0f, 0.0f});
    // The box must not look magenta beforehand, or the check after the clear would prove nothing.
    // The limits 240 and 15 allow some deviation from 255, 0, 255.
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
        // The two captures above are two frames, so each probe has two entries; a stage that ran
        // twice per frame would leave more.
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
    // The probes are read after the shutdown, so Shutdown must not destroy the pass objects.
    for (ProbePass* probe : probes) {
        EXPECT_EQ(probe->shutdowns, 1);
    }
}

/// A pass's name in the orders below; "added" for one a test added.
std::string NameOf(const ECS::IScenePass* pass)
{
    // The first matching cast decides, so if one of these classes ever came to derive from
    // another, the derived one would have to be tested first.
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
    if (dynamic_cast<const ECS::ShadowPass*>(pass) != nullptr) {
        return "shadows";
    }
    if (dynamic_cast<const ECS::LocalShadowPass*>(pass) != nullptr) {
        return "local shadows";
    }
    if (dynamic_cast<const ECS::RayTracingPass*>(pass) != nullptr) {
        return "ray tracing";
    }
    if (dynamic_cast<const ECS::ReflectionProbePass*>(pass) != nullptr) {
        return "reflection probes";
    }
    if (dynamic_cast<const ECS::ComputeLightingPass*>(pass) != nullptr) {
        return "lighting";
    }
    if (dynamic_cast<const ECS::GPUParticlePass*>(pass) != nullptr) {
        return "GPU particles";
    }
    if (dynamic_cast<const ECS::UpscalerPass*>(pass) != nullptr) {
        return "upscaler";
    }
    // A pass class without a branch above also ends up here. In the draw order a main-stage one
    // would show as an extra added entry, while the start order test would drop it.
    return "added";
}

// The main stage's order is the draw order: the sky goes after the opaque meshes (it fills only what they left),
// what blends in front (sprites, effects) after the outline hulls and wire lines, which go after the meshes
// they surround.
TEST_F(ScenePassListTest, TheMainStageRecordsInTheDrawOrder)
{
    std::vector<std::string> order;
    for (const std::unique_ptr<ECS::IScenePass>& pass : *system->FrameResources().passes) {
        // The list mixes the stages, so only main-stage passes are kept; their relative order is
        // the draw order.
        if (pass->Stage() == ECS::ScenePassStage::Main) {
            order.push_back(NameOf(pass.get()));
        }
    }
    // The last entry is the fixture's own main-stage probe: a pass added without a place comes
    // after the built-in ones. GPU-driven comes first here, though it starts after the sky.
    const std::vector<std::string> expected = {"GPU-driven", "meshes",  "sky",          "outline", "wireframe",
                                               "sprites",    "effects", "transparency", "added"};
    EXPECT_EQ(order, expected);
}

/// A pass added at a start-up place: it notes what the start-up had made when it was built and when it was
/// started.
class PlaceProbe : public ECS::IScenePass {
public:
    using Look = std::function<std::string(const ECS::ScenePassSetup&)>;
    PlaceProbe(Look look, std::string& built, std::string& started)
        : m_Look(std::move(look)), m_Built(built), m_Started(started)
    {
    }

    // The same look is taken twice: Initialize runs while the passes are being built, Start once
    // all are built, so the difference shows what was made in between.
    void Initialize(const ECS::ScenePassSetup& setup) override { m_Built = m_Look(setup); }
    void Start(const ECS::ScenePassSetup& setup) override { m_Started = m_Look(setup); }
    void Shutdown() override {}
    ECS::ScenePassStage Stage() const override { return ECS::ScenePassStage::Compute; }
    ECS::PassCounts Record(const ECS::ScenePassFrame& /*frame*/) override { return {}; }

private:
    Look m_Look;
    // Both references lead to strings of the fixture, which are written in Initialize and Start
    // only, not while recording.
    std::string& m_Built;
    std::string& m_Started;
};

/// The render system with a probe added at every start-up place.
class StartPlaceTest : public CapturedSceneTest {
protected:
    // The order here matters: the position of a place is also its index into built, started and
    // the two tables of expected texts.
    static constexpr ECS::ScenePassStartPlace kPlaces[] = {
        ECS::ScenePassStartPlace::MainPipeline, ECS::ScenePassStartPlace::Overlays,
        ECS::ScenePassStartPlace::ShadowMaps,   ECS::ScenePassStartPlace::Effects,
        ECS::ScenePassStartPlace::Sprites,      ECS::ScenePassStartPlace::Sky,
        ECS::ScenePassStartPlace::GPUDriven,    ECS::ScenePassStartPlace::RayTracing,
        ECS::ScenePassStartPlace::Transparency, ECS::ScenePassStartPlace::ReflectionProbes,
        ECS::ScenePassStartPlace::Lighting,     ECS::ScenePassStartPlace::Particles,
        ECS::ScenePassStartPlace::Last};
    static constexpr size_t kPlaceCount = std::size(kPlaces);

    void BeforeInitialize() override
    {
        CapturedSceneTest::BeforeInitialize();
        // What the start-up has made: each name once it exists.
        auto look = [this](const ECS::ScenePassSetup& setup) {
            // Looks at the live system each time it is called and lists names in the fixed order
            // of the checks below, so the text tells what exists but not in which order it was
            // made.
            std::string seen;
            auto note = [&seen](bool made, const char* name) {
                if (made) {
                    // Names are joined by single spaces, the first without one, so outline
                    // followed by wireframe gives "outline wireframe".
                    seen += seen.empty() ? name : std::string(" ") + name;
                }
            };
            note(system->FindPass<ECS::OutlinePass>()->GetPipeline() != nullptr, "outline");
            note(system->FindPass<ECS::WireframeOverlayPass>()->GetPipeline() != nullptr, "wireframe");
            note(system->FindPass<ECS::ShadowPass>()->GetPipeline() != nullptr, "shadows");
            note(system->GetDefaultMeshEntity() != ECS::kNullEntity, "default-mesh");
            note(!system->FindPass<ECS::EffectsPass>()->IsEmpty(), "effects");
            note(system->FindPass<ECS::SpritePass>()->GetRenderer() != nullptr, "sprites");
            note(system->FindPass<ECS::SkyPass>()->GetPipeline() != nullptr, "sky");
            note(setup.culling != nullptr, "culling");
            note(system->FindPass<ECS::GPUDrivenPass>()->GetBatcher() != nullptr, "batching");
            // A pool without threads counts as not made yet.
            note(setup.workers != nullptr && setup.workers->GetWorkerCount() > 0, "workers");
            note(system->FindPass<ECS::OITPass>()->GetManager() != nullptr, "transparency");
            return seen;
        };
        for (size_t i = 0; i < kPlaceCount; ++i) {
            ASSERT_TRUE(system->AddPass(std::make_unique<PlaceProbe>(look, built[i], started[i]), kPlaces[i]));
        }
    }

    std::string built[kPlaceCount];
    std::string started[kPlaceCount];
};

// The start-up goes by the places, not the draw order: the main pipelines, the outline and wire lines, then the
// shadow maps the main sets bind; the default mesh; the effects and sprites before the sky; GPU culling before
// the GPU-driven batches, which come before the render workers; once every pass is built, the starts, the
// traced effects before the transparency targets.
TEST_F(StartPlaceTest, EachPlaceFindsWhatTheStartUpMadeBeforeIt)
{
    std::vector<std::string> order;
    for (const ECS::IScenePass* pass : system->StartOrder()) {
        // The fixture's thirteen probes are left out, so only the built-in passes are compared.
        if (NameOf(pass) != "added") {
            order.push_back(NameOf(pass));
        }
    }
    const std::vector<std::string> expected = {"meshes",        "outline",       "wireframe",    "shadows",
                                               "local shadows", "effects",       "sprites",      "sky",
                                               "GPU-driven",    "ray tracing",   "transparency", "reflection probes",
                                               "lighting",      "GPU particles", "upscaler"};
    EXPECT_EQ(order, expected);

    const std::string gpuDriven = "outline wireframe shadows default-mesh effects sprites sky culling batching";
    // Workers appear in no built text, not even at the last place, yet in the first started one,
    // so they are made between building and starting.
    const std::string all = gpuDriven + " workers";
    // A probe is built after the built-in passes of its own place: at index 1, Overlays, the
    // outline and wire lines exist already, while at index 0 none of the noted things do. From
    // GPUDriven, index 6, the text stops growing, as building the later passes makes nothing that
    // is noted.
    const std::string builtAt[kPlaceCount] = {"",
                                              "outline wireframe",
                                              "outline wireframe shadows",
                                              "outline wireframe shadows default-mesh effects",
                                              "outline wireframe shadows default-mesh effects sprites",
                                              "outline wireframe shadows default-mesh effects sprites sky",
                                              gpuDriven,
                                              gpuDriven,
                                              gpuDriven,
                                              gpuDriven,
                                              gpuDriven,
                                              gpuDriven,
                                              gpuDriven};
    // The transparency manager is made when its pass starts, not when it is built. The probe at
    // RayTracing, index 7, therefore does not see it, and the one at Transparency, index 8, is the
    // first that does.
    const std::string startedAt[kPlaceCount] = {all,
                                                all,
                                                all,
                                                all,
                                                all,
                                                all,
                                                all,
                                                all,
                                                all + " transparency",
                                                all + " transparency",
                                                all + " transparency",
                                                all + " transparency",
                                                all + " transparency"};
    for (size_t i = 0; i < kPlaceCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built[i], builtAt[i]);
        EXPECT_EQ(started[i], startedAt[i]);
    }
}

} // namespace
} // namespace Orvek::Testing
