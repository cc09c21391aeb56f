#!/usr/bin/env bash
# man/qwkx.1 and man/qwkx-make-host-config.1: render without a single groff warning, name the
# version qwkx --version gives, and their OPTIONS sections list exactly the options that
# qwkx --help and qwkx-make-host-config --help list.
set -euo pipefail
page=$QWKX_SOURCE_DIR/man/qwkx.1
config_page=$QWKX_SOURCE_DIR/man/qwkx-make-host-config.1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

version=$("$QWKX_BINARY" --version)
for p in "$page" "$config_page"; do
  warnings=$(groff -man -ww -z "$p" 2>&1) || fail "groff failed on $p"
  [ -z "$warnings" ] || fail "groff warnings in $p:"$'\n'"$warnings"
  grep -q "^\.TH [A-Z\\-]* 1 .*\"$version\"" "$p" || fail "the .TH line of $p does not name '$version'"
done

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


# The config script's options, from its --help and from its page.
from_help=$(bash "$QWKX_SOURCE_DIR/scripts/make-host-config" --help | option_names)
from_page=$(groff -man -Tascii -P-cbu "$config_page" 2>/dev/null |
  sed -n '/^OPTIONS/,/^[A-Z]/p' | sed -n '/^       -/p' | option_names)
[ -n "$from_help" ] && [ "$from_help" = "$from_page" ] ||
  fail "qwkx-make-host-config options differ: --help has $(echo $from_help), the man page $(echo $from_page)"

[ "$failures" -eq 0 ] || exit 1
echo "man pages: no warnings; options of qwkx-make-host-config: $(echo $from_page)"
