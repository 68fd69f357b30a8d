#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix: wine-run.sh <prefix> <program.exe> [arguments...].
# The Windows build's tests run through it (ctest's cross-compiling emulator). A missing prefix is made first,
# once, under a lock, so test executables started side by side share it.
set -euo pipefail
if [ "$#" -lt 2 ]; then
  echo "usage: wine-run.sh <prefix> <program.exe> [arguments...]" >&2
  exit 2
fi
prefix="$1"
shift
wine="$(command -v wine64 || true)"
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine="$(command -v wine || true)"
if [ -z "$wine" ]; then
  echo "wine-run: no wine64 on this machine (ORVEK_WINDOWS=1 tools/setup-deps.sh installs it)" >&2
  exit 2
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# No desktop integration, no Mono or Gecko installers: a bare prefix is all the tests need.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=d}"

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # A start that leaves no registry behind gets one more try on a clean slate.
  for attempt in 1 2; do
    [ ! -f "$prefix/system.reg" ] || break
    rm -rf "$prefix"
    "$wine" wineboot.exe -i >"$prefix.boot.log" 2>&1 || true
    # wineboot returns before the registry is on disk; the server writes it when it ends.
    wineserver -w || true
    [ -f "$prefix/system.reg" ] || echo "wine-run: making the Wine prefix $prefix failed (try $attempt)" >&2
  done
  if [ ! -f "$prefix/system.reg" ]; then
    cat "$prefix.boot.log" >&2
    exit 2
  fi
) 9>"$prefix.lock" || exit 2
# Wine starts its services (RPC, networking) when a program first needs them, and they keep the standard streams
# they inherit for as long as the server runs: a pipe of ctest's would then never close. The program writes into a
# file of its own, shown when it ends.
output="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
status=0
"$wine" "$@" </dev/null >"$output" 2>&1 || status=$?
cat "$output"
rm -f "$output"
exit "$status"
