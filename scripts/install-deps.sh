#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Cestovo need, when they are missing.
set -euo pipefail

# Besides the build: clang (the fuzz targets, and FuzzedDataProvider for their corpus replays),
# clang-tidy, cppcheck and python3 (scripts/lint.sh), tmux (the end-to-end tests), locales (the
# de_DE.UTF-8 tests), ncurses-bin (tic, for a terminal description a test compiles), procps.
packages=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev nlohmann-json3-dev clang libclang-rt-14-dev clang-tidy cppcheck tmux
          locales ncurses-bin procps python3)
# The man page (scdoc), the desktop entry's check (desktop-file-validate) and the Debian package
# (dpkg-shlibdeps finds the libraries it depends on).
packages+=(scdoc desktop-file-utils dpkg-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# The tests check that prices keep "." under a locale whose decimal separator is ",". Without it
# they would fail under CI, so a locale that cannot be made fails here, saying why.
has_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_locale; then
    if [ ! -f /etc/locale.gen ]; then
        echo "cannot generate de_DE.UTF-8: /etc/locale.gen is missing (package locales)" >&2
        exit 1
    fi
    as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
    if ! has_locale; then
        echo "locale-gen did not make de_DE.UTF-8" >&2
        exit 1
    fi
fi
