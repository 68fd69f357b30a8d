// Where the real player keeps its own files: beside the executable when the game's folder can be written, else (an
// install under Program Files, a read-only mount) in the user's folder of the game, where its saves are.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::ReadText;

const fs::path kFontChoiceGame = fs::path(ORVEK_TEST_FIXTURES) / "font-choice-game";
constexpr const char* kMovedLine =
    "The game's folder cannot be written: the log, crash reports and settings are kept in ";

/// The first lines of a text.
std::string FirstLines(const std::string& text, int count)
{
    std::istringstream lines(text);
    std::string first;
    std::string line;
    for (int i = 0; i < count && std::getline(lines, line); ++i) {
        first += line + "\n";
    }
    return first;
}

/// One game, laid out loose: a script saves a changed accessibility setting, the player is made to crash (a fault
/// signal, as a faulting thread raises it), and a second start finds the setting again. Each file lands in the
/// game's folder when it can be written, else in the user's folder of the game, and none in the other.
void ChooseCrashAndStartAgain(bool readOnly)
{
    Orvek::Testing::TempFolder user;
    const fs::path userFolder = user / "orvek/saves/Font Choice Fixture";
    PlayerTesting::PlayerBinary binary = PlayerTesting::BuiltPlayer();
    binary.environment = {"XDG_DATA_HOME=" + user.Path().string()};
    binary.readOnlyGame = readOnly;
    if (readOnly) {
        binary.log = userFolder / "orvek.log";
    }
    PlayerTesting::GameRun run(kFontChoiceGame, false, {}, binary);
    PlayerProcess& player = run.Player();
    const fs::path own = readOnly ? userFolder : run.Folder();
    const fs::path other = readOnly ? run.Folder() : userFolder;

    ASSERT_TRUE(run.Play());
    ASSERT_TRUE(PlayerTesting::WaitForLog(player, "FontChooser chose 1.7", 60.0)) << player.Log();
    ASSERT_TRUE(PlayerTesting::WaitForLog(player, "Saved accessibility settings to ", 10.0)) << player.Log();
    ASSERT_EQ(::kill(player.Pid(), SIGSEGV), 0);
    EXPECT_EQ(player.WaitForExit(120.0), 128 + SIGSEGV);

    const std::string stderrText = ReadText(run.Folder() / "stderr.txt");
    const std::string log = player.Log();
    if (readOnly) {
        EXPECT_NE(stderrText.find(kMovedLine + userFolder.string()), std::string::npos) << stderrText;
        EXPECT_NE(FirstLines(log, 3).find(kMovedLine + userFolder.string()), std::string::npos) << log;
        // The game's own copy gave the defaults and stays as it was shipped.
        EXPECT_EQ(ReadText(run.Folder() / "accessibility.json"), ReadText(kFontChoiceGame / "accessibility.json"));
    } else {
        EXPECT_EQ(stderrText.find(kMovedLine), std::string::npos) << stderrText;
        EXPECT_EQ(log.find(kMovedLine), std::string::npos) << log;
    }
    EXPECT_NE(log.find("audioIndicators=ON)"), std::string::npos) << "the game's copy gives the defaults\n" << log;
    EXPECT_NE(log.find("Saved accessibility settings to " + (own / "accessibility.json").string()), std::string::npos)
        << log;
    EXPECT_NE(ReadText(own / "orvek_crash.txt").find("Signal:     SIGSEGV (11)"), std::string::npos)
        << ReadText(own / "orvek_crash.txt");
    EXPECT_EQ(ReadText(own / "orvek_crash.dmp").substr(0, 4), "MDMP");
    for (const char* name : {"orvek.log", "orvek_crash.txt", "orvek_crash.dmp"}) {
        EXPECT_FALSE(fs::exists(other / name)) << other / name;
    }

    ASSERT_TRUE(run.Play());
    EXPECT_TRUE(PlayerTesting::WaitForLog(player, "FontChooser found its choice", 60.0)) << player.Log();
    EXPECT_TRUE(run.Close());
    EXPECT_NE(player.Log().find("fontScale=1.7"), std::string::npos) << player.Log();
}

class PlayerFoldersGameTest : public PlayerTesting::GameTest {};

TEST_F(PlayerFoldersGameTest, AReadOnlyGameFolderKeepsTheLogCrashReportAndSettingsInTheUsersFolder)
{
    if (const std::string missing = PlayerTesting::ReadOnlyGameFolderMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    ChooseCrashAndStartAgain(true);
}

TEST_F(PlayerFoldersGameTest, AWritableGameFolderKeepsTheLogCrashReportAndSettingsBesideThePlayer)
{
    ChooseCrashAndStartAgain(false);
}

} // namespace
