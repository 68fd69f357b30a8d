/*
 * Checks the script functions for Newgrounds in three settings: on a fresh engine, with no client
 * in the host's services, and with a client talking to a local portal stub. Run writes the
 * expressions into one script function, compiles and executes it, and gives back the traced
 * results along with the log lines of that execution. Only the last test needs a local HTTP
 * server, and it skips itself where none can run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NewgroundsAPI.h"
#include "ScriptTestFixture.h"
#include "Scripting/NewgroundsBindings.h"
#include "Support/LogCapture.h"
#include "Support/PortalStub.h"

namespace Orvek::Scripting::Testing {
namespace {

using Orvek::Testing::LogCapture;

class NewgroundsBindings : public ScriptFixture {
protected:
    void TearDown() override
    {
        // The client is a local of the test body and is gone by now, so the pointer to it must be
        // cleared before the base teardown.
        host.Services().newgrounds = nullptr;
        ScriptFixture::TearDown();
    }

    /// Compiles a script that traces each expression, then runs it under a log capture.
    std::vector<std::string> Run(const std::vector<std::string>& expressions, std::vector<std::string>& logLines)
    {
        std::string body = "void Test() {\n";
        for (const std::string& expression : expressions) {
            // NG_Connect returns nothing and cannot be joined to a string, so it runs as a bare
            // statement and adds no entry to the trace. Thirteen expressions with two connects
            // therefore give eleven results.
            body += expression.rfind("NG_Connect", 0) == 0 ? "  " + expression + ";\n"
                                                           : "  Trace('' + " + expression + ");\n";
        }
        Write("scripts/Portal.as", body + "}\n");
        // A fatal assertion cannot be used in a function that returns a value, so a failed compile
        // is recorded here and the null check below ends the run.
        EXPECT_TRUE(host.CompileScript("scripts/Portal.as")) << host.GetLastError();
        asIScriptModule* module = host.GetEngine()->GetModule("scripts_Portal");
        if (module == nullptr) {
            return {};
        }
        TraceLog().clear();
        // The capture starts after compiling, so the returned lines cover the execution alone.
        LogCapture log;
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(module->GetFunctionByName("Test"));
        EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED);
        host.ReleaseContext(context);
        logLines = log.Lines();
        return TraceLog();
    }
};

TEST_F(NewgroundsBindings, RegistrationAddsTheNineFunctionsInOrderAndSaysSo)
{
    {
        LogCapture log;
        RegisterNewgroundsBindings(nullptr);
        EXPECT_TRUE(log.Lines().empty());
    }
    ScriptEngine fresh;
    ASSERT_TRUE(fresh.Initialize());
    asIScriptEngine* engine = fresh.GetEngine();
    // The engine may already hold global functions after Initialize. New ones are appended, so
    // everything from this index on came from the call under test.
    const asUINT before = engine->GetGlobalFunctionCount();
    LogCapture log;
    RegisterNewgroundsBindings(engine);
    EXPECT_EQ(log.Count("Newgrounds API bindings registered (9 functions)"), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);
    const std::vector<std::string> expected = {
        "void NG_Connect(const string&in appId, const string&in key)",
        "bool NG_IsConnected()",
        "bool NG_CheckSession()",
        "bool NG_UnlockMedal(int medalId)",
        "bool NG_PostScore(int boardId, int value)",
        "string NG_GetPassportUrl()",
        "string NG_GetUserName()",
        "bool NG_SaveSlot(int slotId, const string&in data)",
        "string NG_LoadSlot(int slotId)",
    };
    std::vector<std::string> registered;
    for (asUINT i = before; i < engine->GetGlobalFunctionCount(); ++i) {
        // The last argument asks for parameter names, so renaming a parameter fails this test just
        // as changing a type does.
        registered.emplace_back(engine->GetGlobalFunctionByIndex(i)->GetDeclaration(true, false, true));
    }
    EXPECT_EQ(registered, expected);
    fresh.Shutdown();
}

TEST_F(NewgroundsBindings, WithoutAClientEveryFunctionReturnsItsDefaultSilently)
{
    std::vector<std::string> logLines;
    const std::vector<std::string> traced =
        Run({"NG_LoadSlot(1)", "NG_IsConnected()", "NG_Connect('4711:abc', 'secret-key')", "NG_IsConnected()",
             "NG_CheckSession()", "NG_UnlockMedal(3)", "NG_PostScore(1, -5)", "NG_GetPassportUrl()", "NG_GetUserName()",
             "NG_SaveSlot(1, 'data')", "NG_LoadSlot(1)", "NG_Connect('', '')", "NG_CheckSession()"},
            logLines);
    const std::vector<std::string> expected = {"", "false", "false", "false", "false", "false",
                                               "", "",      "false", "",      "false"};
    EXPECT_EQ(traced, expected);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(logLines.empty()) << logLines.front();
}

TEST_F(NewgroundsBindings, WithAClientTheCallsReachThePortal)
{
    if (const char* reason = Orvek::Testing::LocalHttpServer::UnavailableReason()) {
        GTEST_SKIP() << reason;
    }
    Orvek::Testing::PortalStub portal;
    ASSERT_TRUE(portal.Start());
    Networking::NewgroundsAPI client(portal.Endpoint());
    host.Services().newgrounds = &client;
    std::vector<std::string> logLines;
    // The order tells the story of a session. A medal is refused before connecting; connecting
    // provides the passport URL but no user; the session check then signs in "Ada" and the later
    // calls succeed. Slot 7 was never saved and loads as empty text, and a second connect drops
    // the signed-in state.
    const std::vector<std::string> traced =
        Run({"NG_IsConnected()", "NG_UnlockMedal(5)", "NG_Connect('4711:abc', 'secret-key')", "NG_IsConnected()",
             "NG_GetPassportUrl()", "NG_GetUserName()", "NG_CheckSession()", "NG_IsConnected()", "NG_GetUserName()",
             "NG_UnlockMedal(5)", "NG_PostScore(3, 900)", "NG_SaveSlot(6, 'say \"hi\"\\\\')", "NG_LoadSlot(6)",
             "NG_LoadSlot(7)", "NG_Connect('4711:abc', 'secret-key')", "NG_IsConnected()"},
            logLines);
    const std::vector<std::string> expected = {"false", "false", "false", Orvek::Testing::PortalStub::kPassportUrl,
                                               "",      "true",  "true",  "Ada",
                                               "true",  "true",  "true",  "say \"hi\"\\",
                                               "",      "false"};
    EXPECT_EQ(traced, expected);
    const std::vector<std::string> documents = portal.Documents();
    // The early medal call sends no document: connect is 0 and the session check 1, which puts the
    // accepted medal at 2, the score at 3 and the save at 4.
    ASSERT_EQ(documents.size(), 8u);
    EXPECT_NE(documents[2].find(R"("parameters":{"id":5})"), std::string::npos) << documents[2];
    EXPECT_NE(documents[3].find(R"("parameters":{"id":3,"value":900})"), std::string::npos) << documents[3];
    EXPECT_NE(documents[4].find(R"("parameters":{"id":6,"data":"say \"hi\"\\"})"), std::string::npos) << documents[4];
}

} // namespace
} // namespace Orvek::Scripting::Testing
