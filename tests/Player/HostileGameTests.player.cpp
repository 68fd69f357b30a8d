// The real player on hostile loose games: each one is refused piece by piece with its reason in "orvek.log",
// and the player keeps running and closes on request with exit code 0.
// The Windows player under Wine plays each of them that has a Windows form, one at a time (WindowsPlayer.h).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "WindowsPlayer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kSampleGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "samples" / "game";

json ReadJson(const fs::path& path)
{
    std::ifstream file(path);
    return json::parse(file);
}

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// Edits the sample's start scene in place.
void EditScene(const fs::path& game, const std::function<void(json&)>& edit)
{
    const fs::path path = game / "scenes/courtyard.json";
    json scene = ReadJson(path);
    edit(scene);
    WriteText(path, scene.dump());
}

/// Gives the sample's ground a base colour texture.
void TextureTheGround(const fs::path& game, const std::string& texturePath)
{
    EditScene(game, [&](json& scene) { scene["entities"][2]["material"]["baseColorTexturePath"] = texturePath; });
}

/// Puts a script of class className on the sample's tower in place of its spinner.
void ScriptTheTower(const fs::path& game, const std::string& scriptPath, const std::string& className)
{
    EditScene(game, [&](json& scene) {
        scene["entities"][4]["scriptComponent"]["scripts"] =
            json::array({{{"path", scriptPath}, {"class", className}, {"enabled", true}}});
    });
}

void SetManifest(const fs::path& game, const std::function<void(json&)>& edit)
{
    json manifest = ReadJson(game / "game.manifest");
    edit(manifest);
    WriteText(game / "game.manifest", manifest.dump());
}

struct HostileCase {
    const char* name;
    std::function<void(const fs::path&)> make; ///< turns a copy of the sample game into the hostile one
    std::vector<std::string> logged;           ///< lines "orvek.log" must hold
    const char* noWindowsForm = nullptr;       ///< why the Windows player cannot be given this game
};

// Test output names the game, not the bytes of its case.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

constexpr const char* kNoFifoOnWindows = "a FIFO: Windows has no named pipe in a folder, only under \\\\.\\pipe\\";

std::vector<HostileCase> HostileCases()
{
    return {
        {"texture wider than the device allows",
         [](const fs::path& game) {
             const std::vector<uint8_t> row(16385 * 4, 180);
             fs::create_directories(game / "textures");
             ASSERT_NE(stbi_write_png((game / "textures/wide.png").c_str(), 16385, 1, 4, row.data(), 0), 0);
             TextureTheGround(game, "textures/wide.png");
         },
         {"Image too large for the device: textures/wide.png (16385x1, limit 16384x16384)",
          "Failed to load texture (will not retry): textures/wide.png"}},
        {"texture that would decode past the budget",
         [](const fs::path& game) {
             std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x2e\xe0\0\0\x2e\xe0\x08\x06\0\0\0\0\0\0\0", 33);
             WriteText(game / "textures/huge.png", png);
             TextureTheGround(game, "textures/huge.png");
         },
         {"Image of 12000x12000 pixels is above the decode budget of 256 MiB",
          "Failed to load texture (will not retry): textures/huge.png"}},
        {"texture path naming a FIFO",
         [](const fs::path& game) {
             fs::create_directories(game / "textures");
             ASSERT_EQ(::mkfifo((game / "textures/pipe.png").c_str(), 0644), 0);
             TextureTheGround(game, "textures/pipe.png");
         },
         {"/textures/pipe.png: not a regular file", "Failed to load image: textures/pipe.png"},
         kNoFifoOnWindows},
        {"seventy thousand mesh entities",
         [](const fs::path& game) {
             EditScene(game, [](json& scene) {
                 const json vertex = {{"position", {0, 0, 0}}, {"normal", {0, 0, 1}}};
                 json triangle = {{"vertices", {vertex, vertex, vertex}}, {"indices", {0, 1, 2}}};
                 triangle["vertices"][1]["position"] = {0.02, 0, 0};
                 triangle["vertices"][2]["position"] = {0, 0.02, 0};
                 for (int i = 0; i < 70000; ++i) {
                     scene["entities"].push_back(
                         {{"id", 1000 + i},
                          {"transform",
                           {{"position", {(i % 300) * 0.03 - 4.5, (i / 300) * 0.03, 0}}, {"scale", {1, 1, 1}}}},
                          {"mesh", triangle}});
                 }
             });
         },
         {"Splash screen ended, game loaded"}},
        {"script that recurses forever",
         [](const fs::path& game) {
             WriteText(game / "scripts/Deep.as", "class Deep { int Down(int n) { return Down(n + 1) + 1; }\n"
                                                 "  void OnUpdate(float dt) { Down(0); } }");
             ScriptTheTower(game, "scripts/Deep.as", "Deep");
         },
         {"Stack overflow"}},
        {"listener that sends its own event in a loop",
         [](const fs::path& game) {
             WriteText(game / "scripts/Storm.as", "void OnStorm(const string &in name) { for (int i = 0; i < 100; i++) "
                                                  "Events_Send(\"storm\", EventData()); }\n"
                                                  "class Storm { void OnStart() { Events_Listen(\"storm\", OnStorm); "
                                                  "Events_Send(\"storm\", EventData()); } }");
             ScriptTheTower(game, "scripts/Storm.as", "Storm");
         },
         {"Script exceeded instruction limit (1000000)"}},
        {"script path naming a folder",
         [](const fs::path& game) {
             fs::create_directories(game / "scripts/Folder.as");
             ScriptTheTower(game, "scripts/Folder.as", "Folder");
         },
         {"/scripts/Folder.as: not a regular file", "Failed to create instance of Folder"}},
        {"start scene naming a folder",
         [](const fs::path& game) { SetManifest(game, [](json& m) { m["startScene"] = "scenes"; }); },
         {"scenes: not a regular file", "Failed to read scene from disk: "}},
        {"start scene naming a FIFO",
         [](const fs::path& game) {
             ASSERT_EQ(::mkfifo((game / "scenes/pipe.json").c_str(), 0644), 0);
             SetManifest(game, [](json& m) { m["startScene"] = "scenes/pipe.json"; });
         },
         {"scenes/pipe.json: not a regular file", "Failed to read scene from disk: "},
         kNoFifoOnWindows},
        {"start scene naming /dev/zero",
         [](const fs::path& game) { SetManifest(game, [](json& m) { m["startScene"] = "/dev/zero"; }); },
         {"refusing path outside the content folder: /dev/zero", "Failed to read scene from disk: /dev/zero"}},
        {"texture and script paths outside the game's folder",
         [](const fs::path& game) {
             WriteText(game.parent_path() / "outside.png", "not the game's");
             TextureTheGround(game, "../outside.png");
             ScriptTheTower(game, "/etc/hostname", "Host");
         },
         {"refusing path outside the content folder: ../outside.png",
          "Failed to load texture (will not retry): ../outside.png",
          "refusing path outside the content folder: /etc/hostname", "Failed to create instance of Host"}},
        {"accessibility file that is a folder",
         [](const fs::path& game) {
             fs::remove(game / "accessibility.json");
             fs::create_directories(game / "accessibility.json");
         },
         {"accessibility.json: not a regular file", "No accessibility.json found — using defaults"}},
        {"manifest numbers out of range",
         [](const fs::path& game) {
             SetManifest(game, [](json& m) {
                 m["windowWidth"] = 1e30;
                 m["frameSettings"]["targetFrameRate"] = -1;
             });
         },
         {"Game: Orvek Courtyard (4294967295x900, Uncapped FPS, VSync: ON)"}},
        {"log files planted as links",
         [](const fs::path& game) {
             WriteText(game.parent_path() / "precious.txt", "precious");
             fs::create_symlink(game.parent_path() / "precious.txt", game / "orvek.log.old");
             fs::create_symlink(game.parent_path() / "precious.txt", game / "orvek_crash.txt");
             fs::create_symlink(game.parent_path() / "precious.txt", game / "orvek_crash.dmp");
         },
         {"Splash screen ended, game loaded"},
         "links: Wine 8 shows a host link to a Windows program as the file it names, and makes no Windows link"},
    };
}

/// Starts the player on the hostile game, plays it a moment and closes it: each line is logged, the exit code
/// is 0 and a file the game's links named is untouched.
void PlayRefusedGame(const HostileCase& hostile, const PlayerTesting::PlayerBinary& binary)
{
    PlayerTesting::GameRun run(kSampleGame, false, hostile.make, binary);
    PlayerProcess& player = run.Player();
    // Wine's first start in a prefix sets it up.
    ASSERT_TRUE(run.Start(PlayerTesting::RunsUnderWine(binary) ? 120.0 : 60.0));
    // The splash ends (with the scene or without it), Enter starts the game from the main menu and a few
    // frames run before the close.
    EXPECT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
    bool started = false;
    player.Tool("key Return", started);
    EXPECT_TRUE(started);
    for (const std::string& line : hostile.logged) {
        EXPECT_TRUE(PlayerTesting::WaitForHostLog(player, line, 30.0)) << line << "\n" << player.Log();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(run.Close(120.0));
    // The game's links point beside its folder.
    std::ifstream precious(run.Folder().parent_path() / "precious.txt");
    if (precious) {
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
    }
}

// One test per game, each on its own display, so the games load side by side.
class HostileGameCaseTest : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        if (!PlayerTesting::HaveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
    }
};

TEST_P(HostileGameCaseTest, TheGameIsRefusedWithItsReasonAndThePlayerClosesCleanly)
{
    PlayRefusedGame(GetParam(), PlayerTesting::BuiltPlayer());
}

// The same games for the Windows player under Wine, one at a time.
class WindowsPlayerHostileGameCaseTest : public PlayerTesting::WindowsPlayerFixture,
                                         public ::testing::WithParamInterface<HostileCase> {};

TEST_P(WindowsPlayerHostileGameCaseTest, TheGameIsRefusedWithItsReasonAndThePlayerClosesCleanly)
{
    if (GetParam().noWindowsForm != nullptr) {
        GTEST_SKIP() << "no Windows form: " << GetParam().noWindowsForm;
    }
    PlayRefusedGame(GetParam(), binary);
}

/// The case's words as one name: "start scene naming /dev/zero" is StartSceneNamingDevZero.
std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            wordStart = false;
        } else if (*c != '\'') {
            wordStart = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryHostileGame, HostileGameCaseTest, ::testing::ValuesIn(HostileCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(EveryHostileGame, WindowsPlayerHostileGameCaseTest, ::testing::ValuesIn(HostileCases()),
                         CaseName);

} // namespace
