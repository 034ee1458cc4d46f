#!/bin/sh
# tools/check_area_knots.sh on a small tree: an include of another area's header, a mention of
# its library in an area's CMake and a switch naming another area are each named by file and
# line; an area's own headers and library, the layers below the areas, system headers, the
# area list beside the areas and switches on those layers pass.
set -eu
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/osu/installations" "$tree/cursor" "$tree/shell" "$tree/framework" \
  "$tree/platform" "$tree/config"
cat > "$tree/cursor/good.cpp" <<'SRC'
#include "cursor/key_code.h"
#include "shell/neighbours.h"
#include "framework/app.h"
#include "platform/text.h"
#include "config/app_config.h"
#include <vector>
#include <osu.h>
// #include "osu/installations/clients.h" in a comment is not an include
#if MIRELOQUIN_CURSOR_WITH_FRAMEWORK
#endif
SRC
cat > "$tree/cursor/CMakeLists.txt" <<'SRC'
add_library(mireloquin_cursor STATIC key_code.cpp)
target_link_libraries(mireloquin_cursor PUBLIC mireloquin_shell mireloquin_platform_portable)
SRC
cat > "$tree/areas.cpp.in" <<'SRC'
#include "osu/install.h"
#include "cursor/install.h"
SRC
printf '%s\n' '#include "cursor/key_code.h"' '  #  include <osu/installations/clients.h>' \
  > "$tree/cursor/bad.h"
printf '%s\n' 'if(TARGET mireloquin_osu)' '  target_link_libraries(x PUBLIC mireloquin_osu)' \
  'endif()' > "$tree/cursor/bad.cmake"
printf '%s\n' '#include "cursor/key_code.h"' '#if MIRELOQUIN_OSU_WITH_CURSOR' '#endif' \
  > "$tree/osu/installations/bad.cpp"

if sh "$check" "$tree" > "$tree/out" 2>&1; then
  echo "the check passed a tree with five knots"; exit 1
fi
expected="src/cursor/bad.cmake:1: names mireloquin_osu, the library of the osu area
src/cursor/bad.cmake:2: names mireloquin_osu, the library of the osu area
src/cursor/bad.h:2: includes osu/installations/clients.h, a header of the osu area
src/osu/installations/bad.cpp:1: includes cursor/key_code.h, a header of the cursor area
src/osu/installations/bad.cpp:2: MIRELOQUIN_OSU_WITH_CURSOR switches on the cursor area"
if [ "$(grep '^src/' "$tree/out")" != "$expected" ]; then
  echo "the check printed:"; cat "$tree/out"; exit 1
fi
rm "$tree/cursor/bad.h" "$tree/cursor/bad.cmake" "$tree/osu/installations/bad.cpp"
sh "$check" "$tree"
