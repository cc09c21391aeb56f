# bench/lib.sh: what the bench scripts share; sourced, not run.
now() { date +%s.%N; }
# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# A copy of the program BIN at DIR/NAME, whose path it prints, as installing it would make one: a
# file the linker has just written is held in the page cache in small pieces, and runs from it
# start measurably slower (3 to 5 % of a small run here) than from a copy written in one go.
installed_copy() { mkdir -p "$2" && cp "$1" "$2/$3" && echo "$2/$3"; }
