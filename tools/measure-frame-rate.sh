#!/usr/bin/env bash
# Frame rate of the player on the sample game beside vkcube at the same window size, in one run under Xvfb.
# Both go through Mesa's overlay layer, which writes the frame rate to a CSV file; the figure is the median of
# its samples after a warm-up. The sample game is copied and its manifest uncapped ("targetFrameRate" 0,
# "vSync" false, "backgroundBehavior" 0: without a window manager the window never has focus, so the
# background cap would apply); the bundled sample is never edited.
#
# usage: tools/measure-frame-rate.sh [seconds per program, default 20] [rounds, default 1]
# env:   ORVEK_BUILD_DIR (default build/release), ORVEK_KEEP_RUN=1 keeps the run folder
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
rounds="${2:-1}"
build="${ORVEK_BUILD_DIR:-$root/build/release}"
width=1600
height=900

if [ -z "${ORVEK_FRAME_RATE_INSIDE:-}" ]; then
  for need in "$build/bin/OrvekPlayer" "$build/bin/orvek-window-tool"; do
    [ -x "$need" ] || { echo "measure-frame-rate: $need is missing (cmake --build $build --target OrvekPlayer OrvekShaders orvek-window-tool)" >&2; exit 2; }
  done
  command -v vkcube >/dev/null || { echo "measure-frame-rate: vkcube is missing (apt-get install vulkan-tools)" >&2; exit 2; }
  run="$(mktemp -d /tmp/orvek-frame-rate.XXXXXX)"
  mkdir -p "$run/game"
  cp -r "$root/samples/game/." "$run/game/"
  cp "$build/bin/OrvekPlayer" "$run/game/"
  [ -d "$build/bin/shaders" ] && cp -r "$build/bin/shaders" "$run/game/"
  python3 - "$run/game/game.manifest" <<'EOF'
import json, sys
path = sys.argv[1]
manifest = json.load(open(path))
frame = manifest.setdefault("frameSettings", {})
frame.update({"targetFrameRate": 0, "vSync": False, "backgroundBehavior": 0})
json.dump(manifest, open(path, "w"), indent=2)
EOF
  export ORVEK_FRAME_RATE_INSIDE=1 ORVEK_RUN="$run" ORVEK_TOOL="$build/bin/orvek-window-tool"
  status=0
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$seconds" "$rounds" || status=$?
  [ -n "${ORVEK_KEEP_RUN:-}" ] && echo "run folder: $run" || rm -rf "$run"
  exit "$status"
fi

# Inside Xvfb from here on.
run="$ORVEK_RUN"
tool="$ORVEK_TOOL"
warmup=5

# Median of the overlay's fps column, skipping the first samples (start-up, shader compilation).
median_fps() {
  python3 - "$1" "$2" <<'EOF'
import csv, statistics, sys
rows = list(csv.reader(open(sys.argv[1])))
header = [h.strip() for h in rows[0]] if rows else []
if "fps" not in header:
    print("0"); sys.exit()
column = header.index("fps")
values = [float(r[column]) for r in rows[1:] if len(r) > column and r[column].strip()]
values = values[int(sys.argv[2]):] or values
print(f"{statistics.median(values):.1f}" if values else "0")
EOF
}

overlay() { echo "output_file=$1,fps,no_display"; }

run_player() {
  local csv="$1" pid
  rm -f "$run/game/orvek.log"
  (cd "$run/game" && HOME="$run" VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay \
    VK_LAYER_MESA_OVERLAY_CONFIG="$(overlay "$csv")" exec ./OrvekPlayer >"$run/player.out" 2>&1) &
  pid=$!
  "$tool" wait "$pid" 60 >/dev/null || true
  for _ in $(seq 1 600); do
    grep -q "Splash screen ended, game loaded" "$run/game/orvek.log" 2>/dev/null && break
    sleep 0.2
  done
  "$tool" key "$pid" Return >/dev/null || true
  sleep "$((seconds + warmup))"
  "$tool" close "$pid" >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

run_vkcube() {
  local csv="$1" pid
  VK_INSTANCE_LAYERS=VK_LAYER_MESA_overlay VK_LAYER_MESA_OVERLAY_CONFIG="$(overlay "$csv")" \
    vkcube --width "$width" --height "$height" >"$run/vkcube.out" 2>&1 &
  pid=$!
  sleep "$((seconds + warmup))"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

for round in $(seq 1 "$rounds"); do
  load="$(uptime | sed 's/.*load average: //')"
  run_player "$run/player-$round.csv"
  run_vkcube "$run/vkcube-$round.csv"
  player="$(median_fps "$run/player-$round.csv" "$warmup")"
  cube="$(median_fps "$run/vkcube-$round.csv" "$warmup")"
  ratio="$(python3 -c "print(f'{$player / $cube:.2f}' if $cube > 0 else 'n/a')")"
  echo "round $round: player ${player} fps, vkcube ${cube} fps at ${width}x${height}, ratio ${ratio} (load ${load})"
done
