/*
 * Runs the player as a child process and lets a test steer and observe it. The constructor puts
 * the executable and shaders into the game's folder; Start builds the command line and environment
 * and spawns the child with its output sent to files there. The window tool, run through a shell,
 * then acts on the child by its pid, while the log is read from disk. The pid is the shared state:
 * positive while there is a child to reap, and -1 once it has been reaped or could not be started.
 */
#include "PlayerProcess.h"

#include "PrivateDisplay.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace PlayerTesting {

namespace fs = std::filesystem;

// The values go by position, so they must follow the order of PlayerBinary's fields.
PlayerBinary BuiltPlayer() { return {ORVEK_PLAYER_EXE, ORVEK_SHADER_DIR, {}, {}, {}, {}, false, {}}; }

std::string GameTitle(const fs::path& folder)
{
    std::ifstream file(folder / "game.manifest");
    // Parsing without exceptions turns a missing or malformed manifest into a value that is no
    // object, which gives the default title.
    const nlohmann::json manifest = nlohmann::json::parse(file, nullptr, false);
    return manifest.is_object() ? manifest.value("windowTitle", std::string("Orvek Game")) : "Orvek Game";
}

// Without a saves folder of its own, game "/tmp/g" with title "Demo" gives
// "/tmp/g/orvek/saves/Demo", which fits the XDG_DATA_HOME that Start sets by default.
fs::path SaveFolder(const PlayerBinary& binary, const fs::path& game, const std::string& title)
{
    // The fixtures' titles are plain names: their folders are named as they are.
    return (binary.saves.empty() ? game / "orvek/saves" : binary.saves) / title;
}

namespace {

/// The start of a shell script run by sh -c with a folder as $0: mounts the folder read-only on itself.
constexpr std::string_view kMountReadOnly = R"(mount --bind "$0" "$0" && mount -o remount,bind,ro "$0")";

/// The words in front of "sh -c" that give it a mount namespace of its own: as root, or as a user who may make a
/// user namespace (mapped to root in it); empty when neither works here.
const std::vector<std::string>& PrivateMountWords()
{
    // Worked out on the first call and kept for the life of the process, as the probe starts
    // several shells.
    static const std::vector<std::string> words = [] {
        const std::vector<std::vector<std::string>> candidates = {{"unshare", "-m", "--propagation", "private"},
                                                                  {"unshare", "-r", "-m", "--propagation", "private"}};
        // The pid in the name keeps test processes running at the same time apart.
        const fs::path probe = fs::temp_directory_path() / ("orvek-read-only-probe-" + std::to_string(getpid()));
        fs::create_directories(probe);
        std::vector<std::string> found;
        for (const std::vector<std::string>& candidate : candidates) {
            // The mount script is placed between single quotes here, so kMountReadOnly must not
            // contain one.
            std::string command;
            for (const std::string& word : candidate) {
                command += word + " ";
            }
            // Mounted read-only, the folder takes no file, whoever the process is.
            command += "sh -c '" + std::string(kMountReadOnly) + R"( && ! touch "$0/probe"' ')" + probe.string() +
                       "' >/dev/null 2>&1";
            // Zero means that both mounts worked and the write was refused. The mount belongs to
            // the shell's namespace and ends with it, so the probe folder can be removed below.
            if (std::system(command.c_str()) == 0) {
                found = candidate;
                break;
            }
        }
        std::error_code ignored;
        fs::remove_all(probe, ignored);
        return found;
    }();
    return words;
}

} // namespace

// To be asked before readOnlyGame is set: Start does not check whether the words are empty, and
// would then run the mount script without a namespace of its own.
std::string ReadOnlyGameFolderMissing()
{
    return PrivateMountWords().empty() ? "no mount namespace with a read-only bind mount can be made here (unshare "
                                         "needs root or user namespaces)"
                                       : std::string();
}

// For example, "/tmp/a/../game" becomes "Z:\tmp\game".
std::string WineDrivePath(const fs::path& path)
{
    std::string windows = "Z:" + fs::absolute(path).lexically_normal().string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

PlayerProcess::PlayerProcess(fs::path gameFolder, PlayerBinary player)
    : folder(std::move(gameFolder)), binary(std::move(player))
{
    fs::create_directories(folder);
    // Throws when the executable cannot be copied, whereas a failed copy of the shaders is
    // ignored.
    fs::copy_file(binary.executable, folder / binary.executable.filename(), fs::copy_options::overwrite_existing);
    if (!binary.shaders.empty()) {
        std::error_code ignored;
        fs::copy(binary.shaders, folder / "shaders", fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ignored);
    }
}

PlayerProcess::~PlayerProcess()
{
    // The check matters: kill with -1 would signal every process this user may signal. Waiting
    // after the kill keeps a zombie from staying behind.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Call it before Start, which hands the display's name to the child. A display that is already set
// is kept.
bool PlayerProcess::UseOwnDisplay()
{
    if (!binary.display.empty()) {
        return true;
    }
    ownDisplay = std::make_unique<PrivateDisplay>();
    if (!ownDisplay->Start()) {
        return false;
    }
    UseDisplay(ownDisplay->Name());
    return true;
}

bool PlayerProcess::Start()
{
    const std::string exe = (folder / binary.executable.filename()).string();
    const std::string out = (folder / "stdout.txt").string();
    const std::string err = (folder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating makes the files hold the output of the latest start alone.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words;
    if (binary.readOnlyGame) {
        words = PrivateMountWords();
        // The folder becomes $0, and the launcher and player become "$@". Because of exec the
        // player or its launcher replaces the shell and keeps its pid, so signals and exit codes
        // are not the shell's.
        words.insert(words.end(), {"sh", "-c", std::string(kMountReadOnly) + R"( && exec "$@")", folder.string()});
    }
    words.insert(words.end(), binary.launcher.begin(), binary.launcher.end());
    words.push_back(exe);
    // These pointers lead into the strings of words, which must not change or grow until the spawn
    // is done.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Every exit writes the meta save: each game folder holds its own save folder, never the user's. (Wine
    // sets APPDATA from its prefix: the Windows player saves there.)
    std::vector<std::string> set;
    if (std::none_of(binary.environment.begin(), binary.environment.end(),
                     [](const std::string& entry) { return entry.starts_with("XDG_DATA_HOME="); })) {
        set.push_back("XDG_DATA_HOME=" + folder.string());
    }
    if (!Display().empty()) {
        set.push_back("DISPLAY=" + Display());
    }
    set.insert(set.end(), binary.environment.begin(), binary.environment.end());
    // Compares names up to and including '=': "DISPLAY=:0" gives way to "DISPLAY=:7", while
    // "DISPLAY_X=1" stays. Inherited duplicates are left out because a lookup may return the first
    // entry, which would hide the value set here.
    const auto overridden = [&set](std::string_view entry) {
        return entry.starts_with("APPDATA=") || std::any_of(set.begin(), set.end(), [entry](const std::string& own) {
                   return entry.substr(0, entry.find('=') + 1) == std::string_view(own).substr(0, own.find('=') + 1);
               });
    };
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!overridden(*variable)) {
            variables.emplace_back(*variable);
        }
    }
    variables.insert(variables.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // The p variant looks up bare names such as unshare in PATH. Success covers the first word
    // only: a mount that fails later shows up as an early exit.
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // After a failed spawn the pid's content is unspecified, and the destructor must not
        // signal it.
        pid = -1;
    }
    return result == 0;
}

bool PlayerProcess::WaitForWindow(double seconds)
{
    bool ok = false;
    Tool("wait " + std::to_string(seconds), ok);
    return ok;
}

std::string PlayerProcess::Tool(const std::string& arguments, bool& ok) const
{
    std::string command = Display().empty() ? std::string() : "DISPLAY=" + Display() + " ";
    command += std::string(ORVEK_WINDOW_TOOL) + " ";
    const auto split = arguments.find(' ');
    // The pid goes in behind the first word: with pid 4711, "key Return" becomes "key 4711 Return"
    // and "close" becomes "close 4711".
    command += split == std::string::npos
                   ? arguments + " " + std::to_string(pid)
                   : arguments.substr(0, split) + " " + std::to_string(pid) + arguments.substr(split);
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ok = false;
        return output;
    }
    std::array<char, 256> buffer{};
    // A line longer than 255 characters arrives in pieces, which are joined again here.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output += buffer.data();
    }
    const int status = pclose(pipe);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

int PlayerProcess::WaitForExit(double seconds)
{
    if (pid <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Once reaped, the pid may be given to another process, so it is forgotten at once.
            pid = -1;
            // A death by signal is reported as a shell would: SIGSEGV, 11, gives 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Time is up: the player is killed and reaped, and -1 tells this apart from a real exit code.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

// Read afresh on each call; before the player has created its log the text is empty, so polling
// can begin early.
std::string PlayerProcess::Log() const
{
    std::ifstream file(binary.log.empty() ? folder / "orvek.log" : binary.log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string PlayerProcess::HostLog() const
{
    std::string log = Log();
    // Without a launcher the log stays as it is, backslashes included. Otherwise each backslash is
    // turned, not just those in paths, so a text searched for must use forward slashes.
    if (binary.launcher.empty()) {
        return log;
    }
    // Wine's default drive Z: is the host's root folder.
    std::replace(log.begin(), log.end(), '\\', '/');
    std::string host;
    host.reserve(log.size());
    // "Z:/tmp/game" becomes "/tmp/game": at 'Z' the index moves to the colon, the loop steps past
    // it, and the slash is copied next.
    for (std::size_t at = 0; at < log.size(); ++at) {
        if (log.compare(at, 3, "Z:/") != 0) {
            host += log[at];
        } else {
            ++at; // the drive goes, its root folder stays
        }
    }
    return host;
}

bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // From "VmRSS:   12345 kB" stol skips the blanks and stops at the unit, giving 12345.
            // A process that has gone has no status file, which leads to the 0 below.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

} // namespace PlayerTesting
