// The real player on loose games whose content or user files are hostile: fonts and sound headers that lie,
// a save nested 100,000 deep, a behaviour tree with 200,000 children, 60,000 scripted entities, and two
// players sharing one save folder. Each game says why in "orvek.log", keeps running, leaves the user's files
// as they were and closes on request within seconds with exit code 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PrivateDisplay.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using PlayerTesting::PlayerProcess;
using PlayerTesting::ReadText;
using PlayerTesting::WaitForLog;

const fs::path kSampleGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "samples" / "game";
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Edits the sample's start scene in place.
void EditScene(const fs::path& game, const std::function<void(json&)>& edit)
{
    const fs::path path = game / "scenes/courtyard.json";
    json scene = json::parse(ReadText(path));
    edit(scene);
    WriteBytes(path, scene.dump());
}

/// Adds an entity with the given records to the sample's start scene.
void AddEntity(const fs::path& game, json entity)
{
    EditScene(game, [&](json& scene) {
        entity["id"] = 900 + scene["entities"].size();
        scene["entities"].push_back(std::move(entity));
    });
}

json ScriptRecord(const std::string& path, const std::string& className)
{
    return {{"scripts", json::array({{{"path", path}, {"class", className}, {"enabled", true}}})}};
}

/// A FLAC file's marker and stream info with the given rate, and no audio.
std::string FlacHeader(uint32_t sampleRate)
{
    std::string bytes("fLaC\x80\0\0\x22\x10\0\x10\0\0\0\0\0\0\0", 18);
    const uint64_t packed = (uint64_t(sampleRate) << 44) | (uint64_t(1) << 41) | (uint64_t(15) << 36) | 44100;
    for (int i = 7; i >= 0; --i) {
        bytes.push_back(static_cast<char>(packed >> (8 * i)));
    }
    return bytes + std::string(16, '\0');
}

/// The font with the offset of its fourth table moved to the end of the file.
std::string FontWithATablePastItsEnd(std::string font)
{
    const std::size_t entry = 12 + 16 * 3 + 8;
    const uint32_t past = static_cast<uint32_t>(font.size());
    for (int i = 0; i < 4; ++i) {
        font[entry + std::size_t(i)] = static_cast<char>(past >> (8 * (3 - i)));
    }
    return font;
}

struct HostileCase {
    const char* name;
    std::function<void(const fs::path&)> make;       ///< turns a copy of the sample game into the hostile one
    std::vector<std::string> logged;                 ///< lines "orvek.log" must hold
    double splashSeconds = 120.0;                    ///< how long the load may take
    std::function<void(const fs::path&)> check = {}; ///< what must hold of the game's files afterwards
};

const std::string& DeepSave()
{
    static const std::string text = R"({"sceneStates": {"scenes/courtyard.json": {"entities": )" +
                                    std::string(100000, '[') + std::string(100000, ']') + "}}}";
    return text;
}

std::vector<HostileCase> HostileCases()
{
    return {
        {"text in fonts whose tables lie past the end of the file",
         [](const fs::path& game) {
             const std::string font = ReadText(kSystemFont);
             WriteBytes(game / "fonts/tenth.ttf", font.substr(0, font.size() / 10));
             WriteBytes(game / "fonts/forged.ttf", FontWithATablePastItsEnd(font));
             // The text is drawn on the tower's mesh, so each is a copy of the tower with a text.
             EditScene(game, [](json& scene) {
                 for (const char* path : {"fonts/tenth.ttf", "fonts/forged.ttf"}) {
                     json entity = scene["entities"][4];
                     entity.erase("scriptComponent");
                     entity["id"] = 900 + scene["entities"].size();
                     entity["text"] = {{"text", "Hello"},
                                       {"fontPath", path},
                                       {"fontSize", 24},
                                       {"textureWidth", 128},
                                       {"textureHeight", 32}};
                     scene["entities"].push_back(std::move(entity));
                 }
             });
         },
         {"TextRasterizer: Refused font file fonts/tenth.ttf: table '",
          "TextRasterizer: Refused font file fonts/forged.ttf: table '",
          "TextRasterizer: Using fallback font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf for fonts/tenth.ttf"}},
        {"ambient sound whose FLAC header declares 0 Hz",
         [](const fs::path& game) {
             WriteBytes(game / "sounds/zero.flac", FlacHeader(0));
             EditScene(game, [](json& scene) {
                 for (json& entity : scene["entities"]) {
                     if (entity.contains("audioSource")) {
                         entity["audioSource"]["clipPath"] = "sounds/zero.flac";
                     }
                 }
             });
         },
         {"SimpleAudio: Refused audio file 'sounds/zero.flac': FLAC header declares 0 Hz",
          "Failed to play audio 'sounds/zero.flac' (error -10)"}},
        {"save slot nested 100,000 arrays deep that a script loads",
         [](const fs::path& game) {
             WriteBytes(game / "orvek/saves/slot_00.orvsave", DeepSave());
             WriteBytes(game / "scripts/DeepLoad.as",
                        "class DeepLoad { int frame = 0; void OnUpdate(float dt) { if (++frame == 3) "
                        "Debug_Log(\"DeepLoad loaded: \" + SaveGame_FromSlot(0)); } }");
             AddEntity(game, {{"scriptComponent", ScriptRecord("scripts/DeepLoad.as", "DeepLoad")}});
         },
         {"TieredSaveSystem: Load failed: the document nests deeper than 512 levels", "DeepLoad loaded: false"},
         120.0,
         [](const fs::path& game) { EXPECT_EQ(ReadText(game / "orvek/saves/slot_00.orvsave"), DeepSave()); }},
        {"behaviour tree with a parallel node over 200,000 children",
         [](const fs::path& game) {
             constexpr uint32_t kChildren = 200000;
             json nodes = json::array();
             json links = json::array();
             json meta = json::array();
             nodes.push_back({{"id", 1}, {"outputs", {{{"id", 11}, {"nodeId", 1}}}}});
             nodes.push_back(
                 {{"id", 2}, {"inputs", {{{"id", 20}, {"nodeId", 2}}}}, {"outputs", {{{"id", 21}, {"nodeId", 2}}}}});
             links.push_back({{"id", 1}, {"startPinId", 11}, {"endPinId", 20}});
             meta.push_back({{"nodeId", 1}, {"nodeType", 0}});
             meta.push_back({{"nodeId", 2}, {"nodeType", 3}});
             for (uint32_t i = 0; i < kChildren; ++i) {
                 const uint32_t id = 3 + i;
                 nodes.push_back({{"id", id}, {"position", {0, i}}, {"inputs", {{{"id", id * 10}, {"nodeId", id}}}}});
                 links.push_back({{"id", 2 + i}, {"startPinId", 21}, {"endPinId", id * 10}});
                 meta.push_back({{"nodeId", id}, {"nodeType", 17}});
             }
             AddEntity(game,
                       {{"transform", {{"position", {0, 0, 0}}}},
                        {"behaviorTree",
                         {{"rootNodeId", 1}, {"graph", {{"nodes", nodes}, {"links", links}}}, {"nodeMeta", meta}}}});
         },
         {"needed more than 10000 node visits in one tick"},
         300.0}, // a scene of 35 MB
        {"sixty thousand entities with the same script",
         [](const fs::path& game) {
             WriteBytes(game / "scripts/Crowd.as",
                        "class Crowd { uint64 _entityId = 0; [Property] float speed = 1.5f;\n"
                        "  void OnUpdate(float dt) { speed += dt; } }");
             EditScene(game, [](json& scene) {
                 for (int i = 0; i < 60000; ++i) {
                     scene["entities"].push_back({{"id", 1000 + i},
                                                  {"transform", {{"position", {i % 300, i / 300, -50}}}},
                                                  {"scriptComponent", ScriptRecord("scripts/Crowd.as", "Crowd")}});
                 }
             });
         },
         {"All scripts initialized"},
         120.0}, // about 50 s under a load of 35 on this machine; without one module per file it never ends
    };
}

class HostileContentGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlayerTesting::HaveDisplay()) {
            GTEST_SKIP() << "no X display";
        }
        if (!fs::exists(kSystemFont)) {
            GTEST_SKIP() << "font missing: " << kSystemFont;
        }
    }

    /// Closes the window and expects the exit code 0 within a few seconds, however busy the game is.
    static void CloseQuickly(PlayerProcess& player)
    {
        bool ok = false;
        const auto asked = std::chrono::steady_clock::now();
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0) << player.Log();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(seconds, 15.0) << "the window closed late";
    }
};

TEST_F(HostileContentGameTest, EveryHostileGameSaysWhyKeepsTheUsersFilesAndClosesWithinSeconds)
{
    PlayerTesting::PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
    for (const HostileCase& hostile : HostileCases()) {
        SCOPED_TRACE(hostile.name);
        Orvek::Testing::TempFolder temp;
        const fs::path game = temp / "game";
        fs::copy(kSampleGame, game, fs::copy_options::recursive);
        hostile.make(game);
        PlayerProcess player(game);
        player.UseDisplay(display.Name());
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player, hostile.splashSeconds));
        for (const std::string& line : hostile.logged) {
            EXPECT_TRUE(WaitForLog(player, line, 30.0)) << line << "\n" << player.Log();
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CloseQuickly(player);
        EXPECT_EQ(player.Log().find("[FATAL]"), std::string::npos);
        if (hostile.check) {
            hostile.check(game);
        }
    }
}

// Two players of one game share the save folder (one user, two windows) and save slot 0 and the meta
// values every frame, while this test reads the slot.
TEST_F(HostileContentGameTest, TwoPlayersSavingEveryFrameIntoOneFolderLoseNoSaveAndNeverShowAHalfOne)
{
    PlayerTesting::PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
    Orvek::Testing::TempFolder temp;
    const fs::path games[2] = {temp / "first", temp / "second"};
    for (const fs::path& game : games) {
        fs::create_directories(game);
        WriteBytes(game / "game.manifest", R"({"windowTitle": "Savers", "windowWidth": 320, "windowHeight": 240,
            "startScene": "scenes/savers.json", "frameSettings": {"targetFrameRate": 60}})");
        WriteBytes(game / "scenes/savers.json", R"({"formatVersion": 1, "version": "1.0", "entities": [
            {"id": 1, "transform": {"position": [0, 0, 8]}, "camera": {"isActive": true}},
            {"id": 2, "transform": {}, "saveData": {"tier": 1},
             "scriptComponent": {"scripts": [{"path": "scripts/Saver.as", "class": "Saver", "enabled": true}]}}]})");
        WriteBytes(game / "scripts/Saver.as", R"(class Saver { int frame = 0;
            void OnUpdate(float dt) {
                Meta_SetInt("frame", ++frame); Meta_Save();
                if (!SaveGame_ToSlot(0)) { Debug_Log("Saver: slot 0 not saved"); }
                if (frame % 120 == 0) { Debug_Log("Saver: frame " + frame); } } })");
    }
    // The second player's save folder is the first one's.
    fs::create_directories(games[0] / "orvek/saves");
    fs::create_directory_symlink(games[0] / "orvek", games[1] / "orvek");
    const fs::path slot = games[0] / "orvek/saves/slot_00.orvsave";

    PlayerProcess first(games[0]);
    PlayerProcess second(games[1]);
    for (PlayerProcess* player : {&first, &second}) {
        player->UseDisplay(display.Name());
        ASSERT_TRUE(PlayerTesting::StartAndPlay(*player));
    }
    for (PlayerProcess* player : {&first, &second}) {
        ASSERT_TRUE(WaitForLog(*player, "Saver: frame 120", 60.0)) << player->Log();
    }
    int reads = 0;
    int bad = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
         std::chrono::steady_clock::now() < end; ++reads) {
        const json document = json::parse(ReadText(slot), nullptr, false);
        bad += !document.is_object() || !document.contains("sceneData");
    }
    EXPECT_EQ(bad, 0) << "of " << reads << " reads of the slot";
    for (PlayerProcess* player : {&first, &second}) {
        CloseQuickly(*player);
        const std::string log = player->Log();
        EXPECT_EQ(log.find("Saver: slot 0 not saved"), std::string::npos) << log;
        EXPECT_EQ(log.find("Write failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("LoadMeta failed"), std::string::npos) << log;
    }
    EXPECT_TRUE(json::parse(ReadText(games[0] / "orvek/saves/meta.orvsave"), nullptr, false).is_object());
    EXPECT_FALSE(fs::exists(games[0] / "orvek/saves/meta.orvsave.bad"));
}

} // namespace
