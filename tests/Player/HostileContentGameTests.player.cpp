// The real player on loose games whose content or user files are hostile: fonts and sound headers that lie,
// a save nested 100,000 deep, a behaviour tree with 200,000 children, 60,000 scripted entities, and two
// players sharing one save folder. Each game says why in "orvek.log", keeps running, leaves the user's files
// as they were and closes on request within seconds with exit code 0.
// The Windows player under Wine plays the same games, one at a time (WindowsPlayer.h).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "PrivateDisplay.h"
#include "Support/Sanitizers.h"
#include "Support/TempFolder.h"
#include "WindowsPlayer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using PlayerTesting::PlayerBinary;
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

/// What a case does to the game's folder and the folder where its player keeps the user's saves.
using GameEdit = std::function<void(const fs::path& game, const fs::path& saves)>;

struct HostileCase {
    const char* name;                ///< the test's name
    GameEdit make;                   ///< turns a copy of the sample game into the hostile one
    std::vector<std::string> logged; ///< lines "orvek.log" must hold
    double splashSeconds = 120.0;    ///< how long the load may take
    GameEdit check = {};             ///< what must hold of the game's and the user's files afterwards
};

// Test output names the game, not the bytes of its case.
void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

const std::string& DeepSave()
{
    static const std::string text = R"({"sceneStates": {"scenes/courtyard.json": {"entities": )" +
                                    std::string(100000, '[') + std::string(100000, ']') + "}}}";
    return text;
}

std::vector<HostileCase> HostileCases()
{
    return {
        {"FontsWhoseTablesLiePastTheEndOfTheFile",
         [](const fs::path& game, const fs::path&) {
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
          "TextRasterizer: Refused font file fonts/forged.ttf: table '"}},
        {"AmbientSoundWhoseFlacHeaderDeclaresZeroHertz",
         [](const fs::path& game, const fs::path&) {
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
        {"SaveSlotNestedAHundredThousandArraysDeepThatAScriptLoads",
         [](const fs::path& game, const fs::path& saves) {
             WriteBytes(saves / "slot_00.orvsave", DeepSave());
             WriteBytes(game / "scripts/DeepLoad.as",
                        "class DeepLoad { int frame = 0; void OnUpdate(float dt) { if (++frame == 3) "
                        "Debug_Log(\"DeepLoad loaded: \" + SaveGame_FromSlot(0)); } }");
             AddEntity(game, {{"scriptComponent", ScriptRecord("scripts/DeepLoad.as", "DeepLoad")}});
         },
         {"TieredSaveSystem: Load failed: the document nests deeper than 512 levels", "DeepLoad loaded: false"},
         120.0,
         [](const fs::path&, const fs::path& saves) { EXPECT_EQ(ReadText(saves / "slot_00.orvsave"), DeepSave()); }},
        {"TemporariesThatSavesCutShortByAKillLeft",
         [](const fs::path&, const fs::path& saves) {
             // One a minute old belongs to no save still under way; a younger one may, and what is not a
             // temporary of a save is the user's.
             const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
             for (const char* name : {"slot_00.orvsave.Ab3xZ9.tmp", "notes.tmp"}) {
                 WriteBytes(saves / name, std::string(40000, 'x'));
                 fs::last_write_time(saves / name, old);
             }
             WriteBytes(saves / "meta.orvsave.k2m9qz.tmp", "{}");
         },
         {"Removed 1 temporary files of interrupted saves from "},
         120.0,
         [](const fs::path&, const fs::path& saves) {
             EXPECT_FALSE(fs::exists(saves / "slot_00.orvsave.Ab3xZ9.tmp"));
             EXPECT_TRUE(fs::exists(saves / "notes.tmp"));
             EXPECT_TRUE(fs::exists(saves / "meta.orvsave.k2m9qz.tmp"));
         }},
        {"BehaviourTreeWithAParallelNodeOverTwoHundredThousandChildren",
         [](const fs::path& game, const fs::path&) {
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
        {"SixtyThousandEntitiesWithTheSameScript",
         [](const fs::path& game, const fs::path&) {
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

/// What these tests lack on this machine; empty when nothing.
std::string MissingForHostileContent()
{
    if (!PlayerTesting::HaveDisplay()) {
        return "no X display";
    }
    if (!fs::exists(kSystemFont)) {
        return std::string("font missing: ") + kSystemFont;
    }
    return {};
}

/// Closes the window and expects the exit code 0 within a few seconds, however busy the game is.
void CloseQuickly(PlayerProcess& player)
{
    bool ok = false;
    const auto asked = std::chrono::steady_clock::now();
    player.Tool("close", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(player.WaitForExit(60.0), 0) << player.Log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(seconds, 15.0) << "the window closed late";
}

/// Plays the hostile game with the given player until each line is logged, then closes it.
void PlayHostileGame(const HostileCase& hostile, const PlayerBinary& binary)
{
    PlayerTesting::GameRun run(
        kSampleGame, false,
        [&hostile, &binary](const fs::path& game) {
            hostile.make(game, PlayerTesting::SaveFolder(binary, game, PlayerTesting::GameTitle(game)));
        },
        binary);
    PlayerProcess& player = run.Player();
    // Under Wine the Windows build (-O1) makes its script instances some two and a half times slower.
    const double splashSeconds = hostile.splashSeconds * (PlayerTesting::RunsUnderWine(binary) ? 2.5 : 1.0);
    ASSERT_TRUE(run.Play(splashSeconds));
    for (const std::string& line : hostile.logged) {
        EXPECT_TRUE(PlayerTesting::WaitForHostLog(player, line, 30.0)) << line << "\n" << player.Log();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    CloseQuickly(player);
    EXPECT_EQ(player.Log().find("[FATAL]"), std::string::npos);
    if (hostile.check) {
        hostile.check(run.Folder(), run.Saves());
    }
}

/// Two players of one game share the save folder (one user, two windows) and save slot 0 and the meta values
/// every frame, while this reads the slot. shareSaves makes the second game's saves the first one's and names the
/// folder below which each game has its own.
void SaveTogether(const PlayerBinary& binary, const std::function<fs::path(const fs::path (&games)[2])>& shareSaves)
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
    const fs::path saves = shareSaves(games) / "Savers";
    const fs::path slot = saves / "slot_00.orvsave";

    PlayerProcess first(games[0], binary);
    PlayerProcess second(games[1], binary);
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
    EXPECT_TRUE(json::parse(ReadText(saves / "meta.orvsave"), nullptr, false).is_object());
    EXPECT_FALSE(fs::exists(saves / "meta.orvsave.bad"));
}

/// A game of one scene: a camera at (0, 0, 3) looking along -z, a light shining the same way, a script that logs
/// "FrameWatch: frame N" every 30th frame, and the given entities (ids from 10).
void WriteWatchedGame(const fs::path& game, json entities)
{
    WriteBytes(game / "game.manifest", R"({"windowTitle": "Watched", "windowWidth": 320, "windowHeight": 240,
        "startScene": "scenes/watched.json", "frameSettings": {"targetFrameRate": 60}})");
    WriteBytes(game / "scripts/FrameWatch.as", R"(class FrameWatch { int frame = 0;
        void OnUpdate(float dt) { if (++frame % 30 == 0) { Debug_Log("FrameWatch: frame " + frame); } } })");
    json scene = {{"formatVersion", 1}, {"version", "1.0"}};
    scene["entities"] =
        json::array({{{"id", 1}, {"transform", {{"position", {0, 0, 3}}}}, {"camera", {{"isActive", true}}}},
                     {{"id", 2}, {"transform", {{"position", {0, 0, 5}}}}, {"light", {{"type", 0}}}},
                     {{"id", 3},
                      {"transform", json::object()},
                      {"scriptComponent", ScriptRecord("scripts/FrameWatch.as", "FrameWatch")}}});
    int id = 10;
    for (json& entity : entities) {
        entity["id"] = id++;
        scene["entities"].push_back(std::move(entity));
    }
    WriteBytes(game / "scenes/watched.json", scene.dump());
}

/// Starts the player on a watched game under its own display.
struct WatchedPlayer {
    explicit WatchedPlayer(const fs::path& game) : player(game, PlayerTesting::BuiltPlayer()) {}
    /// Starts the display and the player and presses New Game.
    ::testing::AssertionResult Play()
    {
        if (!display.Start()) {
            return ::testing::AssertionFailure() << "Xvfb could not be started";
        }
        player.UseDisplay(display.Name());
        return PlayerTesting::StartAndPlay(player);
    }
    PlayerTesting::PrivateDisplay display;
    PlayerProcess player;
};

TEST(HostileContentGameTest, TwoThousandFluidVolumesTakeTurnsAndFramesKeepComing)
{
    if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Orvek::Testing::TempFolder temp;
    const fs::path game = temp / "game";
    json volumes = json::array();
    for (int i = 0; i < 2000; ++i) {
        volumes.push_back({{"transform", {{"position", {(i % 50) * 12 - 300, (i / 50) * 12 - 240, -200}}}},
                           {"fluidVolume", {{"dimension", 0}, {"gridSize", 48}, {"solverIterations", 100}}}});
    }
    WriteWatchedGame(game, std::move(volumes));
    WatchedPlayer watched(game);
    ASSERT_TRUE(watched.Play());
    PlayerProcess& player = watched.player;
    // Each volume alone steps in milliseconds; all of them in one frame would take many seconds.
    ASSERT_TRUE(WaitForLog(player, "FrameWatch: frame 30", 120.0)) << player.Log();
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForLog(player, "FrameWatch: frame 60", 60.0)) << player.Log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_LT(seconds / 30.0, 0.5 * Orvek::Testing::kSanitizerTimeFactor) << "seconds per frame";
    CloseQuickly(player);
    const std::string log = player.Log();
    EXPECT_EQ(PlayerTesting::CountOf(log, "fluid volumes wait for their turn"), 1u) << log;
    EXPECT_NE(log.find("FluidSystem: 1992 of 2000 fluid volumes wait for their turn"), std::string::npos)
        << "eight of them fit in a frame";
    EXPECT_EQ(log.find("[FATAL]"), std::string::npos);
}

TEST(HostileContentGameTest, FourHundredLargeFluidVolumesHoldTheGridsOfSixtyFourAndTheRestStayIdle)
{
    if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Orvek::Testing::TempFolder temp;
    const fs::path game = temp / "game";
    // Each grid would take 5 MB: all of them some 2 GB.
    json volumes = json::array();
    for (int i = 0; i < 400; ++i) {
        volumes.push_back({{"transform", {{"position", {(i % 20) * 12 - 120, (i / 20) * 12 - 120, -200}}}},
                           {"fluidVolume", {{"dimension", 1}, {"gridSize", 48}}}});
    }
    WriteWatchedGame(game, std::move(volumes));
    WatchedPlayer watched(game);
    ASSERT_TRUE(watched.Play());
    PlayerProcess& player = watched.player;
    ASSERT_TRUE(WaitForLog(player, "FrameWatch: frame 30", 120.0)) << player.Log();
    const long kilobytes = PlayerTesting::ResidentKilobytes(player.Pid());
    CloseQuickly(player);
    const std::string log = player.Log();
    EXPECT_NE(log.find("FluidSystem: 336 fluid volumes stay idle without a grid"), std::string::npos) << log;
    EXPECT_EQ(PlayerTesting::CountOf(log, "stay idle without a grid"), 1u);
    if (!Orvek::Testing::kAddressSanitizer) {
        EXPECT_LT(kilobytes, 1200L * 1024) << "the grids of 64 volumes are some 320 MB";
    }
    EXPECT_EQ(log.find("[FATAL]"), std::string::npos);
}

TEST(HostileContentGameTest, ATextWhoseFontIsMissingShowsItsBackgroundAndTheGameRunsOn)
{
    if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Orvek::Testing::TempFolder temp;
    const fs::path game = temp / "game";
    // A sign filling the view: green background, the text in red in a font the game lacks.
    const json quad = {{"vertices",
                        {{{"position", {-3, -3, 0}}, {"normal", {0, 0, 1}}, {"uv", {0, 1}}},
                         {{"position", {3, -3, 0}}, {"normal", {0, 0, 1}}, {"uv", {1, 1}}},
                         {{"position", {3, 3, 0}}, {"normal", {0, 0, 1}}, {"uv", {1, 0}}},
                         {{"position", {-3, 3, 0}}, {"normal", {0, 0, 1}}, {"uv", {0, 0}}}}},
                       {"indices", {0, 1, 2, 2, 3, 0}}};
    WriteWatchedGame(game, json::array({{{"transform", {{"position", {0, 0, 0}}}},
                                         {"material", {{"baseColor", {1, 1, 1}}}},
                                         {"mesh", quad},
                                         {"text",
                                          {{"text", "WWWW WWWW"},
                                           {"fontPath", "fonts/missing.ttf"},
                                           {"fontSize", 60},
                                           {"wrapWidth", 128},
                                           {"textureWidth", 128},
                                           {"textureHeight", 128},
                                           {"textColor", {1, 0, 0}},
                                           {"bgColor", {0, 1, 0}}}}}}));
    WatchedPlayer watched(game);
    ASSERT_TRUE(watched.Play());
    PlayerProcess& player = watched.player;
    EXPECT_TRUE(WaitForLog(player, "TextRasterizer: Failed to open font file: fonts/missing.ttf", 30.0))
        << player.Log();
    EXPECT_TRUE(WaitForLog(player, "FrameWatch: frame 120", 60.0)) << "the game runs on\n" << player.Log();
    Orvek::DecodedImage shot;
    const auto background = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour centre = PlayerTesting::RegionMean(image, 0.3, 0.3, 0.4, 0.4);
        return centre.g > 60.0 && centre.g > 4.0 * centre.r;
    };
    EXPECT_TRUE(PlayerTesting::ScreenshotUntil(player, temp / "sign.png", background, shot))
        << "the sign shows its green background and no red text";
    CloseQuickly(player);
    EXPECT_EQ(player.Log().find("[FATAL]"), std::string::npos);
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

// One test per game, each on its own display, so the slow loads run side by side.
class HostileContentCaseTest : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override
    {
        if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
    }
};

TEST_P(HostileContentCaseTest, TheGameSaysWhyKeepsTheUsersFilesAndClosesWithinSeconds)
{
    PlayHostileGame(GetParam(), PlayerTesting::BuiltPlayer());
}

INSTANTIATE_TEST_SUITE_P(EveryHostileGame, HostileContentCaseTest, ::testing::ValuesIn(HostileCases()), CaseName);

TEST(HostileContentGameTest, TwoPlayersSavingEveryFrameIntoOneFolderLoseNoSaveAndNeverShowAHalfOne)
{
    if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // Each game folder holds its player's save folder: the second one's is a link to the first one's.
    SaveTogether(PlayerTesting::BuiltPlayer(), [](const fs::path(&games)[2]) {
        fs::create_directories(games[0] / "orvek/saves");
        fs::create_directory_symlink(games[0] / "orvek", games[1] / "orvek");
        return games[0] / "orvek/saves";
    });
}

// The same games for the Windows player under Wine, one at a time.
class WindowsPlayerHostileContentGameTest : public PlayerTesting::WindowsPlayerFixture {
protected:
    void SetUp() override
    {
        if (const std::string missing = MissingForHostileContent(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        WindowsPlayerFixture::SetUp();
    }
};

class WindowsPlayerHostileContentCaseTest : public WindowsPlayerHostileContentGameTest,
                                            public ::testing::WithParamInterface<HostileCase> {};

TEST_P(WindowsPlayerHostileContentCaseTest, TheGameSaysWhyKeepsTheUsersFilesAndClosesWithinSeconds)
{
    PlayHostileGame(GetParam(), binary);
}

INSTANTIATE_TEST_SUITE_P(EveryHostileGame, WindowsPlayerHostileContentCaseTest, ::testing::ValuesIn(HostileCases()),
                         CaseName);

TEST_F(WindowsPlayerHostileContentGameTest, TwoPlayersSavingEveryFrameIntoOneFolderLoseNoSaveAndNeverShowAHalfOne)
{
    // Every player of the prefix saves in its user's roaming folder.
    SaveTogether(binary, [this](const fs::path(&)[2]) { return binary.saves; });
}

} // namespace
