# qwkx on the terminals operators have (TERM xterm-256color, screen-256color, tmux-256color, linux,
# vt100, rxvt-unicode; dumb and a terminal without cursor addressing). On each one that can show
# the screens: the Directory Menu takes rxvt's Alt keys (Esc before a key sequence) as Alt keys
# and stays; the line input shows insert and overwrite as cursor styles where terminfo has Ss,
# and Se gives the terminal its own style back at the end; a double-click on a directory enters it
# without choosing what then lies under the pointer; Esc leaves with only "You escaped!" on the
# normal screen. On the others a run that needs a dialog ends with exit 1 and a line that names
# TERM, and PACKET CONFERENCE runs without the screens.
source "$(dirname "$0")/tmux_lib.sh"

e=$'\e'
bbs=$TMUX_WORK/bbs
mkdir -p "$bbs/qwk/sub" "$bbs/q-work" "$bbs/msgs" "$TMUX_WORK/expected"
"$QWKX_MKPACKET" --conferences 2 --messages 3 --out "$bbs/qwk/DEMO.QWK" --expected "$TMUX_WORK/expected" >/dev/null
cp "$bbs/qwk/DEMO.QWK" "$bbs/qwk/sub/INSIDE.QWK"
(cd "$bbs" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)

# A terminal without cursor addressing, compiled into a terminfo directory of the test's own.
terminfo=$TMUX_WORK/terminfo
mkdir -p "$terminfo"
printf 'nocup|vt100 without cursor addressing,\n\tcup@, use=vt100,\n' >"$TMUX_WORK/nocup.src"
tic -x -o "$terminfo" "$TMUX_WORK/nocup.src" 2>/dev/null || fail "tic could not compile nocup"

# The screen row of the Directory Menu's entry NAME.
entry_row() { tmux_screen | grep -n "^ *│ $1 " | head -n1 | cut -d: -f1; }

start_menu() {  # TERM
  t kill-server 2>/dev/null || true
  tmux_start 80 25 "$bbs" TERM="$1" "$QWKX_BINARY"
  tmux_wait_for "Matching files: 1"
}

for term in xterm-256color screen-256color tmux-256color linux vt100 rxvt-unicode; do
  start_menu "$term"
  output=$TMUX_WORK/output-$term
  : >"$output"
  t pipe-pane -t test -O "cat >>$output"

  # Alt-F1 and Alt-Up as rxvt sends them: no code and no end; F1 after them still opens the help.
  tmux_raw "$e$e[11~"
  tmux_raw "$e$e[A"
  tmux_keys F1
  tmux_wait_for "press any key \.\.\."
  tmux_keys x
  tmux_wait_for "Matching files: 1"

  # The filename entry: overwrite first (underline), Ins for insert (block).
  tmux_text "q"
  tmux_wait_for "q·····"
  tmux_keys IC
  tmux_text "w"
  tmux_wait_for "qw·····"
  tmux_keys Escape
  for ((i = 0; i < 200; i++)); do tmux_screen | grep -q "qw··" || break; sleep 0.05; done
  tmux_screen | grep -q "qw··" && fail "$term: the filename entry stayed after Esc"

  # A double-click on the directory sub: it is entered, and the second click, which would land on
  # what then lies under the pointer, is swallowed. (vt100 has no mouse.)
  row=$(entry_row sub)
  [ -n "$row" ] || fail "$term: no entry sub"
  if [ "$term" = vt100 ]; then  # the bar from the first entry (row 6) to sub, and in
    for ((i = 6; i < row; i++)); do tmux_keys Down; done
    tmux_keys Enter
  else
    tmux_raw "$e[<35;20;${row}M"
    tmux_raw "$e[<0;20;${row}M$e[<0;20;${row}m$e[<0;20;${row}M$e[<0;20;${row}m"
  fi
  tmux_wait_for "qwk/sub/\*\.qw\?"
  tmux_keys F1  # still the menu: the help box comes
  tmux_wait_for "press any key \.\.\."
  tmux_keys x
  tmux_wait_for "qwk/sub/\*\.qw\?"

  tmux_keys Escape
  code=$(tmux_wait_exit)
  [ "$code" = 0 ] || fail "$term: Esc gave exit code $code"
  expect_terminal_restored
  left=$(tmux_screen | grep -v '^$')
  [ "$left" = $'You escaped!\n[exit 0]' ] || fail "$term: the lines left are [$left]"

  styles=$(grep -ao "$e\[[0-9] q" "$output" | tr -d "$e" | paste -sd' ' || true)
  case $term in
    xterm-256color | tmux-256color)
      # Underline for overwrite, block for insert, underline again after the entry, and the
      # terminal's own style (Se) last.
      [[ "$styles" == *"[1 q"*"[3 q"* ]] || fail "$term: no insert and overwrite styles: [$styles]"
      [[ "$styles" == *"[2 q" ]] || fail "$term: the terminal's own cursor style is not back at the end: [$styles]"
      ;;
    *) [ -z "$styles" ] || fail "$term: cursor styles sent to a terminal without Ss: [$styles]" ;;
  esac
done

# Terminals that cannot show the screens: plain mode, as without a terminal.
for term in dumb nocup; do
  t kill-server 2>/dev/null || true
  tmux_start 80 25 "$bbs" TERM="$term" TERMINFO="$terminfo" "$QWKX_BINARY"
  code=$(tmux_wait_exit)
  [ "$code" = 1 ] || fail "$term: a run with the Directory Menu gave exit code $code"
  # One line, wrapped at the pane's 80 columns.
  tmux_screen | tr -d '\n' | grep -qF "qwkx: choosing the packet in the Directory Menu needs the screens, which this terminal (TERM=$term) cannot show; PACKET and CONFERENCE run without them: qwkx PACKET CONFERENCE[exit 1]" ||
    fail "$term: no line naming the terminal"
  [ "$(tmux_flag alternate_on)" = 0 ] || fail "$term: on the alternate screen"

  rm -f "$bbs/msgs/DEMO.001" "$bbs/msgs/".qwkx-ledger.sqlite*
  t kill-server 2>/dev/null || true
  tmux_start 80 25 "$bbs" TERM="$term" TERMINFO="$terminfo" "$QWKX_BINARY" DEMO.QWK 1
  code=$(tmux_wait_exit 30)
  [ "$code" = 0 ] || fail "$term: qwkx PACKET CONFERENCE gave exit code $code"
  cmp -s "$bbs/msgs/DEMO.001" "$TMUX_WORK/expected/DEMO.001" || fail "$term: DEMO.001 is not the expected text"
  tmux_screen | grep -qx "Done." || fail "$term: no Done."
done
echo "PASS"
