/*
 * Checks how light-reuse settings travel from the scene, through the render system's settings,
 * into the ReSTIR, radiance cache and surfel cache objects. Values in range pass unchanged, those
 * past a limit are clamped with a warning, and non-finite ones mostly leave the object's own
 * default in place. The cache objects are built with a null context, as only their fields and
 * arithmetic are used, so no GPU is needed. The last tests work through the tile, group and byte
 * counts derived from those settings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ECS/Systems/Passes/LightReuseApply.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/RayTracing/SurfelRadianceCache.h"
#include "Scene/RenderSettings.h"
#include "Support/LogCapture.h"
#include "Support/NonFinite.h"

namespace {

using namespace Orvek;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

// The numbers set here differ from one another, so two fields swapped in the conversion would
// show. The counts come out unsigned on the other side.
TEST(LightReuseSettingsTest, EverySceneKeyReachesItsField)
{
    Scene::RenderSettings scene;
    scene.restirEnabled = true;
    scene.restirInitialCandidates = 11;
    scene.restirSpatialRadius = 7.0f;
    scene.restirTemporalMaxHistory = 3;
    scene.radianceCacheTileSize = 16;
    scene.radianceCacheHysteresis = 0.5f;
    scene.surfelCachePlacementInterval = 9;
    scene.surfelCacheRaysPerSurfel = 6;
    scene.surfelCacheBlendWeight = 0.25f;
    const ECS::RayTracingSettings rt = ECS::RenderSystemSettingsFrom(scene).rayTracing;
    EXPECT_TRUE(rt.restir.enabled);
    EXPECT_EQ(rt.restir.initialCandidates, 11u);
    EXPECT_FLOAT_EQ(rt.restir.spatialRadius, 7.0f);
    EXPECT_EQ(rt.restir.temporalMaxHistory, 3u);
    EXPECT_EQ(rt.radianceCache.tileSize, 16u);
    EXPECT_FLOAT_EQ(rt.radianceCache.hysteresis, 0.5f);
    EXPECT_EQ(rt.surfelCache.placementInterval, 9u);
    EXPECT_EQ(rt.surfelCache.raysPerSurfel, 6u);
    EXPECT_FLOAT_EQ(rt.surfelCache.blendWeight, 0.25f);
}

// The limits are 64 neighbours and the screen diagonal, here sqrt(64 x 64 + 48 x 48) = 80. Values
// exactly at a limit pass without a warning. A scene's -1 arrives as 0xFFFFFFFF and is clamped
// like any large count. Infinity clamps to 80, but NaN has no order to clamp by and leaves the
// object's 30.
TEST(LightReuseApplyTest, ReSTIRTakesTheSceneValuesAndClampsWhatThePassesCannotUse)
{
    struct Case {
        const char* name;
        uint32_t neighbours;
        float radius;
        uint32_t wantNeighbours;
        float wantRadius;
        size_t warnings;
    };
    // A 64 x 48 screen: its diagonal is 80 pixels.
    const Case cases[] = {
        {"in range", 12, 20.0f, 12, 20.0f, 0},
        {"64 neighbours", 64, 80.0f, 64, 80.0f, 0},
        {"too many neighbours", 100, 20.0f, 64, 20.0f, 1},
        {"-1 neighbours", 0xFFFFFFFFu, 20.0f, 64, 20.0f, 1},
        {"huge radius", 5, 1e30f, 5, 80.0f, 1},
        {"infinite radius", 5, kInf, 5, 80.0f, 1},
        {"NaN radius keeps the old one", 5, kNaN, 5, 30.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LogCapture log;
        // Made anew for each case, so the radius that a NaN leaves in place is the default and not
        // the previous case's result.
        Renderer::ReSTIR restir(nullptr);
        ECS::ReSTIRSettings settings;
        settings.enabled = true;
        settings.spatialNeighbors = c.neighbours;
        settings.spatialRadius = c.radius;
        ECS::ApplyReSTIRSettings(settings, restir, 80.0f);
        EXPECT_TRUE(restir.enabled);
        EXPECT_EQ(restir.spatialNeighbors, c.wantNeighbours);
        EXPECT_FLOAT_EQ(restir.spatialRadius, c.wantRadius);
        EXPECT_EQ(log.Count("[WARN ]"), c.warnings);
    }
}

// The objects are fresh, so the numbers expected after a NaN or infinity are their own defaults.
// If a default changes, the expectation here has to follow.
TEST(LightReuseApplyTest, NonFiniteValuesKeepTheDefaultsAndCountsPassThrough)
{
    Renderer::ReSTIR restir(nullptr);
    ECS::ReSTIRSettings settings;
    settings.initialCandidates = 4000000000u; // the pass draws at most the light count
    settings.distanceBias = 0.0f;             // kept: the attenuation has its own floor
    settings.temporalDepthThreshold = kNaN;
    // Infinity is dropped here, unlike the infinite spatial radius in the test above, which has
    // the screen diagonal to clamp to.
    settings.temporalNormalThreshold = kInf;
    settings.spatialDepthThreshold = -kInf;
    settings.spatialNormalThreshold = kNaN;
    settings.temporalMaxHistory = 0;
    ECS::ApplyReSTIRSettings(settings, restir, 100.0f);
    EXPECT_EQ(restir.initialCandidates, 4000000000u);
    EXPECT_FLOAT_EQ(restir.distanceBias, 0.0f);
    EXPECT_FLOAT_EQ(restir.temporalDepthThreshold, 0.1f);
    EXPECT_FLOAT_EQ(restir.temporalNormalThreshold, 0.9f);
    EXPECT_FLOAT_EQ(restir.spatialDepthThreshold, 0.1f);
    EXPECT_FLOAT_EQ(restir.spatialNormalThreshold, 0.9f);
    EXPECT_EQ(restir.temporalMaxHistory, 0u);

    Renderer::RadianceCache tiles(nullptr);
    ECS::RadianceCacheSettings tileSettings;
    tileSettings.enabled = true;
    tileSettings.tileSize = 0;
    tileSettings.maxAge = kNaN;
    tileSettings.hysteresis = kInf;
    // A finite value among the bad ones must still get through: each field is judged by itself,
    // and one NaN does not discard the whole set.
    tileSettings.normalThreshold = 0.5f;
    ECS::ApplyRadianceCacheSettings(tileSettings, tiles);
    EXPECT_TRUE(tiles.enabled);
    EXPECT_FLOAT_EQ(tiles.maxAge, 8.0f);
    EXPECT_FLOAT_EQ(tiles.hysteresis, 0.9f);
    EXPECT_FLOAT_EQ(tiles.normalThreshold, 0.5f);
    EXPECT_EQ(tiles.UpdatePush().tileSize, 1u) << "a tile of 0 pixels is pushed as 1";
    // The update and the read describe the same grid, so both pushes have to carry the same
    // corrected tile size.
    EXPECT_EQ(tiles.ReadPush().tileSize, 1u);

    Renderer::SurfelRadianceCache surfels(nullptr);
    ECS::SurfelCacheSettings surfelSettings;
    surfelSettings.radius = kNaN;
    surfelSettings.cameraRadius = kInf;
    surfelSettings.blendWeight = kNaN;
    surfelSettings.maxAge = -kInf;
    surfelSettings.updateFraction = kNaN;
    ECS::ApplySurfelCacheSettings(surfelSettings, surfels);
    EXPECT_FLOAT_EQ(surfels.surfelRadius, 0.5f);
    EXPECT_FLOAT_EQ(surfels.cameraRadius, 50.0f);
    EXPECT_FLOAT_EQ(surfels.blendWeight, 0.5f);
    EXPECT_FLOAT_EQ(surfels.maxAge, 32.0f);
    EXPECT_FLOAT_EQ(surfels.updateFraction, 0.125f);
}

// Zero is a plausible way to ask for "each frame" but cannot serve as a divisor, so it becomes 1
// and the log says so once.
TEST(LightReuseApplyTest, PlacementIntervalZeroIsOneWithOneWarning)
{
    Testing::LogCapture log;
    Renderer::SurfelRadianceCache surfels(nullptr);
    ECS::SurfelCacheSettings settings;
    settings.placementInterval = 0;
    ECS::ApplySurfelCacheSettings(settings, surfels);
    EXPECT_EQ(surfels.placementInterval, 1u);
    EXPECT_EQ(log.Count("surfelCachePlacementInterval 0"), 1u);
    // With an interval of 1 there is no frame without placement.
    for (uint32_t frame = 1; frame <= 5; ++frame) {
        EXPECT_TRUE(surfels.PlacesOn(frame));
    }
    // Written straight into the object, 0 still places every frame rather than dividing by it.
    surfels.placementInterval = 0;
    EXPECT_TRUE(surfels.PlacesOn(7));
}

TEST(CacheGeometryTest, TilesGroupsAndBytesOfARenderSize)
{
    // 1920 / 32 = 60 tiles across and 1080 / 32 = 33.75, rounded up to 34, so that the partial row
    // is covered. That makes 2040 tiles at 32 bytes each, 65280 bytes. The mask has one bit per
    // tile: 2040 bits fill 63.75 words of 32 bits, rounded up to 64 words or 256 bytes.
    const Renderer::RadianceCacheGrid grid = Renderer::RadianceCacheGridFor(1920, 1080, 32);
    EXPECT_EQ(grid.tilesAcross, 60u);
    EXPECT_EQ(grid.tilesDown, 34u);
    EXPECT_EQ(grid.tileBytes, 65280u);
    EXPECT_EQ(grid.staleMaskBytes, 256u);
    EXPECT_EQ(Renderer::RadianceCacheGridFor(1920, 1080, 0).tilesAcross, 1920u) << "a 0 tile counts as 1";

    // One group spans 128 pixels: 1920 / 128 = 15 exactly, and 1080 / 128 = 8.4 is rounded up to
    // 9.
    EXPECT_EQ(Renderer::SurfelRadianceCache::PlacementGroupsFor(1920), 15u);
    EXPECT_EQ(Renderer::SurfelRadianceCache::PlacementGroupsFor(1080), 9u);
    struct Case {
        uint32_t surfels;
        float fraction;
        uint32_t groups;
    };
    // The surfel share is cut to a whole number, then divided into groups of 64, rounded up. So
    // 65536 x 0.125 = 8192 surfels give 128 groups, 65 give 2, and 0.99 of a surfel gives none.
    // Fractions above 1 count as 1; negative ones and NaN count as 0. For 0xFFFFFFFF surfels,
    // adding 63 in 32 bits would wrap to 62 and give 0 groups.
    const Case cases[] = {
        {65536, 0.125f, 128},
        {65536, 1.0f / 65536.0f, 1},
        {65536, 0.99f / 65536.0f, 0},
        {65536, 1e30f, 1024},
        {65536, -2.0f, 0},
        {65536, kNaN, 0},
        {0xFFFFFFFFu, 1.0f, 67108864u},
        {65, 1.0f, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::SurfelRadianceCache::UpdateGroupsFor(c.surfels, c.fraction), c.groups)
            << c.surfels << " x " << c.fraction;
    }
}

// Uses the interval a new object starts with, which is 4: of the frames 1 to 12, only 4, 8 and 12
// place surfels.
TEST(CacheGeometryTest, PlacementEveryFourthFrame)
{
    Renderer::SurfelRadianceCache surfels(nullptr);
    for (uint32_t frame = 1; frame <= 12; ++frame) {
        EXPECT_EQ(surfels.PlacesOn(frame), frame % 4 == 0) << frame;
    }
}

} // namespace
