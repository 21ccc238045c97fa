#!/bin/sh
# Installs the build in $1 into a folder of its own and checks what a desktop and man find there.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$root/usr" >/dev/null || fail "cmake --install failed"
[ -x "$root/usr/bin/cestovo" ] || fail "no usr/bin/cestovo"
page="$root/usr/share/man/man1/cestovo.1.gz"
[ -f "$page" ] || fail "no man page at usr/share/man/man1/cestovo.1.gz (is scdoc installed?)"
entry="$root/usr/share/applications/cestovo.desktop"
[ -f "$entry" ] || fail "no desktop entry at usr/share/applications/cestovo.desktop"

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (desktop-file-utils)"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=cestovo' "$entry" || fail "the desktop entry does not run cestovo"
grep -qx 'Terminal=true' "$entry" || fail "the desktop entry does not ask for a terminal"

text=$(MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l cannot read the page: $text"
for word in 'cestovo - a shopping list' '--help' '--version' '--print[=text|markdown]' \
            'Ctrl-S' 'PgUp' 'Alt-9' 'MOUSE' 'reorder control' \
            'XDG_DATA_HOME' 'XDG_STATE_HOME' 'defaults.json' 'cestovo.log' \
            'NO_COLOR' 'CESTOVO_ADS' 'EXIT STATUS'; do
    printf '%s' "$text" | grep -qF -- "$word" || fail "man -l of the installed page lacks \"$word\""
done
# As a reader sees it in an 80-column terminal: no troff warnings, no line past the edge, no
# formatting mark left as text, and no promise the program does not keep.
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man --warnings -l failed"
[ -z "$warnings" ] || fail "troff warns about the page at 80 columns: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
# (In ASCII, so that awk counts characters however it counts bytes.)
wide=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | awk 'length > 80') || true
[ -z "$wide" ] || fail "lines wider than 80 columns: $wide"
printf '%s' "$text" | grep -q 'left to buy' || fail "the page does not tell what is left to buy"
for mark in '_n_' '*'; do
    ! printf '%s' "$text" | grep -qF -- "$mark" || fail "the page shows the formatting mark \"$mark\" as text"
done
! printf '%s' "$text" | grep -qi 'nothing is.*lost' || fail "the page promises that nothing is ever lost"
echo "installed files: ok"
