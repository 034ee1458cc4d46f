#!/usr/bin/env bash
# Builds the program as it is, but with the bare program's one-line page in place of the hub's, so
# the start benchmark can tell the program's own start (its processes, windows, setup hook, scheme
# and the other start-up pages) from the hub page's. With --markup the hub keeps its markup and
# style sheets and loses only its scripts: what its document alone costs to parse, style, lay out
# and paint. The tree is copied as the working tree has it, so the figures are of the same code;
# the copy and its build folder live under the given folder. Prints the program's path.
#
#   tests/bench/floor_build.sh [--markup] [folder, default /tmp/mireloquin-floor or -markup]
#   MIRELOQUIN_FLOOR_BIN=$(tests/bench/floor_build.sh) MIRELOQUIN_MARKUP_BIN=$(tests/bench/floor_build.sh --markup) \
#   node tests/bench/foundation.bench.mjs
set -euo pipefail
root=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
markup=0
if [[ ${1:-} == --markup ]]; then
  markup=1
  shift
fi
out=${1:-/tmp/mireloquin-$( ((markup)) && echo markup || echo floor)}
mkdir -p "$out/src"
cd "$root"
# The tracked and new files, then what the build generated into ui/ (fonts, the default skin),
# which an unchanged copy lets the copy's build skip.
{ git ls-files -z --cached --others --exclude-standard; printf '%s\0' ui/fonts/* ui/skins/*; } |
  tar --null -T - -cf - | tar -xf - -C "$out/src"
ln -sfn "$root/node_modules" "$out/src/node_modules"
if ((markup)); then
  # Every script element goes, one to a line as the page writes them; all else stays.
  grep -v '<script' "$root/ui/hub.html" > "$out/src/ui/hub.html"
else
  # The bare program's page (tests/bench/minimal_webview.c), with the hub's title.
  printf '%s\n' '<!doctype html><html><head><meta charset="utf-8"><title>Mireloquin</title></head><body><p>baseline</p></body></html>' \
    > "$out/src/ui/hub.html"
fi
cmake -S "$out/src" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out/build" --target mireloquin -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
echo "$out/build/mireloquin"
