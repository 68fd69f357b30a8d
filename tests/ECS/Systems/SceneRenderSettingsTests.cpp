#include <gtest/gtest.h>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "ECS/World.h"
#include "Scene/RenderSettings.h"
#include "Support/LogCapture.h"

namespace Orvek::ECS {
namespace {

TEST(SceneRenderSettingsTest, PostProcessingHalfCopiesByNameAndDerivesFxaa)
{
    Scene::RenderSettings settings;
    settings.aaMode = 1;
    settings.bloomEnabled = false;
    settings.colorFilter = {0.5f, 0.25f, 1.0f};
    settings.crtTVL = 300.0f;
    PostProcessSettings block;
    ApplySceneRenderSettings(settings, nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 1u);
    EXPECT_EQ(block.bloomEnabled, 0u);
    EXPECT_FLOAT_EQ(block.colorFilter.y, 0.25f);
    EXPECT_FLOAT_EQ(block.crtTVL, 300.0f);

    settings.aaMode = 2;
    ApplySceneRenderSettings(settings, nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 0u) << "only mode 1 is FXAA";
    EXPECT_EQ(block.aaMode, 2u);
}

TEST(SceneRenderSettingsTest, RenderSystemHalfSchedulesRebuildsAndClamps)
{
    World world;
    RenderSystem system(&world, nullptr);
    Scene::RenderSettings settings;
    settings.wireframe = true;
    settings.cascadeFarUpdateInterval = 50;
    settings.shadowDistance = 250.0f;
    settings.upscalerType = 3; // without a renderer there is no context to initialise it on
    Testing::LogCapture log;
    ApplySceneRenderSettings(settings, &system, nullptr);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::Pipelines);
    EXPECT_TRUE(system.GetSettings().wireframe);
    EXPECT_EQ(system.GetSettings().cascadeFarUpdateInterval, 8u);
    EXPECT_FLOAT_EQ(system.GetSettings().shadowDistance, 250.0f);
    EXPECT_EQ(system.GetSettings().upscalerType, 0u);
    EXPECT_TRUE(log.Contains("Failed to initialize XeSS (Built-in) upscaler"));

    RenderSystem unchanged(&world, nullptr);
    settings.wireframe = false;
    ApplySceneRenderSettings(settings, &unchanged, nullptr);
    EXPECT_EQ(unchanged.GetPendingRecreation(), PendingRecreation::None) << "an unchanged value schedules nothing";
}

TEST(SceneRenderSettingsTest, OnlyChangedFieldsScheduleTheirRebuilds)
{
    World world;
    RenderSystem system(&world, nullptr);
    RenderSystemSettings settings = system.GetSettings();
    system.ApplySettings(settings);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::None);
    EXPECT_FALSE(system.IsMsaaChangePending());
    EXPECT_FALSE(system.ShadowSettingsChanged());

    // Temporal keeps one sample: no new main pass.
    settings.aaMode = AntiAliasingMode::Temporal;
    system.ApplySettings(settings);
    EXPECT_FALSE(system.IsMsaaChangePending());
    settings.aaMode = AntiAliasingMode::Msaa4x;
    system.ApplySettings(settings);
    EXPECT_TRUE(system.IsMsaaChangePending());

    settings.shadowsEnabled = false;
    system.ApplySettings(settings);
    EXPECT_TRUE(system.ShadowSettingsChanged());
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::None) << "the shadow switch needs no pipelines";

    settings.backfaceCulling = true;
    system.ApplySettings(settings);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::Pipelines);
}

TEST(SceneRenderSettingsTest, FieldsTheSceneDoesNotNameKeepTheirValues)
{
    RenderSystemSettings base;
    base.lighting.unlitLighting = true;
    Scene::RenderSettings scene;
    scene.ambientIntensity = 0.25f;
    scene.aaMode = 5;
    const RenderSystemSettings out = RenderSystemSettingsFrom(scene, base);
    EXPECT_TRUE(out.lighting.unlitLighting);
    EXPECT_FLOAT_EQ(out.lighting.ambientIntensity, 0.25f);
    EXPECT_EQ(out.aaMode, AntiAliasingMode::Msaa4x);
}

} // namespace
} // namespace Orvek::ECS
