#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace PlayerTesting {

class PrivateDisplay;

/// The real player executable laid out in a game folder (a copy of the executable and its shaders) and
/// started there, with its standard streams going to files beside it.
class PlayerProcess {
public:
    /// Copies the player and the shaders into folder; the game's files are the caller's.
    explicit PlayerProcess(std::filesystem::path folder);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    /// Runs the player and the window tool on this X display (":N") instead of the inherited DISPLAY.
    void UseDisplay(std::string name) { display = std::move(name); }
    /// Starts an X server of this player's alone and runs on it, so screenshots show no other test's window; the
    /// server stops after the player. False when it could not be started.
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
    /// The text of "orvek.log" in the game folder.
    std::string Log() const;

    const std::filesystem::path& Folder() const { return folder; }
    /// The running process, or -1.
    pid_t Pid() const { return pid; }

private:
    std::filesystem::path folder;
    std::unique_ptr<PrivateDisplay> ownDisplay; ///< stops once the destructor has ended the process
    std::string display;                        ///< empty: the inherited one
    pid_t pid = -1;
};

/// Whether an X display is there to run the player on.
bool HaveDisplay();

} // namespace PlayerTesting
