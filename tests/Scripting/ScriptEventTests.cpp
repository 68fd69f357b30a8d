#include "ScriptTestFixture.h"
#include "Scripting/ScriptEvents.h"

#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using Testing::TraceLog;

class ScriptEventFixture : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        bus.SetEngine(&host);
        host.Services().eventBus = &bus;
        Write("scripts/Ev.as", R"(
int depth = 0;
class Listener {
    uint64 _entityId = 5;
    void Listen(string name) { Events_Listen(name, EventCallback(this.OnEvent)); }
    void OnEvent(const string &in name) { Trace(name); }
}
void Echo(const string &in name) {
    depth++;
    Trace("echo " + depth);
    Events_Send("echo", EventData());
}
void ListenGlobal(string name) { Events_Listen(name, Echo); }
void AddLate(const string &in name) { Trace("adder"); Events_Listen("late", Late); }
void Late(const string &in name) { Trace("late"); }
void NoArgs() { Trace("no args"); }
int storms = 0;
void Storm(const string &in name) {
    storms++;
    for (int i = 0; i < 100; i++) { Events_Send("storm", EventData()); }
}
void ListenStorm(string name) { Events_Listen(name, Storm); }
void Throws(const string &in name) { int z = 0; int x = 1 / z; }
void SendNull() { EventData@ none = null; Events_Send("a", none); }
)");
        ASSERT_TRUE(host.CompileScript("scripts/Ev.as"));
        module = host.GetEngine()->GetModule("scripts_Ev");
    }
    void TearDown() override
    {
        bus.Clear();
        host.Services().eventBus = nullptr;
        ScriptFixture::TearDown();
    }

    asIScriptFunction* Function(const char* name) { return module->GetFunctionByName(name); }

    /// Runs a global script function taking a string.
    void Call(const char* function, const std::string& argument)
    {
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(Function(function));
        std::string value = argument;
        if (Function(function)->GetParamCount() > 0) {
            context->SetArgObject(0, &value);
        }
        ASSERT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
        host.ReleaseContext(context);
    }

    ScriptEventBus bus;
    asIScriptModule* module = nullptr;
};

TEST_F(ScriptEventFixture, NestedSendsStopAtTheDepthLimit)
{
    Call("ListenGlobal", "echo");
    EventData data;
    bus.Send("echo", &data);
    // Depth 0 to 7 deliver; the ninth level is refused and the chain unwinds.
    ASSERT_EQ(TraceLog().size(), kMaxEventDepth);
    EXPECT_EQ(TraceLog().back(), "echo 8");
}

TEST_F(ScriptEventFixture, NestedSendsShareOneLineBudget)
{
    // Each level sends its own event 100 times: unbounded, 100^8 deliveries, which the test's time limit
    // would end. One line budget for the whole top-level send stops it near the line limit, with one error line.
    Call("ListenStorm", "storm");
    Orvek::Testing::LogCapture log;
    EventData data;
    bus.Send("storm", &data);
    EXPECT_EQ(log.Count("Script exceeded instruction limit"), 1u);
    const int storms = *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("storms")));
    EXPECT_GT(storms, 1000);
    EXPECT_LT(storms, static_cast<int>(kScriptLineLimit));
    // A later top-level call has a fresh budget.
    Call("NoArgs", "");
    EXPECT_EQ(TraceLog().back(), "no args");
}

TEST_F(ScriptEventFixture, ListenerCapIsPerName)
{
    for (uint32_t i = 0; i < kMaxListenersPerEvent; ++i) {
        ASSERT_EQ(bus.Listen("full", nullptr, Function("Late"), 0), i + 1);
    }
    EXPECT_EQ(bus.Listen("full", nullptr, Function("Late"), 0), 0u);
    EXPECT_EQ(bus.Listen("other", nullptr, Function("Late"), 0), kMaxListenersPerEvent + 1);
    EXPECT_EQ(bus.GetListenerCount("full"), kMaxListenersPerEvent);
}

TEST_F(ScriptEventFixture, DeliveryRules)
{
    // Object methods through delegates, and owner ids from the calling object.
    asIScriptObject* listener = host.CreateInstance("scripts_Ev", "Listener");
    ASSERT_NE(listener, nullptr);
    asIScriptContext* context = host.AcquireContext();
    std::string name = "a";
    context->Prepare(host.FindMethod(listener, "void Listen(string)"));
    context->SetObject(listener);
    context->SetArgObject(0, &name);
    ASSERT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
    name = "b";
    context->Prepare(host.FindMethod(listener, "void Listen(string)"));
    context->SetObject(listener);
    context->SetArgObject(0, &name);
    ASSERT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
    host.ReleaseContext(context);
    host.ReleaseInstance(listener); // the bus keeps it alive

    ASSERT_EQ(bus.GetListenerCount("a"), 1u);
    ASSERT_EQ(bus.GetListenerCount("b"), 1u);
    EventData data;
    bus.Broadcast(&data);
    std::sort(TraceLog().begin(), TraceLog().end());
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"a", "b"}));

    // A listener added during a send waits for the next send; a throwing one does not stop the rest.
    TraceLog().clear();
    bus.Listen("add", nullptr, Function("Throws"), 0);
    bus.Listen("add", nullptr, Function("AddLate"), 0);
    bus.Listen("late", nullptr, Function("NoArgs"), 0);
    bus.Send("add", &data);
    bus.Send("late", &data);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"adder", "no args", "late"}));

    // No data handle: nothing is sent. A name nobody listens to: nothing.
    TraceLog().clear();
    Call("SendNull", "");
    bus.Send("nobody", &data);
    EXPECT_TRUE(TraceLog().empty());
}

TEST(EventData, MapsAreIndependentAndGettersDoNotInsert)
{
    EventData data;
    data.SetFloat("a", 1.5f);
    EXPECT_EQ(data.GetInt("a"), 0);
    EXPECT_FLOAT_EQ(data.GetFloat("a"), 1.5f);
    EXPECT_EQ(data.GetString("missing"), "");
    data.SetInt("a", 1);
    data.SetInt("a", 2);
    EXPECT_EQ(data.GetInt("a"), 2);
    data.SetEntity("e", 99);
    EXPECT_EQ(data.GetEntity("e"), 99u);
    EXPECT_EQ(data.GetEntity("E"), 0u);
}

TEST_F(ScriptEventFixture, ListenWithoutTheBusReturnsZero)
{
    host.Services().eventBus = nullptr;
    Call("ListenGlobal", "x");
    EXPECT_EQ(bus.GetListenerCount("x"), 0u);
}

} // namespace
} // namespace Orvek::Scripting
