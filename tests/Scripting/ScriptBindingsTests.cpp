/*
 * Checks what scripts see of the math types, the entity wrappers and the time functions by
 * compiling a small script, running it and comparing its Trace lines. The random numbers and the
 * asset path check are tested by direct calls, without a script host. The echo natives are
 * registered during setup because a script can only call functions the engine knows when it is
 * compiled. Tests that change the world pointer or the time scale put them back before they end.
 */
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptMathFunctions.h"

namespace Orvek::Scripting {
namespace {

using Math::Quaternion;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;
using Testing::TraceLog;

// Natives that take and return each value type by value: the calling convention must match the compiler's.
Vector2 EchoVector2(Vector2 v) { return {v.x * 2.0f, v.y * 2.0f}; }
// Doubling distinct inputs shows errors in both directions: a component read from the wrong place
// or returned in the wrong one changes the expected 2, 4, 6.
Vector3 EchoVector3(Vector3 v) { return {v.x * 2.0f, v.y * 2.0f, v.z * 2.0f}; }
Vector4 EchoVector4(Vector4 v) { return {v.x * 2.0f, v.y * 2.0f, v.z * 2.0f, v.w * 2.0f}; }
Quaternion EchoQuaternion(Quaternion q) { return {q.x * 2.0f, q.y * 2.0f, q.z * 2.0f, q.w * 2.0f}; }

class ScriptBindingsFixture : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        asIScriptEngine* engine = host.GetEngine();
        // The engine reports a failed registration as a negative code, so anything from 0 up is
        // success.
        ASSERT_GE(engine->RegisterGlobalFunction("Vector2 EchoVector2(Vector2)", asFUNCTION(EchoVector2), asCALL_CDECL),
                  0);
        ASSERT_GE(engine->RegisterGlobalFunction("Vector3 EchoVector3(Vector3)", asFUNCTION(EchoVector3), asCALL_CDECL),
                  0);
        ASSERT_GE(engine->RegisterGlobalFunction("Vector4 EchoVector4(Vector4)", asFUNCTION(EchoVector4), asCALL_CDECL),
                  0);
        ASSERT_GE(engine->RegisterGlobalFunction("Quaternion EchoQuaternion(Quaternion)", asFUNCTION(EchoQuaternion),
                                                 asCALL_CDECL),
                  0);
    }

    /// Compiles a script with one global "void Test()" and runs it; its Trace lines are the result.
    std::vector<std::string> Run(const std::string& body)
    {
        // Drops lines from earlier runs, since a test may call this many times and compares the
        // whole log.
        TraceLog().clear();
        Write("scripts/B.as", "void Test() {\n" + body + "\n}");
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed build is
        // recorded here and the null check below ends the run.
        EXPECT_TRUE(host.CompileScript("scripts/B.as")) << body << host.GetLastError();
        // The module is named after the folder and file stem, so scripts/B.as becomes scripts_B;
        // changing the path above means changing this too.
        asIScriptModule* module = host.GetEngine()->GetModule("scripts_B");
        if (module == nullptr) {
            return {};
        }
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(module->GetFunctionByName("Test"));
        EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED) << body;
        host.ReleaseContext(context);
        // Returned as a copy, so the next run's clear does not touch it.
        return TraceLog();
    }
};

TEST_F(ScriptBindingsFixture, ValueTypesCrossNativeCallsByValue)
{
    struct Case {
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {"Vector2 v = EchoVector2(Vector2(1, 2)); Trace(v.x + \",\" + v.y);", "2,4"},
        {"Vector3 v = EchoVector3(Vector3(1, 2, 3)); Trace(v.x + \",\" + v.y + \",\" + v.z);", "2,4,6"},
        {"Vector4 v = EchoVector4(Vector4(1, 2, 3, 4)); Trace(v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w);",
         "2,4,6,8"},
        {"Quaternion q = EchoQuaternion(Quaternion(1, 2, 3, 4)); Trace(q.x + \",\" + q.y + \",\" + q.z + \",\" + q.w);",
         "2,4,6,8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.body), std::vector<std::string>{c.expected}) << c.body;
    }
}

TEST_F(ScriptBindingsFixture, MathOperatorsAndFunctions)
{
    struct Case {
        const char* expression;
        const char* expected;
    };
    // Many rows pin edge cases. Dividing by 5e-8 or normalising a vector of length 1e-8 gives 0
    // instead of a huge or unstable value. Halves round away from zero, crossed Clamp limits give
    // the first one, Lerp stops at 10 for a factor of 2, and a negative MoveTowards step moves
    // away from the target. An overlong quaternion still reads as exactly a quarter turn, and
    // Slerp between a quaternion and its negation, which are the same rotation, keeps w above 0.92
    // where a plain average would cancel to zero.
    const Case cases[] = {
        {"(Vector2(1, 2) + Vector2(3, 4)).y", "6"},
        {"(Vector3(1, 0, 0) - Vector3(0, 1, 0)).y", "-1"},
        {"(Vector3(1, 2, 3) * 2.0f).z", "6"},
        {"(Vector3(1, 2, 3) / 5e-8f).x", "0"},
        {"(Vector3(1, 2, 3) / 0.5f).z", "6"},
        {"(-Vector2(1, 2)).x", "-1"},
        {"Vector2(1e-8f, 0).Normalized().x", "0"},
        {"Vector3(3, 4, 0).Length()", "5"},
        {"Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)).z", "1"},
        {"Vector2(1, 2).Dot(Vector2(3, 4))", "11"},
        {"Quaternion().w", "1"},
        {"Vector4().w", "0"},
        {"Quaternion(Vector3(0, 0, 0), 1.0f).w == Cos(0.5f) ? 1 : 0", "1"},
        {"Round(2.5f)", "3"},
        {"Round(-2.5f)", "-3"},
        {"Round(0.5f)", "1"},
        {"Clamp(5, 10, 0)", "10"},
        {"Lerp(0, 10, 2)", "10"},
        {"MoveTowards(0, 10, 3)", "3"},
        {"MoveTowards(0, 2, 3)", "2"},
        {"MoveTowards(0, 10, -3)", "-3"},
        {"Sign(-0.0f)", "0"},
        {"Min(1, 2) + Max(1, 2)", "3"},
        {"Quaternion_FromEuler(Vector3(0, 0.5f, 0)).ToEuler().y > 0.4999f ? 1 : 0", "1"},
        {"Quaternion(0, 0.8f, 0, 0.8f).ToEuler().y == 1.5707964f ? 1 : 0", "1"},
        {"(Quaternion_Slerp(Quaternion(0, 0, 0.38268343f, 0.9238795f), "
         "Quaternion(0, 0, -0.38268343f, -0.9238795f), 0.5f).w > 0.92f) ? 1 : 0",
         "1"},
        {"(Quaternion() * Quaternion(1, 0, 0, 0)).x", "1"},
    };
    for (const Case& c : cases) {
        // The inner parentheses make the expression evaluate before it joins the string; without
        // them Min(1, 2) + Max(1, 2) would trace "12" instead of "3".
        EXPECT_EQ(Run(std::string("Trace('' + (") + c.expression + "));"), std::vector<std::string>{c.expected})
            << c.expression;
    }
}

TEST(ScriptRandom, SequenceStartsFromTheFixedSeed)
{
    // A reference to the generator's own state, so the test can set the seed and watch it advance.
    uint32_t& state = ScriptMath::RandomState();
    state = 2463534242u;
    // The expected value is the new state divided by 2^31: 723471715 / 2147483648 is about
    // 0.33689.
    EXPECT_FLOAT_EQ(ScriptMath::Random(), 0.33689278f);
    EXPECT_EQ(state, 723471715u);
    state = 2463534242u;
    // From the same seed, 723471715 leaves remainder 1 when divided by 6, which added to the
    // minimum of 1 gives 2.
    EXPECT_EQ(ScriptMath::RandomInt(1, 6), 2);
    const uint32_t before = state;
    // An empty or reversed range returns its first argument without drawing a number, so the state
    // must not move.
    EXPECT_EQ(ScriptMath::RandomInt(5, 5), 5);
    EXPECT_EQ(ScriptMath::RandomInt(7, 3), 7);
    EXPECT_EQ(state, before);
}

TEST(ScriptAssetPaths, RelativeInsideOnly)
{
    struct Case {
        std::string path;
        bool accepted;
    };
    // The length limit is 1024 characters inclusive. A parent step is accepted when a folder
    // before it absorbs it, as a/../x.wav does, but not when it climbs above the start. Two dots
    // inside a file name are refused as well.
    const Case cases[] = {
        {"", false},
        {std::string(1024, 'a'), true},
        {std::string(1025, 'a'), false},
        {"C:\\x.wav", false},
        {"/x.wav", false},
        {"\\x.wav", false},
        {"../x.wav", false},
        {"a/../../x.wav", false},
        {"a\\..\\..\\x.wav", false},
        {"a/../x.wav", true},
        {"sounds/../music/a.wav", true},
        {"x..y.wav", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidateScriptAssetPath(c.path, "Test"), c.accepted) << c.path.substr(0, 40);
    }
}

TEST_F(ScriptBindingsFixture, EntityHandlesAndProxiesReadTheWorld)
{
    const auto run = [&](const std::string& body) { return Run(body); };
    // Without a World every accessor gives its default.
    EXPECT_EQ(
        run("EntityHandle@ h = EntityHandle(); Trace('' + h.IsValid() + h.GetID() + h.GetScale().x + h.GetName());"),
        std::vector<std::string>{"false01"});

    ECS::World world;
    // The world is local to this test, so the pointer is cleared again at the end, before the
    // world goes out of scope.
    host.Services().world = &world;
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, ECS::TransformComponent{});
    world.AddComponent(entity, ECS::NameComponent{"Hero"});
    world.AddComponent(entity, ECS::TagComponent{{"Player"}});
    const std::string id = std::to_string(entity);
    EXPECT_EQ(run("EntityHandle@ h = EntityHandle(" + id +
                  "); h.SetRotation(Vector3(0, 45, 0));"
                  "Vector3 r = h.GetRotation(); Trace('' + (Abs(r.y - 45) < 0.001f) + h.GetName() + "
                  "h.HasTag('Player') + h.HasTag('player'));"),
              std::vector<std::string>{"trueHerotruefalse"});
    // With no rotation forward points down negative z, hence -1.
    EXPECT_EQ(run("TransformProxy p(" + id +
                  "); p.set_position(Vector3(1, 2, 3)); p.set_rotation(Vector3(0, 0, 0));"
                  "Trace('' + p.get_forward().z + ',' + p.get_position().y);"),
              std::vector<std::string>{"-1,2"});
    // Reads the component directly to show that the proxy wrote to the world and not to a copy of
    // its own.
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(entity)->position.z, 3.0f);

    world.DestroyEntity(entity);
    // A handle keeps its id after the entity is gone: it is no longer valid, yet GetID still
    // matches and the scale falls back to 1.
    EXPECT_EQ(run("EntityHandle@ h = EntityHandle(" + id + "); Trace('' + h.IsValid() + (h.GetID() == " + id +
                  ") + h.GetScale().x);"),
              std::vector<std::string>{"falsetrue1"});
    host.Services().world = nullptr;
}

TEST_F(ScriptBindingsFixture, CoreTimeAndDebugFunctions)
{
    // A negative time scale is stored as given, not clamped. The percent signs in the log text
    // must pass through as plain text, since "%s" taken as a format would ask for an argument
    // nobody supplied. The scale returns to 1 at the end.
    EXPECT_EQ(Run("Trace('' + Time_GetFixedDeltaTime()); Time_SetTimeScale(-2); Trace('' + Time_GetTimeScale());"
                  "Debug_Log('100% sure %s'); Time_SetTimeScale(1);"),
              (std::vector<std::string>{"0.0166667", "-2"}));
}

} // namespace
} // namespace Orvek::Scripting
