#!/usr/bin/env bash
# ./dev.sh run   installs what is missing, builds and starts Mireloquin
# ./dev.sh test  installs what is missing, builds and runs every test
# ./dev.sh build installs what is missing and builds
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxi-dev libxext-dev libxtst-dev libxrandr-dev
  nlohmann-json3-dev libcpp-httplib-dev libmicrohttpd-dev libbrotli-dev libsodium-dev zlib1g-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev minisign
  curl libarchive-tools libglib2.0-bin libcairo2-dev libvorbis-dev x11-apps
  nodejs npm chromium
  xvfb xauth openbox xcompmgr xdotool x11-utils x11-xserver-utils dbus dbus-x11
  fonts-noto-color-emoji
  ffmpeg gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
)

install_missing() {
  local missing=() p
  for p in "${DEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A node that did not come from Debian (e.g. a newer one already on PATH) is fine too.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local filtered=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
    missing=("${filtered[@]}")
  fi
  if ((${#missing[@]})); then
    local sudo=()
    [[ $(id -u) == 0 ]] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
  fi
  if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
    npm ci --no-audit --no-fund
  fi
}

jobs() { nproc 2>/dev/null || echo 2; }

# Runs a command on processor time nothing else wants (SCHED_IDLE; a nice of 19 where that is
# refused).
idle() {
  if chrt --idle 0 true 2>/dev/null; then
    chrt --idle 0 "$@"
  else
    nice -n 19 "$@"
  fi
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build build -j "$(jobs)"
}

case "${1:-}" in
  run)
    shift
    install_missing
    build
    exec build/mireloquin "$@"
    ;;
  build)
    install_missing
    build
    ;;
  test)
    install_missing
    build -DMIRELOQUIN_WERROR=ON
    status=0
    # The sanitizer build of the native libraries and the fuzz build of the file readers are
    # made beside the first test pass, on the processor time its tests leave idle (most of it
    # while the end-to-end tests run one at a time), so they never slow a test down. Their
    # debug information is line tables only (-g1): what a sanitizer's report names, at about
    # three quarters of the compile time of full -g.
    lines=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug "${lines[@]}" -DMIRELOQUIN_SANITIZE=ON \
      -DMIRELOQUIN_NATIVE_ONLY=ON -DMIRELOQUIN_WERROR=ON >/dev/null
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "${lines[@]}" \
      -DMIRELOQUIN_AREAS="osu;cursor;replay" -DMIRELOQUIN_SANITIZE=ON -DMIRELOQUIN_FUZZ=ON >/dev/null
    side="$(mktemp -d)"
    trap 'rm -rf "$side"' EXIT
    (
      idle cmake --build build-asan -j "$(jobs)" >"$side/asan.log" 2>&1 || echo asan >>"$side/failed"
      idle cmake --build build-fuzz -j "$(jobs)" --target mireloquin_fuzzers >"$side/fuzz.log" 2>&1 ||
        echo fuzz >>"$side/failed"
    ) &
    builds=$!
    built() { ! grep -qx "$1" "$side/failed" 2>/dev/null; }
    # Tests that drive real windows under Xvfb are sensitive to a loaded machine: a failed one
    # runs again (at most three times) before it counts as failed.
    ctest --test-dir build --output-on-failure -j "$(jobs)" --timeout 600 --repeat until-pass:3 || status=1
    wait "$builds"
    for b in asan fuzz; do
      if ! built "$b"; then
        cat "$side/$b.log"
        echo "the build-$b build failed" >&2
        status=1
      fi
    done
    # The readers of outside files under libFuzzer, each for a bounded time, beside the native
    # libraries' tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    fuzzed=()
    if built fuzz; then
      for f in osu replay; do
        tests/native/$f/fuzz/run.sh build-fuzz "${MIRELOQUIN_FUZZ_SECONDS:-20}" >"$side/fuzz-$f.log" 2>&1 ||
          echo "$f" >>"$side/fuzz-failed" &
        fuzzed+=("$f")
      done
    fi
    if built asan; then
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$PWD/tests/native/lsan.supp" \
        ctest --test-dir build-asan -L native --output-on-failure -j "$(jobs)" --timeout 600 \
        --repeat until-pass:3 || status=1
    fi
    wait
    for f in "${fuzzed[@]}"; do cat "$side/fuzz-$f.log"; done
    [[ ! -s $side/fuzz-failed ]] || status=1
    exit $status
    ;;
  *)
    echo "usage: ./dev.sh run|test|build" >&2
    exit 2
    ;;
esac
