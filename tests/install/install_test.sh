#!/usr/bin/env bash
# cmake --install and make install (PREFIX, DESTDIR) put exactly qwkx, qwkx-make-host-config,
# their man pages (gzip -9n), the bash completion and the user README (the README without its part
# for contributors) in place, and the installed programs run.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected_under() {  # PREFIX: the installed files, relative to /
  local p=${1#/}
  printf '%s\n' "$p/bin/qwkx" "$p/bin/qwkx-make-host-config" "$p/share/doc/qwkx/README.md" \
    "$p/share/man/man1/qwkx.1.gz" "$p/share/man/man1/qwkx-make-host-config.1.gz" \
    "$p/share/bash-completion/completions/qwkx" | sort
}
# WHAT FILE: the README without its contributors' section, and otherwise whole.
expect_user_readme() {
  ! grep -q "For contributors\|scripts/check-includes" "$2" || fail "$1: the README holds the contributors' part"
  grep -q "^## Usage" "$2" && grep -q "^## Exit codes" "$2" || fail "$1: the README lacks the user's sections"
  [ "$(grep -c '^## ' "$2")" -eq $(($(grep -c '^## ' "$QWKX_SOURCE_DIR/README.md") - 1)) ] ||
    fail "$1: the README lacks more than one section"
}
files_in() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort); }

check_tree() {  # WHAT ROOT PREFIX
  local got
  got=$(files_in "$2")
  [ "$got" = "$(expected_under "$3")" ] || fail "$1 installed:"$'\n'"$got"
  [ -x "$2$3/bin/qwkx" ] && [ -x "$2$3/bin/qwkx-make-host-config" ] || fail "$1: programs not executable"
  [ "$("$2$3/bin/qwkx" --version)" = "qwkx $QWKX_VERSION" ] || fail "$1: the installed qwkx does not run"
  for page in qwkx.1 qwkx-make-host-config.1; do
    gzip -t "$2$3/share/man/man1/$page.gz" && cmp -s <(zcat "$2$3/share/man/man1/$page.gz") \
      "$QWKX_SOURCE_DIR/man/$page" || fail "$1: man page $page differs"
    # -9n: no name or time in the header, so the same page gives the same bytes.
    cmp -s "$2$3/share/man/man1/$page.gz" <(gzip -9n -c "$QWKX_SOURCE_DIR/man/$page") ||
      fail "$1: $page.gz is not gzip -9n of the page"
  done
  cmp -s "$2$3/share/bash-completion/completions/qwkx" "$QWKX_SOURCE_DIR/packaging/bash-completion/qwkx" ||
    fail "$1: the bash completion differs"
  expect_user_readme "$1" "$2$3/share/doc/qwkx/README.md"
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
echo "install: the six files, with cmake --install and make install"
