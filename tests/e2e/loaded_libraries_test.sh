#!/usr/bin/env bash
# The program linked with its libraries inside needs only libc (and the dynamic loader, which
# loads every program) to start, and a run over a packet loads no other library: libnettle and libm come only with a call that needs them
# (platform/lazy_libraries.h), and the program's own code calls neither.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

needed=$(readelf -d "$QWKX_BINARY" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | grep -v '^ld-linux' || true)
[ "$needed" = libc.so.6 ] || fail "NEEDED: $(echo $needed)"

cd "$tmp"
mkdir qwk text mbox maildir q-work
"$QWKX_MKPACKET" --conferences 2 --messages 3 --out qwk/TEST.QWK
# Every path through the libraries the program uses: unpacking, the index, the ledger (a second
# run finds its messages there), each format.
for args in "--list qwk/TEST.QWK" "-o text TEST.QWK all" "-o text TEST.QWK 2" \
            "-o mbox --format mbox TEST.QWK all" "-o maildir --format maildir TEST.QWK 1"; do
  rm -f ld.*
  # shellcheck disable=SC2086
  LD_DEBUG=files LD_DEBUG_OUTPUT=$tmp/ld "$QWKX_BINARY" -p qwk $args >out 2>&1 ||
    fail "qwkx $args: exit $?: $(cat out)"
  loaded=$(sed -n 's/.*file=\([^ ]*\) .*/\1/p' ld.* | sort -u)
  [ "$loaded" = libc.so.6 ] || fail "qwkx $args loaded: $(echo $loaded)"
done
[ -s text/DEMO.002 ] && [ -s mbox/DEMO.002.mbox ] && [ -d maildir/DEMO.001/new ] ||
  fail "output missing: $(ls text mbox maildir)"

[ "$failures" -eq 0 ] || exit 1
echo "loaded libraries: libc only"
