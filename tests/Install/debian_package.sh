#!/bin/sh
# Builds the Debian package once from the build in $1 and checks what it holds and needs.
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (dpkg-dev)"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
set -- "$out"/cestovo_*.deb
[ -f "$1" ] || fail "no cestovo_*.deb was made"
deb=$1

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/cestovo ./usr/share/man/man1/cestovo.1.gz \
            ./usr/share/applications/cestovo.desktop; do
    printf '%s\n' "$contents" | awk '{print $6}' | grep -qx -- "$path" || fail "the package lacks $path"
done
[ "$(dpkg-deb -f "$deb" Package)" = cestovo ] || fail "the package is not named cestovo"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s' "$depends" | grep -q 'libncursesw6' || fail "no dependency on libncursesw6: $depends"
echo "package $(basename "$deb"): ok; Depends: $depends"
