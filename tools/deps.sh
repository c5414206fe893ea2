#!/bin/bash
# Makes sure the Debian packages a step needs are installed: installs the
# missing ones when run as root, otherwise names them.
#   tools/deps.sh build   what building the program needs
#   tools/deps.sh deb     that and what building the Debian packages needs
#   tools/deps.sh test    build and what the tests and benchmarks need
set -euo pipefail

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config make zlib1g-dev libsdl2-dev)
# CPack's Depends come from dpkg-shlibdeps (dpkg-dev), which asks file(1);
# lintian checks the packages.
DEB_PACKAGES=(dpkg-dev file lintian)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev
  libvterm-dev libpng-dev libx11-dev
  xvfb xfonts-base xterm xdotool libsixel-bin gnuplot-nox
  man-db clang-format git screen
)

case "${1:-test}" in
  build) wanted=("${BUILD_PACKAGES[@]}") ;;
  deb) wanted=("${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}") ;;
  test) wanted=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 build|deb|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
