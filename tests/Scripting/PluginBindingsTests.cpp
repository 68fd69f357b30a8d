/*
 * Checks that scripts can ask about plug-ins but cannot load or unload them. The fixture registers
 * and loads a real test library from C++, and a test puts the system into the host's services when
 * it wants scripts to see it. Refusals are checked twice over, by their log messages and by the
 * number of calls the library itself received. The last test registers the bindings on a bare
 * engine to see that failed declarations are logged.
 */
#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin/PluginSystem.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsPlugin.h"
#include "Support/LogCapture.h"
#include "Support/PluginFolder.h"

namespace Orvek::Scripting::Testing {
namespace {

using Orvek::Testing::LogCapture;

/// A plug-in system with "Tools" (version 1.2) loaded, handed to the scripts.
class PluginBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The returned path is kept because it is also the key for asking the folder how often the
        // library was called.
        library = folder.Add(ORVEK_TEST_PLUGIN_GOOD, "tools.so");
        plugins = std::make_unique<Plugin::PluginSystem>(folder.Path());
        Plugin::PluginInfo info;
        info.name = "Tools";
        info.version = "1.2";
        info.libraryPath = library;
        // Registration comes first, since loading finds the plug-in by its registered name. A
        // failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(plugins->RegisterPlugin(std::move(info)));
        ASSERT_TRUE(plugins->LoadPlugin("Tools"));
    }

    void TearDown() override
    {
        // The host's pointer goes before the system it points to.
        host.Services().plugins = nullptr;
        plugins.reset();
        ScriptFixture::TearDown();
    }

    // Declared before the plug-in system, so the folder with the library outlives it.
    Orvek::Testing::PluginFolder folder;
    std::unique_ptr<Plugin::PluginSystem> plugins;
    std::string library;
};

TEST_F(PluginBindingsTest, QueriesAnswerByExactNameAndOnlyWithASystem)
{
    const std::string queries = "Trace(\"\" + Plugin_IsLoaded(\"Tools\") + \"|\" + Plugin_GetVersion(\"Tools\"));"
                                "Trace(\"\" + Plugin_IsLoaded(\"tools\") + \"|\" + Plugin_GetVersion(\"tools\"));"
                                "Trace(\"\" + Plugin_IsLoaded(\"\") + \"|\" + Plugin_GetVersion(\"\"));";
    // The set-up leaves the service unset, so the first run shows the answers without a system:
    // not loaded, and an empty version.
    EXPECT_EQ(RunSnippet(queries), (std::vector<std::string>{"false|", "false|", "false|"})) << "no context";
    host.Services().plugins = plugins.get();
    EXPECT_EQ(RunSnippet(queries), (std::vector<std::string>{"true|1.2", "false|", "false|"}));
    plugins->UnloadPlugin("Tools");
    EXPECT_EQ(RunSnippet(queries)[0], "false|1.2") << "the version is the descriptor's, loaded or not";
}

TEST_F(PluginBindingsTest, ScriptsCanNeitherLoadNorUnloadAndAreToldEachTime)
{
    // Starting unloaded means that a script load which did work would show up as true in
    // Plugin_IsLoaded.
    plugins->UnloadPlugin("Tools");
    host.Services().plugins = plugins.get();
    LogCapture log;
    EXPECT_EQ(RunSnippet("Trace(\"\" + Plugin_Load(\"Tools\")); Trace(\"\" + Plugin_Load(\"Tools\"));"
                         "Trace(\"\" + Plugin_IsLoaded(\"Tools\"));"),
              (std::vector<std::string>{"false", "false", "false"}));
    EXPECT_EQ(log.Count("Plugin_Load is disabled from scripts (security)"), 2u);

    ASSERT_TRUE(plugins->LoadPlugin("Tools"));
    RunSnippet("Plugin_Unload(\"Tools\");");
    EXPECT_TRUE(plugins->IsPluginLoaded("Tools"));
    EXPECT_EQ(log.Count("Plugin_Unload is disabled from scripts (security)"), 1u);
    // The 2s fit the two loads made from C++, in the set-up and just above, and the 1s fit the
    // single unload at the start. A script call that got through would raise them.
    EXPECT_EQ(folder.Calls(library), (std::array<int, 4>{2, 2, 1, 1})) << "only the test's own loads ran";

    // The refusal does not depend on a plug-in system: the messages still come, taking the counts
    // from 2 to 3 and from 1 to 2.
    host.Services().plugins = nullptr;
    RunSnippet("Plugin_Load(\"Tools\"); Plugin_Unload(\"Tools\");");
    EXPECT_EQ(log.Count("Plugin_Load is disabled from scripts (security)"), 3u);
    EXPECT_EQ(log.Count("Plugin_Unload is disabled from scripts (security)"), 2u);
}

TEST_F(PluginBindingsTest, ARefusedDeclarationIsLoggedNotLostSilently)
{
    LogCapture log;
    // A bare engine does not know the string type that the declarations use, which makes
    // registration fail on purpose.
    asIScriptEngine* engine = asCreateScriptEngine();
    ASSERT_NE(engine, nullptr);
    RegisterPluginBindings(engine); // no string type: every row is refused, and each refusal is told
    EXPECT_EQ(log.Count("(Orvek::Scripting::RegisterPluginBindings) AS registration failed"), 4u);
    engine->ShutDownAndRelease();
    // The fixture's engine has strings, so the same declarations are found there.
    EXPECT_NE(host.GetEngine()->GetGlobalFunctionByDecl("bool Plugin_Load(const string &in)"), nullptr);
    EXPECT_NE(host.GetEngine()->GetGlobalFunctionByDecl("void Plugin_Unload(const string &in)"), nullptr);
}

} // namespace
} // namespace Orvek::Scripting::Testing
