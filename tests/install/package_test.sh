#!/usr/bin/env bash
# The Debian package, built once with CPack from the build directory: its name, its fields, its
# file list, and a qwkx from it that runs.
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
for lib in libc6 libnettle; do  # what dpkg-shlibdeps finds: libarchive and ncursesw are linked in
  [[ "$depends" == *"$lib"* ]] || fail "Depends '$depends' lacks $lib"
done

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(printf '%s\n' ./usr/bin/qwkx ./usr/bin/qwkx-make-host-config ./usr/share/doc/qwkx/README.md \
  ./usr/share/doc/qwkx/copyright ./usr/share/man/man1/qwkx.1 | sort)
[ "$files" = "$expected" ] || fail "file list:"$'\n'"$files"
dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/qwkx" {print $1}' | grep -q '^-rwxr-xr-x$' ||
  fail "usr/bin/qwkx is not -rwxr-xr-x"

dpkg-deb -x "$deb" "$tmp/root"
[ "$("$tmp/root/usr/bin/qwkx" --version)" = "qwkx $QWKX_VERSION" ] || fail "the packaged qwkx does not run"
grep -q '^Upstream-Name: qwkx' "$tmp/root/usr/share/doc/qwkx/copyright" || fail "copyright file"

[ "$failures" -eq 0 ] || exit 1
echo "package: $(basename "$deb"), Depends: $depends"
