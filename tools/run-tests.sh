#!/usr/bin/env bash
# Sets up the dependencies, builds everything (tests and benchmarks) and runs every test.
# Vulkan, window and player tests need a display: without one the run happens inside Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${ORVEK_TEST_PRESET:-debug}"
jobs="${ORVEK_JOBS:-$(nproc)}"
# Compiler cache hits across clones in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/tools/setup-deps.sh"
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset" -j "$jobs"

ctest_cmd=(ctest --test-dir "$root/build/$preset" --output-on-failure -j "$jobs" "$@")
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "${ctest_cmd[@]}"
else
  # -noreset: a server that resets whenever its last client leaves refuses the next test's connection.
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${ctest_cmd[@]}"
fi

if [ -x "$root/tools/run-fuzzers.sh" ] && [ "${ORVEK_SKIP_FUZZ:-0}" != 1 ]; then
  "$root/tools/run-fuzzers.sh"
fi
