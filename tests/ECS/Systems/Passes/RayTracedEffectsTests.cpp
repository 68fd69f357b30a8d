/*
 * Checks how ray tracing settings travel from a scene's JSON into five effect passes and from
 * there into the light data block. FromScene turns JSON into settings, ECS::ApplyEffectSettings
 * checks them and stores them in the passes, and ECS::WriteEffectLightData copies the passes'
 * values into Renderer::LightData. The passes are built on a null context, so the tests need no
 * device and touch nothing but plain settings. Applying settings changes the passes in place, so
 * each test makes its own set and no value is carried over from another test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "ECS/Systems/Passes/RayTracedEffects.h"
#include "ECS/Systems/RenderSystemSettings.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTTranslucency.h"
#include "Scene/RenderSettings.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::RayTracingSettings;

/// The five passes as the render system holds them, without a device: settings only.
struct Passes {
    Renderer::RTReflections reflections{nullptr};
    Renderer::RTAmbientOcclusion ao{nullptr};
    Renderer::RTGlobalIllumination gi{nullptr};
    Renderer::RTTranslucency translucency{nullptr};
    Renderer::RTCaustics caustics{nullptr};
    // The pointers lead to this object's own members, so a Passes must outlive the RTEffectPasses
    // it hands out.
    ECS::RTEffectPasses All() { return {&reflections, &ao, &gi, &translucency, &caustics}; }
};

/// The scene's "renderSettings" object read as the player reads it.
RayTracingSettings FromScene(const nlohmann::json& renderSettings)
{
    // The second argument is value-initialized, so what differs between two results comes from the
    // JSON alone.
    return ECS::RenderSystemSettingsFrom(Scene::RenderSettings::FromJson(renderSettings), {}).rayTracing;
}

TEST(RayTracedEffectSettings, TheScenesValuesReachThePassesThatExist)
{
    Passes passes;
    // The values differ from the defaults checked further down, for instance AO power 3.0 against
    // 1.5 and GI on against off, so a setting that is not copied makes the test fail.
    const RayTracingSettings settings = FromScene({{"rtReflectionsEnabled", false},
                                                   {"rtReflectionMaxDistance", 12.5},
                                                   {"rtReflectionRoughnessThreshold", 0.25},
                                                   {"rtReflectionSDFFallback", false},
                                                   {"rtReflectionSDFMaxDistance", 80.0},
                                                   {"rtAOEnabled", false},
                                                   {"rtAORadius", 0.75},
                                                   {"rtAOPower", 3.0},
                                                   {"rtGIEnabled", true},
                                                   {"rtGIMaxDistance", 20.0},
                                                   {"rtGIIntensity", 2.5},
                                                   {"rtGIBounces", -1}});
    ECS::ApplyEffectSettings(settings, passes.All());
    EXPECT_FALSE(passes.reflections.enabled);
    EXPECT_FLOAT_EQ(passes.reflections.maxDistance, 12.5f);
    EXPECT_FLOAT_EQ(passes.reflections.roughnessThreshold, 0.25f);
    EXPECT_FALSE(passes.reflections.sdfFallback);
    EXPECT_FLOAT_EQ(passes.reflections.sdfMaxDistance, 80.0f);
    EXPECT_FALSE(passes.ao.enabled);
    EXPECT_FLOAT_EQ(passes.ao.radius, 0.75f);
    EXPECT_FLOAT_EQ(passes.ao.power, 3.0f);
    EXPECT_TRUE(passes.gi.enabled);
    EXPECT_FLOAT_EQ(passes.gi.maxDistance, 20.0f);
    EXPECT_FLOAT_EQ(passes.gi.intensity, 2.5f);
    // Stored in an unsigned count, -1 wraps to 2^32 - 1 = 4294967295. Unlike the lengths and the
    // radius, the count is not pulled into a range.
    EXPECT_EQ(passes.gi.bounces, 4294967295u) << "-1 is stored as read; no shader reads it";
    // Nothing in the settings reaches these two.
    EXPECT_FALSE(passes.translucency.enabled);
    EXPECT_FALSE(passes.caustics.enabled);
    // Reflections and GI were given 12.5 and 20, so 50 here also shows that neither length spills
    // over into these two passes.
    EXPECT_FLOAT_EQ(passes.translucency.maxDistance, 50.0f);
    EXPECT_FLOAT_EQ(passes.caustics.maxDistance, 50.0f);

    // The scene's defaults: reflections and AO on, GI off.
    Passes fresh;
    ECS::ApplyEffectSettings(FromScene(nlohmann::json::object()), fresh.All());
    EXPECT_TRUE(fresh.reflections.enabled);
    EXPECT_TRUE(fresh.ao.enabled);
    EXPECT_FALSE(fresh.gi.enabled);
    EXPECT_FLOAT_EQ(fresh.ao.power, 1.5f);

    // Absent passes are skipped.
    ECS::ApplyEffectSettings(settings, {});
}

TEST(RayTracedEffectSettings, BadValuesKeepTheTraceValid)
{
    // One bad input: set spoils a single field of otherwise default settings, read fetches the
    // pass value that field ends up in, and want is what must be found there.
    struct Row {
        const char* what;
        std::function<void(RayTracingSettings&)> set;
        std::function<float(const Passes&)> read;
        float want;
    };
    // Two rules show in the table. A finite length or radius of zero or less is raised to 0.001,
    // so that a ray still ends after it starts, while a large finite one such as 1e30 is kept. A
    // NaN or infinite value is not used at all, and the pass is left with its default, such as 50
    // for a length or 2 for the AO radius.
    const Row rows[] = {
        {"negative reflection length", [](auto& s) { s.reflectionMaxDistance = -5.0f; },
         [](const Passes& p) { return p.reflections.maxDistance; }, 0.001f},
        {"zero reflection length", [](auto& s) { s.reflectionMaxDistance = 0.0f; },
         [](const Passes& p) { return p.reflections.maxDistance; }, 0.001f},
        {"huge reflection length", [](auto& s) { s.reflectionMaxDistance = 1e30f; },
         [](const Passes& p) { return p.reflections.maxDistance; }, 1e30f},
        {"NaN reflection length", [](auto& s) { s.reflectionMaxDistance = NAN; },
         [](const Passes& p) { return p.reflections.maxDistance; }, 50.0f},
        {"NaN roughness threshold", [](auto& s) { s.reflectionRoughnessThreshold = NAN; },
         [](const Passes& p) { return p.reflections.roughnessThreshold; }, 0.5f},
        {"infinite SDF distance", [](auto& s) { s.reflectionSDFMaxDistance = INFINITY; },
         [](const Passes& p) { return p.reflections.sdfMaxDistance; }, 500.0f},
        {"negative AO radius", [](auto& s) { s.aoRadius = -1.0f; }, [](const Passes& p) { return p.ao.radius; },
         0.001f},
        {"zero AO radius", [](auto& s) { s.aoRadius = 0.0f; }, [](const Passes& p) { return p.ao.radius; }, 0.001f},
        {"infinite AO radius", [](auto& s) { s.aoRadius = INFINITY; }, [](const Passes& p) { return p.ao.radius; },
         2.0f},
        {"NaN AO power", [](auto& s) { s.aoPower = NAN; }, [](const Passes& p) { return p.ao.power; }, 1.5f},
        {"negative GI length", [](auto& s) { s.giMaxDistance = -3.0f; },
         [](const Passes& p) { return p.gi.maxDistance; }, 0.001f},
        {"NaN GI length", [](auto& s) { s.giMaxDistance = NAN; }, [](const Passes& p) { return p.gi.maxDistance; },
         50.0f},
        {"infinite GI intensity", [](auto& s) { s.giIntensity = -INFINITY; },
         [](const Passes& p) { return p.gi.intensity; }, 1.0f},
    };
    for (const Row& row : rows) {
        // New passes for each row, so that a default expected after a NaN cannot be a value left
        // by the row before.
        Passes passes;
        RayTracingSettings settings;
        row.set(settings);
        ECS::ApplyEffectSettings(settings, passes.All());
        EXPECT_FLOAT_EQ(row.read(passes), row.want) << row.what;
    }
}

TEST(RayTracedEffectSettings, ANonPositiveAOPowerKeepsItsValueWithOneWarning)
{
    // Zero is rejected as well as negative powers, unlike a zero length, which is raised to 0.001.
    // The power stays at the pass's 1.5.
    for (const float power : {0.0f, -2.0f}) {
        Passes passes;
        RayTracingSettings settings;
        settings.aoPower = power;
        // The capture has to exist before the settings are applied, and a new one for each power
        // keeps the counts at one.
        Testing::LogCapture log;
        ECS::ApplyEffectSettings(settings, passes.All());
        EXPECT_FLOAT_EQ(passes.ao.power, 1.5f) << power;
        EXPECT_EQ(log.Count("RT AO power"), 1u) << power;
        // Counting the warning tag as well as the text shows that the rejected power causes no
        // second warning of another kind.
        EXPECT_EQ(log.Count("[WARN ]"), 1u) << power;
    }
    Passes passes;
    RayTracingSettings settings;
    // NaN is neither above nor below zero, so it must be caught as non-finite before the check
    // that warns about the power.
    settings.aoPower = NAN;
    Testing::LogCapture log;
    ECS::ApplyEffectSettings(settings, passes.All());
    EXPECT_FALSE(log.Contains("RT AO power")) << "a non-finite value is passed over quietly";
}

TEST(RayTracedEffectSettings, TheFrameBlockCarriesEachPassesOwnValues)
{
    Passes passes;
    // Each value is different, so two fields swapped in the block would be noticed.
    passes.reflections.maxDistance = 11.0f;
    passes.reflections.sdfMaxDistance = 123.0f;
    passes.ao.radius = 0.5f;
    passes.ao.power = 2.0f;
    passes.gi.maxDistance = 7.0f;
    passes.gi.intensity = 3.0f;
    passes.translucency.maxDistance = 9.0f;
    passes.caustics.maxDistance = 4.0f;
    Renderer::LightData data;
    data.shadowRadius = 0.25f;
    data.fireflyClamp = 8.0f;
    data.rrMinProb = 0.2f;
    // The second argument is the number of probes. With 0 the SDF fall-back and its distance are
    // both written as 0, although the reflection pass has the fall-back on and a distance of 123.
    ECS::WriteEffectLightData(passes.All(), 0, data);
    EXPECT_FLOAT_EQ(data.reflectionMaxDistance, 11.0f);
    EXPECT_FLOAT_EQ(data.aoRadius, 0.5f);
    EXPECT_FLOAT_EQ(data.aoPower, 2.0f);
    EXPECT_FLOAT_EQ(data.giMaxDistance, 7.0f);
    EXPECT_FLOAT_EQ(data.giIntensity, 3.0f);
    EXPECT_FLOAT_EQ(data.translucencyMaxDistance, 9.0f);
    EXPECT_FLOAT_EQ(data.causticsMaxDistance, 4.0f);
    // The render system's own values at the offsets these shaders once read stay as they were.
    EXPECT_FLOAT_EQ(data.shadowRadius, 0.25f);
    EXPECT_FLOAT_EQ(data.fireflyClamp, 8.0f);
    EXPECT_FLOAT_EQ(data.rrMinProb, 0.2f);
    EXPECT_FLOAT_EQ(data.sdfFallback, 0.0f) << "no probes";
    EXPECT_FLOAT_EQ(data.sdfMaxDistance, 0.0f) << "no probes";

    // Any count above zero turns the fall-back on: 3 gives a flag of 1, not 3, and lets the pass's
    // 123 through.
    ECS::WriteEffectLightData(passes.All(), 3, data);
    EXPECT_FLOAT_EQ(data.sdfFallback, 1.0f);
    EXPECT_FLOAT_EQ(data.sdfMaxDistance, 123.0f);
    // The fall-back needs both the probes and the pass's own switch. The block is reused here, so
    // the flag must be written back to 0 and not merely left unset.
    passes.reflections.sdfFallback = false;
    ECS::WriteEffectLightData(passes.All(), 3, data);
    EXPECT_FLOAT_EQ(data.sdfFallback, 0.0f);

    // Without the passes the block keeps its defaults.
    Renderer::LightData absent;
    // Three probes alone do not switch the fall-back on, because the switch belongs to the
    // reflection pass and that pass is absent.
    ECS::WriteEffectLightData({}, 3, absent);
    EXPECT_FLOAT_EQ(absent.reflectionMaxDistance, 50.0f);
    EXPECT_FLOAT_EQ(absent.aoPower, 1.5f);
    EXPECT_FLOAT_EQ(absent.sdfFallback, 0.0f);
}

} // namespace
