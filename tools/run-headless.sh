#!/usr/bin/env bash
# Inside Xvfb: starts the player, saves a screenshot after a few seconds, then asks the window to close. With
# new_game 1 it first waits for the main menu and presses New Game (Enter).
set -uo pipefail
game="$1"; seconds="$2"; tool="$3"; new_game="${4:-0}"
cd "$game"
./OrvekPlayer &
pid=$!
"$tool" wait "$pid" 20 || true
if [ "$new_game" = 1 ]; then
  for _ in $(seq 1 600); do
    grep -q "Splash screen ended, game loaded" orvek.log 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  "$tool" key "$pid" Return && echo "run-player: New Game pressed"
fi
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
