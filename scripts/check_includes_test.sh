#!/usr/bin/env bash
# Tests scripts/check-includes on small trees of its own: each case adds one include (or one link)
# to a tree that passes, and says what the check must print, or that it must pass.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-includes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that holds: each layer one unit, including the layer below; extract includes all.
make_tree() {
  local top=$1
  rm -rf "$top"
  mkdir -p "$top"/{platform,toolkit,picklist,dirmenu,packet,writers,extract,tests/support}
  echo 'qwkx_library(qwkx_platform)' >"$top/platform/CMakeLists.txt"
  echo 'qwkx_library(qwkx_toolkit qwkx_platform)' >"$top/toolkit/CMakeLists.txt"
  echo 'qwkx_library(qwkx_picklist qwkx_toolkit)' >"$top/picklist/CMakeLists.txt"
  echo 'qwkx_library(qwkx_dirmenu qwkx_toolkit)' >"$top/dirmenu/CMakeLists.txt"
  echo 'qwkx_library(qwkx_packet qwkx_toolkit)' >"$top/packet/CMakeLists.txt"
  echo 'qwkx_library(qwkx_writers qwkx_packet)' >"$top/writers/CMakeLists.txt"
  echo 'qwkx_library(qwkx_extract qwkx_writers qwkx_dirmenu qwkx_picklist qwkx_toolkit)' >"$top/extract/CMakeLists.txt"
  : >"$top/platform/files.h"
  : >"$top/tests/support/temp_dir.h"
  printf '#include "platform/files.h"\n' >"$top/toolkit/text.h"
  printf '#include "toolkit/text.h"\n' >"$top/picklist/pick_list.h"
  printf '#include "toolkit/text.h"\n' >"$top/dirmenu/dir_menu.h"
  printf '#include "toolkit/text.h"\n' >"$top/packet/record.h"
  printf '#include "packet/record.h"\n' >"$top/writers/text.h"
  printf '#include "dirmenu/dir_menu.h"\n#include "picklist/pick_list.h"\n#include "toolkit/text.h"\n#include "writers/text.h"\n' \
    >"$top/extract/driver.cpp"
  # A test may include what its library reaches through its links, and the test support.
  printf '#include "platform/files.h"\n#include "tests/support/temp_dir.h"\n' >"$top/picklist/pick_list_test.cpp"
}

# expect NAME WANT: WANT is "pass", or a text the failing check must print.
expect() {
  local name=$1 want=$2 out status
  out=$(bash "$check" "$work/tree" 2>&1)
  status=$?
  if [ "$want" = pass ]; then
    [ $status -eq 0 ] && return
    echo "FAIL $name: wanted a pass, got status $status:"
  else
    [ $status -ne 0 ] && grep -qF -- "$want" <<<"$out" && return
    echo "FAIL $name: wanted a failure printing '$want', got status $status:"
  fi
  sed 's/^/  /' <<<"$out"
  failures=$((failures + 1))
}

make_tree "$work/tree"; expect "a tree that holds" pass

make_tree "$work/tree"; echo '#include "extract/driver.h"' >>"$work/tree/toolkit/text.h"
: >"$work/tree/extract/driver.h"
expect "an include of a layer above" "toolkit/text.h includes extract/driver.h: extract/ is a layer above toolkit/"

make_tree "$work/tree"; echo '#include "dirmenu/dir_menu.h"' >>"$work/tree/picklist/pick_list.h"
expect "an include of a layer beside" "dirmenu/ is a layer beside picklist/"

make_tree "$work/tree"; echo '#include "platform/files.h"' >>"$work/tree/picklist/pick_list.h"
expect "an include of a layer not linked" \
  "picklist/pick_list.h includes platform/files.h: qwkx_picklist does not link qwkx_platform"

make_tree "$work/tree"; echo '#include "tests/support/temp_dir.h"' >>"$work/tree/dirmenu/dir_menu.h"
expect "test support in product code" "product code includes no test support"

make_tree "$work/tree"; echo '#include "text.h"' >>"$work/tree/toolkit/text.h"
expect "a header without its folder" 'toolkit/text.h includes text.h: name a header by its path from the top ("toolkit/text.h")'

make_tree "$work/tree"; echo 'qwkx_library(qwkx_picklist qwkx_toolkit qwkx_platform)' >"$work/tree/picklist/CMakeLists.txt"
expect "a link no code uses" "qwkx_picklist links qwkx_platform, which no code in picklist/ includes"

make_tree "$work/tree"
printf '#include "dirmenu/b.h"\n' >"$work/tree/dirmenu/a.h"
printf '#include "dirmenu/c.h"\n' >"$work/tree/dirmenu/b.cpp"
printf '#include "dirmenu/a.h"\n' >"$work/tree/dirmenu/c.h"
: >"$work/tree/dirmenu/b.h"
expect "an include cycle through a .cpp" "include cycle: dirmenu/a -> dirmenu/b -> dirmenu/c -> dirmenu/a"
expect "the cycle's includes named" "dirmenu/b.cpp includes dirmenu/c.h"

make_tree "$work/tree"
printf '#include "extract/b.h"\n' >"$work/tree/extract/a.cpp"
printf '#include "extract/a.h"\n' >"$work/tree/extract/b.cpp"
: >"$work/tree/extract/a.h"; : >"$work/tree/extract/b.h"
expect "two units that include each other" "include cycle: extract/a -> extract/b -> extract/a"
expect "the two includes named" "extract/b.cpp includes extract/a.h"

[ $failures -eq 0 ] && echo "check_includes_test: all cases hold"
exit $((failures > 0))
