# The mouse on the key reader: moves from where the pointer was last seen, with the running column
# threshold of 3; clicks with their cell, wherever the pointer was before; a second click within
# 200 ms swallowed; both buttons together no button code; the wheel; a held button repeating.
# The reports are typed as the terminal sends them (SGR form).
source "$(dirname "$0")/tmux_lib.sh"

e=$'\e'
tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER"
tmux_wait_for "^ready rows 25 mouse"

# Each step ends with a letter of its own, whose code line marks the step's end: what the reports
# gave is what the screen shows between the previous mark and this one.
letters=(a b c d e f g h i j k l m n o p q r s t)
steps=0
last_click_ns=0
step() {  # REPORTS, then the code lines they must give, "|"-separated (none: nothing)
  local reports=$1 want=$2 letter code got
  letter=${letters[steps % ${#letters[@]}]}
  code=$(printf '%d' "'$letter")
  steps=$((steps + 1))
  tmux_raw "$reports"
  tmux_text "$letter"
  tmux_wait_for "^key $code\$"
  got=$(tmux_screen | grep -v '^$' | sed -n "/^key ${prev_code:-none}\$/,\$p" | sed '1d;$d' | paste -sd'|')
  [ -n "${prev_code:-}" ] || got=$(tmux_screen | grep '^key' | sed '$d' | paste -sd'|')
  [ "$got" = "$want" ] || fail "after $(printf %q "$reports"): got [$got], want [$want]"
  prev_code=$code
  [[ "$want" == *"key 13"[23]* ]] && last_click_ns=$(date +%s%N)
  return 0
}
# A click within 200 ms of the last one of its button is swallowed, which is the behaviour under
# test below; where a step needs its click to count, the 200 ms must have passed.
click_window_passes() {
  while (( ($(date +%s%N) - last_click_ns) < 250000000 )); do sleep 0.02; done
}

step "$e[<35;40;13M" ""                       # the first report only places the pointer
step "$e[<35;40;14M" ""                       # one row: inside the tolerance
step "$e[<35;40;16M" "key 129"                # two rows from 14, where the read began
step "$e[<35;43;16M" ""                       # three columns
step "$e[<35;47;17M" "key 131"                # four columns right, one row down
step "$e[<35;53;19M" "key 129"                # down before right
step "$e[<35;49;19M" "key 130"
step "$e[<35;49;9M" "key 128"
step "$e[<0;49;9M$e[<0;49;9m" "key 133 at 49,9"
step "$e[<2;49;9M$e[<2;49;9m" "key 132"
step "$e[<64;49;9M" "key 128"                 # wheel up
step "$e[<65;49;9M" "key 129"                 # wheel down
click_window_passes
step "$e[<0;49;9M" "key 133 at 49,9"
step "$e[<2;49;9M$e[<0;49;9m$e[<2;49;9m" ""   # right joins: both held, no code; then both up
click_window_passes
step "$e[<0;10;9M$e[<0;10;9m" "key 133 at 10,9"  # a click far from the centre acts where it is
# A double-click: the second click, within 200 ms, is swallowed.
click_window_passes
step "$e[<0;12;5M$e[<0;12;5m$e[<0;12;5M$e[<0;12;5m" "key 133 at 12,5"

# A held left button repeats about every 200 ms until it is let go.
click_window_passes
held_codes() { tmux_screen | sed -n "/^key $prev_code\$/,\$p" | grep -c '^key 133 at 10,9$'; }
started=$(date +%s%N)
tmux_raw "$e[<0;10;9M"
for ((i = 0; i < 200; i++)); do
  [ "$(held_codes)" -ge 6 ] && break
  sleep 0.05
done
tmux_raw "$e[<0;10;9m"
held_ms=$((($(date +%s%N) - started) / 1000000))
tmux_keys z
tmux_wait_for "^key 122$"
repeats=$(held_codes)
[ "$repeats" -ge 6 ] && [ "$repeats" -le 12 ] || fail "a held button gave $repeats codes 133"
# One code at the press and one every 200 ms after it.
[ "$held_ms" -ge $(((repeats - 1) * 200 - 50)) ] || fail "$repeats codes 133 came within $held_ms ms"

tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "exit code $code"
expect_terminal_restored
echo "PASS"
