#!/usr/bin/env bash
# The Windows side of the tests, on a Linux machine: sets up mingw-w64, Wine and the cross-built libraries,
# cross-builds the Windows player and its unit-test executables (windows-release: -O1, no debug information),
# makes a fresh Wine prefix in the build folder and runs the unit tests under Wine inside Xvfb. Then, when a Linux
# build's player tests are at hand (ORVEK_LINUX_BUILD, default build/$ORVEK_TEST_PRESET), the ones that start the
# Windows player through Wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/windows-release"
jobs="${ORVEK_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

log() { printf 'windows: %s\n' "$*"; }
fail() {
  printf 'windows: FAILED: %s\n' "$*" >&2
  exit 1
}
step_start=$(date +%s)
step_done() {
  local now
  now=$(date +%s)
  log "$1 took $((now - step_start)) s"
  step_start=$now
}

if [ "${1:-}" != "--under-display" ]; then
  ORVEK_WINDOWS=1 "$root/tools/setup-deps.sh" || fail "setting up mingw-w64, Wine and the cross-built libraries"
  step_done "setup"
  cmake --preset windows-release -S "$root" >/dev/null || fail "configuring windows-release"
  cmake --build "$build" -j "$jobs" || fail "building the Windows player and its unit tests"
  step_done "build"
  # Wine's windows need a display: without one the rest runs inside Xvfb.
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$0" --under-display
  fi
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" --under-display
fi

# --- under a display: the prefix, the unit tests, the player tests -------------------------------------------
prefix="$build/wine"
export WINEPREFIX="$prefix" WINEDEBUG=-all
stop_wine() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
stop_wine
rm -rf "$prefix" "$prefix.boot.log"
# Wine's services start with the prefix and keep the standard streams they were given: a log file, so they hold
# no pipe of ctest's or of CI open.
"$root/tools/wine-run.sh" "$prefix" cmd /c exit 0 </dev/null >"$build/wine-start.log" 2>&1 ||
  fail "making the Wine prefix $prefix (see $build/wine-start.log and $prefix.boot.log)"
# One Wine server for the whole run: each program then starts in a second, not in several. The server of the
# first start must end first, or the persistent one refuses to start.
wineserver -w
wineserver -p || fail "starting a persistent Wine server"
step_done "Wine prefix"

status=0
ctest --test-dir "$build" -L unit -j "$jobs" --output-on-failure || status=$?
step_done "unit tests under Wine"
[ "$status" = 0 ] || fail "unit tests under Wine (the failing executables are listed above)"

linux_build="${ORVEK_LINUX_BUILD:-$root/build/${ORVEK_TEST_PRESET:-ci}}"
player_tests="$linux_build/bin/OrvekTests_Player_player"
# The suites of the Windows player: its own tests and the Linux cases it runs too (the hostile games, whose case
# suites carry an instantiation's name in front), less the cases whose game meets no part of the player that
# differs on Windows (paths, files, folders, processes, stack sizes, the window, the crash files): a decoder's or a
# parser's refusal and the games that only load long. The Linux player tests run them all.
alike_cases=(
  "*/WindowsPlayerHostileGameCaseTest.*/TextureWiderThanTheDeviceAllows"
  "*/WindowsPlayerHostileGameCaseTest.*/TextureThatWouldDecodePastTheBudget"
  "*/WindowsPlayerHostileGameCaseTest.*/SeventyThousandMeshEntities"
  "*/WindowsPlayerHostileContentCaseTest.*/FontsWhoseTablesLiePastTheEndOfTheFile"
  "*/WindowsPlayerHostileContentCaseTest.*/AmbientSoundWhoseFlacHeaderDeclaresZeroHertz"
  "*/WindowsPlayerHostileContentCaseTest.*/BehaviourTreeWithAParallelNodeOverTwoHundredThousandChildren"
  "*/WindowsPlayerHostileContentCaseTest.*/SixtyThousandEntitiesWithTheSameScript"
)
windows_tests="${ORVEK_WINDOWS_PLAYER_TESTS:-WindowsPlayer*:*/WindowsPlayer*-$(IFS=:; echo "${alike_cases[*]}")}"
if [ -x "$player_tests" ] && "$player_tests" --gtest_list_tests --gtest_filter="$windows_tests" | grep -q '^  '; then
  # A test that fails is run once more, and fails the phase when it fails again: Wine's start-up under load is
  # slow and uneven.
  results="$build/windows-player-tests.txt"
  ORVEK_WINDOWS_PLAYER="$build/bin/OrvekPlayer.exe" "$player_tests" --gtest_filter="$windows_tests" 2>&1 |
    tee "$results" || true
  # No failed test leaves grep nothing to print, which is no error here.
  failed="$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$results" | { grep -v '^[0-9]' || true; } | sort -u |
    paste -sd: -)"
  if [ -n "$failed" ]; then
    log "run once more: $failed"
    ORVEK_WINDOWS_PLAYER="$build/bin/OrvekPlayer.exe" "$player_tests" --gtest_filter="$failed" ||
      fail "the Windows player tests under Wine"
  elif ! grep -q '^\[  PASSED  \]' "$results"; then
    fail "the Windows player tests under Wine (no result)"
  fi
  step_done "player tests under Wine"
else
  log "no Windows player tests in $linux_build; only the unit tests ran"
fi
