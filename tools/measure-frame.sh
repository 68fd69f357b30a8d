#!/usr/bin/env bash
# Frames per second and CPU milliseconds per frame of the release player on the fixed frame scene
# (bench/frame/game: 20 boxes on a ground, one sun with four 2048² cascades, 1600x900, no post effects), headless
# under Xvfb, in three cases:
#   still    the sun still: the cascades keep their depth from frame to frame
#   turning  the sun turning (scripts/SunTurn.as): every cascade is drawn again every frame
#   off      shadows off
# Each case runs on its own copy of the game (the case's edit made to the copy's scene). Mesa's overlay layer
# writes the frame rate and the time each sample covers to a CSV file about every half second; the CPU time is
# the player process's (every thread, the software rasteriser's included) from /proc/<pid>/stat. Only the samples
# written inside the measured window count (the warm-up after the game starts is skipped): frames = the sum of
# fps x sample time over them, CPU ms per frame = the process's CPU time over the window / those frames.
# A screenshot per case (two for turning, a second apart, to see the shadows move) is taken after the window.
#
# usage: tools/measure-frame.sh [seconds per case, default 20]
# build: cmake --preset release && cmake --build build/release --target OrvekPlayer OrvekShaders orvek-window-tool
# env:   ORVEK_BUILD_DIR (default build/release), ORVEK_FRAME_SHOTS=<folder> keeps the screenshots there,
#        ORVEK_KEEP_RUN=1 keeps the run folder (games, logs, CSV files)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
build="${ORVEK_BUILD_DIR:-$root/build/release}"

if [ -z "${ORVEK_FRAME_INSIDE:-}" ]; then
  for need in "$build/bin/OrvekPlayer" "$build/bin/orvek-window-tool"; do
    [ -x "$need" ] || { echo "measure-frame: $need is missing (cmake --build $build --target OrvekPlayer OrvekShaders orvek-window-tool)" >&2; exit 2; }
  done
  run="$(mktemp -d /tmp/orvek-frame.XXXXXX)"
  for case in still turning off; do
    game="$run/$case"
    mkdir -p "$game"
    cp -r "$root/bench/frame/game/." "$game/"
    cp "$build/bin/OrvekPlayer" "$game/"
    [ -d "$build/bin/shaders" ] && cp -r "$build/bin/shaders" "$game/"
    python3 - "$game/scenes/boxes.json" "$case" <<'EOF'
import json, sys
path, case = sys.argv[1], sys.argv[2]
scene = json.load(open(path))
if case == "turning":
    sun = next(e for e in scene["entities"] if e.get("name", {}).get("name") == "Sun")
    sun["scriptComponent"] = {"scripts": [{"path": "scripts/SunTurn.as", "class": "SunTurn", "enabled": True}]}
elif case == "off":
    scene["renderSettings"]["shadowsEnabled"] = False
json.dump(scene, open(path, "w"))
EOF
  done
  export ORVEK_FRAME_INSIDE=1 ORVEK_RUN="$run" ORVEK_TOOL="$build/bin/orvek-window-tool"
  status=0
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$seconds" || status=$?
  if [ -n "${ORVEK_FRAME_SHOTS:-}" ]; then
    mkdir -p "$ORVEK_FRAME_SHOTS"
    cp "$run"/*.png "$ORVEK_FRAME_SHOTS/" 2>/dev/null || true
    echo "screenshots: $ORVEK_FRAME_SHOTS"
  fi
  [ -n "${ORVEK_KEEP_RUN:-}" ] && echo "run folder: $run" || rm -rf "$run"
  exit "$status"
fi

# Inside Xvfb from here on.
run="$ORVEK_RUN"
tool="$ORVEK_TOOL"
warmup=5
ticks="$(getconf CLK_TCK)"

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
csv_rows() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# "fps cpu-ms-per-frame" from the CSV rows (first, last] and the CPU ticks spent over them. A row's
# "frame_timing(us)" is the time its sample covers.
figures() {
  python3 - "$1" "$2" "$3" "$4" "$ticks" <<'EOF'
import csv, sys
path, first, last, cpu, ticks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rows = list(csv.reader(open(path)))
header = [h.strip() for h in rows[0]] if rows else []
if "fps" not in header or "frame_timing(us)" not in header:
    print("0 n/a"); sys.exit()
fps_at, time_at = header.index("fps"), header.index("frame_timing(us)")
# Line numbers count the header as line 1.
window = [(float(r[fps_at]), float(r[time_at]) / 1e6) for r in rows[max(first, 1):last] if len(r) > max(fps_at, time_at)]
frames = sum(fps * seconds for fps, seconds in window)
seconds = sum(seconds for _, seconds in window)
print(f"{frames / seconds:.1f} {cpu * 1000.0 / ticks / frames:.1f}" if frames > 0 else "0 n/a")
EOF
}

measure() {
  local case="$1" game="$run/$1" csv="$run/$1.csv" pid first last cpu0 cpu1
  (cd "$game" && HOME="$game" VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay \
    VK_LAYER_MESA_OVERLAY_CONFIG="output_file=$csv,fps,frame_timing,fps_sampling_period=500,no_display" \
    exec ./OrvekPlayer >"$run/$case.out" 2>&1) &
  pid=$!
  "$tool" wait "$pid" 60 >/dev/null || true
  for _ in $(seq 1 600); do
    grep -q "Splash screen ended, game loaded" "$game/orvek.log" 2>/dev/null && break
    sleep 0.2
  done
  # Starts the game from the main menu: scripts update from then on.
  "$tool" key "$pid" Return >/dev/null || true
  sleep "$warmup"
  first="$(csv_rows "$csv")"
  cpu0="$(cpu_ticks "$pid")"
  sleep "$seconds"
  last="$(csv_rows "$csv")"
  cpu1="$(cpu_ticks "$pid")"
  "$tool" screenshot "$pid" "$run/frame-$case.png" >/dev/null 2>&1 || true
  if [ "$case" = turning ]; then
    sleep 1
    "$tool" screenshot "$pid" "$run/frame-$case-later.png" >/dev/null 2>&1 || true
  fi
  "$tool" close "$pid" >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if grep -q "ERROR" "$game/orvek.log" 2>/dev/null; then
    echo "measure-frame: $case: the player logged errors (see $game/orvek.log)" >&2
  fi
  read -r fps ms < <(figures "$csv" "$first" "$last" "$((cpu1 - cpu0))")
  printf "%-8s | %17s | %16s\n" "$case" "$fps" "$ms"
}

echo "frame scene at 1600x900, ${seconds} s per case after ${warmup} s of warm-up (load $(uptime | sed 's/.*load average: //'))"
printf "%-8s | %17s | %16s\n" "case" "frames per second" "CPU ms per frame"
for case in still turning off; do
  measure "$case"
done
