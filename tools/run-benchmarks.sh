#!/usr/bin/env bash
# Builds the release benchmarks and runs every row and floor of bench/targets.json with interleaved repetitions,
# then prints one table: row | ours | floor | ratio | target | met (medians of the repetitions).
# Inside Xvfb when there is no display (the render benchmarks open a window); each benchmark runs from bin/,
# where the compiled shaders are.
#
# usage: tools/run-benchmarks.sh [--repetitions N] [--cpus LIST] [benchmark ...]
#   --repetitions N  interleaved repetitions of each row (default 5)
#   --cpus LIST      pin the benchmarks to these CPUs (as taskset -c takes them, e.g. 2-5)
#   benchmark ...    only the rows of these executables, e.g. flower_bench slice_bench (default: the whole table)
# env: ORVEK_BUILD_DIR (default build/release, configured with the release preset), ORVEK_JOBS (build jobs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORVEK_BUILD_DIR:-$root/build/release}"
table="$root/tools/benchmark-table.py"

repetitions=5
cpus=""
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repetitions) repetitions="${2:?--repetitions takes a count}"; shift 2 ;;
    --cpus) cpus="${2:?--cpus takes a CPU list}"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run-benchmarks: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
case "$repetitions" in
  ''|*[!0-9]*|0) echo "run-benchmarks: --repetitions takes a count of at least 1" >&2; exit 2 ;;
esac
run_args=(--repetitions "$repetitions")
[ -n "$cpus" ] && run_args+=(--cpus "$cpus")

if [ -z "${ORVEK_BENCHMARKS_INSIDE:-}" ]; then
  # Only the executables the table names (of those asked for), and the shaders.
  mapfile -t benchmarks < <(python3 "$table" benchmarks "${names[@]}")
  [ "${#benchmarks[@]}" -gt 0 ] || exit 2
  if [ -n "$cpus" ] && ! taskset -c "$cpus" true; then
    echo "run-benchmarks: taskset cannot pin to CPUs $cpus" >&2
    exit 2
  fi
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  if [ -z "${ORVEK_BUILD_DIR:-}" ]; then
    cmake --preset release -S "$root" >/dev/null
  fi
  cmake --build "$build" -j "${ORVEK_JOBS:-$(nproc)}" --target OrvekShaders "${benchmarks[@]}"
  export ORVEK_BENCHMARKS_INSIDE=1
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$0" "${run_args[@]}" "${names[@]}"
  fi
  # -noreset: a server that resets whenever its last client leaves refuses the next benchmark's window.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "${run_args[@]}" "${names[@]}"
fi

# The validation layer costs time in every Vulkan call, and the device-generated commands row needs it off.
unset ORVEK_VULKAN_VALIDATION
exec python3 "$table" run "$build/bin" "${run_args[@]}" "${names[@]}"
