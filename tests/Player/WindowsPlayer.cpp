#include "WindowsPlayer.h"

#include "PrivateDisplay.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace PlayerTesting {

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string WineLoader()
{
    if (const std::string chosen = Environment("ORVEK_WINE"); !chosen.empty()) {
        return chosen;
    }
    for (const std::string& folder : {std::string("/usr/local/bin"), std::string("/usr/bin")}) {
        if (fs::exists(folder + "/wine64")) {
            return folder + "/wine64";
        }
    }
    return "/usr/lib/wine/wine64";
}

/// The Wine server beside the loader, else the one on the PATH.
std::string WineServer(const std::string& loader)
{
    const fs::path beside = fs::path(loader).parent_path() / "wineserver";
    return fs::exists(beside) ? beside.string() : "wineserver";
}

} // namespace

void WindowsPlayerFixture::SetUp()
{
    const std::string exe = Environment("ORVEK_WINDOWS_PLAYER");
    if (exe.empty()) {
        GTEST_SKIP() << "ORVEK_WINDOWS_PLAYER does not name the Windows build's OrvekPlayer.exe";
    }
    if (!HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    // Asked for, the Windows player must run: a missing build or prefix fails rather than skips.
    ASSERT_TRUE(fs::is_regular_file(exe)) << exe;
    prefix = Environment("WINEPREFIX");
    if (prefix.empty()) {
        prefix = fs::path(exe).parent_path().parent_path() / "wineprefix";
    }
    ASSERT_TRUE(fs::is_directory(prefix / "drive_c")) << "no Wine prefix at " << prefix << ": make it once with "
                                                      << "WINEPREFIX=" << prefix.string() << " wine64 wineboot -i";
    binary.executable = exe;
    binary.shaders = fs::path(exe).parent_path() / "shaders";
    binary.launcher = {WineLoader()};
    binary.environment = {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all"};
    // Wine names the prefix's user after the Unix one.
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const fs::path home = prefix / "drive_c/users" / user->pw_name;
    ASSERT_TRUE(fs::is_directory(home)) << home;
    binary.saves = home / "AppData/Roaming/orvek/saves";
    turn = ::open((prefix / "orvek-player-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(::flock(turn, LOCK_EX), 0);
    // Every test of the prefix saves in that one user's folder: each starts with none of the others' saves.
    keptSaves = binary.saves;
    keptSaves += ".kept";
    std::error_code error;
    if (fs::exists(keptSaves)) { // a run that ended before its TearDown
        fs::remove_all(binary.saves, error);
        fs::rename(keptSaves, binary.saves, error);
    }
    if (fs::exists(binary.saves)) {
        fs::rename(binary.saves, keptSaves, error);
        ASSERT_FALSE(error) << "the saves of " << binary.saves << " could not be kept aside: " << error.message();
    }
    // A desktop process left by an earlier program of the prefix (a unit test, another process's player) stays
    // on that program's display: a player that joins it from another display fails an X request (BadWindow) and
    // Xlib ends it with exit code 1. So every player of this process runs on one display of its own, and the
    // first test ends every process of the prefix: the desktop then starts on that display and serves the
    // players after it, and the server stays up between them (a minute after its last program), so that each
    // player starts without starting Wine anew.
    static PrivateDisplay shared;
    if (shared.Name().empty()) {
        ASSERT_TRUE(shared.Start()) << "Xvfb could not be started";
        const std::string server = "WINEPREFIX='" + prefix.string() + "' '" + WineServer(binary.launcher[0]) + "'";
        // -w: the old server must be gone, or the new one refuses to start. A server that does not start costs
        // only time: each player then starts its own.
        for (const char* step : {" -k", " -w", " -p60"}) {
            if (std::system((server + step).c_str()) != 0) {
                // no server was running, or none started
            }
        }
    }
    binary.display = shared.Name();
}

void WindowsPlayerFixture::TearDown()
{
    if (turn < 0) {
        return;
    }
    std::error_code error;
    fs::remove_all(binary.saves, error);
    if (fs::exists(keptSaves)) {
        fs::rename(keptSaves, binary.saves, error);
    }
    ::close(turn); // the lock goes with it
}

int WindowsPlayerFixture::RunBeside(const std::string& program, const std::string& arguments) const
{
    const std::string command = "WINEPREFIX='" + prefix.string() + "' WINEDEBUG=-all '" + binary.launcher[0] + "' '" +
                                (binary.executable.parent_path() / program).string() + "' " + arguments;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace PlayerTesting
