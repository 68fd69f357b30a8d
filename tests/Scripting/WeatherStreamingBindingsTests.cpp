/*
 * Checks the script functions for weather and level streaming against real instances of both
 * systems. The fixture owns the two systems but does not register them, so a test that needs one
 * puts its pointer in the host's services first, and the teardown removes it. Evaluate turns
 * expressions into trace lines, which lets the tests compare what a script sees with what the C++
 * getters return. The first test leaves both pointers unset and expects defaults throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scene/LevelStreaming.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsStreaming.h"
#include "Scripting/ScriptBindingsWeather.h"
#include "Simulation/WeatherSystem.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

class WeatherStreamingBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        // Both systems are members of this class and go before the base part of the fixture does,
        // so the host must drop them here.
        host.Services().weather = nullptr;
        host.Services().streaming = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs one expression per row and returns what each gave, as the script sees it.
    std::vector<std::string> Evaluate(const std::vector<std::string>& expressions)
    {
        std::string body;
        for (const std::string& expression : expressions) {
            // One Trace per expression keeps the results in the order of the rows. The leading
            // empty string turns numbers and booleans into text.
            body += "Trace(\"\" + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    Simulation::WeatherSystem weather;
    Scene::StreamingManager streaming;
};

// The order matters: the list of defaults in the next test is matched to it position by position.
const std::vector<std::string> kWeatherReaders = {
    "Weather_Get()",
    "Weather_GetRainIntensity()",
    "Weather_GetSnowIntensity()",
    "Weather_GetFogDensity()",
    "Weather_IsLightning()",
    "Weather_LightningJustFired()",
    "Streaming_GetState(\"a\")",
    "Streaming_IsLoaded(\"a\")",
    "Streaming_GetLoadedCount()",
};

TEST_F(WeatherStreamingBindingsTest, EveryFunctionTakesItsNullPathWithoutContexts)
{
    RunSnippet("Weather_Set(WEATHER_RAIN, 0.0); Weather_SetRainIntensity(1.0); Weather_SetSnowIntensity(1.0);"
               "Weather_SetFogDensity(1.0); Weather_SetFogColor(1, 0, 0); Weather_SetFogRange(1, 2);"
               "Weather_SetWind(1, 2, 3, 4); Weather_SetLightningInterval(1, 2);"
               "Streaming_ForceLoad(\"a\"); Streaming_ForceUnload(\"a\"); Streaming_SetEnabled(false);");
    EXPECT_EQ(Evaluate(kWeatherReaders),
              (std::vector<std::string>{"0", "0", "0", "0", "false", "false", "0", "false", "0"}));
    // The fixture's own systems exist but were never handed to the host, so the calls above must
    // not have reached them.
    EXPECT_TRUE(streaming.IsEnabled());
    EXPECT_EQ(weather.GetRainIntensity(), 0.0f);
}

TEST_F(WeatherStreamingBindingsTest, EnumsCarryTheStoredValues)
{
    EXPECT_EQ(Evaluate({"int(WEATHER_CLEAR)", "int(WEATHER_HEAVY_RAIN)", "int(WEATHER_STORM)", "int(CHUNK_LOADING)",
                        "int(CHUNK_UNLOADING)"}),
              (std::vector<std::string>{"0", "3", "6", "1", "3"}));
}

TEST_F(WeatherStreamingBindingsTest, SettersClampAndStoreAsTheTableSays)
{
    weather.Initialize(10);
    host.Services().weather = &weather;
    struct Row {
        const char* call;
        const char* read;
        const char* expected;
    };
    // The rows run in order on one weather system, so an earlier row leaves its value behind. That
    // is what gives the negative rows their meaning: rain stands at 1 and fog at 1 before the
    // call, so a 0 can come only from the clamp.
    const Row rows[] = {
        {"Weather_SetRainIntensity(1.5)", "Weather_GetRainIntensity()", "1"},
        {"Weather_SetRainIntensity(-0.2)", "Weather_GetRainIntensity()", "0"},
        {"Weather_SetSnowIntensity(0.25)", "Weather_GetSnowIntensity()", "0.25"},
        {"Weather_SetFogDensity(2)", "Weather_GetFogDensity()", "1"},
        {"Weather_SetFogDensity(-3)", "Weather_GetFogDensity()", "0"},
        {"Weather_Set(7)", "Weather_Get()", "0"},
        {"Weather_Set(-1)", "Weather_Get()", "0"},
        {"Weather_Set(WEATHER_SNOW, 0)", "Weather_Get()", "0"}, // takes hold at the next update
    };
    for (const Row& row : rows) {
        RunSnippet(std::string(row.call) + ";");
        EXPECT_EQ(Evaluate({row.read}), std::vector<std::string>{row.expected}) << row.call;
    }
    // Current and target weather are separate: the snow row read 0 above, yet the target has
    // already moved.
    EXPECT_EQ(weather.GetTargetWeather(), WeatherType::Snow);
    // With a transition of zero seconds a single update completes the change. Snow then reads 4
    // and its intensity 1, replacing the 0.25 a row had set by hand.
    weather.Update(0.016f, {});
    EXPECT_EQ(Evaluate({"Weather_Get()", "Weather_GetSnowIntensity()"}), (std::vector<std::string>{"4", "1"}));

    RunSnippet("Weather_Set(WEATHER_STORM);");
    EXPECT_EQ(weather.GetTargetWeather(), WeatherType::Storm);
    // A call without a duration gets two seconds.
    EXPECT_EQ(weather.GetTransitionDuration(), 2.0f);

    // The minimum is raised to 0.1 first and the maximum then to at least the minimum, so 0.05 and
    // 0.01 both end at 0.1. With 3 and 1 the maximum becomes 3.
    RunSnippet("Weather_SetLightningInterval(0.05, 0.01);");
    EXPECT_FLOAT_EQ(weather.GetLightningMinInterval(), 0.1f);
    EXPECT_FLOAT_EQ(weather.GetLightningMaxInterval(), 0.1f);
    RunSnippet("Weather_SetLightningInterval(3, 1);");
    EXPECT_FLOAT_EQ(weather.GetLightningMaxInterval(), 3.0f);

    // These three store what they are given: a colour outside 0 to 1, a fog range that ends before
    // it starts and a negative wind strength all come back unchanged.
    RunSnippet("Weather_SetFogColor(2, -1, 0.5); Weather_SetFogRange(50, 10); Weather_SetWind(1, 2, 3, -4);");
    EXPECT_EQ(weather.GetFogColor().x, 2.0f);
    EXPECT_EQ(weather.GetFogColor().y, -1.0f);
    EXPECT_EQ(weather.GetFogStart(), 50.0f);
    EXPECT_EQ(weather.GetFogEnd(), 10.0f);
    EXPECT_EQ(weather.GetWind().z, 3.0f);
    EXPECT_EQ(weather.GetWindStrength(), -4.0f);
}

TEST_F(WeatherStreamingBindingsTest, StreamingAnswersForChunksAndTheirAbsence)
{
    host.Services().streaming = &streaming;
    Scene::StreamingChunk chunk;
    chunk.id = "a";
    chunk.scenePath = "scenes/a.scene";
    streaming.RegisterChunk(chunk);
    // A registered chunk that is not loaded and an unknown id both give state 0, so the state
    // alone does not tell a script whether the chunk exists.
    EXPECT_EQ(Evaluate({"Streaming_GetState(\"a\")", "Streaming_GetState(\"nope\")", "Streaming_IsLoaded(\"nope\")",
                        "Streaming_GetLoadedCount()"}),
              (std::vector<std::string>{"0", "0", "false", "0"}));
    {
        // The inner scope limits the capture to this one call.
        Orvek::Testing::LogCapture log;
        RunSnippet("Streaming_ForceUnload(\"nope\");");
        EXPECT_GE(log.Count("nope"), 1u); // the manager's own refusal
    }
    // Switched off and on again, because streaming starts enabled and switching it on alone would
    // prove nothing.
    RunSnippet("Streaming_SetEnabled(false);");
    EXPECT_FALSE(streaming.IsEnabled());
    RunSnippet("Streaming_SetEnabled(true);");
    EXPECT_TRUE(streaming.IsEnabled());
}

} // namespace
} // namespace Orvek::Scripting::Testing
