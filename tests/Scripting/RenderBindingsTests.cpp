/*
 * Checks the script functions for post-processing, the render system and post-process volumes by
 * running snippets and comparing the traced text. The post-processing tests hand the bindings a
 * settings block owned by the fixture and look at a write from several sides: the raw field, the
 * value the getter returns and the number of rebuilds asked for. Two tables drive this, one of
 * chosen values and one with a row per registered pair, where a byte comparison shows that no
 * neighbouring field changed. Other tests count the registered functions and cover the unbound
 * state, where getters answer fixed defaults and setters do nothing.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting::Testing {
namespace {

/// A block of the test's own, counting the rebuilds asked for.
struct CountingPostProcess final : IPostProcessControl {
    ECS::PostProcessSettings block;
    int rebuilds = 0;

    // Hands out the block itself, not a copy, so a setter's write can be inspected in the test
    // straight afterwards.
    ECS::PostProcessSettings& SceneSettings() override { return block; }
    void SettingsChanged() override { ++rebuilds; }
    // No function under test may come this way: the colourblind mode is not among the settings
    // pairs, so a call here fails the running test.
    void ChooseColorblindMode(uint32_t) override { ADD_FAILURE() << "scripts choose the mode in the record"; }
};

/// The post-processing functions over a block of the test's own, counting the rebuilds they ask for.
class RenderBindingsTest : public ScriptFixture {
protected:
    void TearDown() override
    {
        // The block belongs to this fixture and dies with it, so the host must let go of the
        // pointer while both still exist.
        host.Services().postProcess = nullptr;
        ScriptFixture::TearDown();
    }

    // Called by the tests rather than by SetUp, so that a test can first look at the functions
    // with no context bound.
    void Bind() { host.Services().postProcess = &postProcess; }

    /// Traces each expression as the script sees it.
    std::vector<std::string> Evaluate(const std::vector<std::string>& expressions)
    {
        // Adding the value to an empty string makes the script convert it to text, so a bool
        // arrives as "true" or "false" and a float as "0.75". The result has one line per
        // expression, in the order given.
        std::string body;
        for (const std::string& expression : expressions) {
            body += "Trace(\"\" + " + expression + ");\n";
        }
        return RunSnippet(body);
    }

    CountingPostProcess postProcess;
    // Names for the members of postProcess, not copies: assigning a fresh settings value to block
    // resets, in place, the very block the bindings write to.
    ECS::PostProcessSettings& block = postProcess.block;
    int& rebuilds = postProcess.rebuilds;
};

TEST_F(RenderBindingsTest, TheModuleRegistersEverySettingsPairWithoutARefusal)
{
    // The fixture registered the script API before this capture; a second engine shows this module alone.
    Orvek::Testing::LogCapture log;
    asIScriptEngine* engine = asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    // The math types come first because the colour functions use Vector3 in their signatures, and
    // the engine can only parse a declaration whose types it already knows.
    RegisterMathTypes(engine);
    RegisterRenderBindings(engine);
    EXPECT_EQ(log.Count("(Orvek::Scripting::RegisterRenderBindings) AS registration failed"), 0u);
    asUINT postProcess = 0;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; the bool adds 1 for a match and 0 otherwise.
        postProcess += std::string(engine->GetGlobalFunctionByIndex(i)->GetName()).rfind("PostProcess_", 0) == 0;
    }
    // 64 functions are 32 settings with a setter and a getter each, the same 32 that kPairs lists.
    // A new setting changes both this number and that table.
    EXPECT_EQ(postProcess, 64u);
    asUINT render = 0;
    asUINT volume = 0;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        const std::string name = engine->GetGlobalFunctionByIndex(i)->GetName();
        render += name.rfind("Render_", 0) == 0;
        volume += name.rfind("PPVolume_", 0) == 0;
    }
    // The 28 are twice the 14 getters read in the defaults test further down; the 10 volume
    // functions are the five setters and five getters of the volume cases.
    EXPECT_EQ(render, 28u);
    EXPECT_EQ(volume, 10u);
    // This engine is the test's own and not the host's, so nothing else would release it.
    engine->ShutDownAndRelease();
}

// Before the splash ends and after shutdown: the script API's defaults, which are not the block's initial
// values (bloom reads off, tone mapping 0), and setters that change nothing.
TEST_F(RenderBindingsTest, WithoutAContextGettersAnswerTheirDefaultsAndSettersDoNothing)
{
    // In the same order as the readers below. A "0" stands for a false switch as well as for a
    // zero number, because the traced bools are rewritten before the comparison.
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
    // These run with no context bound, and the values differ from the expected defaults: had a
    // setter stored its value anywhere, the getters would show false, 3 or 9.
    RunSnippet("PostProcess_SetFXAAEnabled(false); PostProcess_SetExposure(3); PostProcess_SetGodRaysSamples(9);");
    std::vector<std::string> traced = Evaluate(readers);
    for (std::string& line : traced) {
        // Turns the two bool spellings into digits and leaves other lines as they are, so one list
        // of expected strings serves both switches and numbers.
        line = line == "true" ? "1" : line == "false" ? "0" : line;
    }
    EXPECT_EQ(traced, expected);

    // A context cleared after use answers the defaults again and no longer calls its rebuild.
    Bind();
    RunSnippet("PostProcess_SetExposure(3);");
    host.Services().postProcess = nullptr;
    RunSnippet("PostProcess_SetExposure(7);");
    EXPECT_EQ(Evaluate({"PostProcess_GetExposure()"}), std::vector<std::string>{"1"});
    // The block keeps the 3 written while it was bound. The 7 came after the pointer was cleared,
    // so it reached neither the block nor the rebuild count.
    EXPECT_EQ(block.exposure, 3.0f);
    EXPECT_EQ(rebuilds, 1);
}

// One setter call checked twice: through the getter and directly on the block. The direct check
// catches a setter and getter that agree with each other but use the wrong field.
struct WriteCase {
    const char* script;  ///< one setter call
    const char* reader;  ///< the getter, as the script reads it back
    const char* readsAs; ///< what the script then reads
    // A plain function pointer, which is enough because the lambdas in the table capture nothing.
    bool (*stored)(const ECS::PostProcessSettings&);
};

// Values picked for their edge cases. Tone mapping -2 is stored in an unsigned word as 4294967296
// - 2, which is 0xFFFFFFFE, and must read back as -2 instead of being clamped. The SSAO radius row
// also checks that the intensity beside it keeps its default of 1.5.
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
         // 0.25, 0.5 and 2 are exact in binary, so == is reliable, and three different values
         // expose swapped components.
         return b.colorFilter.x == 0.25f && b.colorFilter.y == 0.5f && b.colorFilter.z == 2.0f;
     }},
};

TEST_F(RenderBindingsTest, EachSetterWritesItsFieldOfTheBlockAndAsksForOneRebuild)
{
    Bind();
    for (const WriteCase& write : kWrites) {
        SCOPED_TRACE(write.script);
        // Starts each row from the defaults; otherwise a value left by an earlier row, such as the
        // sample count of 256, could hide a setter that writes nothing.
        block = ECS::PostProcessSettings{};
        rebuilds = 0;
        RunSnippet(std::string(write.script) + ";");
        EXPECT_TRUE(write.stored(block));
        // Checked before the getter runs, so the count covers the setter alone.
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(Evaluate({write.reader}), std::vector<std::string>{write.readsAs});
    }
    // Getters read the block as it stands, whoever wrote it last (a scene's settings, a volume).
    block.bloomIntensity = 0.75f;
    block.vignetteEnabled = 1u;
    // The two fields were written from C++ without a setter, so this fails if a getter answers
    // from a value remembered by the bindings.
    EXPECT_EQ(Evaluate({"PostProcess_GetBloomIntensity()", "PostProcess_IsVignetteEnabled()"}),
              (std::vector<std::string>{"0.75", "true"}));
}

// Decides the function names, the test value and the way the result is compared. A switch has the
// form Set<name>Enabled and Is<name>Enabled, the other kinds Set<name> and Get<name>.
enum class PairKind { Float, Switch, Int, Color };

struct PairCase {
    PairKind kind;
    const char* name; ///< as in PostProcess_Set<name>, PostProcess_Set<name>Enabled for a switch
    size_t offset;    ///< the field of the block it writes
};

// offsetof turns the field's name into its byte position, so a renamed field stops the build and a
// moved one is followed automatically.
#define PAIR(KIND, NAME, FIELD) \
    PairCase { PairKind::KIND, NAME, offsetof(ECS::PostProcessSettings, FIELD) }
const PairCase kPairs[] = {
    PAIR(Int, "ToneMapping", toneMappingMode),
    PAIR(Float, "Exposure", exposure),
    PAIR(Float, "Gamma", gamma),
    PAIR(Switch, "Bloom", bloomEnabled),
    PAIR(Float, "BloomThreshold", bloomThreshold),
    PAIR(Float, "BloomIntensity", bloomIntensity),
    PAIR(Switch, "Vignette", vignetteEnabled),
    PAIR(Float, "VignetteIntensity", vignetteIntensity),
    PAIR(Float, "VignetteSmoothness", vignetteSmoothness),
    PAIR(Switch, "ChromaticAberration", chromaticAberrationEnabled),
    PAIR(Float, "ChromaticAberrationIntensity", chromaticAberrationIntensity),
    PAIR(Color, "ColorFilter", colorFilter),
    PAIR(Float, "Saturation", saturation),
    PAIR(Float, "Contrast", contrast),
    PAIR(Float, "Brightness", brightness),
    PAIR(Switch, "FilmGrain", filmGrainEnabled),
    PAIR(Float, "FilmGrainIntensity", filmGrainIntensity),
    PAIR(Switch, "FXAA", fxaaEnabled),
    PAIR(Switch, "GodRays", godRaysEnabled),
    PAIR(Float, "GodRaysIntensity", godRaysIntensity),
    PAIR(Int, "GodRaysSamples", godRaysSamples),
    PAIR(Switch, "SSAO", ssaoEnabled),
    PAIR(Float, "SSAORadius", ssaoRadius),
    PAIR(Float, "SSAOIntensity", ssaoIntensity),
    PAIR(Switch, "ContactShadows", contactShadowsEnabled),
    PAIR(Float, "ContactShadowsIntensity", contactShadowsIntensity),
    PAIR(Switch, "Caustics", causticsEnabled),
    PAIR(Float, "CausticsIntensity", causticsIntensity),
    PAIR(Float, "CausticsWaterY", causticsWaterY),
    PAIR(Switch, "FogShafts", fogShaftsEnabled),
    PAIR(Float, "FogShaftsIntensity", fogShaftsIntensity),
    PAIR(Float, "FogShaftsMaxDistance", fogShaftsMaxDistance),
};
#undef PAIR

TEST_F(RenderBindingsTest, EveryPairWritesItsOwnFieldAndNoOther)
{
    // Ties the table to the registration count: a pair without a row here would otherwise go
    // untested unnoticed.
    EXPECT_EQ(std::size(kPairs) * 2, 64u) << "one case per registered pair";
    Bind();
    for (const PairCase& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        const std::string name = pair.name;
        std::string call;
        std::string reader;
        std::string readsAs;
        // Size of the field in 4-byte words: one for a float, an int or a switch, three for a
        // colour.
        size_t words = 1;
        switch (pair.kind) {
        case PairKind::Float:
            // 0.375 is exact in binary, so it prints back unchanged. It must also differ from the
            // default of each float field, because a write that changes no bytes fails the
            // comparison below.
            call = "PostProcess_Set" + name + "(0.375f)";
            reader = "PostProcess_Get" + name + "()";
            readsAs = "0.375";
            break;
        case PairKind::Switch:
            // The opposite of the fresh block's state, so the write shows.
            call = "PostProcess_Set" + name + "Enabled(!PostProcess_Is" + name + "Enabled())";
            reader = "PostProcess_Is" + name + "Enabled()";
            break;
        case PairKind::Int:
            // 5 lies within 1 to 256, so the clamp on the sample count leaves it alone and one
            // value serves both Int pairs.
            call = "PostProcess_Set" + name + "(5)";
            reader = "PostProcess_Get" + name + "()";
            readsAs = "5";
            break;
        case PairKind::Color:
            call = "PostProcess_Set" + name + "(Vector3(0.25f, 0.5f, 0.75f))";
            reader = "PostProcess_Get" + name + "().x + \",\" + PostProcess_Get" + name +
                     "().y + \",\" + PostProcess_Get" + name + "().z";
            readsAs = "0.25,0.5,0.75";
            words = 3;
            break;
        }
        block = ECS::PostProcessSettings{};
        // Read after the reset, so for a switch this is the default state that the call is about
        // to invert.
        const std::vector<std::string> before = Evaluate({reader});
        RunSnippet(call + ";");
        const ECS::PostProcessSettings fresh;
        const auto* now = reinterpret_cast<const unsigned char*>(&block);
        const auto* was = reinterpret_cast<const unsigned char*>(&fresh);
        // Walks the block word by word against an untouched one. A word must differ exactly when
        // it belongs to the field: a colour at offset 32, for example, owns the words at 32, 36
        // and 40. A missing write and a stray one both fail, with the byte position in the
        // message.
        for (size_t at = 0; at < sizeof(block); at += 4) {
            const bool own = at >= pair.offset && at < pair.offset + words * 4;
            EXPECT_EQ(std::memcmp(now + at, was + at, 4) != 0, own) << "byte " << at;
        }
        const std::vector<std::string> after = Evaluate({reader});
        // A switch has no fixed expected text, since its new state depends on its default; that it
        // flipped is what counts.
        if (pair.kind == PairKind::Switch) {
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(after, std::vector<std::string>{readsAs});
        }
    }
}

// Before the splash ends and after shutdown the render system's functions answer the script API's defaults.
TEST_F(RenderBindingsTest, WithoutARenderSystemRenderGettersAnswerTheirDefaults)
{
    // The values differ from the defaults expected next, for instance a fog end of 3 against 100,
    // so a setter that remembered its value without a render system would show.
    RunSnippet("Render_SetFogEnd(3); Render_SetShadowsEnabled(true); Render_SetAmbientColor(Vector3(0, 0, 0));");
    EXPECT_EQ(Evaluate({"Render_IsShadowsEnabled()", "Render_GetShadowDistance()", "Render_GetShadowStrength()",
                        "Render_GetAmbientIntensity()",
                        "Render_GetAmbientColor().x + \",\" + Render_GetAmbientColor().y + \",\" + "
                        "Render_GetAmbientColor().z",
                        "Render_GetFogDensity()",
                        "Render_GetFogColor().x + \",\" + Render_GetFogColor().y + \",\" + Render_GetFogColor().z",
                        "Render_GetFogStart()", "Render_GetFogEnd()", "Render_GetFogHeightFalloff()",
                        "Render_GetSnowIntensity()", "Render_GetWorldCurvature()", "Render_IsWireframeEnabled()",
                        "Render_IsRainActive()"}),
              (std::vector<std::string>{"false", "100", "1", "0.3", "1,1,1", "0", "0.5,0.5,0.5", "10", "100", "0", "0",
                                        "0", "false", "false"}));
}

/// A volume entity and a bare one in the World context.
class VolumeBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        volume = world.CreateEntity();
        world.AddComponent(volume, ECS::PostProcessVolumeComponent{});
        bare = world.CreateEntity();
        host.Services().world = &world;
    }

    void TearDown() override
    {
        // The World is a member of this fixture and is destroyed after TearDown, so the host drops
        // it first.
        host.Services().world = nullptr;
        RenderBindingsTest::TearDown();
    }

    // Decimal text, ready to be pasted into a snippet as the entity argument.
    std::string Id(ECS::Entity entity) const { return std::to_string(entity); }
    // Looks the component up on each call and dereferences it unchecked, so it may be used only
    // while the volume entity still has its component.
    ECS::PostProcessVolumeComponent& Volume() { return *world.GetComponent<ECS::PostProcessVolumeComponent>(volume); }

    ECS::World world;
    ECS::Entity volume = 0;
    ECS::Entity bare = 0;
};

// In both texts # marks the place of the entity id, so one row can be run against the volume and
// the bare entity.
struct VolumeCase {
    const char* call;   ///< the setter's name and value, the entity put in front
    const char* reader; ///< the getter's name
    const char* readsAs;
};

TEST_F(VolumeBindingsTest, SettersStoreTheirFieldWithTheWeightAndRadiusKeptInRange)
{
    const VolumeCase cases[] = {
        {"PPVolume_SetActive(#, false)", "PPVolume_IsActive(#)", "false"},
        {"PPVolume_SetGlobal(#, true)", "PPVolume_IsGlobal(#)", "true"},
        {"PPVolume_SetPriority(#, -7)", "PPVolume_GetPriority(#)", "-7"},
        {"PPVolume_SetWeight(#, 0.4f)", "PPVolume_GetWeight(#)", "0.4"},
        {"PPVolume_SetWeight(#, 1.5f)", "PPVolume_GetWeight(#)", "1"},
        {"PPVolume_SetWeight(#, -0.2f)", "PPVolume_GetWeight(#)", "0"},
        // NaN would spread into every field of the blended block.
        {"PPVolume_SetWeight(#, Sqrt(-1))", "PPVolume_GetWeight(#)", "0"},
        {"PPVolume_SetBlendRadius(#, 4.5f)", "PPVolume_GetBlendRadius(#)", "4.5"},
        {"PPVolume_SetBlendRadius(#, -3)", "PPVolume_GetBlendRadius(#)", "0"},
    };
    // Fills in the id: with entity 1, "PPVolume_SetPriority(#, -7)" becomes
    // "PPVolume_SetPriority(1, -7)". The search restarts from the front, which ends because an id
    // is digits and brings in no new #.
    const auto with = [](std::string text, const std::string& id) {
        for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#')) {
            text.replace(at, 1, id);
        }
        return text;
    };
    for (const VolumeCase& entry : cases) {
        SCOPED_TRACE(entry.call);
        Volume() = ECS::PostProcessVolumeComponent{};
        // None of the expected weights is 0.9, so the clamped results 0 and 1 prove that the
        // setter wrote something.
        Volume().weight = 0.9f;
        RunSnippet(with(entry.call, Id(volume)) + ";");
        EXPECT_EQ(Evaluate({with(entry.reader, Id(volume))}), std::vector<std::string>{entry.readsAs});
        // An entity without a volume: nothing changes, the getter reads its default.
        RunSnippet(with(entry.call, Id(bare)) + ";");
        // The setter must not add the missing component on its own.
        EXPECT_FALSE(world.HasComponent<ECS::PostProcessVolumeComponent>(bare));
    }
    EXPECT_EQ(Evaluate({"PPVolume_IsActive(" + Id(bare) + ")", "PPVolume_GetWeight(" + Id(bare) + ")",
                        "PPVolume_GetBlendRadius(" + Id(bare) + ")", "PPVolume_GetPriority(" + Id(bare) + ")",
                        "PPVolume_IsGlobal(0)"}),
              (std::vector<std::string>{"false", "0", "0", "0", "false"}));
    host.Services().world = nullptr;
    RunSnippet("PPVolume_SetPriority(" + Id(volume) + ", 9);");
    // The last row reset the volume and changed only its blend radius, so the priority is still 0
    // unless the unbound setter wrote its 9.
    EXPECT_EQ(Volume().priority, 0);
    EXPECT_EQ(Evaluate({"PPVolume_IsActive(" + Id(volume) + ")"}), std::vector<std::string>{"false"});
}

} // namespace
} // namespace Orvek::Scripting::Testing
