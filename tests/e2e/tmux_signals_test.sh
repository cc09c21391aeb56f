# Ctrl-C at a key read ends with "^C" and exit 255; SIGTERM and SIGHUP with 128 + the signal.
# Every time the terminal is back in its normal mode.
source "$(dirname "$0")/tmux_lib.sh"

tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER"
tmux_wait_for "^ready rows 25"
tmux_keys x
tmux_wait_for "^key 120"
tmux_screen | grep -q "a line on stderr" && fail "stderr written over the screen"
tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "Ctrl-C: exit code $code, want 255"
expect_terminal_restored
tmux_screen | grep -q '^\^C$' || fail "no ^C line on the normal screen"
tmux_screen | grep -q '^key 120$' || fail "the console lines were not printed at the end"
tmux_screen | grep -q '^keyreader: a line on stderr$' || fail "stderr of the screen time not shown at the end"

for signal in TERM HUP; do
  t kill-server
  tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER"
  tmux_wait_for "^ready rows 25"
  pid=$(tmux_pid)
  kill -s "$signal" "$pid"
  code=$(tmux_wait_exit)
  want=$((128 + $(kill -l "$signal")))
  [ "$code" = "$want" ] || fail "SIG$signal: exit code $code, want $want"
  expect_terminal_restored
  tmux_screen | grep -q '^keyreader: a line on stderr$' || fail "SIG$signal: stderr of the screen time lost"
done
echo "PASS"
