# Screen mode starts only on a terminal of at least 80 x 20 and takes its rows; NO_COLOR or a
# terminal without colours gives the monochrome screen, one without mouse reports no mouse.
source "$(dirname "$0")/tmux_lib.sh"

for size in "79 25" "80 19"; do
  t kill-server 2>/dev/null || true
  tmux_start $size "$TMUX_WORK" "$QWKX_KEYREADER" 1
  code=$(tmux_wait_exit)
  [ "$code" = 1 ] || fail "$size: exit code $code, want 1"
  tmux_screen | grep -qx "qwkx: the terminal is ${size/ / x }, the screen needs at least 80 x 20" ||
    fail "$size: no clear message"
  expect_terminal_restored
done

run_one() {  # SIZE-COLUMNS SIZE-ROWS EXPECTED-READY-LINE [VAR=value...]
  local columns=$1 rows=$2 want=$3
  shift 3
  t kill-server 2>/dev/null || true
  tmux_start "$columns" "$rows" "$TMUX_WORK" "$@" "$QWKX_KEYREADER" 1
  tmux_wait_for "^$want\$"
  tmux_keys q
  code=$(tmux_wait_exit)
  [ "$code" = 0 ] || fail "$want: exit code $code"
  expect_terminal_restored
}
run_one 80 24 "ready rows 24 mouse colour"
run_one 100 40 "ready rows 40 mouse colour"
run_one 80 25 "ready rows 25 mouse mono" NO_COLOR=1
run_one 80 25 "ready rows 25 no mouse mono" TERM=vt100
run_one 80 25 "ready rows 25 mouse colour" TERM=screen
echo "PASS"
