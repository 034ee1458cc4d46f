#!/usr/bin/env bash
# Builds each area under src/ alone with the shell and the parts every area stands on (platform,
# framework, config), each in a folder of its own (build-alone-<area>), and runs that area's
# native tests and the shell's there: an area that reaches another's work other than through the
# shell's slots does not build or link, and the tests see every other area's slot empty.
#   tools/build_each_area_alone.sh [AREA...]   (default: every area but the foundations)
# Environment: JOBS (compile jobs; default the processor count), BUILD_TYPE (RelWithDebInfo),
# ALONE_NO_TESTS=1 to build only. Run it in an isolated network and /tmp where other test runs
# share the machine (some tests bind ports and start Xvfb).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

foundations=" platform framework config shell "
if (($#)); then
  areas=("$@")
else
  read -r -a all < <(sed -n 's/^set(MIRELOQUIN_ALL_AREAS \(.*\))$/\1/p' CMakeLists.txt)
  areas=()
  for a in "${all[@]}"; do [[ $foundations == *" $a "* ]] || areas+=("$a"); done
fi
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0
for area in "${areas[@]}"; do
  [[ -d src/$area ]] || { echo "no area $area under src/" >&2; exit 2; }
  dir=build-alone-$area
  echo "== $area alone ($dir)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DMIRELOQUIN_WERROR=ON -DMIRELOQUIN_AREAS="platform;framework;config;shell;$area" >/dev/null
  targets=("src/$area/all" tests/native/shell/all)
  [[ -d tests/native/$area ]] && targets+=("tests/native/$area/all")
  if ! cmake --build "$dir" -j "$jobs" --target "${targets[@]}"; then
    echo "$area does not build alone" >&2
    status=1
    continue
  fi
  [[ ${ALONE_NO_TESTS:-0} == 1 ]] && continue
  ctest --test-dir "$dir" -L "^($area|shell)\$" --output-on-failure -j "$jobs" --timeout 600 \
    --repeat until-pass:3 || { echo "$area's tests fail alone" >&2; status=1; }
done
exit $status
