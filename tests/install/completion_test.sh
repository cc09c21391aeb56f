#!/usr/bin/env bash
# The bash completion: options as qwkx --help lists them, directories after -p/-o/-w, "all" as
# the conference, and packet names from the packet directory of the line or of marbex2.cfg; an
# option's value is no operand.
set -euo pipefail
completion=$QWKX_SOURCE_DIR/packaging/bash-completion/qwkx
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cd "$tmp"
mkdir -p qwk other msgs q-work
touch qwk/A.QWK qwk/b.qwe qwk/notes.txt other/X1.QWK other/x2.qw1 other/Y.QWK
bash "$QWKX_SOURCE_DIR/scripts/make-host-config" qwk msgs >/dev/null
# shellcheck disable=SC1090
source "$completion"
complete -p qwkx | grep -q -- "-F _qwkx" || fail "not registered for qwkx"

# LINE (up to the "|", the cursor) and the words offered, sorted.
while IFS='|' read -r line expected; do
  COMP_LINE="$QWKX_BINARY${line#qwkx}" COMP_POINT=${#COMP_LINE} COMPREPLY=()
  _qwkx
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  [ "$got" = "$expected" ] || fail "'$line': '$got', not '$expected'"
done <<'CASES'
qwkx --pa|--packet-dir
qwkx --l|--list
qwkx --he|--help
qwkx -o m|msgs
qwkx --work-dir=q-|q-work
qwkx |A.QWK b.qwe
qwkx a|A.QWK
qwkx -p other |X1.QWK Y.QWK x2.qw1
qwkx --packet-dir=other x|X1.QWK x2.qw1
qwkx -pother Y|Y.QWK
qwkx A.QWK |all
qwkx -o msgs A.QWK a|all
qwkx A.QWK all |
qwkx -c all -p other A.QWK |X1.QWK Y.QWK x2.qw1
qwkx -c |all
qwkx --format |maildir mbox text
qwkx --format=m|maildir mbox
qwkx --format mbox |A.QWK b.qwe
qwkx --format mbox A.QWK |all
qwkx --format=mbox A.QWK |all
qwkx --format text -o msgs -w q-work |A.QWK b.qwe
qwkx -o msgs A.QWK 7 |
qwkx -c all |A.QWK b.qwe
qwkx -c 7 A.QWK |A.QWK b.qwe
qwkx --conference=all A.QWK b|b.qwe
qwkx -call A.QWK |A.QWK b.qwe
qwkx --list A.QWK |A.QWK b.qwe
qwkx --wait 5 |all
qwkx --wait=5 A.QWK |all
qwkx -- -p |all
qwkx -- --format=m|
qwkx qwk/n|qwk/notes.txt
CASES

# Every option of --help is offered for "-".
COMP_LINE="$QWKX_BINARY -" COMP_POINT=${#COMP_LINE} COMPREPLY=()
_qwkx
for option in $("$QWKX_BINARY" --help | sed -n '/^Options/,/^$/p' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,'); do
  printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$option" || fail "'-': $option not offered"
done

# Without marbex2.cfg or -p: the files of the current directory.
rm marbex2.cfg
COMP_LINE="$QWKX_BINARY o" COMP_POINT=${#COMP_LINE} COMPREPLY=()
_qwkx
[ "${COMPREPLY[*]}" = other ] || fail "no packet directory: '${COMPREPLY[*]}'"

[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases passed"
