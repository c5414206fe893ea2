#!/bin/sh
# make install's tree: what it holds, and that the installed programs run
# from it. Usage: check_install.sh BUILD_DIR WITH_WINDOW(0|1)
set -eu
build=$1
with_window=$2
stage=$(mktemp -d "${TMPDIR:-/tmp}/crlocus-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /opt/crlocus >/dev/null
root="$stage/opt/crlocus"
for f in bin/crlocus bin/crlocus-table share/man/man1/crlocus.1 share/man/man1/crlocus-table.1; do
  [ -f "$root/$f" ] || { echo "missing $f"; exit 1; }
done
if [ "$with_window" = 1 ]; then
  ls "$root"/lib/crlocus/crlocus-window* >/dev/null 2>&1 || { echo "missing the window"; exit 1; }
fi
[ "$("$root/bin/crlocus" --version)" = "crlocus $("$root/bin/crlocus-table" --version | cut -d' ' -f2)" ]
[ "$("$root/bin/crlocus-table" 0 500 | wc -l)" = 501 ]
MANWIDTH=80 man -l "$root/share/man/man1/crlocus-table.1" | grep -q 'crlocus-table F_LOW F_HIGH'
