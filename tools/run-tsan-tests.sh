#!/usr/bin/env bash
# Builds the tsan preset (ThreadSanitizer) and runs the tests of the code that runs on more than one thread: the
# render workers and their pool (ECS gpu tests), the physics job pool, level streaming, audio, the network and
# the world's lock. A data race fails its test.
#   -j N   build and test jobs (default: the number of cores)
# Other arguments go to ctest (e.g. -R Streaming). Without a display the run happens inside Xvfb.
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
targets=(OrvekTests_ECS OrvekTests_ECS_gpu OrvekTests_Physics OrvekTests_Scene OrvekTests_Audio OrvekTests_Networking
  OrvekTests_Input)
# Compiler cache hits across clones in other folders.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

# Benchmarks measure speed, which a sanitized build does not show.
cmake --preset tsan -S "$root" -DORVEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" --target "${targets[@]}"

# Only the executables above are built here; ctest stands in a placeholder for each of the others.
ctest_cmd=(ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" -E "_NOT_BUILT$" "${ctest_args[@]}")
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "${ctest_cmd[@]}"
fi
# -noreset: a server that resets whenever its last client leaves refuses the next test's connection.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${ctest_cmd[@]}"
