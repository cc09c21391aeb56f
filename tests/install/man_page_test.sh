#!/usr/bin/env bash
# man/qwkx.1: renders without a single groff warning, names the version qwkx --version gives, and
# its OPTIONS section lists exactly the options that qwkx --help lists.
set -euo pipefail
page=$QWKX_SOURCE_DIR/man/qwkx.1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warnings:"$'\n'"$warnings"

version=$("$QWKX_BINARY" --version)
grep -q "^\.TH QWKX 1 .*\"$version\"" "$page" || fail "the .TH line does not name '$version'"

# option_names: the -x and --long names at the start of the lines read, one a line, sorted.
option_names() {
  { grep -E '^ *-' || true; } | { grep -oE '(^|[ ,])--?[a-z][a-z-]*' || true; } | tr -d ' ,' | sort -u
}
from_help=$("$QWKX_BINARY" --help | sed -n '/^Options/,/^$/p' | option_names)
from_page=$(groff -man -Tascii -P-cbu "$page" 2>/dev/null |
  sed -n '/^OPTIONS/,/^[A-Z]/p' | sed -n '/^       -/p' | option_names)
[ -n "$from_help" ] || fail "no options found in --help"
[ "$from_help" = "$from_page" ] ||
  fail "options differ: --help has $(echo $from_help), the man page $(echo $from_page)"

[ "$failures" -eq 0 ] || exit 1
echo "man page: no warnings; options: $(echo $from_page)"
