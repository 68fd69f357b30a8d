#include "PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace PlayerTesting {

PrivateDisplay::~PrivateDisplay()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

bool PrivateDisplay::Start(double seconds)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The player's window is 1600 x 900: the server's default screen is smaller.
    const std::string displayFd = std::to_string(fds[1]);
    // -noreset: the server would reset, refusing connections, whenever its last client left.
    const char* argv[] = {"Xvfb",      "-displayfd", displayFd.c_str(), "-screen", "0", "1920x1080x24",
                          "-nolisten", "tcp",        "-noreset",        nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        pid = -1;
        close(fds[0]);
        return false;
    }
    // The server writes its display number to the descriptor once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[32];
        const ssize_t count = read(fds[0], buffer, sizeof(buffer));
        if (count <= 0) {
            break; // the server ended without naming a display
        }
        number.append(buffer, static_cast<size_t>(count));
    }
    close(fds[0]);
    const auto end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        return false;
    }
    name = ":" + number.substr(0, end);
    return true;
}

} // namespace PlayerTesting
