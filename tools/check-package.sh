#!/usr/bin/env bash
# Builds the Debian package and checks it: its control data and file list, the
# desktop entry and AppStream description as installed, and that the program
# runs (--version, --self-test) from the unpacked tree without a display.
#
#   tools/check-package.sh [--apt] [BUILD_FOLDER]
#
# BUILD_FOLDER defaults to build-package, set up as a Release build without
# tests; an already configured folder (build-tests, say) is reused as it is.
# With --apt (as root, on a machine you can change) the package is also
# installed with apt and removed again.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
with_apt=no
if [ "${1:-}" = "--apt" ]; then
  with_apt=yes
  shift
fi
build=${1:-$here/build-package}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac

fail() {
  echo "check-package: $*" >&2
  exit 1
}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTACKLET_BUILD_TESTS=OFF -DTACKLET_BUILD_BENCHMARKS=OFF
fi
cmake --build "$build" --target tacklet

bundle_id=$(sed -n 's/^TACKLET_BUNDLE_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$bundle_id" ] || fail "no TACKLET_BUNDLE_ID in $build/CMakeCache.txt"

rm -f "$build"/tacklet_*.deb
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || {
  cat "$build/cpack.log" >&2
  fail "cpack failed"
}
debs=("$build"/tacklet_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tacklet_*.deb in $build"
deb=${debs[0]}
echo "== $deb"

echo "== dpkg-deb --info"
info=$(dpkg-deb --info "$deb")
echo "$info"
for field in "Package: tacklet" "Version: $version" "Architecture: $(dpkg --print-architecture)" "Maintainer: " \
  "Section: graphics"; do
  grep -q "^ $field" <<<"$info" || fail "control data lacks '$field'"
done
depends=$(dpkg-deb --field "$deb" Depends)
for needed in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libxcb1 libcanberra0 libssl3 qt6-qpa-plugins; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

echo "== dpkg-deb --contents"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
expected_files=(
  ./usr/bin/tacklet
  "./usr/share/applications/$bundle_id.desktop"
  "./usr/share/metainfo/$bundle_id.metainfo.xml"
  "./usr/share/icons/hicolor/scalable/apps/$bundle_id.svg"
  "./usr/share/icons/hicolor/scalable/status/$bundle_id-tray.svg"
  ./usr/share/tacklet/GA4.plist
)
for size in 16 24 32 48 64 128 256 512; do
  expected_files+=("./usr/share/icons/hicolor/${size}x${size}/apps/$bundle_id.png")
done
for file in "${expected_files[@]}"; do
  grep -q " $file\$" <<<"$contents" || fail "package lacks $file"
done
# Everything belongs under /usr, owned by root.
if grep -v ' \./usr/' <<<"$contents" | grep -v ' \./$' | grep -q .; then
  fail "files outside /usr"
fi
if awk '{print $2}' <<<"$contents" | grep -qv '^root/root$'; then
  fail "files not owned by root"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
file "$scratch/usr/bin/tacklet" | grep -q 'ELF 64-bit LSB pie executable\|ELF 64-bit LSB executable\|ELF .*, stripped' ||
  fail "usr/bin/tacklet is not an executable: $(file "$scratch/usr/bin/tacklet")"

echo "== desktop-file-validate"
desktop-file-validate "$scratch/usr/share/applications/$bundle_id.desktop"
grep -qx "Icon=$bundle_id" "$scratch/usr/share/applications/$bundle_id.desktop" || fail "desktop entry names another icon"

echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$scratch/usr/share/metainfo/$bundle_id.metainfo.xml"

echo "== the unpacked program"
# No display: both answer before any window system is needed.
version_line=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/usr/bin/tacklet" --version)
echo "$version_line"
grep -Eq "^Tacklet $version \(build [0-9]{12}, commit [^)]+\)$" <<<"$version_line" || fail "unexpected --version: $version_line"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" "$scratch/usr/bin/tacklet" --self-test > "$scratch/self-test.txt" ||
  {
    cat "$scratch/self-test.txt"
    fail "--self-test failed"
  }
tail -n 1 "$scratch/self-test.txt"

if [ "$with_apt" = yes ]; then
  echo "== apt install and remove"
  [ "$(id -u)" -eq 0 ] || fail "--apt needs root"
  cp "$deb" "$scratch/"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$scratch/$(basename "$deb")" \
    > "$scratch/apt.log" 2>&1 || {
    cat "$scratch/apt.log" >&2
    fail "apt-get install failed"
  }
  [ "$(command -v tacklet)" = /usr/bin/tacklet ] || fail "tacklet is not on PATH after install"
  env -u DISPLAY tacklet --version
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tacklet > "$scratch/apt.log" 2>&1 || {
    cat "$scratch/apt.log" >&2
    fail "apt-get remove failed"
  }
  ! dpkg-query -W -f='${Status}' tacklet 2>/dev/null | grep -q 'install ok installed' || fail "tacklet still installed"
  for file in "${expected_files[@]}"; do
    [ ! -e "${file#.}" ] || fail "${file#.} left behind after apt remove"
  done
fi
echo "check-package: $(basename "$deb") is fine"
