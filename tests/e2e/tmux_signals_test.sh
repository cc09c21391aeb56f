# Ctrl-C at a key read ends with "^C" and exit 255; every other signal whose default action ends
# a process ends it with 128 + the signal. Every time the terminal is back in its normal mode.
# SIGTSTP puts the terminal back while the program is stopped; SIGCONT sets it up again and
# draws the screen anew.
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

for signal in TERM HUP QUIT USR1 USR2 PIPE ALRM VTALRM PROF XCPU; do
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

# The same on the other terminals (the loop above runs on tmux-256color).
for term in xterm-256color screen-256color linux vt100 rxvt-unicode; do
  t kill-server
  tmux_start 80 25 "$TMUX_WORK" TERM="$term" "$QWKX_KEYREADER"
  tmux_wait_for "^ready rows 25"
  kill -s QUIT "$(tmux_pid)"
  code=$(tmux_wait_exit)
  [ "$code" = $((128 + $(kill -l QUIT))) ] || fail "$term: SIGQUIT gave exit code $code"
  expect_terminal_restored
  # vt100's terminfo pads its strings ("\E[m\017$<2>"): the delays are no bytes to send.
  tmux_screen | grep -qF '$<' && fail "$term: terminfo padding written to the terminal"
  # Without an alternate screen (linux, vt100) the screen is cleared, not left under the shell.
  tmux_screen | grep -q '^ready rows' && fail "$term: the program's screen was left on the terminal"
done

# A stop from outside (kill -TSTP; Ctrl-Z is a key of the program's own), in a shell with job
# control, which continues it with fg.
t kill-server
tmux_start 80 25 "$TMUX_WORK" PS1='$ ' bash --norc --noprofile -i
tmux_wait_for '^\$$'
tmux_text "$QWKX_KEYREADER"
tmux_keys Enter
tmux_wait_for "^ready rows 25"
pid=$(pgrep -P "$(tmux_pid)" -f qwkx-keyreader) || fail "no key reader under the shell"
tty=$(tmux_flag pane_tty)
kill -s TSTP "$pid"
tmux_wait_for "Stopped"
[ "$(tmux_flag alternate_on)" = 0 ] || fail "stopped: still on the alternate screen"
[ "$(tmux_flag mouse_any_flag)" = 0 ] || fail "stopped: mouse reporting still on"
[ "$(tmux_flag cursor_flag)" = 1 ] || fail "stopped: cursor hidden"
grep -q '^T' <<<"$(ps -o stat= -p "$pid")" || fail "the program did not stop"
tmux_text "stty -a; fg"
tmux_keys Enter
tmux_wait_for "^ready rows 25"  # drawn anew on the alternate screen
[ "$(tmux_flag alternate_on)" = 1 ] || fail "continued: not on the alternate screen"
[ "$(tmux_flag mouse_any_flag)" = 1 ] || fail "continued: mouse reporting off"
tmux_keys x  # one key without Enter: the program's modes are back
tmux_wait_for "^key 120"
tmux_keys C-c
tmux_wait_flag alternate_on 0
tmux_wait_for '^\^C$'
# The modes the shell saw while the program was stopped: the terminal's own.
for mode in echo icanon isig; do
  tmux_history | grep -E "(^| |;)$mode(;| |$)" >/dev/null || fail "stopped: terminal mode $mode was off"
done
echo "PASS"
