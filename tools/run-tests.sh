#!/usr/bin/env bash
# Sets up the dependencies, builds everything (tests and benchmarks) and runs every test, then the fuzzers and the
# Windows side (the cross-built player and its unit tests under Wine: tools/run-windows-tests.sh).
# ORVEK_SKIP_FUZZ=1 and ORVEK_SKIP_WINDOWS=1 leave those out.
# Vulkan, window and player tests need a display: without one the run happens inside Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${ORVEK_TEST_PRESET:-debug}"
jobs="${ORVEK_JOBS:-$(nproc)}"
# Compiler cache hits across clones in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# Each phase's duration goes to ORVEK_TIMINGS (a file) when set, for .ci/run's summary.
phase_start=$(date +%s)
phase_done() {
  local now
  now=$(date +%s)
  if [ -n "${ORVEK_TIMINGS:-}" ]; then
    printf '%-8s %5d s\n' "$1" "$((now - phase_start))" >> "$ORVEK_TIMINGS"
  fi
  phase_start=$now
}

"$root/tools/setup-deps.sh"
phase_done setup
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset" -j "$jobs"
phase_done build

ctest_cmd=(ctest --test-dir "$root/build/$preset" --output-on-failure -j "$jobs" "$@")
test_status=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "${ctest_cmd[@]}" || test_status=$?
else
  # -noreset: a server that resets whenever its last client leaves refuses the next test's connection.
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${ctest_cmd[@]}" || test_status=$?
fi
phase_done tests
if [ "$test_status" != 0 ]; then
  exit "$test_status"
fi

if [ -x "$root/tools/run-fuzzers.sh" ] && [ "${ORVEK_SKIP_FUZZ:-0}" != 1 ]; then
  "$root/tools/run-fuzzers.sh"
  phase_done fuzz
fi

if [ "${ORVEK_SKIP_WINDOWS:-0}" != 1 ]; then
  ORVEK_LINUX_BUILD="$root/build/$preset" "$root/tools/run-windows-tests.sh"
  phase_done windows
fi
