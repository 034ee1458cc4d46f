#!/usr/bin/env bash
# Runs the recording-head fuzzer for a bounded time, seeded with small recordings. A crash, a
# sanitizer report or an input slower than the time limit fails.
#   tests/native/replay/fuzz/run.sh BUILD_DIR [SECONDS]
# BUILD_DIR is configured with clang, -DMIRELOQUIN_SANITIZE=ON and -DMIRELOQUIN_FUZZ=ON.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-60}
here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$here/../../fuzz_lib.sh"

fuzz_start rec_head "$build/tests/native/replay/replay_fuzz_rec_head" "$here/seeds"
fuzz_wait
