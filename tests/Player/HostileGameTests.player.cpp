// The real player on hostile loose games: each one is refused piece by piece with its reason in "orvek.log",
// and the player keeps running and closes on request with exit code 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

#include "PlayerProcess.h"
#include "PrivateDisplay.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using PlayerTesting::PlayerProcess;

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
};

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
         {"/textures/pipe.png: not a regular file", "Failed to load image: textures/pipe.png"}},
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
         {"scenes/pipe.json: not a regular file", "Failed to read scene from disk: "}},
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
         {"Splash screen ended, game loaded"}},
    };
}

class HostileGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlayerTesting::HaveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
    }

    static bool WaitForLog(const PlayerProcess& player, const std::string& text, double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (player.Log().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(HostileGameTest, EveryHostileGameIsRefusedWithItsReasonAndThePlayerClosesCleanly)
{
    PlayerTesting::PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
    for (const HostileCase& hostile : HostileCases()) {
        SCOPED_TRACE(hostile.name);
        Orvek::Testing::TempFolder temp;
        const fs::path game = temp / "game";
        fs::copy(kSampleGame, game, fs::copy_options::recursive);
        hostile.make(game);
        if (HasFatalFailure()) {
            return;
        }
        PlayerProcess player(game);
        player.UseDisplay(display.Name());
        ASSERT_TRUE(player.Start());
        ASSERT_TRUE(player.WaitForWindow(60.0));
        // The splash ends (with the scene or without it), Enter starts the game from the main menu and a few
        // frames run before the close.
        EXPECT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
        bool started = false;
        player.Tool("key Return", started);
        EXPECT_TRUE(started);
        for (const std::string& line : hostile.logged) {
            EXPECT_TRUE(WaitForLog(player, line, 30.0)) << line << "\n" << player.Log();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(120.0), 0) << player.Log();
        std::ifstream precious(temp / "precious.txt");
        if (precious) {
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
        }
    }
}

} // namespace
