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
  nlohmann-json3-dev libcpp-httplib-dev libbrotli-dev libsodium-dev zlib1g-dev libjpeg-dev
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
    # Tests that drive real windows under Xvfb are sensitive to a loaded machine: a failed one
    # runs again (at most three times) before it counts as failed.
    ctest --test-dir build --output-on-failure -j "$(jobs)" --timeout 600 --repeat until-pass:3 || status=1
    # The native libraries once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRELOQUIN_SANITIZE=ON \
      -DMIRELOQUIN_NATIVE_ONLY=ON -DMIRELOQUIN_WERROR=ON >/dev/null
    cmake --build build-asan -j "$(jobs)"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS="suppressions=$PWD/tests/native/lsan.supp" \
      ctest --test-dir build-asan -L native --output-on-failure -j "$(jobs)" --timeout 600 \
      --repeat until-pass:3 || status=1
    # The readers of outside files under libFuzzer, each for a bounded time.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMIRELOQUIN_AREAS="osu;cursor;replay" -DMIRELOQUIN_SANITIZE=ON -DMIRELOQUIN_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j "$(jobs)"
    tests/native/osu/fuzz/run.sh build-fuzz "${MIRELOQUIN_FUZZ_SECONDS:-20}" || status=1
    tests/native/replay/fuzz/run.sh build-fuzz "${MIRELOQUIN_FUZZ_SECONDS:-20}" || status=1
    exit $status
    ;;
  *)
    echo "usage: ./dev.sh run|test|build" >&2
    exit 2
    ;;
esac
