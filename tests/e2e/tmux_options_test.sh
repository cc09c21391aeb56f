# The directory options on a terminal: a PACKET path that does not exist opens the Directory Menu
# on --packet-dir (not on the path's directory), the packet chosen there is extracted into
# --output-dir through --work-dir, and no marbex2.cfg is needed; a packet chosen there inside the
# work directory is refused before it is unpacked.
source "$(dirname "$0")/tmux_lib.sh"

bbs="$TMUX_WORK/bbs"
mkdir -p "$bbs/in box" "$bbs/out box" "$bbs/work" "$bbs/elsewhere" "$TMUX_WORK/expected"
"$QWKX_MKPACKET" --conferences 1 --messages 3 --out "$bbs/in box/DEMO.QWK" --expected "$TMUX_WORK/expected" >/dev/null
cp "$bbs/in box/DEMO.QWK" "$bbs/elsewhere/OTHER.QWK"

tmux_start 80 25 "$bbs" "$QWKX_BINARY" -p "in box" -o "out box" -w work elsewhere/NOSUCH.QWK 1
tmux_wait_for "│ in box/\*\.qw\? "
tmux_wait_for "│ DEMO\.QWK "
tmux_screen | grep -q "OTHER" && fail "the menu lists the path's directory, not --packet-dir"
tmux_keys Down  # past ".."
tmux_wait_for "^ {12}│ DEMO\.QWK"
tmux_keys Enter
code=$(tmux_wait_exit 30)
[ "$code" = 0 ] || fail "exit code $code"
cmp -s "$bbs/out box/DEMO.001" "$TMUX_WORK/expected/DEMO.001" || fail "out box/DEMO.001 is not the expected text"
[ -z "$(ls -A "$bbs/work")" ] || fail "the work directory was not emptied"
[ ! -e "$bbs/marbex2.cfg" ] || fail "a marbex2.cfg appeared"

rm "$bbs/out box/DEMO.001" "$bbs/out box/".qwkx-ledger.sqlite*
cp "$bbs/in box/DEMO.QWK" "$bbs/work/INSIDE.QWK"
echo "kept" >"$bbs/work/notes.txt"
tmux_start 80 25 "$bbs" "$QWKX_BINARY" -p "in box" -o "out box" -w work
tmux_wait_for "│ DEMO\.QWK "
tmux_text "work/INSIDE.QWK"  # a name with a "/" is a path from the current directory
tmux_wait_for "  Enter filename \(or Esc\)  "
tmux_keys Enter
code=$(tmux_wait_exit 30)
[ "$code" = 1 ] || fail "a packet in the work directory: exit code $code"
tmux_history | grep -q "^qwkx: the work directory \".*/work/\" holds the packet " ||
  fail "a packet in the work directory: no line saying so"
[ "$(ls "$bbs/work")" = $'INSIDE.QWK\nnotes.txt' ] || fail "the work directory changed: $(ls "$bbs/work")"
[ -z "$(ls -A "$bbs/out box")" ] || fail "a packet in the work directory: something was written"
expect_terminal_restored
echo "PASS"
