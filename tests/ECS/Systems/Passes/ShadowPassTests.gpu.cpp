#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Math/Quaternion.h"
#include "Math/Vector4.h"
#include "Renderer/PointLightShadowMap.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Testing::Box;

/// A ground plate and a box lit by a sun shining down and towards +x, so the box's shadow falls on the
/// ground at +x of it, seen from straight above into a render target.
class ShadowPixelTest : public Testing::OffscreenSceneTest {
protected:
    static constexpr uint32_t kSize = 96;
    uint32_t TargetSize() const override { return kSize; }

    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        view.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        view.SetLookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        ASSERT_NE(system->FindPass<ECS::ShadowPass>()->GetShadowMap(), nullptr);
    }

    Entity AddGround()
    {
        ground = AddMesh(Box(6.0f, 0.05f, 6.0f), {0.0f, -0.05f, 0.0f});
        return ground;
    }

    /// Tiny casters in rows of 64 from the ground's far edge on, inside the view, away from the places the
    /// tests look at.
    void AddFarRow(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i) {
            AddMesh(Box(0.03f, 0.03f, 0.03f),
                    {-2.6f + 0.08f * static_cast<float>(i % 64), 0.3f, 2.5f + 0.08f * static_cast<float>(i / 64)});
        }
    }

    /// A sun whose light travels along (1, -1, 0).
    Entity AddSun()
    {
        const Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f});
        // A quarter turn about -y takes (0, 0, -1) to +x, an eighth about -z tilts that down.
        world->GetComponent<ECS::TransformComponent>(sun)->rotation =
            Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
            Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f);
        return sun;
    }

    /// One frame that draws the view's shadow cascades and the scene into the target, then the read-back.
    void RenderView()
    {
        OffscreenSceneTest::RenderView([this] {
            system->RenderShadowPassForCamera(&view);
            drawnCascades = system->FindPass<ECS::ShadowPass>()->GetLastRenderedCascadeCount();
            partialCascades = system->FindPass<ECS::ShadowPass>()->GetLastPartialCascadeCount();
            recordedOnWorkers = system->FindPass<ECS::ShadowPass>()->LastRecordWasParallel();
        });
    }

    int BrightnessAt(const Math::Vector3& point)
    {
        const Testing::Rgb pixel = offscreen.AtPoint(point);
        return pixel.r + pixel.g + pixel.b;
    }

    Entity ground = ECS::kNullEntity;
    uint32_t drawnCascades = 0;     ///< by the view's shadow pass of the last RenderView
    uint32_t partialCascades = 0;   ///< of those, drawn only where casters changed
    bool recordedOnWorkers = false; ///< whether the view's shadow pass recorded on the workers
};

TEST_F(ShadowPixelTest, ABoxDarkensTheGroundOnItsFarSideFromTheSun)
{
    AddGround();
    AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    AddSun();
    RenderView();
    const int shadowed = BrightnessAt({1.6f, 0.0f, 0.0f});
    const int open = BrightnessAt({-2.0f, 0.0f, 0.0f});
    EXPECT_LT(shadowed * 3, open * 2) << "shadowed " << shadowed << " open " << open;
    // The far side of the shadow is lit ground again.
    EXPECT_NEAR(BrightnessAt({3.5f, 0.0f, 0.0f}), open, 12);
    EXPECT_EQ(NewValidationErrors(), 0u);

    // Ground that does not receive shadows stays lit under the box's shadow.
    world->GetComponent<ECS::MaterialComponent>(ground)->receiveShadows = false;
    RenderView();
    EXPECT_NEAR(BrightnessAt({1.6f, 0.0f, 0.0f}), BrightnessAt({-2.0f, 0.0f, 0.0f}), 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, TheFramesShadowPassHasItsGpuTime)
{
    if (!renderer->gpuTimestamps.HasPool(0)) {
        GTEST_SKIP() << "no timestamp queries";
    }
    AddGround();
    AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    AddSun();
    // A frame's timers are read when its slot comes round again.
    for (int i = 0; i < 3; ++i) {
        RenderView();
    }
    EXPECT_GT(renderer->GetGpuTimeMs(0), 0.0f);
    EXPECT_EQ(NewValidationErrors(), 0u) << "the timer is written once per frame";
}

TEST_F(ShadowPixelTest, ASharpShadowDarkensTheGroundAsASoftOneDoes)
{
    AddGround();
    AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    AddSun();
    // Softness 0 puts every tap of the filter on one point, which is looked up once.
    int shadowed[2] = {0, 0};
    const float softness[2] = {1.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
        ChangeSettings([&](ECS::RenderSystemSettings& settings) { settings.shadowSoftness = softness[i]; });
        RenderView();
        shadowed[i] = BrightnessAt({1.6f, 0.0f, 0.0f});
        const int open = BrightnessAt({-2.0f, 0.0f, 0.0f});
        EXPECT_LT(shadowed[i] * 3, open * 2)
            << "softness " << softness[i] << ": shadowed " << shadowed[i] << " open " << open;
        EXPECT_NEAR(BrightnessAt({3.5f, 0.0f, 0.0f}), open, 12) << "softness " << softness[i];
    }
    // Well inside the shadow both filters see only the box's depth.
    EXPECT_NEAR(shadowed[1], shadowed[0], 6);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ParallelRecordingDrawsTheSamePixelsAsSerial)
{
    AddGround();
    for (int i = 0; i < 40; ++i) {
        const float x = -4.0f + static_cast<float>(i % 8);
        const float z = -3.0f + static_cast<float>(i / 8) * 1.5f;
        AddMesh(Box(0.2f, 0.2f + 0.05f * static_cast<float>(i % 5), 0.2f), {x, 1.0f, z});
    }
    // Enough draws over the four cascades to record on the workers: tiny casters beyond the ground's far edge.
    const uint32_t extra = static_cast<uint32_t>(ECS::ShadowPass::kParallelDrawCount / 4) - 40;
    AddFarRow(extra);
    AddSun();
    RenderView();
    ASSERT_EQ(system->FindPass<ECS::ShadowPass>()->GetLastCasterCount(), 41u + extra); // the ground casts too
    ASSERT_TRUE(system->FindPass<ECS::ShadowPass>()->LastRecordWasParallel());
    const std::vector<uint8_t> parallel = pixels;

    system->FindPass<ECS::ShadowPass>()->SetWorkers(nullptr, nullptr);
    RenderView();
    ASSERT_FALSE(system->FindPass<ECS::ShadowPass>()->LastRecordWasParallel());
    EXPECT_EQ(parallel, pixels);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, CascadesAreDrawnAgainOnlyWhenTheirLightOrCastersChange)
{
    AddGround();
    const Entity box = AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    const Entity sun = AddSun();
    // The frame's own pass sees the same camera, so it finds the cascades the view's pass drew.
    system->SetCamera(&view);
    const ECS::ShadowPass& pass = *system->FindPass<ECS::ShadowPass>();
    const uint32_t cascades = pass.GetShadowMap()->GetCascadeCount();
    auto position = [&](Entity entity) -> Math::Vector3& {
        return world->GetComponent<ECS::TransformComponent>(entity)->position;
    };

    RenderView();
    EXPECT_EQ(drawnCascades, cascades);
    EXPECT_EQ(pass.GetLastRenderedCascadeCount(), 0u) << "the frame's pass after the view's, nothing changed";
    const std::vector<uint8_t> first = pixels;
    RenderView();
    EXPECT_EQ(drawnCascades, 0u);
    EXPECT_EQ(pixels, first) << "a kept cascade is sampled as it was drawn";

    // A caster that moves and comes back: the cascades it reaches are drawn again both times, and the
    // pixels are the first frame's again.
    position(box).x = 0.75f;
    RenderView();
    EXPECT_GT(drawnCascades, 0u);
    EXPECT_NE(pixels, first) << "the shadow moved with its caster";
    position(box).x = 0.0f;
    RenderView();
    EXPECT_GT(drawnCascades, 0u);
    EXPECT_EQ(pixels, first);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a turned sun",
         [&] {
             auto& rotation = world->GetComponent<ECS::TransformComponent>(sun)->rotation;
             rotation = Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.1f) * rotation;
         }},
        {"a new caster",
         [&] {
             AddMesh(Box(0.3f, 0.3f, 0.3f), {-1.5f, 0.5f, 1.0f});
         }},
        {"a caster that stops casting", [&] { world->GetComponent<ECS::MaterialComponent>(box)->castShadows = false; }},
        {"a hidden caster", [&] { world->GetComponent<ECS::TransformComponent>(ground)->visible = false; }},
    };
    for (const Change& change : changes) {
        change.apply();
        RenderView();
        EXPECT_GT(drawnCascades, 0u) << change.what;
        RenderView();
        EXPECT_EQ(drawnCascades, 0u) << change.what << ", a frame later";
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ACasterBesideACascadesMapLeavesThatCascadeAsItWas)
{
    AddGround();
    const Entity box = AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    AddSun();
    system->SetCamera(&view);
    ECS::ShadowPass& pass = *system->FindPass<ECS::ShadowPass>();
    const uint32_t cascades = pass.GetShadowMap()->GetCascadeCount();
    RenderView();
    ASSERT_EQ(drawnCascades, cascades);

    // The farthest cascade lies under the ground, beside the box seen from the sun: only the others see it move.
    world->GetComponent<ECS::TransformComponent>(box)->position.x = 0.75f;
    RenderView();
    EXPECT_GE(drawnCascades, 1u);
    EXPECT_LT(drawnCascades, cascades);
    const std::vector<uint8_t> kept = pixels;

    pass.InvalidateCascades();
    RenderView();
    EXPECT_EQ(drawnCascades, cascades);
    EXPECT_EQ(pixels, kept) << "the cascades kept hold what drawing them again makes";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ACasterThatMovesIsDrawnAgainOnlyWhereItWasAndIsWithEveryCasterThere)
{
    AddGround();
    const Entity mover = AddMesh(Box(0.5f, 0.5f, 0.5f), {-0.5f, 1.0f, 0.0f});
    // Beside the mover's path: its shadow crosses the texels the move draws again, and must stay whole there.
    AddMesh(Box(0.3f, 0.6f, 0.3f), {0.4f, 0.6f, 0.0f});
    AddSun();
    system->SetCamera(&view);
    ECS::ShadowPass& pass = *system->FindPass<ECS::ShadowPass>();
    const uint32_t cascades = pass.GetShadowMap()->GetCascadeCount();
    RenderView();
    ASSERT_EQ(drawnCascades, cascades);
    EXPECT_EQ(partialCascades, 0u) << "a first drawing is whole";
    const int litBefore = BrightnessAt({1.6f, 0.0f, -2.0f});

    auto moveAndCompare = [&](bool parallel) {
        for (const float x : {-0.2f, 0.1f, -0.9f}) {
            world->GetComponent<ECS::TransformComponent>(mover)->position.x = x;
            RenderView();
            EXPECT_EQ(recordedOnWorkers, parallel);
            EXPECT_GT(partialCascades, 0u) << "at x " << x;
            EXPECT_LE(partialCascades, drawnCascades);
            const std::vector<uint8_t> partial = pixels;
            pass.InvalidateCascades();
            RenderView();
            EXPECT_EQ(partialCascades, 0u);
            EXPECT_EQ(pixels, partial) << "the texels drawn again hold what drawing whole cascades makes, at x " << x
                                       << (parallel ? " (recorded on the workers)" : "");
        }
    };
    moveAndCompare(false);
    // Enough casters to record on the workers even when one cascade is due, at the ground's far edge.
    AddFarRow(static_cast<uint32_t>(ECS::ShadowPass::kParallelDrawCount));
    RenderView();
    ASSERT_GE(pass.GetLastCasterCount(), ECS::ShadowPass::kParallelDrawCount);
    moveAndCompare(true);
    RenderView();
    EXPECT_EQ(drawnCascades, 0u);
    EXPECT_FALSE(recordedOnWorkers) << "a frame that keeps every cascade hands nothing over";
    EXPECT_EQ(BrightnessAt({1.6f, 0.0f, -2.0f}), litBefore) << "texels no caster reaches stay lit";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ATurningSunDrawsEachCascadeOnlyOverItsCastersOldAndNewTexels)
{
    // The ground only receives: the boxes are the only casters, so a cascade's depth lies in their texels.
    AddGround();
    world->GetComponent<ECS::MaterialComponent>(ground)->castShadows = false;
    const Entity box = AddMesh(Box(0.5f, 0.5f, 0.5f), {1.5f, 1.0f, -1.5f});
    AddMesh(Box(0.3f, 0.6f, 0.3f), {-2.0f, 0.6f, 1.5f});
    const Entity sun = AddSun();
    system->SetCamera(&view);
    ECS::ShadowPass& pass = *system->FindPass<ECS::ShadowPass>();
    RenderView();
    ASSERT_GT(drawnCascades, 0u);
    EXPECT_EQ(partialCascades, 0u) << "a first drawing is whole";

    auto turnAndCompare = [&](bool parallel, const char* what, std::initializer_list<float> angles) {
        for (const float angle : angles) {
            auto& rotation = world->GetComponent<ECS::TransformComponent>(sun)->rotation;
            rotation = Math::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, angle) * rotation;
            RenderView();
            EXPECT_EQ(recordedOnWorkers, parallel) << what;
            EXPECT_GT(partialCascades, 0u) << what << ", turned by " << angle;
            EXPECT_LE(partialCascades, drawnCascades);
            const std::vector<uint8_t> partial = pixels;
            pass.InvalidateCascades();
            RenderView();
            EXPECT_EQ(partialCascades, 0u);
            EXPECT_EQ(pixels, partial) << what
                                       << ": the texels drawn hold what drawing whole cascades makes, turned by "
                                       << angle;
        }
    };
    turnAndCompare(false, "two casters", {0.05f, 0.8f, -1.1f});
    // A caster that moves away while the sun turns a little: its old texels are cleared.
    world->GetComponent<ECS::TransformComponent>(box)->position = {-1.0f, 1.0f, -2.0f};
    turnAndCompare(false, "a caster moved away", {0.05f});
    AddFarRow(static_cast<uint32_t>(ECS::ShadowPass::kParallelDrawCount));
    RenderView();
    ASSERT_GE(pass.GetLastCasterCount(), ECS::ShadowPass::kParallelDrawCount);
    turnAndCompare(true, "recorded on the workers", {0.05f, 0.8f});
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ResolutionChangesMidRunKeepShadowsAndFailuresFallBack)
{
    AddGround();
    AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    AddSun();
    RenderView();
    Renderer::ShadowMap* map = system->FindPass<ECS::ShadowPass>()->GetShadowMap();
    ASSERT_EQ(map->GetResolution(), 2048u);

    // The change waits for a frame that has recorded nothing with the old image yet.
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.shadowResolution = 1024; });
    RenderView();
    EXPECT_EQ(map->GetResolution(), 2048u);
    Frame();
    RenderView();
    EXPECT_EQ(map->GetResolution(), 1024u);
    EXPECT_LT(BrightnessAt({1.6f, 0.0f, 0.0f}) * 3, BrightnessAt({-2.0f, 0.0f, 0.0f}) * 2);
    EXPECT_EQ(NewValidationErrors(), 0u);
    // A pipeline rebuild (wireframe on and off) keeps the map and its size.
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.wireframe = true; });
    Frame();
    ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.wireframe = false; });
    Frame();
    ASSERT_EQ(system->FindPass<ECS::ShadowPass>()->GetShadowMap(), map);
    EXPECT_EQ(map->GetResolution(), 1024u);

    {
        // The new size fails: the map is rebuilt at the old one and shadows go on.
        Testing::LogCapture log;
        map->FailNextDepthImagesForTesting(1);
        ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.shadowResolution = 4096; });
        Frame();
        RenderView();
        EXPECT_TRUE(log.Contains("Failed to recreate shadow map at resolution 4096"));
        EXPECT_EQ(map->GetResolution(), 1024u);
        EXPECT_TRUE(system->GetSettings().shadowsEnabled);
        EXPECT_LT(BrightnessAt({1.6f, 0.0f, 0.0f}) * 3, BrightnessAt({-2.0f, 0.0f, 0.0f}) * 2);
    }
    {
        // Both fail: the map is dropped and shadows switch off, still validation-clean.
        Testing::LogCapture log;
        map->FailNextDepthImagesForTesting(2);
        ChangeSettings([](ECS::RenderSystemSettings& settings) { settings.shadowResolution = 512; });
        Frame();
        RenderView();
        EXPECT_TRUE(log.Contains("shadows disabled"));
        EXPECT_EQ(system->FindPass<ECS::ShadowPass>()->GetShadowMap(), nullptr);
        EXPECT_FALSE(system->GetSettings().shadowsEnabled);
        EXPECT_NEAR(BrightnessAt({1.6f, 0.0f, 0.0f}), BrightnessAt({-2.0f, 0.0f, 0.0f}), 12);
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, ScenesWithoutACastingSunDrawNoShadows)
{
    AddGround();
    AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f});
    const Entity sun = AddSun();
    world->GetComponent<ECS::LightComponent>(sun)->castShadows = false;
    RenderView();
    EXPECT_EQ(system->FindPass<ECS::ShadowPass>()->GetShadowedLightSlot(), -1);
    EXPECT_NEAR(BrightnessAt({1.6f, 0.0f, 0.0f}), BrightnessAt({-2.0f, 0.0f, 0.0f}), 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShadowPixelTest, AFarCascadeNotYetDrawnReadsLit)
{
    // Cascades end at 10: the ground 4.5 below the camera lies in the last one, which a first frame of
    // progressive updates every fourth frame does not draw (the camera is not far enough from the origin to
    // count as a jump). It is sampled with the identity matrix it has until it is drawn, so the ground at
    // x in (-1, 1), z in (0, 1) reads the middle of the map, and ground further out reads the lit border.
    ChangeSettings([](ECS::RenderSystemSettings& settings) {
        settings.shadowDistance = 10.0f;
        settings.cascadeProgressiveUpdate = true;
        settings.cascadeFarUpdateInterval = 4;
    });
    view.SetLookAt({0.0f, 4.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    AddGround();
    AddSun();
    RenderView();
    const uint32_t cascades = system->FindPass<ECS::ShadowPass>()->GetShadowMap()->GetCascadeCount();
    ASSERT_EQ(drawnCascades, cascades - 2) << "only the two near cascades are due";
    EXPECT_NEAR(BrightnessAt({0.0f, 0.0f, 0.5f}), BrightnessAt({-2.0f, 0.0f, 0.5f}), 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}
/// Boxes lit by one local light from (-2, 3, 0): each shadow falls on ground that the camera above sees, and
/// the same ground point is compared with its caster casting and not.
class LocalShadowPixelTest : public ShadowPixelTest {
protected:
    void SetCasting(bool casting)
    {
        for (const Entity box : boxes) {
            world->GetComponent<ECS::MaterialComponent>(box)->castShadows = casting;
        }
    }

    /// Brightness of each point with the boxes casting, then without.
    std::vector<std::pair<int, int>> Compare(const std::vector<Math::Vector3>& points)
    {
        std::vector<std::pair<int, int>> result(points.size());
        SetCasting(true);
        RenderView();
        for (size_t i = 0; i < points.size(); ++i) {
            result[i].first = BrightnessAt(points[i]);
        }
        SetCasting(false);
        RenderView();
        for (size_t i = 0; i < points.size(); ++i) {
            result[i].second = BrightnessAt(points[i]);
        }
        return result;
    }

    std::vector<Entity> boxes;
};

TEST_F(LocalShadowPixelTest, APointLightShadowsThroughEachCubeFace)
{
    if (system->FindPass<ECS::LocalShadowPass>()->GetPointShadowMap() == nullptr) {
        GTEST_SKIP() << "no cube-array images on this device";
    }
    AddGround();
    // One box towards +x of the light (its shadow seen through the +X face), one towards -z (the -Z face).
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f}));
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {-2.0f, 1.0f, -2.0f}));
    const Entity light = AddLight(1, {-2.0f, 3.0f, 0.0f});
    world->GetComponent<ECS::LightComponent>(light)->intensity = 4.0f;
    world->GetComponent<ECS::LightComponent>(light)->range = 20.0f;

    const auto pairs = Compare({{2.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, -4.0f}, {-2.0f, 0.0f, 4.0f}});
    EXPECT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetLights().points.size(), 1u);
    EXPECT_LT(pairs[0].first * 3, pairs[0].second * 2) << "+X face: " << pairs[0].first << " vs " << pairs[0].second;
    EXPECT_LT(pairs[1].first * 3, pairs[1].second * 2) << "-Z face: " << pairs[1].first << " vs " << pairs[1].second;
    // Ground that nothing shades stays as bright as without casters.
    EXPECT_NEAR(pairs[2].first, pairs[2].second, 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(LocalShadowPixelTest, ASpotLightShadowsTheGroundAndReceiversCanOptOut)
{
    AddGround();
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f}));
    // Aimed down and towards +x, at (1, -1, 0).
    const Entity light = AddLight(2, {-2.0f, 3.0f, 0.0f},
                                  Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
                                      Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f));
    ECS::LightComponent& spot = *world->GetComponent<ECS::LightComponent>(light);
    spot.intensity = 4.0f;
    spot.range = 20.0f;
    spot.innerConeAngle = 50.0f;
    spot.outerConeAngle = 60.0f;

    auto pairs = Compare({{2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 2.5f}});
    ASSERT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetLights().spots.size(), 1u);
    EXPECT_LT(pairs[0].first * 3, pairs[0].second * 2) << pairs[0].first << " vs " << pairs[0].second;
    EXPECT_NEAR(pairs[1].first, pairs[1].second, 12);
    EXPECT_EQ(NewValidationErrors(), 0u);

    // Ground that does not receive shadows stays lit under the box's shadow.
    world->GetComponent<ECS::MaterialComponent>(ground)->receiveShadows = false;
    pairs = Compare({{2.0f, 0.0f, 0.0f}});
    EXPECT_NEAR(pairs[0].first, pairs[0].second, 12);

    // A cone the map cannot hold: no map this frame, the light still lights.
    world->GetComponent<ECS::MaterialComponent>(ground)->receiveShadows = true;
    spot.outerConeAngle = 90.0f;
    pairs = Compare({{2.0f, 0.0f, 0.0f}});
    EXPECT_TRUE(system->FindPass<ECS::LocalShadowPass>()->GetLights().spots.empty());
    EXPECT_NEAR(pairs[0].first, pairs[0].second, 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(LocalShadowPixelTest, EachViewSamplesTheMatricesOfTheLightsItPicked)
{
    AddGround();
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f}));
    const Math::Quaternion down = Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
                                  Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f);
    // The spot over the box scores best from the target's camera; the far one from the main camera, which
    // therefore puts the far spot's matrix first in its record.
    const Entity nearSpot = AddLight(2, {-2.0f, 3.0f, 0.0f}, down);
    const Entity farSpot = AddLight(2, {40.0f, 3.0f, 0.0f}, down);
    for (const Entity light : {nearSpot, farSpot}) {
        ECS::LightComponent& spot = *world->GetComponent<ECS::LightComponent>(light);
        spot.intensity = 4.0f;
        spot.range = 20.0f;
        spot.innerConeAngle = 50.0f;
        spot.outerConeAngle = 60.0f;
    }
    camera.SetLookAt({40.0f, 4.0f, 4.0f}, {40.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});

    const auto pairs = Compare({{2.0f, 0.0f, 0.0f}});
    // The main frame, recorded after the target, picked the far spot first.
    ASSERT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetLights().spots.size(), 2u);
    ASSERT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetLights().spots[0].entity, farSpot);
    EXPECT_LT(pairs[0].first * 3, pairs[0].second * 2) << pairs[0].first << " vs " << pairs[0].second;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

/// The same scenes on a device made without cube-array images: the main shader variant without the point
/// lights' cube-array sampler, no point map, the other shadows as before.
class NoCubeArrayShadowPixelTest : public LocalShadowPixelTest {
protected:
    void SetUp() override
    {
        Renderer::VulkanContext::WithholdImageCubeArrayForTesting(true);
        LocalShadowPixelTest::SetUp();
        Renderer::VulkanContext::WithholdImageCubeArrayForTesting(false);
    }
};

TEST_F(NoCubeArrayShadowPixelTest, PointLightsLightWithoutMapsAndOtherShadowsStay)
{
    ASSERT_FALSE(renderer->context->supportsImageCubeArray);
    EXPECT_EQ(system->FindPass<ECS::LocalShadowPass>()->GetPointShadowMap(), nullptr);
    AddGround();
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 1.0f, 0.0f}));
    boxes.push_back(AddMesh(Box(0.5f, 0.5f, 0.5f), {-2.0f, 1.0f, -2.0f}));
    AddSun();
    // Dim enough that the sunlit ground does not saturate.
    const Entity point = AddLight(1, {-2.0f, 3.0f, 0.0f});
    world->GetComponent<ECS::LightComponent>(point)->intensity = 0.5f;
    world->GetComponent<ECS::LightComponent>(point)->range = 20.0f;

    const auto pairs = Compare({{1.6f, 0.0f, 0.0f}, {-2.0f, 0.0f, -4.0f}});
    EXPECT_TRUE(system->FindPass<ECS::LocalShadowPass>()->GetLights().points.empty());
    // The sun's shadow still falls; where only the point light's shadow would fall, the ground stays lit.
    EXPECT_LT(pairs[0].first * 3, pairs[0].second * 2) << pairs[0].first << " vs " << pairs[0].second;
    EXPECT_NEAR(pairs[1].first, pairs[1].second, 12);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
