#!/usr/bin/env bash
# Installs the build tree $1 into the fresh prefix $2 and checks that the
# program and its manual page land in place and that the page formats
# without a single warning.
set -u
build=$1
prefix=$2
fail=0
problem() { echo "install test: $*" >&2; fail=1; }

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log" >&2
    problem "cmake --install failed"
    exit 1
fi

[ -x "$prefix/bin/tabl" ] || problem "bin/tabl missing or not executable"
page=$prefix/share/man/man1/tabl.1
[ -f "$page" ] || { problem "share/man/man1/tabl.1 missing"; exit 1; }

# The installed program is the one built, and it runs from its new place.
out=$("$prefix/bin/tabl" --version </dev/null 2>&1)
rc=$?
[ $rc -eq 0 ] || problem "installed tabl --version ended with $rc"
case "$out" in
    *"Tabulon v1.2"*) ;;
    *) problem "installed tabl --version printed: $out" ;;
esac

warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || problem "groff warns: $warnings"

# man(1) as a reader would call it, with its own warnings switched on.
rendered=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>"$prefix.man-err")
[ -s "$prefix.man-err" ] && problem "man -l warns: $(cat "$prefix.man-err")"
for section in NAME SYNOPSIS DESCRIPTION KEYS ENDINGS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^$section" <<<"$rendered" || problem "section $section missing from the page"
done

if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint -W warning "$page" 2>&1)
    [ -z "$lint" ] || problem "mandoc warns: $lint"
fi

exit $fail
