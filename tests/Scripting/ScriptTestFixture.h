#pragma once

#include <angelscript.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Build/ContentSource.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"

namespace Orvek::Scripting::Testing {

/// Lines the test scripts write through the native Trace(string).
inline std::vector<std::string>& TraceLog()
{
    static std::vector<std::string> sLog;
    return sLog;
}

inline void TraceNative(const std::string& text) { TraceLog().push_back(text); }

/// A script host with the script API registered, a Trace function, and a fresh "scripts" folder under a
/// temporary directory that is the working directory for the test and the game's folder its scripts are read from.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root =
            std::filesystem::temp_directory_path() / ("orvek-scripting-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scripts");
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(root);
        TraceLog().clear();
        ASSERT_TRUE(host.Initialize());
        RegisterAllBindings(host.GetEngine());
        ASSERT_GE(host.GetEngine()->RegisterGlobalFunction("void Trace(const string &in)", asFUNCTION(TraceNative),
                                                           asCALL_CDECL),
                  0);
        host.SetScriptDirectory("scripts");
        content = Build::ContentSource::FromFolder(root);
        host.SetContentReader(&content);
    }

    void TearDown() override
    {
        host.Shutdown();
        std::filesystem::current_path(previousDirectory);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    /// Writes a file under the temporary root (relative path such as "scripts/a.as") and returns that path.
    std::string Write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return relative;
    }

    /// Runs a no-argument method of a fresh object; returns the execution result.
    int RunMethod(const std::string& module, const std::string& className, const std::string& declaration)
    {
        asIScriptObject* object = host.CreateInstance(module, className);
        if (object == nullptr) {
            return -1000;
        }
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(host.FindMethod(object, declaration));
        context->SetObject(object);
        const int result = ScriptEngine::Execute(context);
        host.ReleaseContext(context);
        host.ReleaseInstance(object);
        return result;
    }

    /// Compiles a script whose one global function "void Test()" has the given body, runs it, and returns the
    /// lines it traced.
    std::vector<std::string> RunSnippet(const std::string& body)
    {
        TraceLog().clear();
        Write("scripts/Snippet.as", "void Test() {\n" + body + "\n}");
        EXPECT_TRUE(host.CompileScript("scripts/Snippet.as")) << body << host.GetLastError();
        asIScriptModule* module = host.GetEngine()->GetModule("scripts_Snippet");
        if (module == nullptr) {
            return {};
        }
        asIScriptContext* context = host.AcquireContext();
        context->Prepare(module->GetFunctionByName("Test"));
        EXPECT_EQ(ScriptEngine::Execute(context), asEXECUTION_FINISHED) << body;
        host.ReleaseContext(context);
        return TraceLog();
    }

    std::filesystem::path root;
    std::filesystem::path previousDirectory;
    Build::ContentSource content;
    ScriptEngine host;
};

} // namespace Orvek::Scripting::Testing
