/*
 * Checks that the script API registers completely, in the right order and in a callable form. The
 * tests built on the fixture inspect the engine its setup has already filled, first by counting
 * entries and then by generating a script that calls each function of the input and physics
 * groups. The helper test uses a bare engine of its own, because it provokes refusals that would
 * spoil a shared one. The table test needs no engine and compares the module list with a fixed
 * order.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Input/InputActionMap.h"
#include "Physics/Box2DBackend.h"
#include "Physics/JoltBackend.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsInput.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptRegistration.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using Testing::TraceLog;

/// The fixture registers the whole script API in SetUp; the capture, made before it, sees every refusal.
class RegistrationTest : public Testing::ScriptFixture {
protected:
    // Counts global functions whose name begins with one of the prefixes. Each overload is a
    // separate entry and counts separately, and a name that fits several prefixes still counts
    // once, since any_of adds 0 or 1.
    std::size_t FunctionsStartingWith(const std::vector<std::string>& prefixes)
    {
        std::size_t count = 0;
        asIScriptEngine* engine = host.GetEngine();
        for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
            const std::string name = engine->GetGlobalFunctionByIndex(i)->GetName();
            // Searching backwards from position 0 can only match at the start of the name. The
            // underscore in a prefix matters: "Input_" does not take in names that begin with
            // "InputAction_".
            count += std::any_of(prefixes.begin(), prefixes.end(),
                                 [&](const std::string& prefix) { return name.rfind(prefix, 0) == 0; });
        }
        return count;
    }

    /// The enum and each of its values.
    std::size_t EnumRegistrations(const char* name)
    {
        // A missing type, or one that is not an enum, gives 0, so an absent enum shows up as a
        // wrong total instead of a crash. With 65 values the result is 66.
        const asITypeInfo* type = host.GetEngine()->GetTypeInfoByName(name);
        return type != nullptr && (type->GetFlags() & asOBJ_ENUM) != 0 ? 1 + type->GetEnumValueCount() : 0;
    }

    Orvek::Testing::LogCapture log;
};

// The totals count single registration calls: an enum, each of its values, a type, each
// constructor and property, and each function. Adding or removing a binding in these groups means
// changing the number here and the call count in the generated script test.
TEST_F(RegistrationTest, FourModulesRegisterTheirCountsWithoutARefusal)
{
    EXPECT_EQ(log.Count("AS registration failed"), 0u);
    EXPECT_EQ(log.Count("AngelScript bindings registered successfully"), 1u);

    EXPECT_EQ(EnumRegistrations("Key"), 66u);
    EXPECT_EQ(EnumRegistrations("MouseBtn") + EnumRegistrations("GamepadBtn") + EnumRegistrations("GamepadAx"), 24u);
    // 66 for Key and 24 for the other three enums leave 19 functions.
    EXPECT_EQ(EnumRegistrations("Key") + EnumRegistrations("MouseBtn") + EnumRegistrations("GamepadBtn") +
                  EnumRegistrations("GamepadAx") + FunctionsStartingWith({"Input_"}),
              109u);

    const asITypeInfo* hit = host.GetEngine()->GetTypeInfoByName("RaycastHit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetBehaviourCount(), 2u); // the two constructors
    // One for the type itself and two for the constructors; the 26 functions of these prefixes
    // leave 4 properties.
    EXPECT_EQ(1 + hit->GetBehaviourCount() + hit->GetPropertyCount() +
                  FunctionsStartingWith({"Physics_", "DistanceJoint_", "HingeJoint_"}),
              33u);

    EXPECT_EQ(FunctionsStartingWith({"Physics2D_"}), 20u);
    EXPECT_EQ(EnumRegistrations("GameAction") + FunctionsStartingWith({"InputAction_"}), 40u);
}

// Shared by the three probe rows, so its signature must agree with the int(int) in their
// declarations.
int RowNative(int value) { return value; }

// A bare engine: a refusal leaves an engine that compiles nothing more, and its own message line stays out.
TEST(RegistrationHelpers, ARefusedRowIsLoggedOnceAndTheRestStillRegister)
{
    // Created directly instead of by the fixture, so the test must also shut it down itself at the
    // end.
    asIScriptEngine* engine = asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    // The log must name the source line of the refused row, so this counts down to the second
    // Probe_First. Inserting or removing a line in between, or letting the formatter join the
    // rows, breaks the expectation.
    const int duplicateLine = __LINE__ + 3;
    const BindingRow rows[] = {
        ORVEK_SCRIPT_ROW("int Probe_First(int)", RowNative),
        ORVEK_SCRIPT_ROW("int Probe_First(int)", RowNative),
        ORVEK_SCRIPT_ROW("int Probe_Second(int)", RowNative),
    };
    // The second "One" is refused although its number differs, because enum value names must be
    // unique within the enum.
    constexpr EnumValueRow kValues[] = {{"One", 1}, {"One", 2}, {"Three", 3}};
    // Both the enum and its values are reported at the line of the ORVEK_SCRIPT_ENUM row, not at
    // the line of the value table, so the offset points to the next line.
    const int enumLine = __LINE__ + 1;
    const EnumRow enums[] = {ORVEK_SCRIPT_ENUM("ProbeEnum", kValues)};

    {
        // Each block has its own capture, so the second count starts from zero and does not
        // include the first refusal.
        Orvek::Testing::LogCapture log;
        RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterProbeBindings", rows);
        EXPECT_EQ(log.Count("[ERROR]"), 1u);
        // The code is what the engine returns for a declaration it already holds. The module name
        // passed in above must appear in front of it.
        EXPECT_EQ(log.Count("(Orvek::Scripting::RegisterProbeBindings) AS registration failed (code -13) at "), 1u);
        EXPECT_EQ(log.Count("ScriptRegistrationTests.cpp:" + std::to_string(duplicateLine)), 1u);
    }
    {
        Orvek::Testing::LogCapture log;
        RegisterEnums(engine, "Orvek::Scripting::RegisterProbeBindings", enums);
        EXPECT_EQ(log.Count("[ERROR]"), 1u);
        EXPECT_EQ(log.Count("ScriptRegistrationTests.cpp:" + std::to_string(enumLine)), 1u);
    }
    // The row after the refused one must be there as well: a refusal skips one row and does not
    // end the loop.
    EXPECT_NE(engine->GetGlobalFunctionByDecl("int Probe_First(int)"), nullptr);
    EXPECT_NE(engine->GetGlobalFunctionByDecl("int Probe_Second(int)"), nullptr);
    const asITypeInfo* type = engine->GetTypeInfoByName("ProbeEnum");
    ASSERT_NE(type, nullptr);
    // Three rows minus the refused one leave two values, which puts "Three" at index 1 with its
    // own number.
    ASSERT_EQ(type->GetEnumValueCount(), 2u);
    int value = 0;
    EXPECT_STREQ(type->GetEnumValueByIndex(1, &value), "Three");
    EXPECT_EQ(value, 3);
    engine->ShutDownAndRelease();
}

// The table's order, every module of the script API; a row added later must land at its place.
const char* const kModuleOrder[] = {
    "RegisterMathTypes",
    "RegisterEntityTypes",
    "RegisterInputBindings",
    "RegisterPhysicsBindings",
    "RegisterAudioBindings",
    "RegisterSceneBindings",
    "RegisterTimeBindings",
    "RegisterDebugBindings",
    "RegisterComponentBindings",
    "RegisterCoroutineBindings",
    "RegisterEventBindings",
    "RegisterTweenBindings",
    "RegisterStateMachineBindings",
    "RegisterDialogueBindings",
    "RegisterRenderBindings",
    "RegisterNoiseBindings",
    "RegisterVisualScriptBindings",
    "RegisterDataAssetBindings",
    "RegisterSaveBindings",
    "RegisterNewgroundsBindings",
    "RegisterWeatherBindings",
    "RegisterGameplayBindings",
    "RegisterUIBindings",
    "RegisterParticleBindings",
    "RegisterPrefabBindings",
    "RegisterStreamingBindings",
    "RegisterFlowerBindings",
    "RegisterPhysics2DBindings",
    "RegisterNetworkBindings",
    "RegisterSpriteBindings",
    "RegisterAIBindings",
    "RegisterAccessibilityBindings",
    "RegisterProceduralBindings",
    "RegisterPluginBindings",
    "RegisterAudioGraphBindings",
    "RegisterFlashAPIBindings",
    "RegisterMIDIBindings",
    "RegisterInputActionBindings",
    "RegisterHUDBindings",
    "RegisterTextBindings",
    "RegisterElementalBindings",
    "RegisterRewindBindings",
    "RegisterAudioReactiveBindings",
};

// The table may leave out modules of the fixed list, but those it has must keep the list's order
// and appear once.
TEST(BindingModuleTable, RowsFollowTheFixedOrder)
{
    std::vector<std::string> names;
    std::size_t previous = 0;
    for (const BindingModule& module : GetBindingModules()) {
        const std::string name = module.qualifiedName;
        ASSERT_EQ(name.rfind("Orvek::Scripting::", 0), 0u) << name;
        // 18 is the length of the "Orvek::Scripting::" prefix that was checked just before.
        const std::string bare = name.substr(18);
        const auto at = std::find(std::begin(kModuleOrder), std::end(kModuleOrder), bare);
        ASSERT_NE(at, std::end(kModuleOrder)) << bare << " is not a module of the script API";
        const auto index = static_cast<std::size_t>(at - std::begin(kModuleOrder));
        // The first row needs the exception for an empty list: RegisterMathTypes has index 0,
        // which is not greater than the starting value of previous. After that a repeated module
        // fails because its index equals the previous one.
        EXPECT_TRUE(names.empty() || index > previous) << bare << " comes too late or twice";
        EXPECT_NE(module.registerModule, nullptr) << bare;
        previous = index;
        names.push_back(bare);
    }
    // Gaps are tolerated above, so these four have to be asked for by name.
    for (const char* built : {"RegisterInputBindings", "RegisterPhysicsBindings", "RegisterPhysics2DBindings",
                              "RegisterInputActionBindings"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), built), names.end()) << built;
    }
}

/// Script text that passes a plain value of the parameter's type.
std::string Argument(asIScriptEngine* engine, int typeId, asDWORD flags, std::string& prelude, int index)
{
    // Plain types return here, before the test for output references, so only the remaining types
    // get a variable declared for them.
    switch (typeId) {
    case asTYPEID_BOOL: return "false";
    case asTYPEID_FLOAT: return "1.5f";
    case asTYPEID_INT32:
    case asTYPEID_UINT32:
    case asTYPEID_UINT64: return "0";
    default: break;
    }
    const std::string type = engine->GetTypeDeclaration(typeId);
    // An output parameter needs something to write into, so a local variable is declared in the
    // prelude and its name is passed. The parameter index keeps the names apart when a call has
    // several.
    if ((flags & asTM_OUTREF) != 0) {
        const std::string name = "out" + std::to_string(index);
        prelude += type + " " + name + "; ";
        return name;
    }
    // Vectors get a unit length pointing down, so a parameter used as a direction is not zero.
    // Other types are built with their default constructor.
    if (type == "Vector2") {
        return "Vector2(0, -1)";
    }
    return type == "Vector3" ? "Vector3(0, -1, 0)" : type + "()";
}

// Counting shows only that the declarations exist; this test shows that they compile and can be
// called with real backends behind the services.
TEST_F(RegistrationTest, OneScriptCallsEveryDeclarationOfTheFourModules)
{
    ECS::World world;
    Physics::JoltBackend physics;
    physics.SetWorld(&world);
    Physics::Box2DBackend physics2D;
    physics2D.Initialize(&world);
    InputSystem::InputActionMap actions;
    // The services hold plain pointers to locals of this test, which is why they are set back to
    // null before it returns.
    host.Services().world = &world;
    host.Services().physics = &physics;
    host.Services().physics2D = &physics2D;
    host.Services().inputActions = &actions;
    const ECS::Entity crate = world.CreateEntity();
    world.AddComponent(crate, ECS::TransformComponent{});

    asIScriptEngine* engine = host.GetEngine();
    std::string script = "void Test() {\n";
    std::size_t calls = 0;
    for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
        asIScriptFunction* function = engine->GetGlobalFunctionByIndex(i);
        const std::string name = function->GetName();
        const bool ours = name.rfind("Input_", 0) == 0 || name.rfind("InputAction_", 0) == 0 ||
                          name.rfind("Physics_", 0) == 0 || name.rfind("Physics2D_", 0) == 0 ||
                          name.rfind("DistanceJoint_", 0) == 0 || name.rfind("HingeJoint_", 0) == 0;
        if (!ours) {
            continue;
        }
        // Each call gets its own braces, so the same variable name can be used again by the next
        // one. A function Physics_F taking a Vector3 and an output RaycastHit becomes { RaycastHit
        // out1; Physics_F(Vector3(0, -1, 0), out1); }.
        std::string prelude;
        std::string call = name + "(";
        for (asUINT p = 0; p < function->GetParamCount(); ++p) {
            int typeId = 0;
            asDWORD flags = 0;
            function->GetParam(p, &typeId, &flags);
            call += (p == 0 ? "" : ", ") + Argument(engine, typeId, flags, prelude, static_cast<int>(p));
        }
        script += "  { " + prelude + call + "); }\n";
        ++calls;
    }
    script += "  Trace('done');\n}\n";
    // Functions per group: Input, Physics with the joints, Physics2D and InputAction, 86 in total.
    // Without this check a group that failed to register would just make the script shorter.
    EXPECT_EQ(calls, 19u + 26u + 20u + 21u);
    Write("scripts/Snippet.as", script);
    // The generated text is added to the message, since the script exists nowhere in the sources.
    ASSERT_TRUE(host.CompileScript("scripts/Snippet.as")) << host.GetLastError() << "\n" << script;
    asIScriptModule* module = engine->GetModule("scripts_Snippet");
    ASSERT_NE(module, nullptr);
    TraceLog().clear();
    asIScriptContext* context = host.AcquireContext();
    context->Prepare(module->GetFunctionByName("Test"));
    EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED) << script;
    host.ReleaseContext(context);
    // The trace comes from the script's last statement, so its presence shows that no earlier call
    // ended the run.
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"done"});

    // The host belongs to the fixture and outlives the backends, the world and the action map
    // declared above, so its pointers must go before they do.
    host.Services().inputActions = nullptr;
    host.Services().physics2D = nullptr;
    host.Services().physics = nullptr;
    host.Services().world = nullptr;
    FlushDeferredDestroys(host.Services().world);
}

} // namespace
} // namespace Orvek::Scripting
