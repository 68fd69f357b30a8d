#!/usr/bin/env bash
# Packs a game folder into one "game.orvpak" with the key the player is built with:
#   ./tools/pack-game.sh <game folder> [<pack file, default game.orvpak>]
# Builds the pack tool of the same preset as tools/run-player.sh (ORVEK_PRESET, default release) first.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${ORVEK_PRESET:-release}"
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 <game folder> [<pack file>]" >&2; exit 2; }
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

"$root/tools/setup-deps.sh"
cmake --preset "$preset" -S "$root" >/dev/null
cmake --build "$root/build/$preset" -j "${ORVEK_JOBS:-$(nproc)}" --target orvek-pack
exec "$root/build/$preset/bin/orvek-pack" "$@"
