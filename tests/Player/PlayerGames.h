#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PlayerProcess.h"
#include "Support/TempFolder.h"

namespace PlayerTesting {

class PrivateDisplay;

/// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

/// Writes a file with its folders (a file an edit adds to a game).
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

/// Polls the player's log until it holds text.
bool WaitForLog(const PlayerProcess& player, const std::string& text, double seconds);
/// Polls the player's log with its paths as host paths (PlayerProcess::HostLog) until it holds text.
bool WaitForHostLog(const PlayerProcess& player, const std::string& text, double seconds);

/// How many times part occurs in text, without overlaps.
std::size_t CountOf(const std::string& text, const std::string& part);

/// Lays a fixture game out in folder: a copy of its loose files, or packed as the build step would (every file
/// under its path, the manifest as the build manifest) into "game.orvpak" with nothing of the game beside it.
bool LayOutGame(const std::filesystem::path& game, const std::filesystem::path& folder, bool packed);

/// Starts the player, waits for its window and the end of the splash screen, and presses Enter on the main
/// menu, which holds the game until then.
::testing::AssertionResult StartAndPlay(PlayerProcess& player, double splashSeconds = 120.0);

/// The two ways a game reaches a player, for a loop over both or a parameter: loose files, then the pack.
inline constexpr bool kLooseAndPacked[] = {false, true};
/// "loose" or "packed", for a trace.
inline const char* LayoutName(bool packed) { return packed ? "packed" : "loose"; }
/// "Loose" or "Packed", the name of a case of a suite instantiated with ::testing::Bool().
std::string LayoutCaseName(const ::testing::TestParamInfo<bool>& info);

/// A test that starts the player: skipped without an X display.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override;
};

/// The same, once loose (false) and once packed (true) by its parameter (see LayoutCaseName).
class LooseAndPackedGameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
};

/// Changes a copy of a fixture game before the player gets it (a setting of its scene, a sound made at run time).
/// Loose, it is the game's own folder; packed, the folder the pack is made of.
using FixtureEdit = std::function<void(const std::filesystem::path& game)>;

/// One fixture game played by the real player: laid out loose or packed in a folder of its own, which also holds
/// the player's settings and, as the user's data folder, its saves; played on an X server of its own, so that
/// screenshots show this player's window alone. Play (or Start) may be called again once the player has closed:
/// the next run finds the saves and settings of the last.
class GameRun {
public:
    GameRun(const std::filesystem::path& game, bool packed, const FixtureEdit& edit = {},
            PlayerBinary binary = BuiltPlayer());
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    /// Starts the player and waits for its window.
    ::testing::AssertionResult Start(double windowSeconds = 60.0);
    /// Starts the player, waits for the end of the splash screen and presses Enter on the main menu.
    ::testing::AssertionResult Play(double splashSeconds = 120.0);
    /// Closes the window and waits for the player to end with exit code 0.
    ::testing::AssertionResult Close(double seconds = 60.0);

    PlayerProcess& Player() { return *player; }
    /// The game's folder, where the player runs.
    const std::filesystem::path& Folder() const { return player->Folder(); }
    /// Where the player keeps the user's saves of this game.
    std::filesystem::path Saves() const { return SaveFolder(binary, Folder(), title); }
    /// The text of the player's log.
    std::string Log() const { return player->Log(); }

private:
    ::testing::AssertionResult Prepared();

    Orvek::Testing::TempFolder temp; ///< the game's folder and, packed, the folder it was packed from
    PlayerBinary binary;
    std::string title;                       ///< the edited game's title, which names its save folder
    std::string layoutFailure;               ///< why the game could not be laid out; empty when it was
    std::unique_ptr<PrivateDisplay> display; ///< the run's own, once started
    std::unique_ptr<PlayerProcess> player;
};

} // namespace PlayerTesting
