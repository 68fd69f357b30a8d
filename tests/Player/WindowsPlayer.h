#pragma once

// The Windows player (the windows-release build, cross-built with mingw-w64) run under Wine on this display.
// Its tests skip unless ORVEK_WINDOWS_PLAYER names that build's OrvekPlayer.exe:
//
//   cmake --preset windows-release
//   cmake --build build/windows-release --target OrvekPlayer orvek-crash-tool
//   WINEPREFIX=$PWD/build/windows-release/wineprefix WINEDEBUG=-all wine64 wineboot -i   # a fresh prefix, once
//   export ORVEK_WINDOWS_PLAYER=$PWD/build/windows-release/bin/OrvekPlayer.exe
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir build/ci -L player -R WindowsPlayer
//
// WINEPREFIX names the prefix (by default "wineprefix" in the Windows build's folder) and ORVEK_WINE the loader
// (by default wine64 from PATH, else Debian's /usr/lib/wine/wine64). One prefix has one foreground window for all
// its programs, so a second player would take the keyboard from the first: the tests take turns (a lock file in
// the prefix), and run best one at a time (ctest -j1). The players of one test process share one display, and
// with it the prefix's desktop process and its server, whatever display a test asks for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerProcess.h"

namespace PlayerTesting {

/// A test of the Windows player: the binary that starts it through Wine, and the prefix's turn, held from SetUp
/// to TearDown. The user's save folder of the prefix starts empty and gets its saves back afterwards.
class WindowsPlayerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs a Windows program of the build's folder in the same prefix; its exit code.
    int RunBeside(const std::string& program, const std::string& arguments) const;

    PlayerBinary binary;
    std::filesystem::path prefix;

private:
    int turn = -1;                   ///< the prefix's lock file
    std::filesystem::path keptSaves; ///< the saves found at the start, set aside
};

/// Whether the binary is a Windows player started through its loader.
inline bool RunsUnderWine(const PlayerBinary& binary) { return !binary.launcher.empty(); }

} // namespace PlayerTesting
