# qwkx itself on a terminal: a batch run shows its console lines and leaves them printed with the
# terminal restored; Ctrl-C in the pick list ends with "^C" and exit 255, the work directory not
# emptied; a run that needs the pick list on a terminal narrower than 80 columns gets a clear
# message and exit 1.
source "$(dirname "$0")/tmux_lib.sh"

bbs="$TMUX_WORK/bbs"
mkdir -p "$bbs/q-work" "$bbs/qwk" "$bbs/msgs" "$TMUX_WORK/expected"
"$QWKX_MKPACKET" --conferences 3 --messages 5 --out "$bbs/qwk/DEMO.QWK" --expected "$TMUX_WORK/expected" >/dev/null
(cd "$bbs" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)

tmux_start 80 25 "$bbs" "$QWKX_BINARY" DEMO.QWK 1
code=$(tmux_wait_exit 30)
[ "$code" = 0 ] || fail "batch run: exit code $code"
expect_terminal_restored
# What the console wrote since its last clear, then the pane's own note.
screen=$(tmux_screen | grep -v '^$')
[ "$screen" = $'Working!!!\nDEMO.001: 5 messages\nDone.\n[exit 0]' ] || fail "batch run: the screen shows [$screen]"
cmp -s "$bbs/msgs/DEMO.001" "$TMUX_WORK/expected/DEMO.001" || fail "batch run: DEMO.001 is not the expected text"

t kill-server
tmux_start 80 25 "$bbs" "$QWKX_BINARY" DEMO.QWK
tmux_wait_for "^ {55}┌─+┐$"  # the pick list's box from column 56
[ -e "$bbs/q-work/control.dat" ] || fail "the packet was not unpacked before the pick list"
tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "Ctrl-C in the pick list: exit code $code"
expect_terminal_restored
tmux_screen | grep -q '^\^C$' || fail "Ctrl-C in the pick list: no ^C line"
[ -e "$bbs/q-work/control.dat" ] || fail "Ctrl-C emptied the work directory"

t kill-server
: >"$bbs/q-work/stale.dat"  # the emptying at a run's start would remove it
tmux_start 70 25 "$bbs" "$QWKX_BINARY" DEMO.QWK
code=$(tmux_wait_exit)
[ "$code" = 1 ] || fail "narrow terminal: exit code $code"
tmux_screen | grep -qx "qwkx: the terminal is 70 x 25, the screen needs at least 80 x 20" ||
  fail "narrow terminal: no clear message"
[ -e "$bbs/q-work/stale.dat" ] || fail "narrow terminal: the run went on"
expect_terminal_restored
echo "PASS"
