#!/usr/bin/env bash
# The layer check passes on the repository and refuses a copy of it in
# which a lower layer includes a higher one, or a folder other than screen/
# includes curses.
#   layer_check_test.sh REPOSITORY
set -u
root=$1
check() { cmake -DTABL_ROOT="$1" -P "$root/cmake/LayerCheck.cmake" >/dev/null 2>&1; }
check "$root" || { echo "the repository itself fails the layer check"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for case in 'table:#include "browser/browse.h"' 'runtime:#include "screen/screen.h"' \
            'export:#include "browser/options.h"' 'browser:#include <curses.h>'; do
    folder=${case%%:*}
    line=${case#*:}
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    for f in runtime screen errors table export browser; do cp -r "$root/$f" "$work/tree/"; done
    printf '%s\n' "$line" >>"$work/tree/$folder/$(ls "$work/tree/$folder" | grep -m1 '\.cpp$')"
    if check "$work/tree"; then
        echo "not refused: $line in $folder/"
        fail=1
    fi
done
# An include downward or sideways is fine.
rm -rf "$work/tree"
mkdir -p "$work/tree"
for f in runtime screen errors table export browser; do cp -r "$root/$f" "$work/tree/"; done
printf '%s\n' '#include "runtime/runtime.h"' >>"$work/tree/export/csv.cpp"
check "$work/tree" || { echo "refused an include downward"; fail=1; }
exit $fail
