# On a terminal of 79 x 24, the runs that need no dialog (PACKET CONFERENCE, PACKET all, -c,
# --list) run in plain mode and do their work; those that need a dialog end with exit 1 and a
# line that names the terminal's size.
source "$(dirname "$0")/tmux_lib.sh"

bbs="$TMUX_WORK/bbs"
mkdir -p "$bbs/q-work" "$bbs/qwk" "$bbs/msgs" "$TMUX_WORK/expected"
"$QWKX_MKPACKET" --conferences 3 --messages 5 --out "$bbs/qwk/DEMO.QWK" --expected "$TMUX_WORK/expected" >/dev/null
(cd "$bbs" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)

run() {  # WANT-EXIT WHAT ARGS...: runs qwkx at 79 x 24 and checks its exit code
  local want=$1 what=$2
  shift 2
  tmux_start 79 24 "$bbs" "$QWKX_BINARY" "$@"
  code=$(tmux_wait_exit 30)
  [ "$code" = "$want" ] || fail "$what: exit code $code, want $want"
  expect_terminal_restored
}

run 0 "--list" --list DEMO.QWK
tmux_screen | grep -q '^001  ' || fail "--list: no listing on the screen"

run 0 "PACKET CONFERENCE" DEMO.QWK 1
cmp -s "$bbs/msgs/DEMO.001" "$TMUX_WORK/expected/DEMO.001" || fail "PACKET CONFERENCE: DEMO.001 is not the expected text"
screen=$(tmux_screen | grep -v '^$')
[ "$screen" = $'Working!!!\nDEMO.001: 5 messages\nDone.\n[exit 0]' ] || fail "PACKET CONFERENCE: the screen shows [$screen]"

rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
run 0 "PACKET all" DEMO.QWK all
for n in 001 002 003; do
  cmp -s "$bbs/msgs/DEMO.$n" "$TMUX_WORK/expected/DEMO.$n" || fail "PACKET all: DEMO.$n is not the expected text"
done

rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
run 0 "-c" -c 2 DEMO.QWK
cmp -s "$bbs/msgs/DEMO.002" "$TMUX_WORK/expected/DEMO.002" || fail "-c: DEMO.002 is not the expected text"
tmux_screen | grep -qx 'DEMO.QWK: DEMO.002: .* messages' || fail "-c: no line for the pass"

rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
run 1 "the pick list" DEMO.QWK
tmux_screen | grep -qx "qwkx: the terminal is 79 x 24, the screen needs at least 80 x 20" ||
  fail "the pick list: no clear message"
run 1 "the Directory Menu for a missing packet" NONE.QWK 1
tmux_screen | tr -d '\n' | grep -q "this terminal of 79 x 24 (the screens need 80 x 20) cannot show" ||
  fail "the Directory Menu: no line naming the terminal's size"
[ -z "$(ls "$bbs/msgs")" ] || fail "a refused run wrote output"
echo "PASS"
