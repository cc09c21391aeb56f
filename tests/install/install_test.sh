#!/usr/bin/env bash
# cmake --install and make install (PREFIX, DESTDIR) put exactly qwkx, qwkx-make-host-config, the
# man page and the README in place, and the installed programs run.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected_under() {  # PREFIX: the installed files, relative to /
  local p=${1#/}
  printf '%s\n' "$p/bin/qwkx" "$p/bin/qwkx-make-host-config" "$p/share/doc/qwkx/README.md" \
    "$p/share/man/man1/qwkx.1" | sort
}
files_in() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

check_tree() {  # WHAT ROOT PREFIX
  local got
  got=$(files_in "$2")
  [ "$got" = "$(expected_under "$3")" ] || fail "$1 installed:"$'\n'"$got"
  [ -x "$2$3/bin/qwkx" ] && [ -x "$2$3/bin/qwkx-make-host-config" ] || fail "$1: programs not executable"
  [ "$("$2$3/bin/qwkx" --version)" = "qwkx $QWKX_VERSION" ] || fail "$1: the installed qwkx does not run"
  cmp -s "$2$3/share/man/man1/qwkx.1" "$QWKX_SOURCE_DIR/man/qwkx.1" || fail "$1: man page differs"
  (cd "$tmp" && "$2$3/bin/qwkx-make-host-config" qwk msgs >/dev/null 2>&1 && [ -s marbex2.cfg ]) ||
    fail "$1: the installed qwkx-make-host-config does not run"
  rm -f "$tmp/marbex2.cfg"
}

DESTDIR=$tmp/cmake-root cmake --install "$QWKX_BUILD_DIR" --prefix /opt/qwkx >/dev/null
check_tree "cmake --install" "$tmp/cmake-root" /opt/qwkx

make -s -C "$QWKX_SOURCE_DIR" install BUILD="$QWKX_BUILD_DIR" DESTDIR="$tmp/make-root" >/dev/null
check_tree "make install" "$tmp/make-root" /usr/local
make -s -C "$QWKX_SOURCE_DIR" install BUILD="$QWKX_BUILD_DIR" PREFIX=/usr DESTDIR="$tmp/make-usr" >/dev/null
check_tree "make install PREFIX=/usr" "$tmp/make-usr" /usr

[ "$failures" -eq 0 ] || exit 1
echo "install: the four files, with cmake --install and make install"
