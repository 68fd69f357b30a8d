// The Windows player under Wine: the sample game, a folder without a game, and the crash files (WindowsPlayer.h
// says how to run them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "SampleGameChecks.h"
#include "Support/TempFolder.h"
#include "WindowsPlayer.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::ReadText;
using PlayerTesting::WaitForLog;

const fs::path kSampleGame = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "samples" / "game";
const fs::path kContentGame = fs::path(ORVEK_TEST_FIXTURES) / "content-game";

/// Every occurrence of from in the file replaced by to; false when the file holds none.
bool ReplaceInFile(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = ReadText(file);
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        return false;
    }
    for (std::size_t next = at; next != std::string::npos; next = text.find(from, next + to.size())) {
        text.replace(next, from.size(), to);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return true;
}

// Names beyond ASCII: Latin letters outside the ANSI code page's ASCII half and Japanese ones outside it.
constexpr const char* kScene = "scenes/\u30b9\u30c6\u30fc\u30b81.json";
constexpr const char* kTexture = "textures/caf\u00e9.ppm";
constexpr const char* kImage = "textures/\u30de\u30bc\u30f3\u30bf.svg";
constexpr const char* kScript = "scripts/Gr\u00fc\u00dfer.as";
constexpr const char* kIncluded = "scripts/biblioth\u00e8que/gr\u00fc\u00dfe.as";
constexpr const char* kFolder = "Spieler caf\u00e9 \u30b9\u30c6\u30fc\u30b8";

/// The content fixture with its scene, texture, image, script and included script (and that one's folder)
/// under names beyond ASCII, and the game's data naming them so.
bool CopyWithNamesBeyondAscii(const fs::path& game, const fs::path& folder)
{
    std::error_code error;
    fs::copy(game, folder, fs::copy_options::recursive, error);
    const std::pair<std::string, std::string> renames[] = {
        {"scenes/textured.json", kScene},
        {"textures/green.ppm", kTexture},
        {"textures/magenta.svg", kImage},
        {"scripts/lib", "scripts/biblioth\u00e8que"},
        {"scripts/biblioth\u00e8que/greeting.as", kIncluded},
        {"scripts/Greeter.as", kScript},
    };
    for (const auto& [from, to] : renames) {
        fs::rename(folder / from, folder / to, error);
        if (error) {
            return false;
        }
    }
    return ReplaceInFile(folder / "game.manifest", "scenes/textured.json", kScene) &&
           ReplaceInFile(folder / "project.orvekproject", "scenes/textured.json", kScene) &&
           ReplaceInFile(folder / kScene, "textures/green.ppm", kTexture) &&
           ReplaceInFile(folder / kScene, "textures/magenta.svg", kImage) &&
           ReplaceInFile(folder / kScene, "scripts/Greeter.as", kScript) &&
           ReplaceInFile(folder / kScript, "lib/greeting.as", "biblioth\u00e8que/gr\u00fc\u00dfe.as");
}

/// What a player that stopped answering left: its exit code, its standard error and its crash report.
std::string Remains(PlayerProcess& player)
{
    const fs::path folder = player.Folder();
    return "exit code " + std::to_string(player.WaitForExit(1.0)) + " (-1: still running)\nstderr:\n" +
           ReadText(folder / "stderr.txt") + "\ncrash report:\n" + ReadText(folder / "orvek_crash.txt") + "\nlog:\n";
}

/// How often text holds needle.
std::ptrdiff_t CountOf(const std::string& text, const std::string& needle)
{
    std::ptrdiff_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

/// The text with each CR LF as a plain LF.
std::string WithoutCarriageReturns(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            plain += text[i];
        }
    }
    return plain;
}

class WindowsPlayerTest : public PlayerTesting::WindowsPlayerFixture {};

TEST_F(WindowsPlayerTest, SampleGameLooseAndPackedReachesItsMenuStartsWithEnterDrawsTheCourtyardAndClosesCleanly)
{
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder folder;
        ASSERT_TRUE(PlayerTesting::LayOutGame(kSampleGame, folder.Path(), packed));
        PlayerProcess player(folder.Path(), binary);
        ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
        // The file clock's whole seconds: a save of this run is not older.
        const auto startedAt = fs::file_time_type::clock::now() - std::chrono::seconds(2);
        ASSERT_TRUE(player.Start());
        // Wine's first start in a prefix sets it up, and lavapipe compiles every pipeline: both take long here.
        ASSERT_TRUE(player.WaitForWindow(120.0)) << ReadText(folder / "stderr.txt");
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
        Orvek::DecodedImage menu;
        EXPECT_TRUE(
            PlayerTesting::ScreenshotUntil(player, folder / "menu.png", PlayerTesting::MainMenuShown, menu, 60.0));
        EXPECT_EQ(player.Log().find("Spinner started on entity "), std::string::npos) << "the menu holds the game";
        // Enter on the menu starts the game; a press before the menu takes input is lost, so it is repeated.
        bool started = false;
        bool pressed = true;
        for (int attempt = 0; attempt < 12 && !started && pressed; ++attempt) {
            player.Tool("key Return", pressed);
            started = WaitForLog(player, "Spinner started on entity ", 5.0);
        }
        ASSERT_TRUE(started) << (pressed ? "" : "the window went away; ") << Remains(player) << player.Log();
        // A few seconds of play, as on Linux: the crate settles and the picture's exposure with it.
        std::this_thread::sleep_for(std::chrono::seconds(3));

        bool ok = false;
        EXPECT_EQ(player.Tool("title", ok), "QELT v0.9.5\n");
        Orvek::DecodedImage shot;
        EXPECT_TRUE(
            PlayerTesting::ScreenshotUntil(player, folder / "shot.png", PlayerTesting::SceneFillsWindow, shot, 60.0))
            << "lit share of the last screenshot: " << PlayerTesting::LitShare(shot);
        PlayerTesting::ExpectLitCourtyard(shot);
        EXPECT_TRUE(WaitForLog(player, "Platform reached the top on entity ", 60.0)) << player.Log();

        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(120.0), 0) << ReadText(folder / "stderr.txt");

        const std::string log = player.Log();
        std::vector<std::string> lines = PlayerTesting::SampleGameRunLines();
        if (packed) {
            std::erase(lines, "No .orvpak found, using loose files from: ");
            EXPECT_EQ(log.find("No .orvpak found"), std::string::npos) << log;
        }
        EXPECT_TRUE(PlayerTesting::LinesInOrder(log, lines));
        EXPECT_NE(log.find("Created procedural skybox (64x64 per face)"), std::string::npos) << log;
        PlayerTesting::ExpectAmbientSound(log);
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
        // The exit wrote the meta save to the user's roaming folder, which Wine keeps in the prefix.
        bool saved = false;
        for (const fs::directory_entry& user : fs::directory_iterator(prefix / "drive_c" / "users")) {
            const fs::path meta =
                user.path() / "AppData/Roaming/orvek/saves" / PlayerTesting::GameTitle(kSampleGame) / "meta.orvsave";
            std::error_code error;
            saved = saved || fs::last_write_time(meta, error) >= startedAt;
        }
        EXPECT_TRUE(saved) << "no meta save under " << prefix / "drive_c" / "users";
    }
}

TEST_F(WindowsPlayerTest, AGameWithNamesBeyondAsciiInAFolderNamedSoRunsLooseAndPacked)
{
    // Windows reads a narrow name in the ANSI code page: each of these names would be another file there.
    Orvek::Testing::TempFolder temp;
    const fs::path game = temp / "game";
    ASSERT_TRUE(CopyWithNamesBeyondAscii(kContentGame, game));
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        const fs::path folder = temp / (std::string(kFolder) + (packed ? " packed" : " loose"));
        ASSERT_TRUE(fs::create_directory(folder));
        ASSERT_TRUE(PlayerTesting::LayOutGame(game, folder, packed));
        PlayerProcess player(folder, binary);
        ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player, 120.0)) << ReadText(folder / "stderr.txt") << player.Log();

        // The left square shows its green image, the right one its magenta SVG: both were found and read. The
        // menu's backdrop dims them until Enter reaches it; a press before the menu takes input is lost, so it is
        // repeated while the squares are not there yet.
        constexpr double kMargin = 60.0;
        Orvek::DecodedImage shot;
        const bool textured = PlayerTesting::ScreenshotUntil(
            player,
            temp / (std::string("shot-") + (packed ? "packed" : "loose") + ".png"), // the tool's path has no spaces
            [&](const Orvek::DecodedImage& image) {
                const PlayerTesting::MeanColour left = PlayerTesting::RegionMean(image, 0.30, 0.45, 0.08, 0.1);
                const PlayerTesting::MeanColour right = PlayerTesting::RegionMean(image, 0.62, 0.45, 0.08, 0.1);
                const bool shown = left.g > std::max(left.r, left.b) + kMargin && right.r > right.g + kMargin &&
                                   right.b > right.g + kMargin;
                if (!shown) {
                    bool pressed = false;
                    player.Tool("key Return", pressed);
                }
                return shown;
            },
            shot, 60.0);
        const PlayerTesting::MeanColour left = PlayerTesting::RegionMean(shot, 0.30, 0.45, 0.08, 0.1);
        const PlayerTesting::MeanColour right = PlayerTesting::RegionMean(shot, 0.62, 0.45, 0.08, 0.1);
        EXPECT_TRUE(textured) << "left (" << left.r << ", " << left.g << ", " << left.b << ") should be green, right ("
                              << right.r << ", " << right.g << ", " << right.b << ") magenta";

        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(120.0), 0) << ReadText(folder / "stderr.txt");
        const std::string log = player.Log();
        for (const std::string& line :
             {std::string("Included '") + kIncluded + "' (relative to source)",
              std::string("Greeter says hello from an include"), std::string("Loaded texture: ") + kTexture + " (4x4)",
              std::string("SVGLoader: Rasterized '") + kImage + "' at scale 1.0 -> 16x16"}) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        if (!packed) {
            EXPECT_NE(log.find(std::string("using loose files from: Z:\\")), std::string::npos) << log;
            EXPECT_NE(log.find(kFolder), std::string::npos) << "the log names the folder as it is\n" << log;
        }
        EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

TEST_F(WindowsPlayerTest, AFolderWithoutAGameKeepsTheWindowAndExitsWithZero)
{
    // Nothing to play: the start fails with its reason logged, and no message box holds the loop, so the
    // window still closes cleanly.
    Orvek::Testing::TempFolder folder;
    PlayerProcess player(folder.Path(), binary);
    ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.WaitForWindow(120.0)) << ReadText(folder / "stderr.txt");
    EXPECT_TRUE(WaitForLog(player, "No game.orvpak or game.manifest found in: Z:\\", 60.0)) << player.Log();
    bool ok = false;
    player.Tool("close", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(player.WaitForExit(120.0), 0);
    const std::string log = player.Log();
    EXPECT_EQ(log.find("Player initialized"), std::string::npos) << log;
    EXPECT_NE(log.find("Player shutting down..."), std::string::npos) << log;
}

TEST_F(WindowsPlayerTest, AFaultOfAnyThreadWritesTheMinidumpAndTheReportBesideThePlayer)
{
    Orvek::Testing::TempFolder folder;
    ASSERT_TRUE(PlayerTesting::LayOutGame(kSampleGame, folder.Path(), false));
    PlayerProcess player(folder.Path(), binary);
    ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.WaitForWindow(120.0)) << ReadText(folder / "stderr.txt");
    ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();

    // A thread started in the player on the C runtime's strlen with a null argument faults with nothing to catch
    // it but the player's own filter, which writes both files and ends the process.
    ASSERT_EQ(RunBeside("orvek-crash-tool.exe", "'" + PlayerTesting::WineDrivePath(folder.Path()) + "'"), 0);
    // Wine's DbgHelp takes long over the dump: it reads the host libraries of the process too (the software
    // renderer's LLVM), well over a minute on a loaded machine.
    EXPECT_NE(player.WaitForExit(200.0), 0) << "a crash is no clean exit";

    // The report is a Windows text file: each line ends in CR LF. The checks read it with plain line ends.
    const std::string written = ReadText(folder / "orvek_crash.txt");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), CountOf(written, "\r\n")) << written;
    const std::string report = WithoutCarriageReturns(written);
    EXPECT_EQ(report.rfind("========== ORVEK CRASH REPORT ==========\n", 0), 0u) << report;
    for (const char* line :
         {"Version:    0.9.5\n", "Platform:   Windows\n", "Scene:      scenes/courtyard.json\n", "Entities:   11\n",
          "Exception:  ACCESS_VIOLATION (0xC0000005)\n", "Module:     msvcrt.dll + 0x",
          "Details:    read of 0x0000000000000000\n", "Stack Trace:\n  [ 0] strlen + 0x", "Last Log Lines:\n",
          "Splash screen ended, game loaded"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    EXPECT_EQ(report.substr(report.size() - 42), "=========================================\n") << report;

    // A minidump: the "MDMP" signature and its version, and an exception stream that records the fault.
    const std::string dump = ReadText(folder / "orvek_crash.dmp");
    ASSERT_GE(dump.size(), 32u);
    const auto at = [&dump](std::size_t offset) {
        uint32_t value = 0;
        if (offset + sizeof value <= dump.size()) {
            std::memcpy(&value, dump.data() + offset, sizeof value);
        }
        return value;
    };
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_EQ(at(4) & 0xFFFFu, 0xA793u);
    uint32_t code = 0;
    for (uint32_t i = 0; i < at(8); ++i) {
        const std::size_t entry = at(12) + i * 12;
        if (at(entry) == 6) { // the exception stream: thread id, alignment, then the exception record
            code = at(at(entry + 8) + 8);
        }
    }
    EXPECT_EQ(code, 0xC0000005u);
}

} // namespace
