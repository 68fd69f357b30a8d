/*
 * Prepares fixture games for the real player and drives runs of them from layout to exit. GameRun
 * copies, edits and, if asked, packs a game in its constructor, and keeps a failure there as text,
 * which Prepared reports at the next Start or Play. Starting then needs a private display, a
 * window and, for Play, the end of the splash screen before Enter is pressed. Progress is followed
 * by polling the player's log. Close ends a run and collects the exit code, after which the same
 * object can start again on the same folder.
 */
#include "PlayerGames.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "Build/PackKey.h"
#include "Build/PackWriter.h"
#include "PlayerProcess.h"
#include "PrivateDisplay.h"

namespace PlayerTesting {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are flushed before the
    // function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // The size is passed along, so zero bytes inside the data do not cut it short.
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// Calls read afresh on each pass, because the text grows while the player runs. With zero or
// negative seconds it returns false without reading once.
bool WaitForText(const std::function<std::string()>& read, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (read().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

bool WaitForLog(const PlayerProcess& player, const std::string& text, double seconds)
{
    return WaitForText([&player] { return player.Log(); }, text, seconds);
}

bool WaitForHostLog(const PlayerProcess& player, const std::string& text, double seconds)
{
    return WaitForText([&player] { return player.HostLog(); }, text, seconds);
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
    // An empty part would be found again at the same position for ever, since the search moves on
    // by the part's size.
    if (part.empty()) {
        return 0;
    }
    std::size_t count = 0;
    // Searching resumes behind the last match: "aa" in "aaaa" is found at 0 and 2, which makes 2,
    // not 3.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

bool LayOutGame(const fs::path& game, const fs::path& folder, bool packed)
{
    if (packed) {
        // Packed as the game maker's pack tool packs it.
        const std::optional<Orvek::Build::PackWriter> writer =
            Orvek::Build::PackGameFolder(game, Orvek::Build::DefaultPackKey());
        return writer && writer->WriteTo(folder / "game.orvpak");
    }
    // With an error code, a failed copy becomes a false result instead of an exception.
    std::error_code error;
    fs::copy(game, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

::testing::AssertionResult StartAndPlay(PlayerProcess& player, double splashSeconds)
{
    if (!player.Start()) {
        return ::testing::AssertionFailure() << "the player could not be started";
    }
    if (!player.WaitForWindow(60.0)) {
        return ::testing::AssertionFailure() << "no window: " << ReadText(player.Folder() / "stderr.txt");
    }
    // The window appears before the main menu does, so Enter has to wait for this log line.
    if (!WaitForLog(player, "Splash screen ended, game loaded", splashSeconds)) {
        return ::testing::AssertionFailure() << "the splash screen never ended: " << player.Log();
    }
    bool pressed = false;
    player.Tool("key Return", pressed);
    if (!pressed) {
        return ::testing::AssertionFailure() << "Enter could not be pressed";
    }
    return ::testing::AssertionSuccess();
}

std::string LayoutCaseName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; }

void GameTest::SetUp()
{
    // Skipping in SetUp keeps the test body from running, so no player is started.
    if (!HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
}

void LooseAndPackedGameTest::SetUp()
{
    if (!HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
}

// A constructor cannot return an assertion result, so the first layout problem is stored in
// layoutFailure and later steps leave it standing.
GameRun::GameRun(const fs::path& game, bool packed, const FixtureEdit& edit, PlayerBinary playerBinary)
    : binary(std::move(playerBinary))
{
    // Loose, the game is edited where it is played; packed, the pack is made of the edited copy. Both lie in the
    // run's folder, so what an edit puts beside the game goes with it.
    const fs::path folder = temp / "game";
    // Packed, the files go to temp/source and end up in temp/game/game.orvpak; loose, they go
    // straight to temp/game.
    const fs::path edited = packed ? temp / "source" : folder;
    std::error_code error;
    fs::copy(game, edited, fs::copy_options::recursive, error);
    if (error) {
        layoutFailure = "the game could not be copied from " + game.string() + ": " + error.message();
    } else if (edit) {
        // An ASSERT inside the edit only leaves the edit itself, so its failure has to be looked
        // up here. Comparing with the state before keeps an earlier failure of the test from being
        // blamed on the edit.
        const bool failedBefore = ::testing::Test::HasFatalFailure();
        edit(edited);
        if (!failedBefore && ::testing::Test::HasFatalFailure()) {
            layoutFailure = "the game could not be edited";
        }
    }
    // Read after the edit, which may have changed the manifest.
    title = GameTitle(edited);
    fs::create_directories(folder, error);
    if (layoutFailure.empty() && packed && !LayOutGame(edited, folder, true)) {
        layoutFailure = "the game could not be packed";
    }
    // Created even when the layout failed, because Player(), Folder() and Log() dereference it
    // without a check.
    player = std::make_unique<PlayerProcess>(folder, binary);
}

// Defined here because unique_ptr needs the complete PrivateDisplay, which the header only
// declares. Members go in reverse order: the player is killed first, then its display goes, and
// the temporary folder last.
GameRun::~GameRun() = default;

::testing::AssertionResult GameRun::Prepared()
{
    if (!layoutFailure.empty()) {
        return ::testing::AssertionFailure() << layoutFailure;
    }
    // The display is made once and kept for later starts. A failed one is dropped, so that the
    // next call tries again. The player must learn its name before it starts, since Start copies
    // it into the environment.
    if (display == nullptr) {
        display = std::make_unique<PrivateDisplay>();
        if (!display->Start()) {
            display.reset();
            return ::testing::AssertionFailure() << "Xvfb could not be started";
        }
        player->UseDisplay(display->Name());
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameRun::Start(double windowSeconds)
{
    if (::testing::AssertionResult prepared = Prepared(); !prepared) {
        return prepared;
    }
    if (!player->Start()) {
        return ::testing::AssertionFailure() << "the player could not be started";
    }
    if (!player->WaitForWindow(windowSeconds)) {
        return ::testing::AssertionFailure() << "no window: " << ReadText(Folder() / "stderr.txt");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameRun::Play(double splashSeconds)
{
    if (::testing::AssertionResult prepared = Prepared(); !prepared) {
        return prepared;
    }
    return StartAndPlay(*player, splashSeconds);
}

::testing::AssertionResult GameRun::Close(double seconds)
{
    bool closed = false;
    player->Tool("close", closed);
    // Waits even when the close request failed: WaitForExit kills a player that outlasts the time
    // limit, so none is left running.
    const int exitCode = player->WaitForExit(seconds);
    if (!closed) {
        return ::testing::AssertionFailure() << "the window could not be closed (exit code " << exitCode << ")\n"
                                             << player->Log();
    }
    if (exitCode != 0) {
        return ::testing::AssertionFailure()
               << "exit code " << exitCode << " (-1: still running after " << seconds << " s)\nstderr:\n"
               << ReadText(Folder() / "stderr.txt") << "\nlog:\n"
               << player->Log();
    }
    return ::testing::AssertionSuccess();
}

} // namespace PlayerTesting
