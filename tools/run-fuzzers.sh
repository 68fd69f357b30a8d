#!/usr/bin/env bash
# Builds the libFuzzer targets and the libraries they link with clang in their own build folder and runs each on its seed corpus
# (tests/fuzz/corpus/<target>/) for a short time. A crash, leak or sanitizer report fails the script.
#   ORVEK_FUZZ_SECONDS  seconds per target (default 15: the eight targets take a minute on two cores)
#   ORVEK_FUZZ_BUILD    build folder (default build/fuzz)
#   ORVEK_FUZZ_PARALLEL targets run at once (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${ORVEK_FUZZ_SECONDS:-15}"
build="${ORVEK_FUZZ_BUILD:-build/fuzz}"
targets=(fuzz_pack_reader fuzz_scene_loader fuzz_net_packet fuzz_game_texts fuzz_save_documents fuzz_prefab_file
  fuzz_graph_documents fuzz_media_headers)
mkdir -p "$build"

# -O1 and line tables: libFuzzer's advice, and enough for symbolised reports at a fraction of the compile time.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DORVEK_FUZZERS=ON -DORVEK_BUILD_BENCHMARKS=OFF -DORVEK_ENGINE_ALLOCATOR=OFF > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}" -j"${ORVEK_FUZZ_JOBS:-4}"

# Each target runs in a process of its own on one core, so they run side by side, as many at once as there are
# cores; each still gets its full time.
parallel="${ORVEK_FUZZ_PARALLEL:-$(nproc)}"
run_one() {
  local target=$1 work result=0
  # New inputs go to a scratch folder; the committed seeds are only read.
  work="$(mktemp -d)"
  "$build/bin/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "$work" "tests/fuzz/corpus/$target" \
    > "$build/$target.log" 2>&1 || result=$?
  rm -rf "$work"
  return $result
}

declare -A pids
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  echo "fuzz: $target for ${seconds} s"
  run_one "$target" &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if ! wait "${pids[$target]}"; then
    echo "fuzz: $target FAILED (log: $build/$target.log, crash input: $build/$target-*)"
    tail -n 60 "$build/$target.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units" "$build/$target.log" || true
    echo "fuzz: $target passed"
  fi
done
exit $status
