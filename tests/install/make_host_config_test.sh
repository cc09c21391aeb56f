#!/usr/bin/env bash
# qwkx-make-host-config: the bytes it writes, and what it refuses (empty, blank or too long
# directories) without writing anything. It creates no directory and says when one is missing.
set -euo pipefail
script=$QWKX_SOURCE_DIR/scripts/make-host-config
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# field OFFSET: the 40 bytes of marbex2.cfg at OFFSET, trailing blanks removed.
field() { dd if=marbex2.cfg bs=1 skip="$1" count=40 status=none | sed 's/ *$//'; }

mkdir qwk msgs
out=$(bash "$script" qwk msgs/ 2>err)
[ "$(stat -c %s marbex2.cfg)" -eq 3047 ] || fail "size $(stat -c %s marbex2.cfg)"
[ "$(field 2927)" = "qwk/" ] || fail "PacketDir '$(field 2927)'"
[ "$(field 3007)" = "msgs" ] || fail "OutputDir '$(field 3007)'"
[ "$(tr -d ' ' < marbex2.cfg)" = "qwk/msgs" ] || fail "bytes other than blanks outside the fields"
[ "$out" = "wrote marbex2.cfg: PacketDir 'qwk/', OutputDir 'msgs'" ] || fail "stdout '$out'"
[ ! -s err ] || fail "stderr for existing directories: $(cat err)"

# Missing directories: written all the same, a note for each, nothing created.
rm marbex2.cfg
bash "$script" /no/such/in missing-out >/dev/null 2>err || fail "missing directories refused"
[ "$(field 2927)" = "/no/such/in/" ] || fail "PacketDir '$(field 2927)'"
[ ! -e missing-out ] || fail "created the output directory"
grep -q "'/no/such/in/' does not exist" err || fail "no note for the packet directory: $(cat err)"
grep -q "'missing-out' does not exist" err || fail "no note for the output directory: $(cat err)"

# Refused: exit 1, one line naming the problem, the old file untouched.
cp marbex2.cfg before
long=$(printf 'd%.0s' {1..41})
while IFS='|' read -r packet output expected; do
  status=0
  bash "$script" "$packet" "$output" >/dev/null 2>err || status=$?
  [ "$status" -eq 1 ] || fail "'$packet' '$output': exit $status"
  grep -q -- "$expected" err || fail "'$packet' '$output': stderr $(cat err)"
  [ "$(wc -l < err)" -eq 1 ] || fail "'$packet' '$output': $(wc -l < err) lines on stderr"
  cmp -s before marbex2.cfg || fail "'$packet' '$output': marbex2.cfg changed"
done <<CASES
|msgs|an empty directory is refused
qwk||an empty directory is refused
q wk|msgs|removes every blank
qwk|$long|longer than the 40 characters
CASES
ls marbex2.cfg.* >/dev/null 2>&1 && fail "a temporary file was left"

status=0
bash "$script" only-one >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "one argument: exit $status"

[ "$failures" -eq 0 ] || exit 1
echo "make-host-config: all cases passed"
