#include "PlayerGames.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "PlayerProcess.h"
#include "Support/PackWriter.h"

namespace PlayerTesting {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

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
    if (part.empty()) {
        return 0;
    }
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

bool LayOutGame(const fs::path& game, const fs::path& folder, bool packed)
{
    if (packed) {
        Orvek::Testing::PackWriter writer;
        writer.AddFolder(game);
        writer.Add("_build/manifest.json", ReadText(game / "game.manifest"));
        return writer.WriteTo(folder / "game.orvpak");
    }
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

} // namespace PlayerTesting
