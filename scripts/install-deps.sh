#!/usr/bin/env bash
# Installs the Debian packages that Cestovo needs, when they are missing.
#
#   scripts/install-deps.sh run     # what building and running it need (`make run`)
#   scripts/install-deps.sh test    # that and what the tests, the lint, the benchmarks, the
#                                   # fuzz targets, the man page and the package need (the default)
#
# When another program holds the package manager's lock (an unattended upgrade, a second apt),
# this waits for it, at most APT_LOCK_WAIT seconds (300 by default), and says so.
set -euo pipefail

what=${1:-test}
case "$what" in
    run | test) ;;
    *) echo "usage: scripts/install-deps.sh [run|test]" >&2; exit 2 ;;
esac
lock_wait=${APT_LOCK_WAIT:-300}

# Building and running: the compiler and build tools, the terminal library and the JSON reader.
packages=(cmake ninja-build g++ make libncurses-dev nlohmann-json3-dev)
if [ "$what" = test ]; then
    # GoogleTest and Google Benchmark; clang (the fuzz targets, and FuzzedDataProvider for their
    # corpus replays); clang-tidy, cppcheck and python3 (scripts/lint.sh); tmux (the end-to-end
    # tests); locales (the de_DE.UTF-8 tests); ncurses-bin (tic, for a terminal description a
    # test compiles); procps; pkg-config; syncthing (two instances on loopback carry one list
    # between two homes in the sharing test; nothing else runs it).
    packages+=(pkg-config libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               clang-tidy cppcheck tmux locales ncurses-bin procps python3 syncthing)
    # The man page (scdoc, and man-db to read it back), the desktop entry's check
    # (desktop-file-validate) and the Debian package (dpkg-shlibdeps finds the libraries it
    # depends on; CPack's generator asks `file` what each file is).
    packages+=(scdoc man-db desktop-file-utils dpkg-dev file)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "install-deps.sh: not root and no sudo: cannot run $1 (missing: ${missing[*]})" >&2
        exit 1
    fi
}

# `apt-get update` waits for dpkg's lock (DPkg::Lock::Timeout) but not for the lock of the package
# lists, so it is tried again until the same bound is reached. Its output goes by as it comes, so
# apt's own "Waiting for cache lock" lines show while it waits.
update_lists() {
    local deadline=$((SECONDS + lock_wait)) said= log
    log=$(mktemp)
    while true; do
        if as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout="$lock_wait" update -qq 2>&1 | tee "$log"; then
            rm -f "$log"
            return 0
        fi
        if ! grep -q 'Could not get lock' "$log" || [ $SECONDS -ge $deadline ]; then
            rm -f "$log"
            echo "install-deps.sh: apt-get update failed" >&2
            return 1
        fi
        if [ -z "$said" ]; then
            echo "Another program holds the lock of the package lists; waiting for it (at most ${lock_wait} s)..."
            said=1
        fi
        sleep 2
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    echo "(if another program holds the package manager's lock, this waits for it, at most ${lock_wait} s)"
    update_lists
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -q "${missing[@]}"
fi

[ "$what" = test ] || exit 0

# The tests check that prices keep "." under a locale whose decimal separator is ",". Without it
# they would fail under CI, so a locale that cannot be made fails here, saying why. Only the tests
# need it, so only `make test` makes it.
has_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_locale; then
    if [ ! -f /etc/locale.gen ]; then
        echo "cannot generate de_DE.UTF-8: /etc/locale.gen is missing (package locales)" >&2
        exit 1
    fi
    echo "Making the locale de_DE.UTF-8 that the tests use (in /etc/locale.gen)"
    as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
    if ! has_locale; then
        echo "locale-gen did not make de_DE.UTF-8" >&2
        exit 1
    fi
fi
