# mutt on an mbox that qwkx --format mbox wrote, its conference chosen in the pick list: the index
# lists every message with its full subject (from HEADERS.DAT, longer than a QWK header holds),
# and a message opens with its code page 437 text shown as UTF-8.
source "$(dirname "$0")/tmux_lib.sh"

command -v mutt >/dev/null || fail "mutt is not installed (scripts/install-deps installs it)"
bbs=$TMUX_WORK/bbs
mkdir -p "$bbs/qwk" "$bbs/msgs" "$bbs/q-work" "$bbs/Mail"  # Mail: mutt asks to make it
"$QWKX_MKPACKET" --out "$bbs/qwk/MAIL.QWK" --conferences 1 --messages 6 --text-bytes 300 --long-subjects \
  --last-line "$(printf 'Gr\x81\xe1e aus K\x94ln \xc9\xcd\xbb \xe0\xe1\xe2')" >/dev/null
# The pick list chooses the conference in every format.
tmux_start 80 25 "$bbs" "$QWKX_BINARY" -p qwk -o msgs --format mbox MAIL.QWK
tmux_wait_for "│►  General +1 ◄│"
tmux_keys Enter
tmux_wait_for "^DEMO\.001\.mbox: 6 messages"
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "qwkx's exit code $code"
mbox=$bbs/msgs/DEMO.001.mbox
mapfile -t subjects < <(grep '^Subject: ' "$mbox" | sed 's/^Subject: //')
[ "${#subjects[@]}" = 6 ] || fail "the mbox has ${#subjects[@]} subjects"
for subject in "${subjects[@]}"; do
  [[ $subject == *", and more words than a header holds" ]] || fail "not the full subject: $subject"
done

tmux_start 100 30 "$bbs" HOME="$bbs" mutt -n -F /dev/null -R \
  -e 'set move=no sort=mailbox-order index_format="%4C %-15.15F %s"' -f "$mbox"
tmux_wait_for "Msgs:6"
screen=$(tmux_screen)
for i in "${!subjects[@]}"; do
  grep -qE "^ +$((i + 1)) .* ${subjects[$i]}\$" <<<"$screen" || fail "message $((i + 1)) is not listed as \"${subjects[$i]}\""
done
tmux_keys Enter
tmux_wait_for "^Grüße aus Köln ╔═╗ αßΓ\$"
tmux_wait_for "^Subject: ${subjects[0]}\$"
tmux_keys q
tmux_wait_for "Msgs:6"
tmux_keys q
code=$(tmux_wait_exit)
[ "$code" = 0 ] || fail "mutt's exit code $code"
echo "PASS"
