/*
 * Checks how RenderSettings::ApplyTo passes settings to its two targets, the render system and the
 * post-process block. Either pointer may be null, and each test uses this to look at one half
 * alone.
 */
#include <gtest/gtest.h>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "Scene/RenderSettings.h"

namespace Orvek::Scene {
namespace {

TEST(RenderSettingsApplyTest, PostProcessingHalfCopiesByNameAndDerivesFxaa)
{
    RenderSettings settings;
    settings.aaMode = 1;
    settings.bloomEnabled = false;
    settings.colorFilter = {0.5f, 0.25f, 1.0f};
    settings.crtTVL = 300.0f;
    ECS::PostProcessSettings block;
    settings.ApplyTo(nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 1u);
    EXPECT_EQ(block.bloomEnabled, 0u);
    EXPECT_FLOAT_EQ(block.colorFilter.y, 0.25f);
    EXPECT_FLOAT_EQ(block.crtTVL, 300.0f);

    // The block is reused with its FXAA flag still at 1, so this shows that the flag is cleared
    // again and not just set when it applies.
    settings.aaMode = 2;
    settings.ApplyTo(nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 0u) << "only mode 1 is FXAA";
    EXPECT_EQ(block.aaMode, 2u);
}

TEST(RenderSettingsApplyTest, RenderSystemHalfSchedulesRebuildsAndClamps)
{
    ECS::World world;
    ECS::RenderSystem system(&world, nullptr);
    RenderSettings settings;
    settings.wireframe = true;
    // The interval is limited to 8, so 50 comes back as 8.
    settings.cascadeFarUpdateInterval = 50;
    settings.shadowDistance = 250.0f;
    settings.upscalerType = 3; // no upscaler SDK in this build
    settings.ApplyTo(&system, nullptr);
    EXPECT_EQ(system.GetPendingRecreation(), ECS::PendingRecreation::Pipelines);
    EXPECT_TRUE(system.IsWireframe());
    EXPECT_EQ(system.GetCascadeFarUpdateInterval(), 8u);
    EXPECT_FLOAT_EQ(system.GetShadowDistance(), 250.0f);
    EXPECT_EQ(system.GetUpscalerType(), 0u);

    // A second system is needed because the first already has a rebuild pending. Here wireframe
    // equals the system's starting value, and the other settings, though still applied, must not
    // schedule a rebuild either.
    ECS::RenderSystem unchanged(&world, nullptr);
    settings.wireframe = false;
    settings.ApplyTo(&unchanged, nullptr);
    EXPECT_EQ(unchanged.GetPendingRecreation(), ECS::PendingRecreation::None) << "an unchanged value schedules nothing";
}

} // namespace
} // namespace Orvek::Scene
