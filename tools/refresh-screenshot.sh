#!/usr/bin/env bash
# Takes the README's picture of the sample game again: the run command, headless, then the screenshot at half size
# into docs/sample-game.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$root/build/screenshot-game"
# Long enough for the first frames of a debug build on a busy machine.
env -u DISPLAY ORVEK_GAME_DIR="$game" ORVEK_RUN_SECONDS="${ORVEK_RUN_SECONDS:-10}" "$root/tools/run-player.sh"
python3 "$root/tools/halve-png.py" "$game/screenshot.png" "$root/docs/sample-game.png"
echo "refresh-screenshot: wrote docs/sample-game.png"
