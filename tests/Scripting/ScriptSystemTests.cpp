/*
 * Runs small AngelScript classes through a real ScriptSystem and checks which methods ran, in what
 * order, and what state was left on each instance. A test writes a script under the temporary
 * root, attaches its class to an entity in the World, enables the system and calls Update; the
 * script reports back through Trace, so the trace log is the record the expectations compare.
 * File-level pointers let native functions called from a script alter the World in the middle of a
 * pass, which is how the tests on clearing, removal and replacement are driven. Those pointers
 * have to be set before the update that uses them.
 */
#include <algorithm>
#include <chrono>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/CoroutineScheduler.h"
#include "Scripting/ScriptSystem.h"
#include "Support/LogCapture.h"
#include "Support/SpecialFiles.h"

namespace Orvek::Scripting {
namespace {

using ECS::ScriptComponent;
using ECS::ScriptInstance;
using Testing::TraceLog;

// Registered as plain C functions, the callbacks below receive no fixture pointer, so the World
// they act on is reached through this global. SetUp points it at the fixture's World and TearDown
// clears it.
ECS::World* sClearTarget = nullptr;
void ClearWorldNow()
{
    if (sClearTarget != nullptr) {
        sClearTarget->Clear();
    }
}

// Takes the id as uint64_t to match the script declaration RemoveScripts(uint64), so a script can
// pass its own _entityId straight through.
void RemoveScriptsOf(uint64_t entity)
{
    if (sClearTarget != nullptr) {
        sClearTarget->RemoveComponent<ScriptComponent>(entity);
    }
}

/// A World, a scheduler and a script system wired to the fixture's host.
class ScriptSystemFixture : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: it initializes the host, and the services and global
        // functions set below belong to that host and its engine.
        ScriptFixture::SetUp();
        system.SetWorld(&world);
        system.SetEngine(&host);
        system.SetCoroutines(&coroutines);
        host.Services().world = &world;
        host.Services().coroutines = &coroutines;
        // AngelScript reports a failed registration as a negative code. Stopping here gives a
        // clear failure instead of scripts that later fail to compile because ClearWorld is
        // unknown.
        ASSERT_GE(
            host.GetEngine()->RegisterGlobalFunction("void ClearWorld()", asFUNCTION(ClearWorldNow), asCALL_CDECL), 0);
        ASSERT_GE(host.GetEngine()->RegisterGlobalFunction("void RemoveScripts(uint64)", asFUNCTION(RemoveScriptsOf),
                                                           asCALL_CDECL),
                  0);
        sClearTarget = &world;
    }
    void TearDown() override
    {
        // Instances are shut down while the engine, the World and the scheduler still exist,
        // because OnDisable and OnDestroy are script code that may use all three. The World member
        // outlives TearDown, so script objects must be let go here, before the base shuts the host
        // down.
        system.ShutdownAllScripts();
        coroutines.Clear();
        host.Services().world = nullptr;
        host.Services().coroutines = nullptr;
        // The World dies with the fixture object, so a pointer left behind would dangle between
        // tests.
        sClearTarget = nullptr;
        ScriptFixture::TearDown();
    }

    // Only records the path and class name in a component; the tests see compilation and object
    // creation happen later, in InitializeAllScripts or Update. The path is relative to the
    // fixture's root, in the form Write returns.
    ECS::Entity AddScripted(const std::string& path, const std::string& className, bool enabled = true)
    {
        const ECS::Entity entity = world.CreateEntity();
        ScriptComponent component;
        ScriptInstance instance;
        instance.path = path;
        instance.className = className;
        instance.enabled = enabled;
        component.scripts.push_back(instance);
        world.AddComponent(entity, component);
        return entity;
    }

    // Gives a reference into the World's own storage, so fetch it again after anything that adds,
    // removes or moves components. The entity must have a ScriptComponent, since the pointer is
    // dereferenced unchecked; an index past the end throws from at().
    ScriptInstance& InstanceOf(ECS::Entity entity, std::size_t index = 0)
    {
        return world.GetComponent<ScriptComponent>(entity)->scripts.at(index);
    }

    // Members are destroyed in reverse order, so the system goes before the scheduler and the
    // World it holds pointers to.
    ECS::World world;
    CoroutineScheduler coroutines;
    ScriptSystem system;
};

// Every callback traces its own name, so one log comparison checks both order and completeness. Co
// yields zero frames, which shows where in the frame coroutines resume.
constexpr const char* kLifecycleScript = R"(
class Life {
    uint64 _entityId = 0;
    void OnCreate() { Trace("OnCreate " + _entityId); }
    void OnEnable() { Trace("OnEnable"); }
    void OnStart() { Trace("OnStart"); StartCoroutine("Co"); }
    void OnFixedUpdate(float step) { Trace("OnFixedUpdate"); }
    void OnUpdate(float dt) { Trace("OnUpdate"); }
    void OnLateUpdate(float dt) { Trace("OnLateUpdate"); }
    void OnDisable() { Trace("OnDisable"); }
    void OnDestroy() { Trace("OnDestroy"); }
    void Co() { Trace("Co first"); YieldFrames(0); Trace("Co resumed"); }
}
)";

// Splits the lifecycle into three logs: creation without the run flag, one enabled frame, and
// shutdown. Each log is compared whole, so an extra or repeated call fails the test just as a
// missing one does.
TEST_F(ScriptSystemFixture, LifecycleRunsInFrameOrder)
{
    const ECS::Entity entity = AddScripted(Write("scripts/Life.as", kLifecycleScript), "Life");
    system.InitializeAllScripts(); // before the run flag: nothing happens in updates
    system.Update(0.05f);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"OnCreate " + std::to_string(entity), "OnEnable"}));

    TraceLog().clear();
    system.SetEnabled(true);
    system.Update(0.05f); // 2 fixed steps, the remainder just below one step
    // The coroutine's first part runs inside OnStart, up to its yield. It resumes in the same
    // frame, after OnUpdate and before OnLateUpdate.
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"OnStart", "Co first", "OnFixedUpdate", "OnFixedUpdate", "OnUpdate",
                                                    "Co resumed", "OnLateUpdate"}));
    TraceLog().clear();
    system.ShutdownAllScripts();
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"OnDisable", "OnDestroy"}));
    EXPECT_EQ(InstanceOf(entity).object, nullptr);
    EXPECT_FALSE(InstanceOf(entity).initialized);
}

TEST_F(ScriptSystemFixture, FixedStepsComeFromTheFloatAccumulator)
{
    // The script traces once per fixed step and has no other method, so the size of the log is the
    // number of steps taken.
    Write("scripts/Fixed.as", "class Fixed { void OnFixedUpdate(float step) { Trace(\"step\"); } }");
    AddScripted("scripts/Fixed.as", "Fixed");
    struct Case {
        std::vector<float> dts;
        std::vector<std::size_t> steps;
    };
    // 0.05 gives 2, not 3: the float remainder 0.016666664 is just below one step.
    const Case cases[] = {{{0.1f}, {6}}, {{0.05f}, {2}}, {{0.01f, 0.01f}, {0, 1}}};
    for (const Case& c : cases) {
        // The entity and its instance stay in the World across the cases; only the system is new,
        // so no time left over from one case can add a step to the next. With a step of 1/60,
        // about 0.01667, the last case stays below one step at 0.01 and passes it at 0.02.
        ScriptSystem fresh; // an empty accumulator
        fresh.SetWorld(&world);
        fresh.SetEngine(&host);
        fresh.SetEnabled(true);
        for (std::size_t i = 0; i < c.dts.size(); ++i) {
            TraceLog().clear();
            fresh.Update(c.dts[i]);
            EXPECT_EQ(TraceLog().size(), c.steps[i]) << c.dts[i];
        }
    }
}

TEST_F(ScriptSystemFixture, AThrowingMethodDisablesOnlyItsInstance)
{
    // The trace comes before the division, so "bad" in the log proves the method was entered.
    // Seeing it once over two updates proves it was not entered again after the exception.
    Write("scripts/Bad.as", "class Bad { void OnUpdate(float dt) { Trace(\"bad\"); int z = 0; int x = 1 / z; } }");
    Write("scripts/Good.as", "class Good { void OnUpdate(float dt) { Trace(\"good\"); } }");
    const ECS::Entity bad = AddScripted("scripts/Bad.as", "Bad");
    const ECS::Entity good = AddScripted("scripts/Good.as", "Good");
    system.SetEnabled(true);
    system.Update(0.0f);
    system.Update(0.0f);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"bad", "good", "good"}));
    EXPECT_TRUE(InstanceOf(bad).hasError);
    EXPECT_EQ(InstanceOf(bad).lastError, "Divide by zero");
    EXPECT_FALSE(InstanceOf(good).hasError);
}

// Hostile script content: each case ends with its own error, the instance is disabled or never made, and a
// sound instance beside it keeps running.
TEST_F(ScriptSystemFixture, HostileScriptsFailAloneAndQuickly)
{
    // The three cases cover a runtime failure and two paths that are not regular files. Deep
    // recurses without end and must hit the script stack limit; the directory and the pipe must
    // fail at creation.
    Write("scripts/Good.as", "class Good { void OnUpdate(float dt) { Trace(\"good\"); } }");
    Write("scripts/Deep.as", "class Deep { int Down(int n) { return Down(n + 1) + 1; }\n"
                             "            void OnUpdate(float dt) { Trace(\"deep\"); Down(0); } }");
    std::filesystem::create_directories(root / "scripts/Folder.as");
    const bool fifo = Orvek::Testing::MakeFifo(root / "scripts/Pipe.as");
    struct Case {
        const char* path;
        const char* className;
        const char* error; ///< the instance's lastError
    };
    const Case cases[] = {
        {"scripts/Deep.as", "Deep", "Stack overflow"},
        {"scripts/Folder.as", "Folder", "Failed to create instance of Folder"},
        {"scripts/Pipe.as", "Pipe", "Failed to create instance of Pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The comparison goes through std::string because className is a char pointer, and == on
        // two of those would compare addresses.
        if (std::string(c.className) == "Pipe" && !fifo) {
            continue; // no FIFOs on this system
        }
        TraceLog().clear();
        // Removes the previous case's entities, so the counts below belong to this case alone.
        world.Clear();
        const ECS::Entity hostile = AddScripted(c.path, c.className);
        const ECS::Entity good = AddScripted("scripts/Good.as", "Good");
        system.SetEnabled(true);
        const auto start = std::chrono::steady_clock::now();
        system.Update(0.0f);
        system.Update(0.0f);
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
        // The generous limit separates a slow machine from a read that waits or a recursion that
        // runs on.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(InstanceOf(hostile).hasError);
        EXPECT_EQ(InstanceOf(hostile).lastError, c.error);
        EXPECT_FALSE(InstanceOf(good).hasError);
        // Two updates give two "good" lines whatever its neighbour did. "deep" may appear at most
        // once: one time in its own case, where the overflow disables the instance, and not at all
        // in the other two.
        EXPECT_EQ(std::count(TraceLog().begin(), TraceLog().end(), "good"), 2);
        EXPECT_LE(std::count(TraceLog().begin(), TraceLog().end(), "deep"), 1);
        system.ShutdownAllScripts();
    }
}

// Covers two reasons for an instance to stay silent: an exception in OnStart and a cleared enabled
// flag. Both classes would trace if an update reached them, so the empty log covers them together.
TEST_F(ScriptSystemFixture, FailedStartKeepsStartedAndDisabledInstancesRunNothing)
{
    Write("scripts/S.as", R"(
class Throws { void OnStart() { int z = 0; int x = 1 / z; } void OnUpdate(float dt) { Trace("update"); } }
class Quiet { [Property] float speed = 2.5f; uint64 _entityId = 0;
              void OnCreate() { Trace("create"); } void OnUpdate(float dt) { Trace("quiet"); } }
)");
    const ECS::Entity throws = AddScripted("scripts/S.as", "Throws");
    const ECS::Entity quiet = AddScripted("scripts/S.as", "Quiet", false);
    system.SetEnabled(true);
    system.Update(0.0f);
    // started is true although OnStart threw, so the flag means the start was attempted. Whether
    // the instance may run has to be read from hasError as well.
    EXPECT_TRUE(InstanceOf(throws).started);
    EXPECT_TRUE(InstanceOf(throws).hasError);
    EXPECT_TRUE(TraceLog().empty());

    // The disabled instance exists, with its properties and entity id, but none of its methods ran.
    const ScriptInstance& disabled = InstanceOf(quiet);
    ASSERT_TRUE(disabled.initialized);
    asIScriptObject* object = disabled.object.Get();
    ASSERT_NE(object, nullptr);
    // Properties are indexed in declaration order: 0 is speed, 1 is _entityId. The casts must
    // match the script types exactly, since GetAddressOfProperty returns an untyped pointer.
    EXPECT_FLOAT_EQ(*static_cast<float*>(object->GetAddressOfProperty(0)), 2.5f);
    EXPECT_EQ(*static_cast<uint64_t*>(object->GetAddressOfProperty(1)), quiet);
    // One entry, not two: _entityId carries no [Property] mark and so is not listed.
    ASSERT_EQ(disabled.properties.size(), 1u);
    EXPECT_EQ(disabled.properties[0].name, "speed");
}

TEST_F(ScriptSystemFixture, ManyEntitiesOfOneScriptCompileItOnceAndGetTheSameClassAndProperties)
{
    Write("scripts/Many.as", R"(
class Many { [Property] float speed = 2.5f; uint64 _entityId = 0; void OnCreate() { Trace("create " + _entityId); } }
)");
    Write("scripts/Broken.as", "class Broken { void OnCreate() { nonsense } }");
    std::vector<ECS::Entity> entities;
    for (int i = 0; i < 20; ++i) { // few enough for the log capture to see every line
        entities.push_back(AddScripted("scripts/Many.as", "Many"));
    }
    for (int i = 0; i < 3; ++i) {
        AddScripted("scripts/Broken.as", "Broken");
    }
    // The capture has to exist before the scripts are initialized, or the compile lines it counts
    // would already have gone by.
    Orvek::Testing::LogCapture log;
    system.InitializeAllScripts();
    EXPECT_EQ(log.Count("Compiling script 'scripts/Many.as'"), 1u);
    EXPECT_EQ(log.Count("Compiling script 'scripts/Broken.as'"), 1u) << "a file that failed is not tried again";
    EXPECT_EQ(log.Count("Failed to create instance of Broken"), 3u);
    // Twenty "create" lines from the Many instances and none from Broken, whose file never
    // compiled.
    EXPECT_EQ(TraceLog().size(), entities.size());
    // A class compiled in two modules would have two type objects, so comparing this pointer shows
    // that the instances share one build. It is compared only until the second
    // InitializeAllScripts, which builds the file again.
    const asITypeInfo* type = InstanceOf(entities.front()).object.Get()->GetObjectType();
    for (const ECS::Entity entity : entities) {
        const ScriptInstance& instance = InstanceOf(entity);
        ASSERT_TRUE(instance.initialized);
        EXPECT_EQ(instance.object.Get()->GetObjectType(), type) << "one module for every instance";
        EXPECT_EQ(*static_cast<uint64_t*>(instance.object.Get()->GetAddressOfProperty(1)), entity);
        ASSERT_EQ(instance.properties.size(), 1u);
        EXPECT_EQ(instance.properties[0].name, "speed");
        EXPECT_FLOAT_EQ(instance.properties[0].value.floatValue, 2.5f);
    }
    // An instance added later shares the module; a new start builds the file afresh.
    const ECS::Entity added = AddScripted("scripts/Many.as", "Many");
    system.SetEnabled(true);
    system.Update(0.0f);
    EXPECT_EQ(log.Count("Compiling script 'scripts/Many.as'"), 1u);
    ASSERT_TRUE(InstanceOf(added).initialized);
    EXPECT_EQ(InstanceOf(added).object.Get()->GetObjectType(), type);
    const ECS::Entity next = AddScripted("scripts/Many.as", "Many");
    system.InitializeAllScripts();
    EXPECT_EQ(log.Count("Compiling script 'scripts/Many.as'"), 2u);
    EXPECT_TRUE(InstanceOf(next).initialized);
}

TEST_F(ScriptSystemFixture, HotReloadRecreatesOnlyFailedInstances)
{
    // This file compiles but holds no class named Late, so the failure is in creating the
    // instance, not in the build.
    const std::string path = Write("scripts/Late.as", "class Other {}");
    const ECS::Entity entity = AddScripted(path, "Late");
    Write("scripts/Fine.as", "class Fine { void OnUpdate(float dt) { Trace(\"fine\"); } }");
    const ECS::Entity fine = AddScripted("scripts/Fine.as", "Fine");
    system.SetEnabled(true);
    system.Update(0.0f);
    EXPECT_TRUE(InstanceOf(entity).hasError);
    EXPECT_EQ(InstanceOf(entity).lastError, "Failed to create instance of Late");
    // Kept to show that the reload leaves the healthy instance alone: the same address afterwards
    // means the object was not made again.
    const asIScriptObject* fineObject = InstanceOf(fine).object.Get();

    Write(path, "class Late { void OnCreate() { Trace(\"created\"); } void OnStart() { Trace(\"started\"); } }");
    // Pushes the write time clearly forward. Both writes may fall within one tick of the file
    // system's clock, and the change could then go unnoticed.
    std::filesystem::last_write_time(root / path,
                                     std::filesystem::last_write_time(root / path) + std::chrono::seconds(5));
    // The change need not be seen on the first frame; the test allows kPollInterval updates for it
    // to be picked up.
    for (uint32_t i = 0; i < kPollInterval; ++i) {
        system.Update(0.0f);
    }
    EXPECT_FALSE(InstanceOf(entity).hasError);
    EXPECT_TRUE(InstanceOf(entity).started);
    EXPECT_EQ(InstanceOf(fine).object.Get(), fineObject);
    EXPECT_NE(std::find(TraceLog().begin(), TraceLog().end(), "started"), TraceLog().end());
}

// A file that did not compile is compiled again once it changed, not on every frame: its errors come once per
// change, and a fixed file starts its instances at the next update.
TEST_F(ScriptSystemFixture, ABrokenScriptIsCompiledAgainOnceItsFileChanged)
{
    // The semicolon after the Trace call is missing, so the whole file fails to compile. Two
    // instances use it, which separates what is counted per file from what is counted per
    // instance.
    const std::string path = Write("scripts/Fixed.as", "class Fixed { void OnStart() { Trace(\"started\") } }");
    const ECS::Entity first = AddScripted(path, "Fixed");
    const ECS::Entity second = AddScripted(path, "Fixed");
    // The old time is read before Write, because writing sets it to the current time. Adding to
    // the old value makes each change strictly later than the last: with a first time of t, the
    // two changes below land on t + 5 and t + 15 seconds.
    const auto change = [&](const std::string& text, int seconds) {
        const auto before = std::filesystem::last_write_time(root / path);
        Write(path, text);
        std::filesystem::last_write_time(root / path, before + std::chrono::seconds(seconds));
    };
    Orvek::Testing::LogCapture log;
    system.SetEnabled(true);
    for (int frame = 0; frame < 10; ++frame) {
        system.Update(0.0f);
    }
    EXPECT_EQ(log.Count("Compiling script 'scripts/Fixed.as'"), 1u);
    EXPECT_EQ(log.Count("Failed to create instance of Fixed"), 2u) << "once for each instance";
    EXPECT_TRUE(InstanceOf(first).hasError);

    // Changed and still broken: one more build, one more report.
    change("class Fixed { void OnStart() { Trace(\"started\") } }\n", 5);
    // Ten frames after a single change must add one build, not ten.
    for (int frame = 0; frame < 10; ++frame) {
        system.Update(0.0f);
    }
    EXPECT_EQ(log.Count("Compiling script 'scripts/Fixed.as'"), 2u);
    EXPECT_EQ(log.Count("Failed to create instance of Fixed"), 3u);

    change("class Fixed { void OnStart() { Trace(\"started\"); } }", 10);
    // One update is enough here, unlike the polled reload of a file that had compiled. Both
    // instances are created and started within it.
    system.Update(0.0f);
    EXPECT_EQ(log.Count("Compiling script 'scripts/Fixed.as'"), 3u);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"started", "started"}));
    EXPECT_FALSE(InstanceOf(first).hasError);
    EXPECT_TRUE(InstanceOf(second).started);
}

TEST_F(ScriptSystemFixture, ObjectsGoWithTheirComponents)
{
    // The script destructor traces, so "released" marks the moment the last reference to the
    // object is dropped.
    Write("scripts/Owned.as", "class Owned { ~Owned() { Trace(\"released\"); } }");
    const ECS::Entity entity = AddScripted("scripts/Owned.as", "Owned");
    system.SetEnabled(true);
    system.Update(0.0f);
    ASSERT_NE(InstanceOf(entity).object, nullptr);

    // A copy holds its own reference: dropping it leaves the original alive.
    {
        const ScriptComponent copy = *world.GetComponent<ScriptComponent>(entity);
        EXPECT_EQ(copy.scripts[0].object.Get(), InstanceOf(entity).object.Get());
    }
    EXPECT_TRUE(TraceLog().empty());

    world.DestroyEntity(entity);
    // The log is read only after the World's own update, so the test does not demand that
    // DestroyEntity releases the object at once.
    world.Update(0.0f);
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"released"});
}

TEST_F(ScriptSystemFixture, AScriptThatReplacesTheSceneMidPassDoesNotBreakThePass)
{
    // ClearWorld empties the World from inside a script call, while the system is still walking
    // through the instances. Both methods of After trace, so a pass that went on with stale
    // storage would show up as "after" or "late".
    Write("scripts/Loader.as", "class Loader { void OnUpdate(float dt) { Trace(\"load\"); ClearWorld(); } }");
    Write("scripts/After.as", "class After { void OnUpdate(float dt) { Trace(\"after\"); } "
                              "void OnLateUpdate(float dt) { Trace(\"late\"); } }");
    AddScripted("scripts/Loader.as", "Loader");
    AddScripted("scripts/After.as", "After");
    system.SetEnabled(true);
    system.Update(0.0f);
    // Storage and objects went with the scene; the rest of the pass found nothing more to run.
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"load"});

    // Deferred requests run when the player asks, after the pass.
    int ran = 0;
    // The request is made outside any pass and still waits: nothing runs until
    // RunDeferredScriptActions is called.
    DeferUntilAfterScripts([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    RunDeferredScriptActions();
    EXPECT_EQ(ran, 1);
}

TEST_F(ScriptSystemFixture, AScriptThatRemovesItsOwnComponentEndsItsEntitysTurn)
{
    Write("scripts/Remover.as", "class Remover { uint64 _entityId = 0; "
                                "void OnUpdate(float dt) { Trace(\"remover\"); RemoveScripts(_entityId); } }");
    Write("scripts/Counter.as", "class Counter { void OnUpdate(float dt) { Trace(\"counter\"); } }");
    AddScripted("scripts/Remover.as", "Remover");
    const ECS::Entity counted = AddScripted("scripts/Counter.as", "Counter");
    // The argument is an element of the vector being grown; push_back has to handle that even when
    // it reallocates. The entity now has two Counter records, which accounts for the two "counter"
    // lines expected below.
    world.GetComponent<ScriptComponent>(counted)->scripts.push_back(InstanceOf(counted));
    system.SetEnabled(true);
    system.Update(0.0f);
    // The removal moved the other entity's component into the remover's slot; its scripts run once each.
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"remover", "counter", "counter"}));
}

// Global for the same reason as sClearTarget: the native function is called from a script
// destructor and gets no arguments.
ECS::Entity sVictim = ECS::kNullEntity;
void RemoveVictimsScripts() { RemoveScriptsOf(sVictim); }

// Chains two removals: Leaver drops its own component during OnUpdate, and its destructor then
// drops Victim's. The log can lack "victim" only if the object is released before the pass reaches
// the next entity; a release put off to the end of the pass would let Victim run first.
TEST_F(ScriptSystemFixture, AnObjectWhoseInstanceWentInItsCallIsReleasedBeforeTheNextScriptRuns)
{
    ASSERT_GE(
        host.GetEngine()->RegisterGlobalFunction("void RemoveVictim()", asFUNCTION(RemoveVictimsScripts), asCALL_CDECL),
        0);
    Write("scripts/Leaver.as", R"(
class Leaver { uint64 _entityId = 0;
               ~Leaver() { Trace("released"); RemoveVictim(); }
               void OnUpdate(float dt) { Trace("leaver"); RemoveScripts(_entityId); } }
class Victim { void OnUpdate(float dt) { Trace("victim"); } }
)");
    AddScripted("scripts/Leaver.as", "Leaver");
    sVictim = AddScripted("scripts/Leaver.as", "Victim");
    system.SetEnabled(true);
    system.Update(0.0f);
    // A second update shows that neither instance comes back and that "released" is not traced
    // twice.
    system.Update(0.0f);
    // The leaver's object went with its call, and its destructor took the victim's scripts before their turn.
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"leaver", "released"}));
    EXPECT_EQ(world.GetComponent<ScriptComponent>(sVictim), nullptr);
}

TEST_F(ScriptSystemFixture, EveryCallOfAPassHasItsOwnLineBudget)
{
    // Each heavy call runs about half the line limit, so the three of them exceed it together; the runaway
    // one is aborted at the limit and stays running, and the call after it has a whole budget of its own.
    Write("scripts/Budget.as", R"(
class Heavy { void OnUpdate(float dt) { for (uint i = 0; i < 110000; i++) {} Trace("heavy"); } }
class Forever { void OnUpdate(float dt) { while (true) {} } }
class Light { void OnUpdate(float dt) { Trace("light"); } }
)");
    for (const char* name : {"Heavy", "Heavy", "Heavy", "Forever", "Light"}) {
        AddScripted("scripts/Budget.as", name);
    }
    system.SetEnabled(true);
    system.Update(0.0f);
    system.Update(0.0f);
    // Three Heavy instances over two updates give six lines, and the single Light gives two. A
    // line budget shared across the pass would run out before Light, or already within the Heavy
    // calls.
    EXPECT_EQ(std::count(TraceLog().begin(), TraceLog().end(), "heavy"), 6);
    EXPECT_EQ(std::count(TraceLog().begin(), TraceLog().end(), "light"), 2);
    // Forever is part of this loop too: being aborted at the limit does not count as an error, so
    // it is called again in the next update.
    for (const ECS::Entity entity : world.GetEntitiesWith<ScriptComponent>()) {
        EXPECT_FALSE(InstanceOf(entity).hasError) << InstanceOf(entity).className;
    }
}

// The script compares floats with ==, which holds only if the values arrive unchanged.
// OnFixedUpdate must get the fixed 1/60 and not the frame time, while the other two must get
// exactly the 0.05f given to Update; that frame also holds two fixed steps.
TEST_F(ScriptSystemFixture, EveryPassHandsItsMethodItsStepOrTheFrameTime)
{
    Write("scripts/Args.as", R"(
class Args {
    void OnFixedUpdate(float step) { Trace(step == 1.0f / 60.0f ? "fixed step" : "fixed wrong"); }
    void OnUpdate(float dt) { Trace(dt == 0.05f ? "update dt" : "update wrong"); }
    void OnLateUpdate(float dt) { Trace(dt == 0.05f ? "late dt" : "late wrong"); }
}
)");
    AddScripted("scripts/Args.as", "Args");
    system.SetEnabled(true);
    system.Update(0.05f);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"fixed step", "fixed step", "update dt", "late dt"}));
}

// While this is null, SwapIn does nothing. That lets Swapper run ordinary frames until the test is
// ready for the exchange.
ScriptInstance* sSwapIn = nullptr;
ECS::Entity sSwapTarget = ECS::kNullEntity;
void SwapInRecord()
{
    if (sClearTarget != nullptr && sSwapIn != nullptr) {
        // Overwrites the record in place in the middle of the update pass. The target then holds
        // an instance of another class that is already started, without going through creation or
        // OnStart.
        sClearTarget->GetComponent<ScriptComponent>(sSwapTarget)->scripts[0] = *sSwapIn;
    }
}

// Checks that the late pass goes by the records present when it runs, not by what the classes
// looked like when the frame began.
TEST_F(ScriptSystemFixture, ARecordSwappedInMidFrameGetsTheLateUpdateOfItsClass)
{
    ASSERT_GE(host.GetEngine()->RegisterGlobalFunction("void SwapIn()", asFUNCTION(SwapInRecord), asCALL_CDECL), 0);
    Write("scripts/Swap.as", R"(
class Swapper { void OnUpdate(float dt) { Trace("swap"); SwapIn(); } }
class Plain { void OnUpdate(float dt) { Trace("plain"); } }
class Late { void OnUpdate(float dt) { Trace("late update"); } void OnLateUpdate(float dt) { Trace("late"); } }
)");
    // A running record of a class with OnLateUpdate, kept outside the World.
    const ECS::Entity donor = AddScripted("scripts/Swap.as", "Late");
    system.SetEnabled(true);
    system.Update(0.0f);
    // The copy holds its own reference, so the script object survives the removal of the donor's
    // component. Being local, it lets go before TearDown shuts the engine down.
    ScriptInstance kept = InstanceOf(donor);
    ASSERT_TRUE(kept.started);
    world.RemoveComponent<ScriptComponent>(donor);

    AddScripted("scripts/Swap.as", "Swapper");
    sSwapTarget = AddScripted("scripts/Swap.as", "Plain");
    system.Update(0.0f); // both started; no class in the World has OnLateUpdate
    TraceLog().clear();
    sSwapIn = &kept;
    system.Update(0.0f);
    sSwapIn = nullptr;
    // "plain" is missing because Swapper's entity was added first and replaced the record before
    // its turn in the same pass. The record swapped in gets both its update and its late update.
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"swap", "late update", "late"}));
}

TEST_F(ScriptSystemFixture, AnInstanceRecreatedByAReloadStartsAndGetsTheLateUpdateOfItsNewClassInThatFrame)
{
    // The first class fails in OnStart, so the instance stays created and in the error state until a reload.
    const std::string path = Write("scripts/Later.as", "class Later { void OnStart() { int z = 0; int x = 1 / z; } }");
    const ECS::Entity entity = AddScripted(path, "Later");
    // This instance has an empty OnUpdate and traces nothing, so output in the loop below can come
    // only from Later.
    Write("scripts/Plain.as", "class Plain { void OnUpdate(float dt) {} }");
    AddScripted("scripts/Plain.as", "Plain");
    system.SetEnabled(true);
    system.Update(0.0f);
    ASSERT_TRUE(InstanceOf(entity).initialized);
    ASSERT_TRUE(InstanceOf(entity).hasError);

    Write(path,
          R"(class Later { void OnStart() { Trace("started"); } void OnLateUpdate(float dt) { Trace("late"); } })");
    std::filesystem::last_write_time(root / path,
                                     std::filesystem::last_write_time(root / path) + std::chrono::seconds(5));
    bool reloaded = false;
    // Clearing the log before each update leaves in it only the frame that reloaded. The loop
    // stops at the first output, so a late update that came one frame after the start would not be
    // counted and the comparison would fail.
    for (uint32_t i = 0; i < kPollInterval && !reloaded; ++i) {
        TraceLog().clear();
        system.Update(0.0f);
        reloaded = !TraceLog().empty();
    }
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"started", "late"}));
    EXPECT_FALSE(InstanceOf(entity).hasError);
}

// Both fields start at 7. Wide's is overwritten with the entity id, while Narrow's must keep its
// value: uint is 32 bits in AngelScript, and storing a 64-bit id there would write past the field.
TEST_F(ScriptSystemFixture, EntityIdFieldMustBeUint64)
{
    Write("scripts/Ids.as", "class Narrow { uint _entityId = 7; } class Wide { uint64 _entityId = 7; }");
    const ECS::Entity narrow = AddScripted("scripts/Ids.as", "Narrow");
    const ECS::Entity wide = AddScripted("scripts/Ids.as", "Wide");
    system.InitializeAllScripts();
    EXPECT_EQ(*static_cast<uint32_t*>(InstanceOf(narrow).object.Get()->GetAddressOfProperty(0)), 7u);
    EXPECT_EQ(*static_cast<uint64_t*>(InstanceOf(wide).object.Get()->GetAddressOfProperty(0)), wide);
}

} // namespace
} // namespace Orvek::Scripting

namespace Orvek::Scripting {
namespace {

TEST_F(ScriptSystemFixture, TheSampleGamesSpinnerMovesItsEntity)
{
    // The fixture folder may not exist yet, so its parent is taken lexically.
    const std::filesystem::path sample = std::filesystem::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() /
                                         "samples" / "game" / "scripts" / "Spinner.as";
    std::ifstream file(sample);
    ASSERT_TRUE(file) << sample;
    // The sample is copied into the fixture's folder because the host reads its scripts from
    // there.
    Write("scripts/Spinner.as", std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    const ECS::Entity entity = AddScripted("scripts/Spinner.as", "Spinner");
    // Spinner moves its entity, so the entity needs a transform for the script to change and the
    // test to read.
    world.AddComponent(entity, ECS::TransformComponent{});
    system.InitializeAllScripts();
    system.SetEnabled(true);
    // One second at 0.25 turns per second is a turn of 90 degrees, which puts the entity at x = 0
    // and z = 3. The tolerance on x and z absorbs the rounding of the angle and its sine and
    // cosine.
    system.Update(1.0f);
    const Math::Vector3 position = world.GetComponent<ECS::TransformComponent>(entity)->position;
    EXPECT_NEAR(position.x, 0.0f, 1e-4f); // a quarter turn at 0.25 turns per second
    EXPECT_NEAR(position.z, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(position.y, 1.0f);
    EXPECT_FALSE(InstanceOf(entity).hasError);
}

} // namespace
} // namespace Orvek::Scripting
