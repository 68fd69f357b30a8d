#!/usr/bin/env bash
# Inside Xvfb: starts the player, saves a screenshot after a few seconds, then asks the window to close.
set -uo pipefail
game="$1"; seconds="$2"; tool="$3"
cd "$game"
./OrvekPlayer &
pid=$!
"$tool" wait "$pid" 20 || true
sleep "$seconds"
"$tool" screenshot "$pid" screenshot.png && echo "run-player: screenshot saved to $game/screenshot.png"
"$tool" close "$pid" || kill -TERM "$pid" 2>/dev/null
# A player that ignores the close request is ended after a grace period.
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "run-player: the player did not close; ending it"; kill -KILL "$pid"; }
wait "$pid"
rc=$?
echo "run-player: the player exited with $rc; its log is $game/orvek.log"
exit "$rc"
