#!/usr/bin/env bash
# The Debian package, built once with CPack from the build directory: its name, its fields, its
# file list, a qwkx from it that runs, its copyright, changelog and man pages as Debian has them,
# and lintian finding no error in it (the warnings it gives are printed).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB --config "$QWKX_BUILD_DIR/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb=$tmp/out/qwkx_${QWKX_VERSION}_${arch}.deb
[ -f "$deb" ] || { fail "no $(basename "$deb"): $(ls "$tmp/out")"; exit 1; }

[ "$(dpkg-deb -f "$deb" Package)" = qwkx ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$QWKX_VERSION" ] || fail "Version field"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture field"
depends=$(dpkg-deb -f "$deb" Depends)
# What dpkg-shlibdeps finds: libarchive, ncursesw and SQLite are linked in, and libnettle and libm
# are loaded only when called (platform/lazy_libraries.h).
[[ "$depends" == *libc6* ]] || fail "Depends '$depends' lacks libc6"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/qwkx ./usr/bin/qwkx-make-host-config ./usr/share/doc/qwkx/README.md \
  ./usr/share/doc/qwkx/copyright ./usr/share/doc/qwkx/changelog.gz ./usr/share/man/man1/qwkx.1.gz \
  ./usr/share/man/man1/qwkx-make-host-config.1.gz ./usr/share/bash-completion/completions/qwkx \
  ./usr/share/lintian/overrides/qwkx | sort)
[ "$files" = "$expected" ] || fail "file list:"$'\n'"$files"
dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/qwkx" {print $1}' | grep -q '^-rwxr-xr-x$' ||
  fail "usr/bin/qwkx is not -rwxr-xr-x"

dpkg-deb -x "$deb" "$tmp/root"
[ "$("$tmp/root/usr/bin/qwkx" --version)" = "qwkx $QWKX_VERSION" ] || fail "the packaged qwkx does not run"
copyright=$tmp/root/usr/share/doc/qwkx/copyright
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$copyright" &&
  grep -q '^Upstream-Name: qwkx$' "$copyright" || fail "the copyright file is not machine-readable"
# Its licence is the one of LICENSE: the same text, line for line, after "License: Expat".
[ "$(sed -n '/^Files: \*$/,/^$/p' "$copyright" | grep -E '^(Copyright|License):')" = \
  "$(printf 'Copyright: 2026 the qwkx authors\nLicense: Expat')" ] || fail "the copyright of Files: *"
diff <(awk '/^License: Expat$/ {n = NR} {line[NR] = $0} END {for (i = n + 1; i <= NR; i++) print line[i]}' \
  "$copyright" | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Permission/,$p' "$QWKX_SOURCE_DIR/LICENSE") >/dev/null || fail "the licence text differs from LICENSE"
grep -q "^Copyright (c) 2026 the qwkx authors$" "$QWKX_SOURCE_DIR/LICENSE" || fail "LICENSE's copyright line"
zcat "$tmp/root/usr/share/doc/qwkx/changelog.gz" | head -n 1 | grep -q "^qwkx ($QWKX_VERSION) " ||
  fail "the changelog does not start with version $QWKX_VERSION"
for page in qwkx.1 qwkx-make-host-config.1; do
  cmp -s <(zcat "$tmp/root/usr/share/man/man1/$page.gz") "$QWKX_SOURCE_DIR/man/$page" || fail "man page $page"
done
! grep -q "For contributors" "$tmp/root/usr/share/doc/qwkx/README.md" || fail "the README holds the contributors' part"

if command -v lintian >/dev/null; then
  # Root is warned against: the warning is no finding.
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
  grep -v "running with root privileges" "$tmp/lintian" >"$tmp/findings" || true
  grep -q "^E: " "$tmp/findings" && fail "lintian errors:"$'\n'"$(cat "$tmp/findings")"
  sed 's/^/lintian: /' "$tmp/findings"
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb"), Depends: $depends"
