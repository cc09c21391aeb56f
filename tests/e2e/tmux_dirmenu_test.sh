# qwkx without arguments on a real terminal: the Directory Menu lists PacketDir/*.qw? in the long
# format at the top of the screen; the bar moved onto a packet and Enter, or a click on the
# packet's row, chooses it and the pick list of its conferences follows; Esc gives "You escaped!"
# and exit 0 with the terminal restored. Directory order is whatever readdir gives, so the
# packet's row is read off the screen.
source "$(dirname "$0")/tmux_lib.sh"

bbs=$TMUX_WORK/bbs
fixture=$QWKX_SOURCE_DIR/tests/fixtures/door-news.qwk
mkdir -p "$bbs/qwk/old" "$bbs/q-work" "$bbs/msgs"
cp "$fixture" "$bbs/qwk/NEWS.QWK"
cp "$fixture" "$bbs/qwk/OTHER.QWK"
echo "not a packet" >"$bbs/qwk/notes.txt"
(cd "$bbs" && "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)
packet_size=$(stat -c %s "$fixture")
total="Total bytes: $((2 * packet_size))"

line() { tmux_screen | sed -n "${1}p"; }

# The screen row of the list entry NAME, or nothing.
entry_row() { tmux_screen | grep -n "^ *│ $1 " | cut -d: -f1; }

start_menu() {
  t kill-server 2>/dev/null || true
  tmux_start 80 25 "$bbs" "$QWKX_BINARY"
  tmux_wait_for "Matching files: 2"
}

# Columns FROM-TO (1-based) of a screen row.
cells() { local text=$1; printf '%s' "${text:$(($2 - 1)):$(($3 - $2 + 1))}"; }
blanks() { printf '%*s' "$1" ''; }

expect_menu() {
  local across row text
  across=$(printf '─%.0s' $(seq 53))
  [ "$(line 1)" = "$(blanks 12)┌${across}┐" ] || fail "row 1: the top border at columns 13-67"
  # F1 Help and the Enter hint; no Space hint, as the program turns the format switch off.
  [ "$(line 2)" = "$(blanks 12)│ F1 Help$(blanks 11)◄┘ Select$(blanks 25)│" ] || fail "row 2: key hints"
  [ "$(line 3)" = "$(blanks 12)│ qwk/*.qw?$(blanks 43)│" ] || fail "row 3: the path"
  [ "$(line 4)" = "$(blanks 12)│ Matching files: 2$(blanks $((34 - ${#total})))${total} │" ] || fail "row 4: the counts"
  [ "$(line 5)" = "$(blanks 12)├${across}┤" ] || fail "row 5: the separator"
  [ "$(line 14)" = "$(blanks 12)└${across}┘" ] || fail "row 14: the bottom border"
  # Directories first, then the packets, each a long line: name, size or <DIR>, date, time,
  # attribute letters. notes.txt does not match the mask.
  local seen=""
  for row in 6 7 8 9; do
    text=$(line $row)
    [ "$(cells "$text" 13 14)" = "│ " ] && [ "$(cells "$text" 66 67)" = " │" ] || fail "row $row: borders"
    local name size date time letters
    name=$(cells "$text" 15 26)
    size=$(cells "$text" 27 34)
    date=$(cells "$text" 39 49)
    time=$(cells "$text" 54 59)
    letters=$(cells "$text" 62 65)
    [[ $date =~ ^[A-Z][a-z]{2}\ [0-3][0-9],[0-9]{4}$ ]] || fail "row $row: date '$date'"
    [[ $time =~ ^[\ 1][0-9]:[0-5][0-9][ap]$ ]] || fail "row $row: time '$time'"
    case $row in
      6 | 7) [ "$size" = "   <DIR>" ] && [ "$letters" = "    " ] || fail "row $row: not a directory line" ;;
      *) [ "$size" = "$(printf '%8d' "$packet_size")" ] && [ "$letters" = "   A" ] || fail "row $row: not a packet line" ;;
    esac
    seen="$seen ${name%% *}"
  done
  for name in .. old NEWS.QWK OTHER.QWK; do
    grep -qw -- "$name" <<<"$seen" || fail "$name is not listed (rows 6-9 hold:$seen)"
  done
  for row in 10 11 12 13; do
    [ "$(line $row)" = "$(blanks 12)│$(blanks 53)│" ] || fail "row $row: more than four entries"
  done
}

# Enter on the packet under the bar.
start_menu
expect_menu
target=$(entry_row NEWS.QWK)
[ -n "$target" ] || fail "NEWS.QWK is not shown"
for ((row = 6; row < target; row++)); do tmux_keys Down; done
tmux_wait_for "^            │ NEWS\.QWK"
tmux_keys Enter
tmux_wait_for "^You selected file qwk/NEWS\.QWK"
tmux_wait_for "comp\.os\.linu"
tmux_wait_for "alt\.bbs\.offl"
tmux_keys Enter
tmux_wait_for "Is there more I can do for you"
tmux_keys n
code=$(tmux_wait_exit 20)
[ "$code" = 0 ] || fail "exit code $code after choosing NEWS.QWK"
tmux_history | grep -q "^Done\.$" || fail "no Done."
[ -s "$bbs/msgs/EXAMPLE.000" ] || fail "nothing written for conference 0"
expect_terminal_restored

# A click on a packet's row chooses it wherever the bar is. The first report only places the
# pointer; the press and release on the same cell give the click.
rm -f "$bbs/msgs/"* "$bbs/msgs/".qwkx-ledger.sqlite*
start_menu
target=$(entry_row OTHER.QWK)
[ -n "$target" ] || fail "OTHER.QWK is not shown"
e=$'\e'
tmux_raw "$e[<35;30;${target}M"
tmux_raw "$e[<0;30;${target}M$e[<0;30;${target}m"
tmux_wait_for "^You selected file qwk/OTHER\.QWK"
tmux_wait_for "comp\.os\.linu"
tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "exit code $code after Ctrl-C in the pick list"
expect_terminal_restored

# Esc leaves the menu and the run.
start_menu
tmux_keys Down
tmux_keys Escape
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "exit code $code after Esc"
tmux_history | grep -q "You escaped!" || fail "no You escaped!"
expect_terminal_restored
# Names, zoom and progress messages on the terminals operators use. A long name shows its start,
# "~" and its extension; a UTF-8 name shows as its characters and is chosen by its real bytes;
# Alt-Z takes the box's bottom border to the terminal's last row; "Reading files" and "Sorting
# files" reach the terminal (read from the pane's output stream, as the entries cover them at once).
names=$TMUX_WORK/names
mkdir -p "$names/qwk/old" "$names/q-work" "$names/msgs"
cp "$fixture" "$names/qwk/NEWS.QWK"
cp "$fixture" "$names/qwk/uqwk-mail-noh-bw.qwk"
cp "$fixture" "$names/qwk/grüße.qwk"
(cd "$names" && "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)
bottom_border="$(blanks 12)└$(printf '─%.0s' $(seq 53))┘"
# Waits until screen row ROW reads TEXT; false after 10 s.
wait_row() {
  local i
  for ((i = 0; i < 200; i++)); do
    [ "$(line "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  return 1
}
for term in xterm-256color screen-256color tmux-256color linux vt100 rxvt-unicode; do
  for rows in 24 50; do
    t kill-server 2>/dev/null || true
    tmux_start 80 "$rows" "$names" TERM=$term "$QWKX_BINARY"
    tmux_wait_for "Matching files: 3"
    tmux_screen | grep -q "│ uqwk-ma~\.qwk " || fail "$term: the long name is not cut before its extension"
    tmux_screen | grep -q "│ grüße\.qwk " || fail "$term: the UTF-8 name is not shown as its characters"
    [ "$(line 14)" = "$bottom_border" ] || fail "$term: the box does not end on row 14"
    tmux_keys M-z
    wait_row "$rows" "$bottom_border" || fail "$term, $rows rows: the zoomed box does not end on the last row"
    [ "$(line 14)" = "$(blanks 12)│$(blanks 53)│" ] || fail "$term, $rows rows: row 14 is not inside the zoomed box"
    [ "$rows" = 50 ] && { tmux_keys Escape; tmux_wait_exit >/dev/null; continue; }

    t pipe-pane -t test -o "cat >>$TMUX_WORK/stream-$term"
    tmux_keys M-n
    tmux_wait_for "^$(blanks 12)│ \.\.  "
    tmux_keys Enter  # ".." lists the parent directory: a new reading
    tmux_wait_for "│ q-work "
    t pipe-pane -t test
    grep -qa "Sorting" "$TMUX_WORK/stream-$term" || fail "$term: \"Sorting files\" never reached the terminal"
    grep -qa "Reading" "$TMUX_WORK/stream-$term" || fail "$term: \"Reading files\" never reached the terminal"

    target=$(entry_row qwk)
    [ -n "$target" ] || fail "$term: qwk is not listed in the parent directory"
    for ((row = 6; row < target; row++)); do tmux_keys Down; done
    tmux_keys Enter  # back into qwk, then onto the UTF-8 name
    tmux_wait_for "│ grüße\.qwk "
    target=$(entry_row "grüße\.qwk")
    [ -n "$target" ] || fail "$term: grüße.qwk is not listed"
    for ((row = 6; row < target; row++)); do tmux_keys Down; done
    tmux_keys Enter
    # The driver's console shows the name as the menu does; that the packet's conferences follow
    # shows the menu handed back the name's real bytes.
    tmux_wait_for "^You selected file qwk/grüße\.qwk"
    tmux_wait_for "comp\.os\.linu"
    tmux_keys C-c
    tmux_wait_exit >/dev/null
  done
done

# The bar on a name the list shows cut puts its whole name on the bottom border (a name longer
# than the border keeps its start and end around "..."); on a name shown whole the border is plain.
cut=$TMUX_WORK/cut
long=a-packet-name-far-longer-than-any-border-could-ever-hold.qwk
mkdir -p "$cut/qwk" "$cut/q-work" "$cut/msgs"
for name in FIDONET01.QWK FIDONET02.QWK FIDONET03.QWK FIDONET04.QWK "$long" grüße-aus-köln.qwk; do
  cp "$fixture" "$cut/qwk/$name"
done
(cd "$cut" && "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)
border_with() {
  local line
  line=$(blanks $((52 - ${#1})))
  printf '%s└─%s%s┘' "$(blanks 12)" "$1" "${line// /─}"
}
t kill-server 2>/dev/null || true
tmux_start 80 25 "$cut" "$QWKX_BINARY"
tmux_wait_for "Matching files: 6"
tmux_keys M-n  # "..", the four FIDONET packets, the long name, the UTF-8 name
tmux_wait_for "^$(blanks 12)│ \.\.  "
[ "$(line 14)" = "$bottom_border" ] || fail "the bar on \"..\": the bottom border is not plain"
for name in FIDONET01.QWK FIDONET02.QWK FIDONET03.QWK FIDONET04.QWK \
  "${long:0:25}...${long: -24}" grüße-aus-köln.qwk; do
  tmux_keys Down
  wait_row 14 "$(border_with "$name")" || fail "the bar on $name: its name is not on the bottom border"
done
tmux_screen | grep -c "│ FIDONET~\.QWK " | grep -qx 4 || fail "the list does not show the four names cut"
tmux_keys Home
wait_row 14 "$bottom_border" || fail "the bar back on \"..\": the bottom border is not plain again"
tmux_keys Escape
tmux_wait_exit >/dev/null

# A menu that cannot start ends the run there, with exit 1 and one line on stderr: here the
# current directory is removed under qwkx before it starts (the directories are given whole).
gone=$TMUX_WORK/gone
mkdir -p "$gone/cwd"
t kill-server 2>/dev/null || true
tmux_start 80 25 "$gone/cwd" bash -c 'rmdir "$1" && exec "$2" -p "$3/qwk" -o "$3/msgs" -w "$3/q-work"' \
  - "$gone/cwd" "$QWKX_BINARY" "$bbs"
code=$(tmux_wait_exit)
[ "$code" = 1 ] || fail "exit code $code when the Directory Menu cannot start"
tmux_history | grep -q "^qwkx: the Directory Menu cannot start: the current directory cannot be read$" ||
  fail "no line saying why the Directory Menu cannot start"
! tmux_history | grep -q "You selected file\|cannot unpack\|run-time error" ||
  fail "the run went on after the Directory Menu could not start"

# A UTF-8 name typed at the prompt finds its file: the prompt keeps code page 437 characters and
# the name on disk is their UTF-8. The lines left at exit show the packet's code page 437 text
# (its BBS id holds 81h, ü; --list prints it) as the screen showed it, in UTF-8.
typed=$TMUX_WORK/typed
mkdir -p "$typed/qwk" "$typed/q-work" "$typed/msgs"
"$QWKX_MKPACKET" --conferences 2 --messages 2 --bbs-id $'M\x81LLER' --out "$typed/qwk/grüße.qwk" >/dev/null
cp "$fixture" "$typed/qwk/other.qwk"
(cd "$typed" && "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)
t kill-server 2>/dev/null || true
tmux_start 80 25 "$typed" "$QWKX_BINARY"
tmux_wait_for "Matching files: 2"
tmux_text "grüße.qwk"
tmux_wait_for "║grüße\.qwk·"
tmux_keys Enter
tmux_wait_for "│►  General"  # the packet was found and unpacked
tmux_keys C-c
code=$(tmux_wait_exit)
[ "$code" = 255 ] || fail "exit code $code after Ctrl-C in the pick list"
tmux_history | grep -q "^You selected file qwk/grüße\.qwk" || fail "the typed name's line is not left"
t kill-server
tmux_start 80 25 "$typed" "$QWKX_BINARY" --list grüße.qwk
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "exit code $code after --list"
expect_terminal_restored
tmux_history | grep -q "^BBS id: MüLLER$" || fail "the BBS id is not left as the screen showed it"
echo "PASS"
