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

extern char** environ;

namespace PlayerTesting {

namespace fs = std::filesystem;

PlayerBinary BuiltPlayer() { return {ORVEK_PLAYER_EXE, ORVEK_SHADER_DIR, {}, {}, {}, {}}; }

fs::path SaveFolder(const PlayerBinary& binary, const fs::path& game)
{
    return binary.saves.empty() ? game / "orvek/saves" : binary.saves;
}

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
    fs::copy_file(binary.executable, folder / binary.executable.filename(), fs::copy_options::overwrite_existing);
    if (!binary.shaders.empty()) {
        std::error_code ignored;
        fs::copy(binary.shaders, folder / "shaders", fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ignored);
    }
}

PlayerProcess::~PlayerProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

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
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = binary.launcher;
    words.push_back(exe);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Every exit writes the meta save: each game folder holds its own save folder, never the user's. (Wine
    // sets APPDATA from its prefix: the Windows player saves there.)
    std::vector<std::string> set = {"XDG_DATA_HOME=" + folder.string()};
    if (!Display().empty()) {
        set.push_back("DISPLAY=" + Display());
    }
    set.insert(set.end(), binary.environment.begin(), binary.environment.end());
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
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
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
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

std::string PlayerProcess::Log() const
{
    std::ifstream file(folder / "orvek.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string PlayerProcess::HostLog() const
{
    std::string log = Log();
    if (binary.launcher.empty()) {
        return log;
    }
    // Wine's default drive Z: is the host's root folder.
    std::replace(log.begin(), log.end(), '\\', '/');
    std::string host;
    host.reserve(log.size());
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
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

} // namespace PlayerTesting
