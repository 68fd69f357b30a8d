#!/usr/bin/env bash
# Sets up the dependencies, builds the player and runs it on the bundled sample game (ORVEK_GAME: another game's
# folder), laid out in ORVEK_GAME_DIR.
# Without a display it runs inside Xvfb, saves a screenshot and closes the window after a few seconds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${ORVEK_PRESET:-release}"
source_game="${ORVEK_GAME:-$root/samples/game}"
game="${ORVEK_GAME_DIR:-$root/build/sample-game}"
seconds="${ORVEK_RUN_SECONDS:-5}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/tools/setup-deps.sh"
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset" -j "$(nproc)" --target OrvekPlayer orvek-window-tool

# The player runs from its own folder: lay the game out beside a copy of the executable. Its scene shaders are
# built in; the build's shaders folder holds only compute shaders that no player frame runs.
[ -f "$source_game/game.manifest" ] || [ -f "$source_game/game.orvpak" ] ||
  { echo "run-player: no game.manifest or game.orvpak in $source_game" >&2; exit 1; }
rm -rf "$game"
mkdir -p "$game"
cp -r "$source_game/." "$game/"
cp "$root/build/$preset/bin/OrvekPlayer" "$game/"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$game/OrvekPlayer"
fi
exec xvfb-run -a -s "-screen 0 1600x900x24 -noreset" "$root/tools/run-headless.sh" "$game" "$seconds" "$root/build/$preset/bin/orvek-window-tool"
