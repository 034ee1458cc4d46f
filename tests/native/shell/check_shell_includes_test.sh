#!/bin/sh
# tools/check_shell_includes.sh on a small tree: the includes of other areas (and of the area
# list beside them) are named by file and line; the shell's own, those below it and system
# headers pass.
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/shell/sub" "$tree/overlay" "$tree/framework" "$tree/platform" "$tree/config"
touch "$tree/overlay/install.h" "$tree/areas.h"
cat > "$tree/shell/good.cpp" <<'SRC'
#include "shell/joins.h"
#include "framework/app.h"
#include "platform/text.h"
#include "config/app_config.h"
#include <vector>
#include <nlohmann/json.hpp>
// #include "overlay/install.h" in a comment is not an include
SRC
printf '%s\n' '#include "shell/joins.h"' '  #  include <overlay/install.h>' > "$tree/shell/sub/bad.h"
printf '%s\n' '#include "areas.h"' > "$tree/shell/bad.cpp"

if sh "$check" "$tree" > "$tree/out" 2>&1; then
  echo "the check passed a tree with two bad includes"; exit 1
fi
expected="src/shell/bad.cpp:1: includes areas.h, a header of another area
src/shell/sub/bad.h:2: includes overlay/install.h, a header of another area"
if [ "$(grep '^src/' "$tree/out")" != "$expected" ]; then
  echo "the check printed:"; cat "$tree/out"; exit 1
fi
rm "$tree/shell/bad.cpp" "$tree/shell/sub/bad.h"
sh "$check" "$tree"
