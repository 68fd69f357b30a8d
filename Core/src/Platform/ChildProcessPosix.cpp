/*
 * The POSIX steps of a child's run: spawn it with redirected streams, poll for its end, kill it if
 * asked. A child stays a zombie until waitpid collects it, which WaitForExit does on Exited and
 * Kill does after a time-out.
 */
#include "Platform/ChildProcessSteps.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace Orvek::Platform::ChildProcessSteps {

namespace {

// Folds both endings into one number: exit(3) gives 3, and death by SIGKILL (9) gives 137.
int DecodeChildStatus(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

} // namespace

bool Start(const std::vector<std::string>& argv, const std::string& outputPath, Child& outChild)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        // The pointers borrow argv's strings, which outlive the spawn call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    // The spawn call finds the end of the list by this null.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* output = outputPath.empty() ? "/dev/null" : outputPath.c_str();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open of standard output: the duplicate shares its file offset, so the two
    // streams do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = -1;
    // The error comes back as the return value, not through errno.
    const int spawnError = posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) {
        return false;
    }
    outChild = pid;
    return true;
}

Waited WaitForExit(Child child, uint32_t timeoutMs, int& outExitCode)
{
    const pid_t pid = static_cast<pid_t>(child);
    // A steady clock keeps the deadline unmoved when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A child that could not exec reports 127 from the spawn helper.
            outExitCode = DecodeChildStatus(status);
            return Waited::Exited;
        }
        if (done < 0 && errno != EINTR) {
            return Waited::Failed;
        }
        // Checked after waitpid, so even a time-out of 0 looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return Waited::TimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Kill(Child child)
{
    const pid_t pid = static_cast<pid_t>(child);
    kill(pid, SIGKILL);
    int status = 0;
    // Blocks until the killed child is collected, trying again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The wait reaped the child: nothing is held for it.
void Release(Child) {}

} // namespace Orvek::Platform::ChildProcessSteps
