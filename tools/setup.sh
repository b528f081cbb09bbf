#!/usr/bin/env bash
# Installs what Tacklet needs on Debian 12, builds it, then either starts it on
# the current display (run) or runs the whole test suite (test).
#
#   tools/setup.sh run     build and start Tacklet
#   tools/setup.sh test    build and run every test (tests start their own Xvfb)
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TACKLET_BUILD_DIR:-$here/build}
# The suite builds with assertions on (main-thread checks and the like) in a
# folder of its own, so switching between run and test rebuilds nothing.
test_build=${TACKLET_TEST_BUILD_DIR:-$here/build-tests}

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxcb1-dev libxcb-shm0-dev libxcb-image0-dev libxcb-randr0-dev libxcb-xkb-dev
  libxcb-xfixes0-dev libxcb-keysyms1-dev libxcb-xinput-dev libxcb-shape0-dev libxkbcommon-dev libxkbcommon-x11-dev
  libcanberra-dev sound-theme-freedesktop libpng-dev zlib1g-dev libdeflate-dev libssl-dev libpipewire-0.3-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils x11-xserver-utils x11-xkb-utils xdotool xclip openbox trayer x11-apps imagemagick
  python3
  dbus-daemon sway xwayland grim swaybg pipewire wireplumber xdg-desktop-portal xdg-desktop-portal-wlr
  desktop-file-utils appstream dpkg-dev file
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_if_needed apt-get update -qq
    sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  local folder=$1 type=$2
  shift 2
  cmake -S "$here" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  cmake --build "$folder"
}

case "$mode" in
  run)
    install_missing "${packages[@]}"
    configure_and_build "$build" RelWithDebInfo -DTACKLET_BUILD_TESTS=OFF -DTACKLET_BUILD_BENCHMARKS=OFF
    if [ -z "${DISPLAY:-}" ]; then
      echo "Built $build/bin/tacklet, but there is no X display (DISPLAY is not set)."
      echo "Start it in your desktop session, or under a virtual X server:"
      echo "  xvfb-run -a -s '-screen 0 1920x1080x24' $build/bin/tacklet"
      exit 1
    fi
    echo "Starting Tacklet: press Shift+Ctrl+2 to pin part of the screen."
    exec "$build/bin/tacklet"
    ;;
  test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    configure_and_build "$test_build" Debug -DTACKLET_BUILD_TESTS=ON -DTACKLET_BUILD_BENCHMARKS=ON
    cd "$test_build"
    # Tests that need an X server start their own Xvfb; nothing here uses the
    # caller's display.
    env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure -j "$(nproc)" --timeout 300
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
