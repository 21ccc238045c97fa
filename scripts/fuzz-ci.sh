#!/usr/bin/env bash
# Short fuzz runs for CI, through ctest (tests/Lint): one build with clang, then each target on a
# fresh copy of its corpus.
#
#   scripts/fuzz-ci.sh build <fuzz build dir> <target>...
#       configures the folder with clang and the fuzz targets (the first time), builds the targets
#   scripts/fuzz-ci.sh run <fuzz build dir> <fuzz/<Part>> <target> <seconds>
#       runs one target for that long on a copy of fuzz/<Part>/corpus/<target>
#
# A target's name is its source's: fuzz/<Part>/<target>.cpp, as `make fuzz` finds them.
# Exits 77 when clang is not installed, so that ctest reports the test as skipped.
set -euo pipefail

source=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?usage: scripts/fuzz-ci.sh build|run <fuzz build dir> ...}
build=${2:?usage: scripts/fuzz-ci.sh build|run <fuzz build dir> ...}
shift 2

have_clang() {
    command -v clang++ >/dev/null && command -v clang >/dev/null
}

case "$mode" in
build)
    if ! have_clang; then
        echo "clang is not installed (scripts/install-deps.sh installs it): skipped"
        exit 77
    fi
    if [ ! -f "$build/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$source" -B "$build" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCESTOVO_BUILD_TESTS=OFF -DCESTOVO_BUILD_FUZZ=ON
    fi
    # Only the fuzz targets and what they link: the application's launcher is not needed here.
    cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "$@"
    ;;
run)
    part=${1:?fuzz/<Part> missing}
    name=${2:?target missing}
    seconds=${3:?seconds missing}
    binary="$build/$part/$name"
    if [ ! -x "$binary" ]; then
        if ! have_clang; then
            echo "clang is not installed (scripts/install-deps.sh installs it): skipped"
            exit 77
        fi
        echo "$binary was not built: fuzz.build builds it" >&2
        exit 1
    fi
    # A fresh copy each time: new inputs stay out of the repository and every run starts alike.
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    rm -rf "$corpus"
    mkdir -p "$corpus" "$artifacts"
    seeds="$source/$part/corpus/$name"
    if [ -d "$seeds" ]; then
        cp -R "$seeds/." "$corpus/"
    fi
    echo "== $name: $seconds s on $(find "$corpus" -type f | wc -l) seeds"
    # Undefined behaviour ends the run like a crash, so that its input is kept.
    status=0
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
        "$binary" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "$name failed; the input is in $artifacts/. Once mended, add it to $part/corpus/$name" >&2
    fi
    exit "$status"
    ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
