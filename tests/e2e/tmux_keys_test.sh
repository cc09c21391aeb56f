# The key reader on an 80 x 25 terminal: the keys a terminal sends come as the PC's key codes,
# keys with no code are skipped, and the console lines stay printed after the end.
source "$(dirname "$0")/tmux_lib.sh"

tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER" 39
tmux_wait_for "^ready rows 25 mouse colour"
[ "$(tmux_flag alternate_on)" = 1 ] || fail "not on the alternate screen"
[ "$(tmux_flag mouse_any_flag)" = 1 ] || fail "any-motion mouse reporting is off"

# key name, code; 0 for a key with no code (the next one shows it was skipped)
expected=()
send() {
  tmux_keys "$1"
  [ "$2" = 0 ] || expected+=("$2")
}
send Up 200; send Down 208; send Left 203; send Right 205
send Home 199; send End 207; send PPage 201; send NPage 209; send IC 210; send DC 211
send F1 187; send F5 191; send F10 196; send F11 139; send F12 140
send S-F1 212; send C-F2 223; send M-F3 234; send BTab 143
send C-Left 243; send C-Right 244; send C-Home 247; send C-End 245; send C-PPage 138; send C-NPage 246
send C-Up 0; send M-Up 0
send M-e 146; send M-S 159; send M-1 248; send M-9 134; send M-- 136
send Enter 13; send BSpace 8; send Tab 9; send C-a 1; send a 97; send Z 90
tmux_text "é"; expected+=(130)
tmux_text "€"  # not in code page 437: no code
tmux_text "╬"; expected+=(206)
tmux_wait_for "^key 206"
tmux_keys Escape; expected+=(27)
tmux_wait_for "^key 27"
[ "${#expected[@]}" = 39 ] || fail "the script expects ${#expected[@]} codes, the reader reads 39"

code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "exit code $code"
expect_terminal_restored
# The console lines were printed again on the normal screen, in order.
got=$(tmux_history | sed -n 's/^key //p' | tr '\n' ' ')
want="${expected[*]} "
[ "$got" = "$want" ] || fail "codes differ: got [$got] want [$want]"
tmux_history | grep -q "^done$" || fail "no done line"
echo "PASS"
