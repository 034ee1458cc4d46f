#!/usr/bin/env bash
# Runs every libFuzzer target of the osu! readers for a bounded time each, seeded with the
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

run() {
    local target=$1
    shift
    mkdir -p "$work/$target"
    # New inputs go to the first folder only, so the fixtures stay untouched.
    "$build/tests/native/osu/osu_fuzz_$target" -max_total_time="$seconds" -timeout=5 \
        -rss_limit_mb=2048 -artifact_prefix="$work/$target-" "$work/$target" "$@"
}

# Seeds our own writers make from the fixtures: client.realm files as osu!lazer lays them out,
# stable-maps.json as the map index writes it over the fixture maps; settings texts of both
# clients' shapes beside the fixture skin.ini (the same "key = value" lines).
seeds="$work/seeds"
"$build/tests/native/osu/osu_fuzz_seeds" realm "$seeds/realm"
"$build/tests/native/osu/osu_fuzz_seeds" map_index "$seeds/map_index" "$fixtures/maps"
mkdir -p "$seeds/settings"
cp "$here/seeds/settings/"* "$fixtures/skins/skin.ini" "$seeds/settings/"

run realm "$fixtures/lazer" "$seeds/realm"
run collection_db "$fixtures/stable"
run settings "$seeds/settings"
run osu_head "$fixtures/maps"
run map_index "$seeds/map_index"
