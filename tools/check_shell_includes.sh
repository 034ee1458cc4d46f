#!/bin/sh
# The shell sits below the areas: a file under src/shell/ includes the shell's own headers and
# those below it (framework/, platform/, config/), never a header of another area under src/ nor
# one beside the areas in src/ (the area list). Prints each such include as file:line and fails.
#   tools/check_shell_includes.sh [SRC_DIR]
set -eu
src=${1:-"$(dirname "$0")/../src"}
[ -d "$src/shell" ] || { echo "check_shell_includes: no shell folder under $src" >&2; exit 2; }

found=$(
  find "$src/shell" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.in' \) |
    sort |
    while IFS= read -r file; do
      grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' "$file" |
        while IFS= read -r hit; do
          line=${hit%%:*}
          header=$(printf '%s\n' "${hit#*:}" |
            sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/')
          top=${header%%/*}
          case $top in shell | framework | platform | config) continue ;; esac
          # System and library headers are not under src/.
          [ -e "$src/$top" ] || continue
          echo "src/${file#"$src"/}:$line: includes $header, a header of another area"
        done
    done
)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "The shell knows only itself, framework/, platform/ and config/; an area joins it through its install function (src/shell/README.md)."
  exit 1
fi
