#!/usr/bin/env bash
# qwkx-make-host-config: the bytes it writes, and what it refuses (empty, blank or too long
# directories, an existing file without --force) without writing anything; with --force over an
# existing file only the two fields change. It creates no directory and says when one is missing.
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

for args in only-one "--bogus qwk msgs" "a b c"; do
  status=0
  # shellcheck disable=SC2086
  bash "$script" $args >out 2>err || status=$?
  [ "$status" -eq 2 ] || fail "'$args': exit $status"
  grep -q "^usage: " err && [ ! -s out ] || fail "'$args': the usage is not on stderr alone"
done
for help in --help -h; do
  status=0
  bash "$script" "$help" >out 2>err || status=$?
  [ "$status" -eq 0 ] || fail "$help: exit $status"
  grep -q "^usage: make-host-config \[--force\] PACKETDIR OUTPUTDIR" out || fail "$help: stdout $(cat out)"
  grep -q -- "--force" out || fail "$help: --force is not explained"
  [ ! -s err ] || fail "$help: stderr $(cat err)"
done

# An existing file: refused without --force, changed in its two fields only with it.
mkdir host && cd host
host_file() {  # SIZE: a host package's file of SIZE bytes, none of them a blank
  head -c "$1" /dev/urandom | tr ' ' 'x' >marbex2.cfg
  chmod 640 marbex2.cfg
  cp -p marbex2.cfg before
}
host_file 4000
status=0
bash "$script" ../qwk ../msgs >out 2>err || status=$?
[ "$status" -eq 1 ] || fail "over an existing file: exit $status"
grep -q "marbex2.cfg exists.*--force" err && [ "$(wc -l <err)" -eq 1 ] || fail "over an existing file: stderr $(cat err)"
cmp -s before marbex2.cfg || fail "over an existing file without --force: marbex2.cfg changed"
ls marbex2.cfg.* >/dev/null 2>&1 && fail "a temporary file was left"

# The bytes of FILE outside the two fields, and the fields themselves.
outside() { { head -c 2927 "$1"; tail -c +2968 "$1" | head -c 40; tail -c +3048 "$1"; } | od -An -tx1; }
for order in "--force ../qwk ../msgs" "../qwk ../msgs --force" "../qwk --force ../msgs"; do
  host_file 4000
  # shellcheck disable=SC2086
  out=$(bash "$script" $order 2>err) || fail "'$order': exit $?"
  [ "$out" = "changed marbex2.cfg: PacketDir '../qwk/', OutputDir '../msgs'; every other byte kept" ] ||
    fail "'$order': stdout '$out'"
  [ "$(stat -c %s marbex2.cfg)" -eq 4000 ] || fail "'$order': size $(stat -c %s marbex2.cfg)"
  [ "$(outside marbex2.cfg)" = "$(outside before)" ] || fail "'$order': bytes outside the fields changed"
  [ "$(field 2927)" = "../qwk/" ] && [ "$(field 3007)" = "../msgs" ] || fail "'$order': fields"
  [ "$(stat -c %a marbex2.cfg)" = 640 ] || fail "'$order': mode $(stat -c %a marbex2.cfg)"
done

# A file shorter than the fields keeps its bytes and is filled up with blanks.
host_file 100
bash "$script" --force ../qwk ../msgs >/dev/null 2>&1 || fail "a short file: refused"
[ "$(stat -c %s marbex2.cfg)" -eq 3047 ] || fail "a short file: size $(stat -c %s marbex2.cfg)"
cmp -s <(head -c 100 marbex2.cfg) before || fail "a short file: its own bytes changed"
[ "$(tail -c +101 marbex2.cfg | tr -d ' ')" = "../qwk/../msgs" ] || fail "a short file: not filled with blanks"

# Through a link: the link stays, the file it names gets the fields.
host_file 4000
mv marbex2.cfg real.cfg
ln -s real.cfg marbex2.cfg
bash "$script" --force ../qwk ../msgs >/dev/null 2>&1 || fail "a link: refused"
[ -L marbex2.cfg ] || fail "a link: replaced by a file"
[ "$(outside real.cfg)" = "$(outside before)" ] || fail "a link: bytes outside the fields changed"
rm marbex2.cfg real.cfg

# --force without a file writes a new one; a directory in its place is refused.
bash "$script" --force ../qwk ../msgs >out 2>/dev/null || fail "--force without a file: refused"
grep -q "^wrote marbex2.cfg" out && [ "$(tr -d ' ' <marbex2.cfg)" = "../qwk/../msgs" ] || fail "--force without a file"
rm marbex2.cfg && mkdir marbex2.cfg
status=0
bash "$script" --force ../qwk ../msgs >/dev/null 2>err || status=$?
[ "$status" -eq 1 ] && grep -q "not a regular file" err || fail "a directory in its place: exit $status, $(cat err)"
cd ..

[ "$failures" -eq 0 ] || exit 1
echo "make-host-config: all cases passed"
