#!/usr/bin/env bash
# Builds the asan preset (AddressSanitizer with UndefinedBehaviorSanitizer) and runs the whole suite under it.
# A leak fails its test; tests/Support/LeakSuppressions.txt lists the other libraries whose own leaks are theirs.
#   -j N   build and test jobs (default: the number of cores)
# Other arguments go to ctest (e.g. -R Audio). Without a display the run happens inside Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="$2"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    *) ctest_args+=("$1"); shift ;;
  esac
done
# Compiler cache hits across clones in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# Benchmarks measure speed, which a sanitized build does not show.
cmake --preset asan -S "$root" -DORVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/asan" -j "$jobs"

ctest_cmd=(ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" "${ctest_args[@]}")
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "${ctest_cmd[@]}"
fi
# -noreset: a server that resets whenever its last client leaves refuses the next test's connection.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${ctest_cmd[@]}"
