#!/usr/bin/env bash
# Inside Xvfb: starts the player, takes a screenshot after a few seconds, then asks the window to close.
set -uo pipefail
game="$1"; seconds="$2"
cd "$game"
./OrvekPlayer &
pid=$!
sleep "$seconds"
if command -v xwd >/dev/null; then
  xwd -root -silent > screenshot.xwd 2>/dev/null && echo "run-player: screenshot saved to $game/screenshot.xwd"
fi
"$(dirname "$0")/close-window.py" "$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
wait "$pid"
rc=$?
echo "run-player: the player exited with $rc; its log is $game/orvek.log"
exit "$rc"
