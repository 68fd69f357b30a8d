#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PlayerTesting {

class PrivateDisplay;

/// Which player a test starts and how: the executable, copied into the game folder under its own name, the
/// shader files it reads from disk (the compute shaders; the scene's are built in) copied beside it, and the
/// command that runs it.
struct PlayerBinary {
    std::filesystem::path executable;
    std::filesystem::path shaders; ///< the compiled shaders folder beside the build's executable; empty copies none
    /// Words in front of the executable's path (the Windows build's loader, "wine64"); empty: started directly.
    std::vector<std::string> launcher;
    /// "NAME=value" entries added to the inherited environment (the loader's own settings); one of them may name
    /// the user's data folder (XDG_DATA_HOME) in place of the game's folder.
    std::vector<std::string> environment;
    /// The folder below which the player keeps the user's saves, one folder per game (SaveFolder); empty:
    /// "orvek/saves" in the game's folder, which is its user's data folder.
    std::filesystem::path saves;
    /// The X display (":N") every start of this binary runs on, whatever display a test asks for (the Windows
    /// player: its prefix keeps one desktop process, on the display of the first program); empty: the test's.
    std::string display;
    /// The game's folder is read-only for the player (a read-only bind mount in a mount namespace of its own), as
    /// under Program Files; see ReadOnlyGameFolderMissing.
    bool readOnlyGame = false;
    /// Where the player writes "orvek.log"; empty: in the game's folder.
    std::filesystem::path log;
};

/// This build's own player.
PlayerBinary BuiltPlayer();

/// The title in the manifest of the game laid out loose in folder ("Orvek Game" without one): it names the game's
/// save folder.
std::string GameTitle(const std::filesystem::path& folder);

/// The folder where the binary's player, started in game, keeps the saves of the game of that title.
std::filesystem::path SaveFolder(const PlayerBinary& binary, const std::filesystem::path& game,
                                 const std::string& title);

/// Why this machine cannot start a player on a read-only game folder (PlayerBinary::readOnlyGame); empty when it
/// can.
std::string ReadOnlyGameFolderMissing();

/// The Windows path under which Wine's default drive mapping shows a host path ("Z:\tmp\game").
std::string WineDrivePath(const std::filesystem::path& path);

/// The real player executable laid out in a game folder (a copy of the executable and its shader files) and
/// started there, with its standard streams going to files beside it.
class PlayerProcess {
public:
    /// Copies the player and its shader files into folder; the game's files are the caller's.
    explicit PlayerProcess(std::filesystem::path folder, PlayerBinary binary = BuiltPlayer());
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    /// Runs the player and the window tool on this X display (":N") instead of the inherited DISPLAY, unless the
    /// binary has a display of its own.
    void UseDisplay(std::string name) { display = std::move(name); }
    /// Starts an X server of this player's alone and runs on it, so screenshots show no other test's window; the
    /// server stops after the player. A binary with a display of its own keeps it. False when it could not be
    /// started.
    bool UseOwnDisplay();
    /// Starts the player; false when it could not be started.
    bool Start();
    /// Waits until the player has mapped its window.
    bool WaitForWindow(double seconds);
    /// Runs the window tool with a command ("close", "title", "screenshot out.png") and returns its output;
    /// ok tells whether it succeeded.
    std::string Tool(const std::string& arguments, bool& ok) const;
    /// Waits for the player to end and returns its exit code; -1 when it had to be killed after seconds.
    int WaitForExit(double seconds);
    /// The text of the player's "orvek.log" (in the game folder, or where the binary says).
    std::string Log() const;
    /// The log as a check of host paths reads it: under Wine each drive path ("Z:\tmp\game\a.png", also with
    /// forward slashes) as the host path it shows ("/tmp/game/a.png"); else the log itself.
    std::string HostLog() const;

    const std::filesystem::path& Folder() const { return folder; }
    /// The running process, or -1.
    pid_t Pid() const { return pid; }

private:
    /// The display the player runs on; empty: the inherited one.
    const std::string& Display() const { return binary.display.empty() ? display : binary.display; }

    std::filesystem::path folder;
    PlayerBinary binary;
    std::unique_ptr<PrivateDisplay> ownDisplay; ///< stops once the destructor has ended the process
    std::string display;                        ///< empty: the inherited one
    pid_t pid = -1;
};

/// Whether an X display is there to run the player on.
bool HaveDisplay();

/// Resident memory of a process in kilobytes, 0 when it cannot be read.
long ResidentKilobytes(pid_t pid);

} // namespace PlayerTesting
