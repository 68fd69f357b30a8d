/*
 * Drives the plug-in system with real libraries copied into test folders, and checks what gets
 * loaded, how it is undone and what the log and the descriptors say afterwards. A plug-in is
 * registered with a descriptor and then loaded by name. The library copies count their create,
 * OnLoad, OnUnload and destroy calls, and the folder reads those counts back, so a test can tell
 * how far a load went. Most tests share a fixture of registered plug-ins, while the path test
 * builds its own folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plugin/PluginSystem.h"
#include "Support/LogCapture.h"
#include "Support/PluginFolder.h"
#include "Support/SpecialFiles.h"

namespace Orvek::Plugin {
namespace {

using Testing::LogCapture;

PluginInfo Descriptor(const std::string& name, const std::string& libraryPath,
                      std::vector<std::string> dependencies = {})
{
    PluginInfo info;
    info.name = name;
    info.version = "1.2";
    info.libraryPath = libraryPath;
    info.dependencies = std::move(dependencies);
    return info;
}

/// A game folder with one copy of each library variant, each registered under its own name.
class PluginSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        good = folder.Add(ORVEK_TEST_PLUGIN_GOOD, "good.so");
        // The same library as Good under a second file name, so that its calls are counted apart.
        base = folder.Add(ORVEK_TEST_PLUGIN_GOOD, "base.so");
        noCreate = folder.Add(ORVEK_TEST_PLUGIN_NO_CREATE, "nocreate.so");
        nullInstance = folder.Add(ORVEK_TEST_PLUGIN_NULL_INSTANCE, "null.so");
        refuses = folder.Add(ORVEK_TEST_PLUGIN_REFUSES, "refuses.so");
        system = std::make_unique<PluginSystem>(folder.Path());
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("Good", good)));
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("Base", base)));
        // Registering succeeds although Base is not loaded: dependencies matter only when loading.
        // This plug-in shares its file with Good, so the calls of both land in the same counts.
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("Dependent", good, {"Base"})));
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("NoCreate", noCreate)));
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("NullInstance", nullInstance)));
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("Refuses", refuses)));
    }

    // Plug-ins still loaded are unloaded here, while the folder with their files still exists.
    void TearDown() override { system.reset(); }

    Testing::PluginFolder folder;
    std::unique_ptr<PluginSystem> system;
    std::string good, base, noCreate, nullInstance, refuses;
};

struct FailedLoad {
    const char* name;
    const char* lastError; ///< null: the plug-in has no descriptor
    const char* logLine;
    const char* library;      ///< the copy whose calls are counted, or null
    // The counts show where a load stopped: {1, 1, 0, 1} means that an instance was made, its
    // OnLoad refused, and it was destroyed without an OnUnload.
    std::array<int, 4> calls; ///< create, OnLoad, OnUnload, Destroy
};

TEST_F(PluginSystemTest, AFailedLoadLeavesNothingLoadedAndSaysWhy)
{
    // Names are matched by case, so "good" does not find "Good". The Dependent row counts the
    // calls of base.so instead of its own library, to show that the missing dependency was not
    // started on its behalf.
    const FailedLoad cases[] = {
        {"Missing", nullptr, "Plugin not found: Missing", nullptr, {}},
        {"", nullptr, "Plugin not found: ", nullptr, {}},
        {"good", nullptr, "Plugin not found: good", nullptr, {}},
        {"Dependent",
         "Missing dependency: Base",
         "Plugin 'Dependent' depends on 'Base' which is not loaded",
         "base.so",
         {0, 0, 0, 0}},
        {"NoCreate",
         "Missing CreatePlugin export",
         "Plugin 'NoCreate' missing CreatePlugin symbol",
         "nocreate.so",
         {0, 0, 0, 0}},
        {"NullInstance",
         "CreatePlugin returned null",
         "CreatePlugin returned null for plugin: NullInstance",
         "null.so",
         {1, 0, 0, 0}},
        // The refused instance goes back through the library's DestroyPlugin.
        {"Refuses", "OnLoad failed", "Plugin 'Refuses' OnLoad failed", "refuses.so", {1, 1, 0, 1}},
    };
    for (const FailedLoad& load : cases) {
        SCOPED_TRACE(load.name);
        // A new capture for each row, so a line logged by an earlier row cannot satisfy this one.
        LogCapture log;
        EXPECT_FALSE(system->LoadPlugin(load.name));
        EXPECT_TRUE(log.Contains(load.logLine));
        EXPECT_FALSE(system->IsPluginLoaded(load.name));
        const PluginInfo* plugin = system->FindPlugin(load.name);
        // These rows name no library either, so they must leave before the path below is built
        // from it.
        if (load.lastError == nullptr) {
            EXPECT_EQ(plugin, nullptr);
            continue;
        }
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->lastError, load.lastError);
        EXPECT_EQ(plugin->instance, nullptr);
        EXPECT_EQ(plugin->library, nullptr);
        EXPECT_EQ(folder.Calls(std::string("plugins/") + load.library), load.calls);
    }
}

TEST_F(PluginSystemTest, LoadingRunsTheLibraryOnceAndUnloadingUndoesIt)
{
    LogCapture log;
    ASSERT_TRUE(system->LoadPlugin("Good"));
    EXPECT_TRUE(system->IsPluginLoaded("Good"));
    EXPECT_TRUE(log.Contains("Loading plugin library: plugins/good.so"));
    EXPECT_TRUE(log.Contains("Plugin loaded successfully: TestPlugin v1.2"));
    EXPECT_EQ(system->FindPlugin("Good")->lastError, "");
    EXPECT_EQ(folder.Calls(good), (std::array<int, 4>{1, 1, 0, 0}));

    // Loaded already: a warning, true, and nothing of the library runs.
    EXPECT_TRUE(system->LoadPlugin("Good"));
    EXPECT_TRUE(log.Contains("Plugin already loaded: Good"));
    EXPECT_EQ(folder.Calls(good), (std::array<int, 4>{1, 1, 0, 0}));

    system->UnloadPlugin("Good");
    EXPECT_FALSE(system->IsPluginLoaded("Good"));
    EXPECT_TRUE(log.Contains("Unloading plugin: Good"));
    EXPECT_EQ(system->FindPlugin("Good")->library, nullptr);
    // Unloading calls OnUnload and then gives the instance back, one call each.
    EXPECT_EQ(folder.Calls(good), (std::array<int, 4>{1, 1, 1, 1}));

    // A reload makes a new instance from the library loaded again.
    ASSERT_TRUE(system->LoadPlugin("Good"));
    // The counts keep adding up across loads, so the second load raises only the first two.
    EXPECT_EQ(folder.Calls(good), (std::array<int, 4>{2, 2, 1, 1}));
}

TEST_F(PluginSystemTest, UnloadingWhatIsNotLoadedSaysNothing)
{
    // The capture starts after SetUp, so nothing logged while registering can spoil the check for
    // an empty log. The names cover a plug-in that was never loaded, one that is unknown, and one
    // whose load would be refused.
    LogCapture log;
    system->UnloadPlugin("Good");
    system->UnloadPlugin("Missing");
    system->UnloadPlugin("Refuses");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(folder.Calls(good), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(PluginSystemTest, ADependencyMustBeLoadedFirstAndIsNeverLoadedForIt)
{
    EXPECT_FALSE(system->LoadPlugin("Dependent"));
    EXPECT_FALSE(system->IsPluginLoaded("Base"));
    ASSERT_TRUE(system->LoadPlugin("Base"));
    EXPECT_TRUE(system->LoadPlugin("Dependent"));
    // The successful load clears the error that the first attempt left behind.
    EXPECT_EQ(system->FindPlugin("Dependent")->lastError, "");
    // Unloading looks at no dependency.
    system->UnloadPlugin("Base");
    EXPECT_TRUE(system->IsPluginLoaded("Dependent"));
}

TEST_F(PluginSystemTest, DescriptorsStayPutAndTheFirstOfANameWins)
{
    // Callers may hold on to this pointer, so the storage must not move its descriptors as it
    // grows; a hundred more registrations would expose one that does.
    PluginInfo* first = system->FindPlugin("Good");
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(system->RegisterPlugin(Descriptor("Extra" + std::to_string(i), good)));
    }
    // A second descriptor under a taken name is accepted without an error but changes nothing: the
    // path stays that of the first.
    ASSERT_TRUE(system->RegisterPlugin(Descriptor("Good", base)));
    EXPECT_EQ(system->FindPlugin("Good"), first);
    EXPECT_EQ(first->libraryPath, good);
    EXPECT_EQ(first->name, "Good");
}

TEST_F(PluginSystemTest, DestroyingTheSystemUnloadsTheLastLoadedFirst)
{
    ASSERT_TRUE(system->LoadPlugin("Base"));
    ASSERT_TRUE(system->LoadPlugin("Dependent"));
    ASSERT_TRUE(system->LoadPlugin("Good"));
    // Good was loaded last but is already unloaded, so it must not appear among the unloads below.
    // The capture starts afterwards to leave this one out.
    system->UnloadPlugin("Good");
    LogCapture log;
    system.reset();
    std::vector<std::string> unloads;
    for (const std::string& line : log.Lines()) {
        if (line.find("Unloading plugin: ") != std::string::npos) {
            // Cuts off whatever the logger puts before the message, and the next line drops the
            // newline at its end, so the texts can be compared whole.
            std::string unload = line.substr(line.find("Unloading plugin: "));
            unload.erase(unload.find_last_not_of('\n') + 1);
            unloads.push_back(unload);
        }
    }
    EXPECT_EQ(unloads, (std::vector<std::string>{"Unloading plugin: Dependent", "Unloading plugin: Base"}));
    EXPECT_EQ(folder.Calls(base), (std::array<int, 4>{1, 1, 1, 1}));
}

// A path can be turned down at two points: registering refuses one whose text leads out of the
// folder, and loading refuses one that is missing or whose links lead out. Where registers is
// false, loads is not looked at.
struct PathCase {
    const char* title;
    std::string libraryPath;
    bool registers;
    bool loads;
};

// Only a library inside the game's folder reaches the loader: loading one runs its code.
TEST(PluginLibraryPathTest, OnlyALibraryInsideTheGameFolderIsLoaded)
{
    Testing::PluginFolder folder;
    const std::string good = folder.Add(ORVEK_TEST_PLUGIN_GOOD, "good.so");
    Testing::PluginFolder outside;
    // A working library in a second folder, so a refusal is due to its place and not to a broken
    // file.
    const std::filesystem::path elsewhere = outside.Path() / outside.Add(ORVEK_TEST_PLUGIN_GOOD, "other.so");
    // The steps run in turn and stop at the first failure. If one fails, the rows with "link" in
    // their title are skipped.
    const bool links = Testing::MakeSymlink(elsewhere, folder.Path() / "plugins/link.so") &&
                       std::filesystem::create_directories(folder.Path() / "sub") &&
                       Testing::MakeDirectorySymlink(outside.Path() / "plugins", folder.Path() / "sub/out");

    const PathCase cases[] = {
        {"absolute", elsewhere.string(), false, false},
        {"climbing", "../" + outside.Path().filename().string() + "/plugins/other.so", false, false},
        {"climbing inside a path", "plugins/../../x/other.so", false, false},
        // The system's loader would find it on its own search path; the game's folder has none.
        {"bare system name", "libm.so.6", true, false},
        {"bare Windows system name", "kernel32.dll", true, false},
        {"link to a library outside", "plugins/link.so", true, false},
        {"folder link leading outside", "sub/out/other.so", true, false},
        {"missing", "plugins/none.so", true, false},
        {"inside", good, true, true},
        {"inside, roundabout", "plugins/../plugins/good.so", true, true},
        {"inside, Windows separators", "plugins\\good.so", true, true},
    };
    for (const PathCase& path : cases) {
        SCOPED_TRACE(path.title);
        if (!links && std::string(path.title).find("link") != std::string::npos) {
            continue; // no symbolic links on this system
        }
        // Every row registers the name P, and the first descriptor of a name wins, so a shared
        // system would keep testing the first path it accepted.
        PluginSystem system(folder.Path());
        LogCapture log;
        EXPECT_EQ(system.RegisterPlugin(Descriptor("P", path.libraryPath)), path.registers);
        if (!path.registers) {
            EXPECT_TRUE(log.Contains("library path leaves the game folder"));
            continue;
        }
        EXPECT_EQ(system.LoadPlugin("P"), path.loads);
        if (!path.loads) {
            EXPECT_EQ(system.FindPlugin("P")->lastError, "Failed to load library");
            EXPECT_TRUE(log.Contains("LoadLibrary failed (error 0): " + path.libraryPath + " ("));
            EXPECT_TRUE(log.Contains("Failed to load library for plugin: P"));
        }
    }
    // Whichever way a row pointed at the outside library, not one of its counted functions may
    // have run.
    EXPECT_EQ(outside.Calls("plugins/other.so"), (std::array<int, 4>{0, 0, 0, 0}));
}

} // namespace
} // namespace Orvek::Plugin
