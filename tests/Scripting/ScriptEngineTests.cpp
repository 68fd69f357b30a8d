#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/PackWriter.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptEngine.h"
#include "Support/LogCapture.h"
#include "Support/SpecialFiles.h"

namespace Orvek::Scripting {
namespace {

using Testing::ScriptFixture;
using Testing::TraceLog;

TEST(ScriptModuleNames, FolderAndStem)
{
    struct Case {
        const char* path;
        const char* module;
    };
    const Case cases[] = {
        {"scripts/Player.as", "scripts_Player"},
        {"Player.as", "Player"},
        {"a/b/c.d.as", "b_c.d"},
        {"scripts/ai/enemy.as", "ai_enemy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptEngine::ModuleNameFor(c.path), c.module) << c.path;
    }
}

TEST(ScriptEngineLifetime, UninitialisedRefusesAndDoubleInitialiseKeepsPool)
{
    ScriptEngine host;
    EXPECT_FALSE(host.CompileScript("x.as"));
    EXPECT_EQ(host.GetLastError(), "ScriptEngine not initialized");
    EXPECT_EQ(host.CreateInstance("m", "C"), nullptr);
    EXPECT_EQ(host.AcquireContext(), nullptr);

    ASSERT_TRUE(host.Initialize());
    EXPECT_TRUE(host.Initialize());
    EXPECT_EQ(host.GetPooledContextCount(), 4u);

    // A pool drained by nested calls grows and keeps the extra contexts.
    std::vector<asIScriptContext*> taken;
    for (int i = 0; i < 6; ++i) {
        taken.push_back(host.AcquireContext());
        ASSERT_NE(taken.back(), nullptr);
    }
    for (asIScriptContext* context : taken) {
        host.ReleaseContext(context);
    }
    EXPECT_EQ(host.GetPooledContextCount(), 6u);
    host.Shutdown();
    EXPECT_EQ(host.GetEngine(), nullptr);
}

/// The services the script API sees from inside a native call, as each call saw them.
std::vector<const ScriptServices*>& SeenServices()
{
    static std::vector<const ScriptServices*> sSeen;
    return sSeen;
}
void RecordServices() { SeenServices().push_back(&ActiveScriptServices()); }

/// How a context of a host is run: as the player runs every script, or straight on the context, as a library
/// or a caller that bypasses the host would.
using RunContext = int (*)(asIScriptContext*);
int RunOnItsHost(asIScriptContext* context) { return ScriptEngine::Execute(context); }
int RunStraight(asIScriptContext* context) { return context->Execute(); }

/// Runs RecordServices on a context of the host, as a script's native call would.
void CallRecordOn(ScriptEngine& host, RunContext run)
{
    asIScriptContext* context = host.AcquireContext();
    ASSERT_NE(context, nullptr);
    ASSERT_GE(context->Prepare(host.GetEngine()->GetGlobalFunctionByDecl("void RecordServices()")), 0);
    EXPECT_EQ(run(context), asEXECUTION_FINISHED);
    host.ReleaseContext(context);
}

class ScriptEngineServices : public ::testing::TestWithParam<RunContext> {};

TEST_P(ScriptEngineServices, ANativeSeesTheServicesOfTheHostItRunsOnAndNoneOutsideAScript)
{
    SeenServices().clear();
    // Hosts kept alive but shut down one after another: the contexts of one may take the addresses of the last's.
    std::vector<std::unique_ptr<ScriptEngine>> hosts;
    for (int i = 0; i < 4; ++i) {
        ScriptEngine& host = *hosts.emplace_back(std::make_unique<ScriptEngine>());
        ASSERT_TRUE(host.Initialize());
        ASSERT_GE(
            host.GetEngine()->RegisterGlobalFunction("void RecordServices()", asFUNCTION(RecordServices), asCALL_CDECL),
            0);
        CallRecordOn(host, GetParam());
        CallRecordOn(host, GetParam());
        CallRecordOn(*hosts.front(), GetParam()); // the first stays up throughout
        ASSERT_EQ(SeenServices().size(), 3u * hosts.size());
        EXPECT_EQ(SeenServices()[3 * i], &host.Services()) << "host " << i;
        EXPECT_EQ(SeenServices()[3 * i + 1], &host.Services()) << "host " << i << ", asked again";
        EXPECT_EQ(SeenServices()[3 * i + 2], &hosts.front()->Services()) << "the first, after host " << i;
        if (i > 0) {
            host.Shutdown();
        }
    }
    RecordServices();
    const ScriptServices* outside = SeenServices().back();
    for (const std::unique_ptr<ScriptEngine>& host : hosts) {
        EXPECT_NE(outside, &host->Services());
    }
    EXPECT_EQ(outside->world, nullptr);
    EXPECT_EQ(ScriptEngine::Active(), nullptr);
    hosts.front()->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(RunOnItsHostOrStraight, ScriptEngineServices, ::testing::Values(&RunOnItsHost, &RunStraight),
                         [](const ::testing::TestParamInfo<RunContext>& info) {
                             return std::string(info.param == &RunOnItsHost ? "OnItsHost" : "Straight");
                         });

ScriptEngine* gInner = nullptr;
/// Records, runs RecordServices on the inner host, records again.
void RecordAroundInner()
{
    RecordServices();
    CallRecordOn(*gInner, &RunOnItsHost);
    RecordServices();
}

// A script of one host that runs a script of another (a graph's script call from inside a script) sees its own
// services again once the inner run is over.
TEST(ScriptEngineServicesNested, AnInnerRunOfAnotherHostEndsWithTheOuterHostsServices)
{
    ScriptEngine outer;
    ScriptEngine inner;
    ASSERT_TRUE(outer.Initialize());
    ASSERT_TRUE(inner.Initialize());
    ASSERT_GE(
        inner.GetEngine()->RegisterGlobalFunction("void RecordServices()", asFUNCTION(RecordServices), asCALL_CDECL),
        0);
    ASSERT_GE(
        outer.GetEngine()->RegisterGlobalFunction("void RecordServices()", asFUNCTION(RecordAroundInner), asCALL_CDECL),
        0);
    gInner = &inner;
    SeenServices().clear();
    CallRecordOn(outer, &RunOnItsHost);
    EXPECT_EQ(SeenServices(),
              (std::vector<const ScriptServices*>{&outer.Services(), &inner.Services(), &outer.Services()}));
    EXPECT_EQ(ScriptEngine::Active(), nullptr) << "nothing runs after the outer run";
    gInner = nullptr;
}

TEST_F(ScriptFixture, TraversalIsRefusedBeforeAnyFileIsRead)
{
    Write("x.as", "class X {}");
    for (const char* path : {"../x.as", "scripts/../../x.as", "x..y.as"}) {
        EXPECT_FALSE(host.CompileScript(path)) << path;
        EXPECT_EQ(host.GetLastError(), "Script path contains directory traversal") << path;
    }
    // Normalises to x.as, which exists.
    EXPECT_TRUE(host.CompileScript("scripts/../x.as"));
    EXPECT_TRUE(host.CompileScript("x.as"));
    EXPECT_EQ(host.GetModules().count("x"), 1u);
}

TEST_F(ScriptFixture, CreationErrorsNameWhatIsMissing)
{
    Write("scripts/Player.as", "class Player { int hp = 3; }\nint notAClass = 0;\n");
    ASSERT_TRUE(host.CompileScript("scripts/Player.as"));
    ASSERT_TRUE(host.CompileScript("scripts/Player.as")); // recompiles over the old module

    EXPECT_EQ(host.CreateInstance("scripts_Player", "Enemy"), nullptr);
    EXPECT_EQ(host.GetLastError(), "Class 'Enemy' not found in module 'scripts_Player'");
    EXPECT_EQ(host.CreateInstance("never_built", "Player"), nullptr);
    EXPECT_EQ(host.GetLastError(), "Module 'never_built' not found");
    EXPECT_EQ(host.CreateInstance("scripts_Player", "string"), nullptr);

    asIScriptObject* player = host.CreateInstance("scripts_Player", "Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(host.FindMethod(player, "void Missing()"), nullptr);
    host.ReleaseInstance(player);

    Write("scripts/Broken.as", "class Broken { void f() { undefined(); } }");
    EXPECT_FALSE(host.CompileScript("scripts/Broken.as"));
    EXPECT_EQ(host.GetLastError(), "Compilation failed for module 'scripts_Broken'");
    EXPECT_FALSE(host.CompileScript("scripts/Missing.as"));
    EXPECT_EQ(host.GetLastError(), "Failed to load script file: scripts/Missing.as");
}

TEST_F(ScriptFixture, ExecuteMethodReportsExceptionsAndNulls)
{
    Write("scripts/T.as", "class T { void Ok() { Trace(\"ok\"); } void Bad() { int z = 0; int x = 1 / z; } }");
    ASSERT_TRUE(host.CompileScript("scripts/T.as"));
    asIScriptObject* object = host.CreateInstance("scripts_T", "T");
    ASSERT_NE(object, nullptr);
    asIScriptContext* context = host.AcquireContext();
    EXPECT_FALSE(host.ExecuteMethod(context, object, nullptr));
    EXPECT_EQ(host.GetLastError(), "ExecuteMethod: null context, object, or function");
    EXPECT_TRUE(host.ExecuteMethod(context, object, host.FindMethod(object, "void Ok()")));
    EXPECT_FALSE(host.ExecuteMethod(context, object, host.FindMethod(object, "void Bad()")));
    EXPECT_EQ(host.GetLastError().rfind("Script exception in void T::Bad() line 1: Divide by zero", 0), 0u)
        << host.GetLastError();
    host.ReleaseContext(context);
    host.ReleaseInstance(object);
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"ok"});
}

TEST_F(ScriptFixture, LineLimitAllowsExactlyTheLimit)
{
    Write("scripts/L.as", "class L { void Few() { int a = 1; a += 2; a *= 3; }\n"
                          "          void Forever() { int n = 0; while (true) { n++; } } }");
    ASSERT_TRUE(host.CompileScript("scripts/L.as"));
    asIScriptObject* object = host.CreateInstance("scripts_L", "L");
    ASSERT_NE(object, nullptr);
    asIScriptFunction* few = host.FindMethod(object, "void Few()");

    const auto runWithCounterAt = [&](uint32_t start, uint32_t* linesRun) {
        asIScriptContext* context = host.AcquireContext();
        auto* counter = static_cast<std::atomic<uint32_t>*>(context->GetUserData(0));
        counter->store(start);
        context->Prepare(few);
        context->SetObject(object);
        const int result = ScriptEngine::Execute(context);
        if (linesRun != nullptr) {
            *linesRun = counter->load() - start;
        }
        host.ReleaseContext(context);
        return result;
    };
    uint32_t lines = 0;
    ASSERT_EQ(runWithCounterAt(0, &lines), asEXECUTION_FINISHED);
    ASSERT_GT(lines, 0u);
    uint32_t again = 0;
    ASSERT_EQ(runWithCounterAt(0, &again), asEXECUTION_FINISHED);
    ASSERT_EQ(again, lines);
    // The method's last line brings the count to exactly the limit: it still finishes.
    EXPECT_EQ(runWithCounterAt(kScriptLineLimit - lines, nullptr), asEXECUTION_FINISHED);
    // A runaway loop is aborted at the first line past the limit, and no earlier.
    asIScriptContext* context = host.AcquireContext();
    auto* counter = static_cast<std::atomic<uint32_t>*>(context->GetUserData(0));
    context->Prepare(host.FindMethod(object, "void Forever()"));
    context->SetObject(object);
    EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_ABORTED);
    // The abort takes effect at the next line, which the engine still reports.
    EXPECT_GE(counter->load(), kScriptLineLimit + 1);
    EXPECT_LE(counter->load(), kScriptLineLimit + 2);
    host.ReleaseContext(context);
    // The next acquisition starts a fresh count.
    EXPECT_EQ(runWithCounterAt(0, nullptr), asEXECUTION_FINISHED);
    host.ReleaseInstance(object);
}

constexpr const char* kLimitLine = "Script exceeded instruction limit (1000000)";

/// Runs a global function without arguments of a module on a context of the host.
int RunGlobal(ScriptEngine& host, const char* module, const char* declaration)
{
    asIScriptContext* context = host.AcquireContext();
    context->Prepare(host.GetEngine()->GetModule(module)->GetFunctionByDecl(declaration));
    const int result = ScriptEngine::Execute(context);
    host.ReleaseContext(context);
    return result;
}

// File-scope initialisers run while the module builds, on the host's context: they see its services, and a
// runaway one is stopped by the line limit, which fails the build as a compile error would.
TEST_F(ScriptFixture, FileScopeInitialisersRunWithTheHostsServicesAndTheLineLimit)
{
    ECS::World world;
    const ECS::Entity tower = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {0.0f, 2.5f, 0.0f};
    world.AddComponent(tower, transform);
    world.AddComponent(tower, ECS::NameComponent{"Tower"});
    world.CreateEntity();
    host.Services().world = &world;
    Write("scripts/Probe.as", "uint64 gTower = Scene_FindEntity(\"Tower\");\n"
                              "uint64 gCount = Scene_GetEntityCount();\n"
                              "float gHeight = Entity_GetPosition(Scene_FindEntity(\"Tower\")).y;\n"
                              "void Test() { Trace(gTower + \" \" + gCount + \" \" + gHeight); }");
    ASSERT_TRUE(host.CompileScript("scripts/Probe.as"));
    EXPECT_EQ(RunGlobal(host, "scripts_Probe", "void Test()"), asEXECUTION_FINISHED);
    EXPECT_EQ(TraceLog(), std::vector<std::string>{std::to_string(tower) + " 2 2.5"});
    EXPECT_EQ(host.GetPooledContextCount(), 4u) << "the build gave its context back";

    Write("scripts/Forever.as",
          "int gForever = Forever();\nint Forever() { int n = 0; while (true) { n++; } return n; }");
    Orvek::Testing::LogCapture log;
    EXPECT_FALSE(host.CompileScript("scripts/Forever.as"));
    EXPECT_EQ(host.GetLastError(), "Compilation failed for module 'scripts_Forever'");
    EXPECT_EQ(log.Count(kLimitLine), 1u);
    EXPECT_TRUE(log.Contains("Failed to initialize global variable 'gForever'"));
    host.Services().world = nullptr;
}

// Destructors the library runs itself (of collected cycles, of objects released outside any script, of file-scope
// objects at shutdown) see the host's services and end at the line limit, so nothing they do can hang the game.
TEST_F(ScriptFixture, DestructorsTheLibraryRunsSeeTheHostsServicesAndEndAtTheLineLimit)
{
    ECS::World world;
    world.CreateEntity();
    host.Services().world = &world;
    constexpr const char* kForever = "int n = 0; while (true) { n++; }";
    Write("scripts/Ends.as",
          std::string("class Cycle { Cycle@ other; ~Cycle() { Trace(\"cycle \" + Scene_GetEntityCount()); ") +
              kForever +
              " } }\n"
              "class Released { ~Released() { Trace(\"released \" + Scene_GetEntityCount()); " +
              kForever +
              " } }\n"
              "class Kept { ~Kept() { Trace(\"kept\"); " +
              kForever +
              " } }\n"
              "Kept gKept;\n"
              "void MakeCycle() { Cycle a; Cycle b; @a.other = b; @b.other = a; }\n");
    ASSERT_TRUE(host.CompileScript("scripts/Ends.as"));
    Orvek::Testing::LogCapture log;
    EXPECT_EQ(RunGlobal(host, "scripts_Ends", "void MakeCycle()"), asEXECUTION_FINISHED);
    host.GetEngine()->GarbageCollect(asGC_FULL_CYCLE);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"cycle 1", "cycle 1"}));

    host.ReleaseInstance(host.CreateInstance("scripts_Ends", "Released"));
    EXPECT_EQ(TraceLog().back(), "released 1");
    EXPECT_EQ(host.GetPooledContextCount(), 4u);

    host.Services().world = nullptr;
    host.Shutdown();
    EXPECT_EQ(TraceLog().back(), "kept");
    EXPECT_EQ(log.Count(kLimitLine), 4u);
}

TEST_F(ScriptFixture, IncludesResolveInOrderAndStayInsideTheFolder)
{
    Write("scripts/ai/util.as", "void FromAi() { Trace(\"ai\"); }");
    Write("scripts/shared.as", "void FromRoot() { Trace(\"root\"); }");
    Write("scripts/orvek_api/api.as", "void FromApi() { Trace(\"api\"); }");
    Write("scripts/ai/enemy.as", "#include \"util.as\"\n#include \"shared.as\"\n#include \"api.as\"\n"
                                 "class Enemy { void Run() { FromAi(); FromRoot(); FromApi(); } }");
    ASSERT_TRUE(host.CompileScript("scripts/ai/enemy.as"));
    EXPECT_EQ(RunMethod("ai_enemy", "Enemy", "void Run()"), asEXECUTION_FINISHED);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"ai", "root", "api"}));

    // Two files that include each other build: the second inclusion counts as added.
    Write("scripts/a.as", "#include \"b.as\"\nclass A {}");
    Write("scripts/b.as", "#include \"a.as\"\nclass B {}");
    EXPECT_TRUE(host.CompileScript("scripts/a.as"));

    // A candidate that exists outside the folder stops the search and fails the build.
    Write("other.as", "void Outside() {}");
    Write("scripts/ai/escape.as", "#include \"../../other.as\"\nclass E {}");
    EXPECT_FALSE(host.CompileScript("scripts/ai/escape.as"));

    // A link inside the folder that points out of it is refused as well.
    if (Orvek::Testing::MakeDirectorySymlink(root, root / "scripts" / "link")) {
        Write("scripts/linked.as", "#include \"link/other.as\"\nclass L {}");
        EXPECT_FALSE(host.CompileScript("scripts/linked.as"));
    }

    Write("scripts/unresolved.as", "#include \"nowhere.as\"\nclass U {}");
    EXPECT_FALSE(host.CompileScript("scripts/unresolved.as"));
}

TEST_F(ScriptFixture, PackedScriptsBuildWithIncludesAmongTheEntriesAndAreNeverWatched)
{
    Orvek::Build::PackWriter pack;
    pack.Add("scripts/ai/enemy.as", "#include \"util.as\"\n#include \"shared.as\"\n#include \"api.as\"\n"
                                    "class Enemy { void Run() { FromAi(); FromRoot(); FromApi(); } }");
    pack.Add("scripts/ai/util.as", "void FromAi() { Trace(\"ai\"); }");
    pack.Add("scripts/shared.as", "void FromRoot() { Trace(\"packed root\"); }");
    pack.Add("scripts/orvek_api/api.as", "void FromApi() { Trace(\"api\"); }");
    pack.Add("scripts/broken.as", "class Broken {\n  void f() { undefined(); }\n}");
    pack.Add("scripts/escape.as", "#include \"../outside.as\"\nclass E {}");
    pack.Add("outside.as", "void Outside() {}");
    ASSERT_TRUE(pack.WriteTo(root / "game.orvpak"));
    // A loose file beside the pack shadows the entry of its path.
    Write("scripts/shared.as", "void FromRoot() { Trace(\"loose root\"); }");
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((root / "game.orvpak").string(), ""));
    const Build::ContentSource packed = Build::ContentSource::FromPack(reader, root);
    host.SetContentReader(&packed);

    Orvek::Testing::LogCapture log;
    ASSERT_TRUE(host.CompileScript("scripts/ai/enemy.as"));
    EXPECT_EQ(RunMethod("ai_enemy", "Enemy", "void Run()"), asEXECUTION_FINISHED);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"ai", "loose root", "api"}));
    EXPECT_TRUE(log.Contains("Included 'scripts/ai/util.as' (relative to source)"));
    EXPECT_TRUE(log.Contains("Included 'scripts/orvek_api/api.as' (orvek_api directory)"));

    // Compiler messages name the file by its content path, as for loose files.
    EXPECT_FALSE(host.CompileScript("scripts/broken.as"));
    EXPECT_TRUE(log.Contains("scripts/broken.as (2, ")) << "the section is the content path";
    // Inside the pack, "scripts" confines includes just as on disk.
    EXPECT_FALSE(host.CompileScript("scripts/escape.as"));
    EXPECT_TRUE(log.Contains("Script #include path escapes script directory: ../outside.as"));

    // Pack entries never change while the game runs: nothing is watched, nothing reloads.
    EXPECT_EQ(host.GetModules().at("ai_enemy").lastWriteTime, 0);
    for (uint32_t i = 0; i < kPollInterval; ++i) {
        host.PollFileChanges();
    }
    EXPECT_FALSE(host.GetModules().at("ai_enemy").needsReload);
    host.SetContentReader(&content);
}

TEST_F(ScriptFixture, IncludesAboveTheGameFolderAreRefusedWithoutLooking)
{
    Write("scripts/a.as", "#include \"../../outside.as\"\nclass A {}");
    Write("scripts/b.as", "#include \"/etc/hostname\"\nclass B {}");
    Write("scripts/c.as", "#include \"C:\\\\x.as\"\nclass C {}");
    Orvek::Testing::LogCapture log;
    for (const char* path : {"scripts/a.as", "scripts/b.as", "scripts/c.as"}) {
        EXPECT_FALSE(host.CompileScript(path)) << path;
    }
    EXPECT_EQ(log.Count("Script #include path escapes script directory: "), 3u);
    // A host without a content reader reads no script at all.
    host.SetContentReader(nullptr);
    Write("scripts/ok.as", "class Ok {}");
    EXPECT_FALSE(host.CompileScript("scripts/ok.as"));
    EXPECT_EQ(host.GetLastError(), "Failed to load script file: scripts/ok.as");
    host.SetContentReader(&content);
}

TEST_F(ScriptFixture, IncludeDepthIsSixteenLevels)
{
    const auto writeChain = [&](const std::string& prefix, int levels) {
        for (int i = 0; i < levels; ++i) {
            Write("scripts/" + prefix + std::to_string(i) + ".as",
                  "#include \"" + prefix + std::to_string(i + 1) + ".as\"\n");
        }
        Write("scripts/" + prefix + std::to_string(levels) + ".as", "class Leaf" + prefix + " {}");
        return "scripts/" + prefix + "0.as";
    };
    EXPECT_TRUE(host.CompileScript(writeChain("ok", 16)));
    EXPECT_FALSE(host.CompileScript(writeChain("deep", 17)));
}

TEST_F(ScriptFixture, HotReloadRebuildsAChangedFileOnEveryThirtiethPoll)
{
    const std::string path = Write("scripts/Hot.as", "class Hot { void Run() { Trace(\"old\"); } }");
    ASSERT_TRUE(host.CompileScript(path));
    asIScriptObject* oldObject = host.CreateInstance("scripts_Hot", "Hot");
    ASSERT_NE(oldObject, nullptr);

    Write(path, "class Hot { void Run() { Trace(\"new\"); } }");
    std::filesystem::last_write_time(root / path,
                                     std::filesystem::last_write_time(root / path) + std::chrono::seconds(5));
    for (uint32_t i = 1; i < kPollInterval; ++i) {
        host.PollFileChanges();
        EXPECT_FALSE(host.GetModules().at("scripts_Hot").needsReload);
    }
    host.PollFileChanges();
    EXPECT_TRUE(host.GetModules().at("scripts_Hot").needsReload);
    EXPECT_TRUE(host.ProcessHotReload());
    EXPECT_FALSE(host.ProcessHotReload());

    // New objects run the new code; the old one keeps its own.
    EXPECT_EQ(RunMethod("scripts_Hot", "Hot", "void Run()"), asEXECUTION_FINISHED);
    asIScriptContext* context = host.AcquireContext();
    EXPECT_TRUE(host.ExecuteMethod(context, oldObject, host.FindMethod(oldObject, "void Run()")));
    host.ReleaseContext(context);
    host.ReleaseInstance(oldObject);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"new", "old"}));

    // A rebuild that fails is tried again at the next file check. The time moves past the first change's second:
    // the Windows C runtime sets file times in whole seconds.
    Write(path, "class Hot { void Run() { nope(); } }");
    std::filesystem::last_write_time(root / path,
                                     std::filesystem::last_write_time(root / path) + std::chrono::seconds(10));
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < kPollInterval; ++i) {
            host.PollFileChanges();
        }
        EXPECT_FALSE(host.ProcessHotReload());
        EXPECT_EQ(host.GetLastError(), "Hot-reload: compilation failed for 'scripts_Hot'");
    }
}

} // namespace
} // namespace Orvek::Scripting
