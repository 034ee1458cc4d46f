#!/bin/sh
# The areas under src/ use each other one way only: through the slots the shell holds
# (src/shell/neighbours.h). Refuses, naming the file and line:
#  - an include of another area's header (any folder under src/ other than shell/, framework/,
#    platform/ and config/ is an area; the area list beside them in src/ may include every area);
#  - a mention of another area's library (mireloquin_<area>) in an area's CMake files;
#  - a switch MIRELOQUIN_<A>_WITH_<B> whose <B> names an area other than <A>, anywhere under src/.
#   tools/check_area_knots.sh [SRC_DIR]
set -eu
src=${1:-"$(dirname "$0")/../src"}
[ -d "$src" ] || { echo "check_area_knots: no folder $src" >&2; exit 2; }

areas=$(find "$src" -mindepth 1 -maxdepth 1 -type d | sed 's#.*/##' |
  grep -v -x -E 'shell|framework|platform|config' | sort | tr '\n' ' ')

found=$(
  cd "$src"
  find . -mindepth 2 -type f | sed 's#^\./##' | sort |
    while IFS= read -r file; do printf '%s\n' "$file"; done |
    awk -v areas="$areas" '
      BEGIN { n = split(areas, list, " "); for (i = 1; i <= n; i++) area[list[i]] = 1 }
      {
        file = $0
        dir = file; sub(/\/.*/, "", dir)
        base = file; sub(/.*\//, "", base)
        source = base ~ /\.(h|hpp|cpp|in)$/
        cmake = base == "CMakeLists.txt" || base ~ /\.cmake$/
        line = 0
        while ((getline text < file) > 0) {
          line++
          if (source && text ~ /^[ \t]*#[ \t]*include[ \t]*["<][^">]+[">]/) {
            header = text
            sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", header)
            sub(/[">].*/, "", header)
            top = header
            if (sub(/\/.*/, "", top) && top != dir && (top in area))
              printf "src/%s:%d: includes %s, a header of the %s area\n", file, line, header, top
          }
          if (cmake) {
            rest = text
            while (match(rest, /mireloquin_[a-z]+([^a-z0-9_]|$)/)) {
              lib = substr(rest, RSTART, RLENGTH)
              rest = substr(rest, RSTART + RLENGTH)
              sub(/[^a-z0-9_]$/, "", lib)
              name = substr(lib, 12)
              if (name != dir && (name in area))
                printf "src/%s:%d: names %s, the library of the %s area\n", file, line, lib, name
            }
          }
          rest = text
          while (match(rest, /MIRELOQUIN_[A-Z]+_WITH_[A-Z]+/)) {
            sw = substr(rest, RSTART, RLENGTH)
            rest = substr(rest, RSTART + RLENGTH)
            pair = substr(sw, 12)
            a = tolower(pair); sub(/_with_.*/, "", a)
            b = tolower(pair); sub(/.*_with_/, "", b)
            if (a != b && (b in area))
              printf "src/%s:%d: %s switches on the %s area\n", file, line, sw, b
          }
        }
        close(file)
      }'
)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "An area uses another only through the shell's slots (src/shell/neighbours.h), filled by the providing area's install.cpp; its CMake links only shell, framework, platform, config and outside libraries."
  exit 1
fi
