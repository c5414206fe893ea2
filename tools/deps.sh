#!/bin/bash
# Makes sure the Debian packages a step needs are installed: installs the
# missing ones when run as root, otherwise names them.
#   tools/deps.sh build   what building the program needs
#   tools/deps.sh deb     that and what building the Debian packages needs
#   tools/deps.sh test    build and what the tests and benchmarks need
#   tools/deps.sh aarch64 the cross build for aarch64 and QEMU to test it,
#                         with the target's libraries from Debian's arm64
#                         packages (multiarch)
#   tools/deps.sh fuzz    test and clang with libFuzzer, for the fuzz targets
#   tools/deps.sh web     build, Emscripten, node and npm for the web page,
#                         Chromium for its tests
# Several steps at once (tools/deps.sh test fuzz) install their packages in
# one go.
set -euo pipefail

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config make zlib1g-dev libsdl2-dev)
# CPack's Depends come from dpkg-shlibdeps (dpkg-dev), which asks file(1);
# lintian checks the packages.
DEB_PACKAGES=(dpkg-dev file lintian)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev
  libvterm-dev libpng-dev libx11-dev
  xvfb xfonts-base xterm xdotool x11-utils librsvg2-bin libsixel-bin gnuplot-nox tmux
  mlterm screen openssh-server openssh-client xauth kbd console-setup-linux
  man-db clang-format git
)

AARCH64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user libgtest-dev
  libc6:arm64 libstdc++6:arm64 zlib1g-dev:arm64 libgmp-dev:arm64 libvterm-dev:arm64
  libpng-dev:arm64
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# node may come from elsewhere than Debian with npm in it; Debian's npm is
# wanted only where there is no npm.
WEB_PACKAGES=(emscripten chromium firefox-esr webkit2gtk-driver xvfb)
command -v node >/dev/null || WEB_PACKAGES+=(nodejs)
command -v npm >/dev/null || WEB_PACKAGES+=(npm)

wanted=()
for list in "${@:-test}"; do
  case "$list" in
    build) wanted+=("${BUILD_PACKAGES[@]}") ;;
    deb) wanted+=("${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}") ;;
    test) wanted+=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
    aarch64) wanted+=("${BUILD_PACKAGES[@]}" "${AARCH64_PACKAGES[@]}") ;;
    fuzz) wanted+=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
    web) wanted+=("${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
    *) echo "usage: $0 build|deb|test|aarch64|fuzz|web..." >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The package manager may be busy, as it is for a while after boot with
# unattended upgrades. apt-get waits for dpkg's lock when told to, but a held
# lock of the package lists or of the downloaded archives, and dpkg's own when
# dpkg runs alone, fail at once: such a command runs again until the lock is
# free. Any other failure stands.
LOCK_WAIT_SECONDS=1200
when_unlocked() {
  local deadline=$((SECONDS + LOCK_WAIT_SECONDS)) errors told=""
  errors=$(mktemp)
  until "$@" 2>"$errors"; do
    if ! grep -qE "Could not get lock|lock was locked by another process" "$errors" ||
      [ $SECONDS -ge $deadline ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    [ -n "$told" ] || echo "waiting for the package manager, which is busy" >&2
    told=yes
    sleep 5
  done
  cat "$errors" >&2
  rm -f "$errors"
}

if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  # The arm64 packages install beside the native ones.
  if [[ "${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    when_unlocked dpkg --add-architecture arm64
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt=(apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT_SECONDS")
  when_unlocked "${apt[@]}" update -qq
  when_unlocked "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "missing Debian packages: ${missing[*]}" >&2
  [[ "${missing[*]}" == *:arm64* ]] && echo "after: sudo dpkg --add-architecture arm64" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
