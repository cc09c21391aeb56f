# The terminal is always given back in its normal mode (echo, canonical input, cursor shown, no
# mouse reporting, the normal screen), whatever ends qwkx in screen mode: SIGTERM, SIGHUP and
# Ctrl-C in the pick list or in the middle of a long pass, and a run-time error after the pick
# list. A pass that is stopped leaves the output file exactly as it was.
source "$(dirname "$0")/tmux_lib.sh"

bbs=$TMUX_WORK/bbs
mkdir -p "$bbs/q-work" "$bbs/qwk" "$bbs/msgs" "$TMUX_WORK/members"
(cd "$bbs" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk/ msgs >/dev/null)

# DEMO.QWK: conference 1 lists its messages 300 times (a pass of about 200 MB), 2 has an index
# cut in the middle of a record, 3 is whole.
members=$TMUX_WORK/members
"$QWKX_MKPACKET" --conferences 3 --messages 8 --text-bytes 80000 --dir "$members" >/dev/null
for _ in $(seq 300); do cat "$members/001.ndx"; done >"$members/long.ndx"
mv "$members/long.ndx" "$members/001.ndx"
truncate -s -2 "$members/002.ndx"
(cd "$members" && zip -q -1 "$bbs/qwk/DEMO.QWK" ./*)

old=$TMUX_WORK/old
printf 'OLD TEXT\r\n' >"$old"
reset_output() {
  rm -f "$bbs"/msgs/* "$bbs"/msgs/.DEMO* "$bbs"/msgs/.qwkx-ledger.sqlite*
  for n in 001 002 003; do cp "$old" "$bbs/msgs/DEMO.$n"; done
}

# The size of DEMO.001 after a whole pass of conference 1.
reset_output
(cd "$bbs" && "$QWKX_BINARY" DEMO.QWK 1 >/dev/null </dev/null) || fail "a whole pass failed"
full_size=$(stat -c %s "$bbs/msgs/DEMO.001")

expect_output_as_before() {  # WHAT
  for n in 001 002 003; do
    cmp -s "$bbs/msgs/DEMO.$n" "$old" || fail "$1: DEMO.$n changed"
  done
  [ "$(ls -A "$bbs/msgs" | grep -v "^.qwkx-ledger.sqlite" | tr '\n' ' ')" = "DEMO.001 DEMO.002 DEMO.003 " ] ||
    fail "$1: stray files in the output directory: $(ls -A "$bbs/msgs")"
}

qwkx_pid() { pgrep -P "$(tmux_flag pane_pid)" || fail "no qwkx process"; }

# Stops qwkx by SIGNAL (INT is Ctrl-C typed on the terminal) and checks the ending.
stop_and_check() {  # WHAT SIGNAL EXIT-CODE [sent: the signal is already on its way]
  local what=$1 signal=$2 want=$3 code
  if [ "${4:-}" != sent ]; then
    if [ "$signal" = INT ]; then tmux_keys C-c; else kill -s "$signal" "$(qwkx_pid)"; fi
  fi
  code=$(tmux_wait_exit 30)
  [ "$code" = "$want" ] || fail "$what: exit code $code, want $want"
  expect_terminal_restored
  expect_output_as_before "$what"
}

for stop in "INT 255" "TERM 143" "HUP 129"; do
  read -r signal code <<<"$stop"

  t kill-server 2>/dev/null || true
  reset_output
  tmux_start 80 25 "$bbs" "$QWKX_BINARY" DEMO.QWK
  tmux_wait_for "│►.* 1 ◄│"
  stop_and_check "SIG$signal in the pick list" "$signal" "$code"

  # Stopped in the middle of its pass (at least 2 MiB before the end, so that messages are left
  # to extract) while the signal is delivered, so that the pass cannot end before it arrives. A
  # pass that a busy machine let run too far before the stop is run again.
  for attempt in $(seq 5); do
    t kill-server
    reset_output
    tmux_start 80 25 "$bbs" "$QWKX_BINARY" DEMO.QWK 1
    # Polled without a pause and without waiting for the screen: on a fast machine the whole
    # pass takes a tenth of a second.
    size=0
    deadline=$((SECONDS + 30))
    while ((size <= 1024 * 1024 && SECONDS < deadline)); do
      size=$(stat -c %s "$bbs/msgs/DEMO.001")
    done
    ((size > 1024 * 1024)) || fail "SIG$signal: the pass never wrote"
    pid=$(tmux_pid)
    kill -STOP "$pid"
    [ "$(stat -c %s "$bbs/msgs/DEMO.001")" -lt $((full_size - 2 * 1024 * 1024)) ] && break
    kill -CONT "$pid"
    tmux_wait_exit 30 >/dev/null
    [ "$attempt" -lt 5 ] || fail "SIG$signal: the pass always ended before it could be stopped"
  done
  if [ "$signal" = INT ]; then tmux_keys C-c; else kill -s "$signal" "$pid"; fi
  bit=$(( 1 << ($(kill -l "$signal") - 1) ))
  for _ in $(seq 600); do
    (( 0x$(awk '/^ShdPnd:/ {print $2}' "/proc/$pid/status") & bit )) && break
    sleep 0.05
  done
  kill -CONT "$pid"
  stop_and_check "SIG$signal in the middle of a pass" "$signal" "$code" sent
done

# A run-time error once the screen is up: conference 2's index ends in a partial record.
t kill-server
reset_output
tmux_start 80 25 "$bbs" "$QWKX_BINARY" DEMO.QWK
tmux_wait_for "│►.* 1 ◄│"
tmux_keys Down Enter
code=$(tmux_wait_exit 30)
[ "$code" = 100 ] || fail "run-time error: exit code $code, want 100"
expect_terminal_restored
t capture-pane -p -J -t test | grep -q "^qwkx: run-time error 100: read past end of file: .*/q-work/002.ndx$" ||
  fail "run-time error: the report is not on the normal screen"
expect_output_as_before "run-time error"
echo "PASS"
