# The whole interactive run of qwkx without arguments on an 80 x 25 terminal: the packet chosen in
# the Directory Menu, a conference in the pick list, "Y", a second conference, "N". Both output
# files are byte-identical to batch runs of the same conferences, the work directory is emptied,
# "Done." is shown and the exit code is 0. F1 in the menu shows the help box and any key closes
# it with the screen as before; Esc leaves with "You escaped!"; a packet name typed in another
# case than on disk is found.
source "$(dirname "$0")/tmux_lib.sh"

new_bbs() {  # DIR: marbex2.cfg, q-work/, msgs/ and the packet qwk/DEMO.QWK
  mkdir -p "$1/q-work" "$1/qwk" "$1/msgs"
  (cd "$1" && bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null)
  "$QWKX_MKPACKET" --conferences 3 --messages 6 --out "$1/qwk/DEMO.QWK" >/dev/null
}
bbs=$TMUX_WORK/bbs
batch=$TMUX_WORK/batch
new_bbs "$bbs"
new_bbs "$batch"
for conference in 1 2 3; do
  (cd "$batch" && "$QWKX_BINARY" DEMO.QWK "$conference" </dev/null >/dev/null) ||
    fail "batch run of conference $conference failed"
done
# Something from an earlier run in the work directory, which the run empties first.
echo "left over" >"$bbs/q-work/old.ndx"

start_menu() {
  t kill-server 2>/dev/null || true
  tmux_start 80 25 "$bbs" "$QWKX_BINARY"
  tmux_wait_for "Matching files: 1"
}

# F1: the help box over the menu; any key puts the screen back as it was.
start_menu
before=$(tmux_screen)
tmux_keys F1
tmux_wait_for "press any key \.\.\."
help=$(tmux_screen)
dashes() { printf '─%.0s' $(seq "$1"); }
boxline() { printf '            │%-53s│' "$1"; }
want=(
  "            ┌$(dashes 17) press any key ... $(dashes 17)┐"
  "$(boxline '')"
  "$(boxline '   Alt-D   sort in native DOS order')"
  "$(boxline '   Alt-N   sort alphabetically by file Name')"
  "$(boxline '   Alt-E   sort alphabetically by file Extension')"
  "$(boxline '   Alt-S   sort by file Size')"
  "$(boxline '   Alt-T   sort by date/Time of file')"
  "$(boxline '   Alt-O   sort in ascending or descending Order')"
  "$(boxline '')"
  "$(boxline '   Alt-Z   toggle long/short box size')"
  "$(boxline '')"
  "$(boxline '   Alt-C   change to new drive/directory')"
  "$(boxline '   Alt-B   backup to parent directory')"
  "            └$(dashes 3) Current:  DOS in ASCENDING order (not zoomed) $(dashes 3)┘"
)
for ((row = 1; row <= 14; row++)); do
  [ "$(sed -n "${row}p" <<<"$help")" = "${want[row - 1]}" ] ||
    fail "help box row $row: want '${want[row - 1]}'"
done
tmux_keys x
for ((i = 0; i < 100; i++)); do
  [ "$(tmux_screen)" = "$before" ] && break
  sleep 0.05
done
[ "$(tmux_screen)" = "$before" ] || fail "the screen after the help box differs from the menu before it"

# Esc leaves the menu and the run.
tmux_keys Escape
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "Esc: exit code $code"
tmux_screen | grep -q "^You escaped!" || fail "Esc: no 'You escaped!'"
expect_terminal_restored
[ -z "$(ls "$bbs/q-work")" ] || fail "Esc: the work directory was not emptied first"
[ -z "$(ls "$bbs/msgs")" ] || fail "Esc: something was written"

# A name typed in the menu names the packet whatever its case.
start_menu
tmux_text "demo.qwk"
tmux_wait_for "  Enter filename \(or Esc\)  "
tmux_wait_for "║demo\.qwk·"
tmux_keys Enter
tmux_wait_for "│►  General      1 ◄│"
tmux_keys Enter
tmux_wait_for "Is there more I can do for you\? \(Y/N\)"
tmux_keys N
code=$(tmux_wait_exit 30)
[ "$code" = 0 ] || fail "typed name: exit code $code"
cmp -s "$bbs/msgs/DEMO.001" "$batch/msgs/DEMO.001" || fail "typed name: DEMO.001 differs from the batch run's"
rm "$bbs/msgs/DEMO.001"

# The whole run: ".." comes first in the list (directories before files), DEMO.QWK below it.
echo "left over" >"$bbs/q-work/old.ndx"
start_menu
tmux_keys Down
tmux_wait_for "^ {12}│ DEMO\.QWK"
tmux_keys Enter
tmux_wait_for "│►  General      1 ◄│"
tmux_screen | grep -q "^You selected file qwk/DEMO\.QWK" || fail "no 'You selected file qwk/DEMO.QWK'"
tmux_keys Down
tmux_wait_for "│►  Programming  2 ◄│"
tmux_keys Enter
tmux_wait_for "Is there more I can do for you\? \(Y/N\)"
tmux_keys Y
tmux_wait_for "│►  General      1 ◄│"
tmux_keys Down Down
tmux_wait_for "│►  Hardware     3 ◄│"
tmux_keys Enter
tmux_wait_for "Is there more I can do for you\? \(Y/N\)"
tmux_keys N
code=$(tmux_wait_exit 30)
[ "$code" = 0 ] || fail "exit code $code"
tmux_screen | grep -qx "Done\." || fail "no 'Done.'"
expect_terminal_restored
[ "$(ls "$bbs/msgs" | tr '\n' ' ')" = "DEMO.002 DEMO.003 " ] || fail "written: $(ls "$bbs/msgs")"
for name in DEMO.002 DEMO.003; do
  cmp -s "$bbs/msgs/$name" "$batch/msgs/$name" || fail "$name differs from the batch run's"
done
[ -z "$(ls -A "$bbs/q-work")" ] || fail "the work directory holds $(ls -A "$bbs/q-work")"
echo "PASS"
