# The mouse on the key reader: moves from where the pointer was last seen, with the running column
# threshold of 3; clicks with their cell; both buttons together no button code; the wheel; a held
# button repeating. The reports are typed as the terminal sends them (SGR form).
source "$(dirname "$0")/tmux_lib.sh"

e=$'\e'
tmux_start 80 25 "$TMUX_WORK" "$QWKX_KEYREADER"
tmux_wait_for "^ready rows 25 mouse"

step() {  # REPORTS, then the code lines it must add (none: a key z proves it gave nothing)
  local reports=$1 want=$2
  tmux_raw "$reports"
  if [ -z "$want" ]; then
    tmux_keys z
    want="key 122"
  fi
  tmux_wait_for "$want\$"
  # Nothing more may follow what was wanted.
  sleep 0.1
  tmux_screen | grep -v '^$' | tail -n1 | grep -qx -- "$want" || fail "after $(printf %q "$reports"): more than $want"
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
step "$e[<0;49;9M" "key 133 at 49,9"
step "$e[<2;49;9M$e[<0;49;9m$e[<2;49;9m" ""   # right joins: both held, no code; then both up
step "$e[<0;10;9M$e[<0;10;9m" "key 130"       # a click that moved the pointer: the move wins
step "$e[<0;10;9M$e[<0;10;9m" "key 133 at 10,9"

# A held left button repeats about every 200 ms until it is let go.
tmux_raw "$e[<0;10;9M"
sleep 1
tmux_raw "$e[<0;10;9m"
tmux_keys z
tmux_wait_for "^key 122$"
repeats=$(tmux_screen | sed -n '/^key 133 at 10,9$/p' | wc -l)
[ "$repeats" -ge 4 ] && [ "$repeats" -le 12 ] || fail "a 1 s hold gave $repeats codes 133"

tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "exit code $code"
expect_terminal_restored
echo "PASS"
