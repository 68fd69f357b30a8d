#!/usr/bin/env bash
# Compiles every header of Core, Engine and Player on its own (-fsyntax-only), so that none leans on what its
# includers or a precompiled header happen to bring. Uses the include flags of a configured build folder.
#   ORVEK_BUILD  build folder with compile_commands.json (default build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ORVEK_BUILD:-build/debug}"
jobs="${ORVEK_JOBS:-$(nproc)}"
[ -f "$build/compile_commands.json" ] || { echo "check-headers: configure $build first" >&2; exit 2; }

# The player library's flags see every include root and third-party header.
flags=$(python3 - "$build/compile_commands.json" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if "/Player/src/" in entry["file"]:
        args = shlex.split(entry["command"])
        keep, take = [], False
        for arg in args[1:]:
            if take:
                keep.append(arg); take = False
            elif arg in ("-isystem", "-I"):
                keep.append(arg); take = True
            elif arg.startswith(("-I", "-D", "-std=")):
                keep.append(arg)
        print(" ".join(shlex.quote(a) for a in keep))
        break
PY
)
export flags
failed=$(find Core/src Engine/src Player/src -name '*.h' | sort | xargs -P "$jobs" -I{} sh -c \
  'echo "#include \"$(echo {} | sed -E "s@^[^/]+/src/@@")\"" | eval g++ $flags -fsyntax-only -x c++ - 2>/dev/null || echo {}')
if [ -n "$failed" ]; then
  echo "check-headers: these headers do not compile on their own:"
  echo "$failed"
  exit 1
fi
echo "check-headers: $(find Core/src Engine/src Player/src -name '*.h' | wc -l) headers compile on their own"
