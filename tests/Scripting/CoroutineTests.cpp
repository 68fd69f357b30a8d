/*
 * Checks in which update the scheduler resumes a waiting script method, and when it drops or
 * refuses one. Start calls the script's Run method, which calls StartCoroutine, and a method that
 * yields stays in the scheduler's records. The tests then play the frame loop by hand through
 * Update and ProcessEndOfFrame and read the shared trace log to see what ran. The cap test skips
 * the script and hands bare contexts to the scheduler.
 */
#include "ScriptTestFixture.h"
#include "Scripting/CoroutineScheduler.h"

namespace Orvek::Scripting {
namespace {

using Testing::TraceLog;

/// Starts coroutines from a script object's method through StartCoroutine, as scripts do.
class CoroutineFixture : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        host.Services().coroutines = &scheduler;
        // The Frames methods trace only after their yield, so their line marks the resume and not
        // the start. The records are expected to report _entityId as the owner.
        Write("scripts/Co.as", R"(
class Co {
    uint64 _entityId = 42;
    void Seconds() { Trace("s0"); YieldSeconds(0.5f); Trace("s1"); }
    void Frames1() { YieldFrames(1); Trace("f1"); }
    void Frames3() { YieldFrames(3); Trace("f3"); }
    void Frames0() { YieldFrames(0); Trace("f0"); }
    void EndOfFrame() { YieldFrames(0); YieldEndOfFrame(); Trace("eof"); YieldEndOfFrame(); Trace("eof2"); }
    void ThrowsLater() { YieldFrames(0); int z = 0; int x = 1 / z; }
    void Plain() { Trace("plain"); }
    void Start(const string &in name) {}
    void Run(string name) { StartCoroutine(name); }
    void Missing() { StartCoroutine("NotThere"); }
}
void GlobalStart() { StartCoroutine("Seconds"); }
)");
        ASSERT_TRUE(host.CompileScript("scripts/Co.as"));
        object = host.CreateInstance("scripts_Co", "Co");
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        // Waiting coroutines may still be running methods of the object, so they go before the
        // instance is released.
        scheduler.Clear();
        host.ReleaseInstance(object);
        host.Services().coroutines = nullptr;
        ScriptFixture::TearDown();
    }

    void Start(const std::string& name)
    {
        // StartCoroutine needs a calling object, so Run is executed on the instance. Expecting
        // asEXECUTION_FINISHED also proves that an unknown method name raises no script exception.
        asIScriptContext* context = host.AcquireContext();
        asIScriptFunction* run = host.FindMethod(object, "void Run(string)");
        context->Prepare(run);
        context->SetObject(object);
        std::string argument = name;
        context->SetArgObject(0, &argument);
        ASSERT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
        host.ReleaseContext(context);
    }

    /// The update (1-based) in which the traced line first appeared, or 0.
    int UpdateWhen(const std::string& line, float dt, int updates, bool endOfFrame = false)
    {
        for (int i = 1; i <= updates; ++i) {
            scheduler.Update(dt);
            if (endOfFrame) {
                scheduler.ProcessEndOfFrame();
            }
            // The whole log is searched, so a line left from earlier would answer 1; clear the log
            // first when lines can repeat.
            if (std::find(TraceLog().begin(), TraceLog().end(), line) != TraceLog().end()) {
                return i;
            }
        }
        return 0;
    }

    CoroutineScheduler scheduler;
    asIScriptObject* object = nullptr;
};

TEST_F(CoroutineFixture, WaitsResumeInTheRightUpdate)
{
    struct Case {
        const char* method;
        const char* line;
        float dt;
        int update;
    };
    // Zero and one frame both resume in the first update. The frame rows pass a dt of 0 to show
    // that they count updates and not time.
    const Case cases[] = {
        {"Seconds", "s1", 0.2f, 3}, // 0.5 - 0.6 <= 0
        {"Frames1", "f1", 0.0f, 1},
        {"Frames3", "f3", 0.0f, 3},
        {"Frames0", "f0", 0.0f, 1},
    };
    for (const Case& c : cases) {
        TraceLog().clear();
        Start(c.method);
        EXPECT_EQ(scheduler.GetRecords().size(), 1u) << c.method;
        EXPECT_EQ(scheduler.GetRecords()[0].ownerEntity, 42u);
        EXPECT_EQ(UpdateWhen(c.line, c.dt, 5), c.update) << c.method;
        EXPECT_TRUE(scheduler.GetRecords().empty()) << c.method;
    }
}

TEST_F(CoroutineFixture, EndOfFrameResumesInTheSameFramesPassOnce)
{
    Start("EndOfFrame");
    scheduler.Update(0.0f); // resumes, then yields for the end of frame
    EXPECT_TRUE(TraceLog().empty());
    scheduler.ProcessEndOfFrame();
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"eof"});
    scheduler.Update(0.0f);
    EXPECT_EQ(TraceLog().size(), 1u);
    // The second end-of-frame yield was made during the first pass, so it waits for this one.
    scheduler.ProcessEndOfFrame();
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"eof", "eof2"}));
}

TEST_F(CoroutineFixture, PredicateWaitsUntilItHolds)
{
    Start("Frames0");
    bool ready = false;
    const uint32_t id = scheduler.GetRecords()[0].id;
    // The predicate takes the place of the frame wait, which alone would end in the next update.
    scheduler.WaitUntil(id, [&] { return ready; });
    scheduler.Update(0.0f);
    scheduler.Update(0.0f);
    EXPECT_TRUE(TraceLog().empty());
    ready = true;
    scheduler.Update(0.0f);
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"f0"});
}

TEST_F(CoroutineFixture, ExceptionsEndOnlyTheirCoroutine)
{
    Start("ThrowsLater");
    Start("Frames3");
    scheduler.Update(0.0f);
    ASSERT_EQ(scheduler.GetRecords().size(), 1u);
    // Frames3 already spent one of its three updates beside the failing coroutine, so two remain.
    EXPECT_EQ(UpdateWhen("f3", 0.0f, 3), 2);
}

TEST_F(CoroutineFixture, StartCoroutineEdges)
{
    // A method that never yields runs to its end at once and is not kept.
    Start("Plain");
    EXPECT_EQ(TraceLog(), std::vector<std::string>{"plain"});
    EXPECT_TRUE(scheduler.GetRecords().empty());
    Start("NotThere");
    EXPECT_TRUE(scheduler.GetRecords().empty());

    // From a global function there is no calling object: nothing happens.
    asIScriptContext* context = host.AcquireContext();
    context->Prepare(host.GetEngine()->GetModule("scripts_Co")->GetFunctionByName("GlobalStart"));
    EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
    host.ReleaseContext(context);
    EXPECT_TRUE(scheduler.GetRecords().empty());

    // Yields outside a coroutine do nothing.
    CoroutineScheduler::YieldSeconds(1.0f);
}

TEST_F(CoroutineFixture, CapRefusesAndIdsContinueAfterClear)
{
    for (uint32_t i = 0; i < kMaxCoroutines; ++i) {
        asIScriptContext* context = host.GetEngine()->CreateContext();
        ASSERT_EQ(scheduler.StartCoroutine(context, 0), i + 1);
    }
    asIScriptContext* refused = host.GetEngine()->CreateContext();
    EXPECT_EQ(scheduler.StartCoroutine(refused, 0), 0u);
    scheduler.Clear();
    EXPECT_TRUE(scheduler.GetRecords().empty());
    Start("Frames0");
    // Neither the refusal nor Clear moves the counter: the last id given was kMaxCoroutines, so
    // the next is one more.
    EXPECT_EQ(scheduler.GetRecords().at(0).id, kMaxCoroutines + 1);
}

} // namespace
} // namespace Orvek::Scripting
