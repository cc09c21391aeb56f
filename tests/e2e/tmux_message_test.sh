# The program's yes/no box on a real terminal: drawn at column 5, row 6 to column 45, row 8 in
# yellow on red with Unicode box lines, repainted whole after a resize, and the area under it put
# back after the key, which comes back unchecked.
source "$(dirname "$0")/tmux_lib.sh"

digits=$(printf '0123456789%.0s' 1 2 3 4 5 6 7 8)
hline=$(printf '─%.0s' $(seq 39))
tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER" --message
tmux_wait_for "Is there more I can do for you"

box_wrong() {  # what differs from the box over the digits, nothing when all is right
  local screen
  screen=$(tmux_screen)
  [ "$(sed -n 1p <<<"$screen")" = "$digits" ] || echo "row 1 is not the digits"
  [ "$(sed -n 6p <<<"$screen")" = "0123┌${hline}┐${digits:45}" ] || echo "row 6"
  [ "$(sed -n 7p <<<"$screen")" = "0123│ Is there more I can do for you? (Y/N) │${digits:45}" ] || echo "row 7"
  [ "$(sed -n 8p <<<"$screen")" = "0123└${hline}┘${digits:45}" ] || echo "row 8"
  [ "$(sed -n 25p <<<"$screen")" = "$digits" ] || echo "row 25 is not the digits"
}
expect_box() {
  local wrong
  wrong=$(box_wrong)
  [ -z "$wrong" ] || fail "$wrong"
}
expect_box
# Yellow (bright, 93) on red (41) for the box, light grey on blue around it.
row7=$(t capture-pane -p -e -t test | sed -n 7p)
grep -q $'^0123\e\\[93m\e\\[41m│ Is there' <<<"$row7" || fail "box colours: $(cat -v <<<"$row7")"
grep -q $'│\e\\[37m\e\\[44m5678' <<<"$row7" || fail "colours after the box: $(cat -v <<<"$row7")"

# The repaint shows once the box and the digits are whole again at the old size.
t resize-window -t test -x 60 -y 22
tmux_wait_flag window_width 60
tmux_wait_for "^0123└${hline:0:39}"
t resize-window -t test -x 80 -y 25
tmux_wait_flag window_height 25
for ((i = 0; i < 200; i++)); do
  [ -z "$(box_wrong)" ] && break
  sleep 0.05
done
expect_box

tmux_keys n
tmux_wait_for "^message key 110"
screen=$(tmux_screen)
for row in 6 7 8; do
  [ "$(sed -n ${row}p <<<"$screen")" = "$digits" ] || fail "row $row not put back"
done
tmux_keys q
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "exit code $code"
expect_terminal_restored
echo "PASS"
