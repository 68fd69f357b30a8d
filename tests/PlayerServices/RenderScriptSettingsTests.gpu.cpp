/*
 * Runs small AngelScript snippets against a live render system and checks that a setter changes
 * the system's own settings and that the matching getter reads the change back. The fixture joins
 * an off-screen scene, a script engine with the bindings registered, and a settings object that
 * the engine's services point to. A snippet is written to a script file, compiled as a module and
 * executed, and its Trace calls fill a static list through which results return to the test. One
 * test judges drawn pixels, the other walks a table of setters and getters.
 */
#include <gtest/gtest.h>

#include <angelscript.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "RenderScriptSettings.h"
#include "Scene/RenderSettings.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptEngine.h"
#include "Support/PixelColour.h"

// The Render_* script functions on the real render system, through the player's view of it.
namespace {

using namespace Orvek;
using Testing::Rgb;

/// Scripts reach the test's render system; one white box under a dark light, drawn off screen.
class RenderScriptSettingsTest : public Testing::OffscreenSceneTest {
protected:
    // The target is square to match the aspect ratio of 1 in SetPerspective; DrawBox samples its
    // middle pixel, (24, 24).
    static constexpr uint32_t kSize = 48;
    uint32_t TargetSize() const override { return kSize; }

    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so this one has to
        // stop by itself before it uses a system that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        view.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        // The camera looks at the origin, so a box placed there covers the middle pixel that
        // DrawBox reads.
        view.SetLookAt({0.0f, 1.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        ASSERT_TRUE(host.Initialize());
        // The engine must be initialised before anything is registered on it, and the bindings and
        // Trace must be registered before a script that calls them is compiled.
        Scripting::RegisterAllBindings(host.GetEngine());
        // AngelScript reports a failed registration with a negative number. The cdecl convention
        // takes a plain function without an object, which is why TraceNative is static.
        ASSERT_GE(host.GetEngine()->RegisterGlobalFunction("void Trace(const string &in)", asFUNCTION(TraceNative),
                                                           asCALL_CDECL),
                  0);
        host.SetScriptDirectory("scripts");
        host.SetContentReader(&content);
        settings = std::make_unique<RenderScriptSettings>(*system);
        // The services hold a raw pointer; the fixture keeps ownership, so TearDown has to clear
        // it.
        host.Services().render = settings.get();
    }

    void TearDown() override
    {
        // Teardown runs in reverse: scripts lose the settings object, then the engine goes, and
        // last the base fixture cleans up the scene that both relied on.
        host.Services().render = nullptr;
        host.Shutdown();
        OffscreenSceneTest::TearDown();
    }

    // The list is static because TraceNative has no fixture to write to. It therefore outlives a
    // single test, and Run empties it before each snippet.
    static std::vector<std::string>& Traced()
    {
        static std::vector<std::string> sLines;
        return sLines;
    }
    static void TraceNative(const std::string& line) { Traced().push_back(line); }

    /// Runs the body as a script function; the lines it traced.
    std::vector<std::string> Run(const std::string& body)
    {
        Traced().clear();
        // The counter gives every snippet its own file and module, so a lookup of Test cannot find
        // an earlier snippet's function. The first run writes scripts/Snippet1.as.
        gameFiles.WriteFile("scripts/Snippet" + std::to_string(++snippets) + ".as", "void Test() {\n" + body + "\n}");
        // The module is looked up by the script's path with the slash turned into an underscore
        // and the extension dropped.
        const std::string module = "scripts_Snippet" + std::to_string(snippets);
        EXPECT_TRUE(host.CompileScript("scripts/Snippet" + std::to_string(snippets) + ".as")) << host.GetLastError();
        asIScriptModule* compiled = host.GetEngine()->GetModule(module.c_str());
        // A fatal assertion cannot be used in a function that returns a value, so a failed compile
        // is recorded above and a missing module ends the run here with an empty list.
        if (compiled == nullptr) {
            return {};
        }
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(compiled->GetFunctionByName("Test"));
        // A non-fatal check, so the context is still released when the script throws or is
        // aborted.
        EXPECT_EQ(Orvek::Scripting::ScriptEngine::Execute(context), asEXECUTION_FINISHED) << body;
        host.ReleaseContext(context);
        return Traced();
    }

    /// The box's front face after one frame.
    Rgb DrawBox() { return RenderView() ? offscreen.At(kSize / 2, kSize / 2) : Rgb{}; }

    Scripting::ScriptEngine host;
    std::unique_ptr<RenderScriptSettings> settings;
    int snippets = 0;
};

// The added light has intensity 0, so the ambient term alone colours the box and a script's change
// to it shows directly in the sampled pixel.
TEST_F(RenderScriptSettingsTest, AScriptsAmbientColourTintsALitBoxUntilTheScenesSettingsReturn)
{
    AddMesh(Testing::Box(1.0f, 1.0f, 1.0f), {0.0f, 0.0f, 0.0f});
    const ECS::Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f});
    world->GetComponent<ECS::LightComponent>(sun)->intensity = 0.0f;
    Scene::RenderSettings scene;
    // Equal channels make the box grey, which is why red and green may differ by only 4 below.
    scene.ambientColor = {0.6f, 0.6f, 0.6f};
    scene.ambientIntensity = 1.0f;
    scene.shadowsEnabled = false;
    ECS::ApplySceneRenderSettings(scene, system, nullptr);

    const Rgb grey = DrawBox();
    EXPECT_GT(grey.g, 60) << grey;
    EXPECT_NEAR(grey.r, grey.g, 4) << grey;

    // Green rises from 0.6 to 1 while red and blue fall to 0, so the pixel must get greener than
    // before and lose nearly all of its other channels.
    Run("Render_SetAmbientColor(Vector3(0, 1, 0));");
    const Rgb green = DrawBox();
    EXPECT_GT(green.g, grey.g) << green;
    EXPECT_LT(green.r, 10) << green;
    EXPECT_LT(green.b, 10) << green;

    // Applying the same scene settings again overwrites the script's colour: the pixel returns to
    // within 2 of the first frame and the getter reads 0.6 in each channel.
    ECS::ApplySceneRenderSettings(scene, system, nullptr);
    const Rgb again = DrawBox();
    EXPECT_NEAR(again.r, grey.r, 2) << again;
    EXPECT_NEAR(again.g, grey.g, 2) << again;
    EXPECT_EQ(Run("Vector3 c = Render_GetAmbientColor(); Trace(\"\" + c.x + \",\" + c.y + \",\" + c.z);"),
              std::vector<std::string>{"0.6,0.6,0.6"});
    EXPECT_EQ(NewValidationErrors(), 0u);
}

// One setting: the script call that changes it, a script expression that reads it, the text
// expected from that expression, and a check on the native settings. The check is a plain function
// pointer, so its lambdas cannot capture anything.
struct RenderRow {
    const char* set;
    const char* get;
    const char* reads;
    bool (*stored)(const ECS::RenderSystemSettings&);
};

TEST_F(RenderScriptSettingsTest, EachSettingReachesTheRenderSystemAndReadsBack)
{
    // The rows share one render system and build on each other, so their order matters. The four
    // refused distances expect 40 because the row before them stored 40. Pow(10, 100) is too large
    // for a float and becomes infinity, and Sqrt(-1) gives NaN.
    const RenderRow rows[] = {
        {"Render_SetShadowsEnabled(false)", "Render_IsShadowsEnabled()", "false",
         [](const ECS::RenderSystemSettings& s) { return !s.shadowsEnabled; }},
        {"Render_SetShadowDistance(40)", "Render_GetShadowDistance()", "40",
         [](const ECS::RenderSystemSettings& s) { return s.shadowDistance == 40.0f; }},
        // Only a finite distance above 0 gives cascade splits; the others leave it.
        {"Render_SetShadowDistance(0)", "Render_GetShadowDistance()", "40",
         [](const ECS::RenderSystemSettings& s) { return s.shadowDistance == 40.0f; }},
        {"Render_SetShadowDistance(-5)", "Render_GetShadowDistance()", "40",
         [](const ECS::RenderSystemSettings& s) { return s.shadowDistance == 40.0f; }},
        {"Render_SetShadowDistance(Pow(10, 100))", "Render_GetShadowDistance()", "40",
         [](const ECS::RenderSystemSettings& s) { return s.shadowDistance == 40.0f; }},
        {"Render_SetShadowDistance(Sqrt(-1))", "Render_GetShadowDistance()", "40",
         [](const ECS::RenderSystemSettings& s) { return s.shadowDistance == 40.0f; }},
        {"Render_SetShadowStrength(0.25f)", "Render_GetShadowStrength()", "0.25",
         [](const ECS::RenderSystemSettings& s) { return s.shadowStrength == 0.25f; }},
        {"Render_SetAmbientIntensity(2)", "Render_GetAmbientIntensity()", "2",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.ambientIntensity == 2.0f; }},
        {"Render_SetAmbientColor(Vector3(0.5f, 0.25f, 1))",
         "Render_GetAmbientColor().x + \",\" + Render_GetAmbientColor().y + \",\" + Render_GetAmbientColor().z",
         "0.5,0.25,1", [](const ECS::RenderSystemSettings& s) { return s.lighting.ambientColor.y == 0.25f; }},
        {"Render_SetFogDensity(0.125f)", "Render_GetFogDensity()", "0.125",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.fogDensity == 0.125f; }},
        {"Render_SetFogColor(Vector3(1, 0, 0.5f))",
         "Render_GetFogColor().x + \",\" + Render_GetFogColor().y + \",\" + Render_GetFogColor().z", "1,0,0.5",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.fogColor.z == 0.5f; }},
        {"Render_SetFogStart(-3)", "Render_GetFogStart()", "-3",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.fogStart == -3.0f; }},
        {"Render_SetFogEnd(250)", "Render_GetFogEnd()", "250",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.fogEnd == 250.0f; }},
        {"Render_SetFogHeightFalloff(0.5f)", "Render_GetFogHeightFalloff()", "0.5",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.fogHeightFalloff == 0.5f; }},
        {"Render_SetSnowIntensity(0.75f)", "Render_GetSnowIntensity()", "0.75",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.snowIntensity == 0.75f; }},
        {"Render_SetWorldCurvature(0.01f)", "Render_GetWorldCurvature()", "0.01",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.worldCurvature == 0.01f; }},
        {"Render_SetRainActive(true)", "Render_IsRainActive()", "true",
         [](const ECS::RenderSystemSettings& s) { return s.lighting.rainActive; }},
        {"Render_SetWireframeEnabled(true)", "Render_IsWireframeEnabled()", "true",
         [](const ECS::RenderSystemSettings& s) { return s.wireframe; }},
    };
    for (const RenderRow& row : rows) {
        SCOPED_TRACE(row.set);
        // Setter and getter run as two separate scripts, so the value read back must have been
        // kept outside the script that set it.
        Run(std::string(row.set) + ";");
        EXPECT_TRUE(row.stored(system->GetSettings()));
        EXPECT_EQ(Run(std::string("Trace(\"\" + ") + row.get + ");"), std::vector<std::string>{row.reads});
    }
    // The frame renderer draws with the lighting values at once; the pipelines wait for the next update.
    EXPECT_EQ(recorder->settings.fogEnd, 250.0f);
    // Running scripts draws no frame, so the changes the rows asked for are still waiting here.
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::Pipelines);
    EXPECT_TRUE(system->ShadowSettingsChanged());
}

} // namespace
