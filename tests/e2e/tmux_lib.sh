# tests/e2e/tmux_lib.sh: runs one program in a private tmux server at a given size, types into
# it and reads its screen back. Source it from a tmux_*_test.sh script:
#   tmux_start COLUMNS ROWS DIR [VAR=value...] PROGRAM ARGS...
#   tmux_wait_for REGEX [SECONDS]      wait until the screen shows REGEX (fails on time out)
#   tmux_keys KEY...                   tmux send-keys with key names (Up, C-c, M-x, ...)
#   tmux_text TEXT                     TEXT as it is (send-keys -l)
#   tmux_raw TEXT                      TEXT's bytes sent raw (send-keys -H), e.g. mouse reports
#   tmux_screen / tmux_history         the visible screen / the screen with its scrollback
#   tmux_wait_exit [SECONDS]           prints the program's exit code once it has ended
#   tmux_stty                          the terminal's modes right after the program ended
#   tmux_pid                           the program's process id
#   tmux_flag NAME                     a pane flag of tmux (mouse_any_flag, alternate_on, ...)
#   tmux_wait_flag NAME VALUE [SECONDS] wait until that flag has that value (fails on time out)
#   fail MESSAGE                       prints MESSAGE and the screen, exits 1
# The program runs with TERM=tmux-256color and a UTF-8 locale; after it ends the pane notes
# "[exit N]" and stays. The server is killed when the script exits.
set -euo pipefail

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed (scripts/install-deps installs it)"
  exit 77
fi

TMUX_SOCKET="qwkx-test-$$-${RANDOM}"
TMUX_STARTS=0
TMUX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/qwkx-tmux.XXXXXX")
export LANG=C.UTF-8
unset TMUX

tmux_cleanup() {
  tmux -L "$TMUX_SOCKET" kill-server >/dev/null 2>&1 || true
  rm -rf "$TMUX_WORK"
}
trap tmux_cleanup EXIT

t() { tmux -u -L "$TMUX_SOCKET" "$@"; }

tmux_start() {
  local columns=$1 rows=$2 dir=$3
  shift 3
  rm -f "$TMUX_WORK/exit" "$TMUX_WORK/stty" "$TMUX_WORK/pid"
  # A server that was just killed may still answer on its socket and then vanish under the new
  # client ("server exited unexpectedly"): each program gets a server on a socket of its own.
  t kill-server >/dev/null 2>&1 || true
  TMUX_STARTS=$((TMUX_STARTS + 1))
  TMUX_SOCKET="qwkx-test-$$-${RANDOM}-$TMUX_STARTS"
  {
    printf 'cd %q || exit 1\n' "$dir"
    printf 'export TERM=tmux-256color LANG=C.UTF-8\n'
    # A shell of its own notes its pid and becomes the program.
    printf 'bash -c %q' 'echo $$ >"$0"; exec env "$@"'
    printf ' %q' "$TMUX_WORK/pid" "$@"
    printf '\ncode=$?\n'
    printf 'stty -a >%q 2>&1\n' "$TMUX_WORK/stty"
    printf 'echo "[exit $code]"\n'
    printf 'echo $code >%q\n' "$TMUX_WORK/exit"
    printf 'exec sleep 600\n'
  } >"$TMUX_WORK/run"
  t -f /dev/null new-session -d -s test -x "$columns" -y "$rows" "bash --noprofile --norc $TMUX_WORK/run"
}

tmux_screen() { t capture-pane -p -t test; }
tmux_history() { t capture-pane -p -t test -S -2000; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  tmux_screen || true
  exit 1
}

tmux_wait_for() {
  local pattern=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    tmux_screen | grep -qE -- "$pattern" && return 0
    sleep 0.05
  done
  fail "the screen never showed /$pattern/ in ${seconds}s"
}

tmux_keys() { t send-keys -t test "$@"; }
tmux_text() { t send-keys -t test -l "$1"; }
tmux_raw() {
  # shellcheck disable=SC2046
  t send-keys -t test -H $(printf '%s' "$1" | od -An -v -tx1)
}

tmux_wait_exit() {
  local seconds=${1:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    if [ -s "$TMUX_WORK/exit" ]; then
      cat "$TMUX_WORK/exit"
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not end in ${seconds}s"
}

tmux_stty() { cat "$TMUX_WORK/stty"; }
tmux_pid() { [ -s "$TMUX_WORK/pid" ] && cat "$TMUX_WORK/pid" || fail "the program has not started"; }
tmux_flag() { t display-message -p -t test "#{$1}"; }
tmux_wait_flag() {
  local name=$1 value=$2 seconds=${3:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    [ "$(tmux_flag "$name")" = "$value" ] && return 0
    sleep 0.05
  done
  fail "the pane flag $name never became $value in ${seconds}s"
}

# The terminal is back in its normal mode: echo, canonical input, signals, cursor shown, no
# mouse reporting, the normal screen.
expect_terminal_restored() {
  local modes
  modes=$(tmux_stty)
  for mode in echo icanon isig icrnl ixon iexten; do
    grep -qE "(^| )$mode( |$)" <<<"$modes" || fail "terminal mode $mode is off after the end: $modes"
  done
  [ "$(tmux_flag mouse_any_flag)" = 0 ] || fail "mouse reporting still on"
  [ "$(tmux_flag mouse_sgr_flag)" = 0 ] || fail "SGR mouse reporting still on"
  [ "$(tmux_flag alternate_on)" = 0 ] || fail "still on the alternate screen"
  [ "$(tmux_flag cursor_flag)" = 1 ] || fail "cursor still hidden"
}
