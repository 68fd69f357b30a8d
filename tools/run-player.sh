#!/usr/bin/env bash
# Sets up the dependencies, builds the player and runs it on the bundled sample game (ORVEK_GAME: another game's
# folder, loose or holding its "game.orvpak"), laid out in ORVEK_GAME_DIR.
# Without a display it runs inside Xvfb, saves a screenshot and closes the window after ORVEK_RUN_SECONDS seconds;
# ORVEK_NEW_GAME=1 presses New Game (Enter) on the main menu first, so the screenshot shows the game running.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${ORVEK_PRESET:-release}"
source_game="${ORVEK_GAME:-$root/samples/game}"
game="${ORVEK_GAME_DIR:-$root/build/sample-game}"
seconds="${ORVEK_RUN_SECONDS:-5}"
new_game="${ORVEK_NEW_GAME:-0}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/tools/setup-deps.sh"
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset" -j "${ORVEK_JOBS:-$(nproc)}" --target OrvekPlayer orvek-window-tool

# The player runs from its own folder: lay the game out beside a copy of the executable and its "shaders" folder,
# as a shipped player has them. The scene's shaders are built in; the folder holds the compute shaders, which the
# player loads at start (and warns about when they are missing).
[ -f "$source_game/game.manifest" ] || [ -f "$source_game/game.orvpak" ] ||
  { echo "run-player: no game.manifest or game.orvpak in $source_game" >&2; exit 1; }
rm -rf "$game"
mkdir -p "$game"
cp -r "$source_game/." "$game/"
cp "$root/build/$preset/bin/OrvekPlayer" "$game/"
cp -r "$root/build/$preset/bin/shaders" "$game/"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$game/OrvekPlayer"
fi
exec xvfb-run -a -s "-screen 0 1600x900x24 -noreset" "$root/tools/run-headless.sh" "$game" "$seconds" \
  "$root/build/$preset/bin/orvek-window-tool" "$new_game"
