#!/usr/bin/env bash
# Runs every libFuzzer target of the osu! readers side by side for a bounded time, seeded with the
# real fixtures. A crash, a sanitizer report or an input slower than the time limit fails.
#   tests/native/osu/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
# BUILD_DIR is configured with clang, -DMIRELOQUIN_SANITIZE=ON and -DMIRELOQUIN_FUZZ=ON.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
root="$(cd "$(dirname "$(readlink -f "$0")")/../../../.." && pwd)"
fixtures="$root/tests/fixtures"
here="$root/tests/native/osu/fuzz"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/tests/native/fuzz_lib.sh"

# Seeds our own writers make from the fixtures: client.realm files as osu!lazer lays them out,
# stable-maps.json as the map index writes it over the fixture maps; settings texts of both
# clients' shapes beside the fixture skin.ini (the same "key = value" lines).
seeds="$work/seeds"
"$build/tests/native/osu/osu_fuzz_seeds" realm "$seeds/realm"
"$build/tests/native/osu/osu_fuzz_seeds" map_index "$seeds/map_index" "$fixtures/maps"
mkdir -p "$seeds/settings"
cp "$here/seeds/settings/"* "$fixtures/skins/skin.ini" "$seeds/settings/"

fuzz_start realm "$build/tests/native/osu/osu_fuzz_realm" "$fixtures/lazer" "$seeds/realm"
fuzz_start collection_db "$build/tests/native/osu/osu_fuzz_collection_db" "$fixtures/stable"
fuzz_start settings "$build/tests/native/osu/osu_fuzz_settings" "$seeds/settings"
fuzz_start osu_head "$build/tests/native/osu/osu_fuzz_osu_head" "$fixtures/maps"
fuzz_start map_index "$build/tests/native/osu/osu_fuzz_map_index" "$seeds/map_index"
fuzz_wait
