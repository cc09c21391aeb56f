# The conference pick list of `qwkx PACKET` on an 80 x 25 terminal: the box at column 56, row 1
# with the packet's conferences; Down, Down, Enter extracts the third one exactly as
# `qwkx PACKET 3` does; a click on an entry row chooses that entry; a packet without index files
# offers the conferences found in messages.dat, and one without any message gives a message and
# exit code 0 without showing the list. Without arguments the passes repeat while the operator
# answers Y.
source "$(dirname "$0")/tmux_lib.sh"

e=$'\e'
bbs=$TMUX_WORK/bbs
expected=$TMUX_WORK/expected

# A BBS directory with the packet DEMO.QWK (conferences 1 General, 2 Programming, 3 Hardware).
new_bbs() {  # DIR
  mkdir -p "$1/q-work" "$1/qwk" "$1/msgs"
  (cd "$1" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk/ msgs >/dev/null)
}
new_bbs "$bbs"
mkdir -p "$expected"
"$QWKX_MKPACKET" --out "$bbs/qwk/DEMO.QWK" --expected "$expected" >/dev/null

run_list() {  # ARGS...: starts qwkx and waits for the pick list
  t kill-server 2>/dev/null || true
  rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
  tmux_start 80 25 "$bbs" "$QWKX_BINARY" "$@"
  tmux_wait_for "Hardware     3"
}

expect_done() {  # the run ended well, the terminal is back, and only conference NNN was written
  local number=$1 code
  code=$(tmux_wait_exit)
  [ "$code" = 0 ] || fail "exit code $code"
  expect_terminal_restored
  tmux_screen | grep -qx "Done." || fail "no Done."
  [ "$(ls "$bbs/msgs")" = "DEMO.$number" ] || fail "written: $(ls "$bbs/msgs")"
}

run_list DEMO.QWK
hline=$(printf '─%.0s' $(seq 19))
pad=$(printf '%55s' '')
screen=$(tmux_screen)
[ "$(sed -n 1p <<<"$screen")" = "$pad┌$hline┐" ] || fail "row 1: the top border at columns 56-76"
[ "$(sed -n 2p <<<"$screen")" = "$pad│►  General      1 ◄│" ] || fail "row 2: the first entry highlighted"
[ "$(sed -n 3p <<<"$screen")" = "$pad│   Programming  2  │" ] || fail "row 3"
[ "$(sed -n 4p <<<"$screen")" = "$pad│   Hardware     3  │" ] || fail "row 4"
[ "$(sed -n 5p <<<"$screen")" = "$pad└$hline┘" ] || fail "row 5: the bottom border"
# White on red for the bar, light grey on blue for the others, yellow on blue for the border.
rows=$(t capture-pane -p -e -t test)
grep -q $'\e\\[93m\e\\[44m│\e\\[97m\e\\[41m►  General      1 ◄\e\\[93m\e\\[44m│' <<<"$(sed -n 2p <<<"$rows")" ||
  fail "colours of the bar: $(sed -n 2p <<<"$rows" | cat -v)"
grep -q $'│\e\\[37m   Programming  2  \e\\[93m│' <<<"$(sed -n 3p <<<"$rows")" ||
  fail "colours of an entry: $(sed -n 3p <<<"$rows" | cat -v)"

# Esc is no way out of the conference choice; Down, Down, Enter choose the third conference.
# (Esc right before a key sequence would be Alt with that key: a pointer report parts them.)
tmux_keys Escape
tmux_raw "$e[<35;62;3M"
tmux_keys Down Down
tmux_wait_for "│►  Hardware     3 ◄│"
tmux_keys Enter
expect_done 003
cmp -s "$bbs/msgs/DEMO.003" "$expected/DEMO.003" || fail "DEMO.003 is not the expected text"

# The same file as the batch run with the conference on the command line.
batch=$TMUX_WORK/batch
new_bbs "$batch"
cp "$bbs/qwk/DEMO.QWK" "$batch/qwk/"
(cd "$batch" && "$QWKX_BINARY" DEMO.QWK 3 </dev/null >/dev/null) || fail "batch run failed"
cmp -s "$bbs/msgs/DEMO.003" "$batch/msgs/DEMO.003" || fail "the pick list and the batch run wrote different files"

# A click on the second entry's row. The first report only shows where the pointer is.
run_list DEMO.QWK
tmux_raw "$e[<35;62;3M"
tmux_raw "$e[<0;62;3M$e[<0;62;3m"
expect_done 002
cmp -s "$bbs/msgs/DEMO.002" "$expected/DEMO.002" || fail "DEMO.002 is not the expected text"

# The wheel moves the bar; a click on the border chooses the highlighted entry.
run_list DEMO.QWK
tmux_raw "$e[<65;62;3M"
tmux_wait_for "│►  Programming  2 ◄│"
tmux_raw "$e[<65;62;3M"
tmux_wait_for "│►  Hardware     3 ◄│"
tmux_raw "$e[<35;56;3M"
tmux_raw "$e[<0;56;3M$e[<0;56;3m"
expect_done 003

# Without arguments: the packet from the Directory Menu (".." above DEMO.QWK), then passes while
# the answer is Y or y, each offering the same list with the bar on its first entry again.
t kill-server 2>/dev/null || true
rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
tmux_start 80 25 "$bbs" "$QWKX_BINARY"
tmux_wait_for "DEMO\.QWK"
tmux_keys Down Enter
tmux_wait_for "│►  General      1 ◄│"
tmux_keys Down Enter
tmux_wait_for "Is there more I can do for you\? \(Y/N\)"
tmux_keys y
tmux_wait_for "│►  General      1 ◄│"
[ "$(tmux_screen | sed -n 4p)" = "$pad│   Hardware     3  │" ] || fail "the second pass shows another list"
tmux_keys End Enter
tmux_wait_for "Is there more I can do for you\? \(Y/N\)"
tmux_keys n
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "no arguments: exit code $code"
[ "$(ls "$bbs/msgs" | tr '\n' ' ')" = "DEMO.002 DEMO.003 " ] || fail "no arguments: written $(ls "$bbs/msgs")"
cmp -s "$bbs/msgs/DEMO.002" "$expected/DEMO.002" || fail "no arguments: DEMO.002 is not the expected text"
cmp -s "$bbs/msgs/DEMO.003" "$expected/DEMO.003" || fail "no arguments: DEMO.003 is not the expected text"

# No index files at all: the conferences are found in messages.dat and offered as before.
work=$TMUX_WORK/noindex
mkdir -p "$work"
"$QWKX_MKPACKET" --dir "$work" >/dev/null
rm "$work"/*.ndx
tar -cf "$bbs/qwk/NOINDEX.QWK" -C "$work" control.dat messages.dat
run_list NOINDEX.QWK
tmux_keys Down Enter
expect_done 002
cmp -s "$bbs/msgs/DEMO.002" "$expected/DEMO.002" || fail "no index: DEMO.002 is not the expected text"

# Nor any message in messages.dat: the list is not shown, nothing is written.
head -c 128 "$work/messages.dat" >"$work/header-only" && mv "$work/header-only" "$work/messages.dat"
tar -cf "$bbs/qwk/NOINDEX.QWK" -C "$work" control.dat messages.dat
t kill-server 2>/dev/null || true
rm -f "$bbs"/msgs/* "$bbs"/msgs/.qwkx-ledger.sqlite*
tmux_start 80 25 "$bbs" "$QWKX_BINARY" NOINDEX.QWK
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "no messages: exit code $code"
expect_terminal_restored
tmux_screen | grep -qx "There are no messages in this packet." || fail "no messages: no message"
tmux_screen | grep -qx "Done." || fail "no messages: no Done."
[ -z "$(ls "$bbs/msgs")" ] || fail "no messages: written $(ls "$bbs/msgs")"
[ -z "$(ls "$bbs/q-work")" ] || fail "no messages: the work directory was not emptied"
echo "PASS"
