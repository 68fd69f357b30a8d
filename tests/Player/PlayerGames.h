#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace PlayerTesting {

class PlayerProcess;

/// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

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

} // namespace PlayerTesting
