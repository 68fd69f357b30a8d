#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/PostProcessSettings.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

/// The post-processing functions over a block of the test's own, counting the rebuilds they ask for.
class RenderBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        SetPostProcessContext(nullptr);
        ScriptFixture::TearDown();
    }

    void Bind()
    {
        SetPostProcessContext(&block, [this] { ++rebuilds; });
    }

    /// Traces each expression as the script sees it.
    std::vector<std::string> Evaluate(const std::vector<std::string>& expressions)
    {
        std::string body;
        for (const std::string& expression : expressions) {
            body += "Trace(\"\" + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    ECS::PostProcessSettings block;
    int rebuilds = 0;
};

TEST_F(RenderBindingsTest, TheModuleRegistersEverySettingsPairWithoutARefusal)
{
    // The fixture registered the script API before this capture; a second engine shows this module alone.
    Orvek::Testing::LogCapture log;
    asIScriptEngine* engine = asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    RegisterMathTypes(engine);
    RegisterRenderBindings(engine);
    EXPECT_EQ(log.Count("(Orvek::Scripting::RegisterRenderBindings) AS registration failed"), 0u);
    asUINT postProcess = 0;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        postProcess += std::string(engine->GetGlobalFunctionByIndex(i)->GetName()).rfind("PostProcess_", 0) == 0;
    }
    EXPECT_EQ(postProcess, 64u);
    engine->ShutDownAndRelease();
}

// Before the splash ends and after shutdown: the script API's defaults, which are not the block's initial
// values (bloom reads off, tone mapping 0), and setters that change nothing.
TEST_F(RenderBindingsTest, WithoutAContextGettersAnswerTheirDefaultsAndSettersDoNothing)
{
    const std::vector<std::string> expected = {"1", "64", "0", "0", "1", "1,1,1", "50", "0.005", "0"};
    const std::vector<std::string> readers = {
        "PostProcess_IsFXAAEnabled()",
        "PostProcess_GetGodRaysSamples()",
        "PostProcess_IsBloomEnabled()",
        "PostProcess_GetToneMapping()",
        "PostProcess_GetExposure()",
        "PostProcess_GetColorFilter().x + \",\" + PostProcess_GetColorFilter().y + \",\" + "
        "PostProcess_GetColorFilter().z",
        "PostProcess_GetFogShaftsMaxDistance()",
        "PostProcess_GetChromaticAberrationIntensity()",
        "PostProcess_IsVignetteEnabled()",
    };
    RunSnippet("PostProcess_SetFXAAEnabled(false); PostProcess_SetExposure(3); PostProcess_SetGodRaysSamples(9);");
    std::vector<std::string> traced = Evaluate(readers);
    for (std::string& line : traced) {
        line = line == "true" ? "1" : line == "false" ? "0" : line;
    }
    EXPECT_EQ(traced, expected);

    // A context cleared after use answers the defaults again and no longer calls its rebuild.
    Bind();
    RunSnippet("PostProcess_SetExposure(3);");
    SetPostProcessContext(nullptr, [this] { ++rebuilds; });
    RunSnippet("PostProcess_SetExposure(7);");
    EXPECT_EQ(Evaluate({"PostProcess_GetExposure()"}), std::vector<std::string>{"1"});
    EXPECT_EQ(block.exposure, 3.0f);
    EXPECT_EQ(rebuilds, 1);
}

struct WriteCase {
    const char* script;  ///< one setter call
    const char* reader;  ///< the getter, as the script reads it back
    const char* readsAs; ///< what the script then reads
    bool (*stored)(const ECS::PostProcessSettings&);
};

const WriteCase kWrites[] = {
    // Switches are 32-bit words holding 0 or 1.
    {"PostProcess_SetBloomEnabled(true)", "PostProcess_IsBloomEnabled()", "true",
     [](const ECS::PostProcessSettings& b) { return b.bloomEnabled == 1u; }},
    {"PostProcess_SetFXAAEnabled(false)", "PostProcess_IsFXAAEnabled()", "false",
     [](const ECS::PostProcessSettings& b) { return b.fxaaEnabled == 0u; }},
    {"PostProcess_SetFogShaftsEnabled(true)", "PostProcess_IsFogShaftsEnabled()", "true",
     [](const ECS::PostProcessSettings& b) { return b.fogShaftsEnabled == 1u; }},
    // The sample count is clamped to 1..256; nothing else is.
    {"PostProcess_SetGodRaysSamples(0)", "PostProcess_GetGodRaysSamples()", "1",
     [](const ECS::PostProcessSettings& b) { return b.godRaysSamples == 1u; }},
    {"PostProcess_SetGodRaysSamples(1000)", "PostProcess_GetGodRaysSamples()", "256",
     [](const ECS::PostProcessSettings& b) { return b.godRaysSamples == 256u; }},
    {"PostProcess_SetGodRaysSamples(48)", "PostProcess_GetGodRaysSamples()", "48",
     [](const ECS::PostProcessSettings& b) { return b.godRaysSamples == 48u; }},
    {"PostProcess_SetToneMapping(-2)", "PostProcess_GetToneMapping()", "-2",
     [](const ECS::PostProcessSettings& b) { return b.toneMappingMode == 0xFFFFFFFEu; }},
    {"PostProcess_SetExposure(-4.5f)", "PostProcess_GetExposure()", "-4.5",
     [](const ECS::PostProcessSettings& b) { return b.exposure == -4.5f; }},
    {"PostProcess_SetSSAORadius(2.25f)", "PostProcess_GetSSAORadius()", "2.25",
     [](const ECS::PostProcessSettings& b) { return b.ssaoRadius == 2.25f && b.ssaoIntensity == 1.5f; }},
    {"PostProcess_SetCausticsWaterY(-12)", "PostProcess_GetCausticsWaterY()", "-12",
     [](const ECS::PostProcessSettings& b) { return b.causticsWaterY == -12.0f; }},
    {"PostProcess_SetFogShaftsMaxDistance(75)", "PostProcess_GetFogShaftsMaxDistance()", "75",
     [](const ECS::PostProcessSettings& b) { return b.fogShaftsMaxDistance == 75.0f; }},
    {"PostProcess_SetColorFilter(Vector3(0.25f, 0.5f, 2))",
     "PostProcess_GetColorFilter().x + \",\" + PostProcess_GetColorFilter().y + \",\" + "
     "PostProcess_GetColorFilter().z",
     "0.25,0.5,2",
     [](const ECS::PostProcessSettings& b) {
         return b.colorFilter.x == 0.25f && b.colorFilter.y == 0.5f && b.colorFilter.z == 2.0f;
     }},
};

TEST_F(RenderBindingsTest, EachSetterWritesItsFieldOfTheBlockAndAsksForOneRebuild)
{
    Bind();
    for (const WriteCase& write : kWrites) {
        SCOPED_TRACE(write.script);
        block = ECS::PostProcessSettings{};
        rebuilds = 0;
        RunSnippet(std::string(write.script) + ";");
        EXPECT_TRUE(write.stored(block));
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(Evaluate({write.reader}), std::vector<std::string>{write.readsAs});
    }
    // Getters read the block as it stands, whoever wrote it last (a scene's settings, a volume).
    block.bloomIntensity = 0.75f;
    block.vignetteEnabled = 1u;
    EXPECT_EQ(Evaluate({"PostProcess_GetBloomIntensity()", "PostProcess_IsVignetteEnabled()"}),
              (std::vector<std::string>{"0.75", "true"}));
}

} // namespace
} // namespace Orvek::Scripting::Testing
