#!/usr/bin/env bash
# Runs one static checker over Cestovo's own sources, with the compile database of a build.
#
#   scripts/lint.sh clang-tidy <build dir>    # the checks in .clang-tidy; any warning fails
#   scripts/lint.sh cppcheck <build dir>      # warnings, performance and portability
#
# The sources are the libraries and the application (ListData, Platform, Classes, IBSupport,
# Form.cpp, main.cpp); their headers come in through them. Tests, benchmarks, fuzz targets and
# generated files are left out: the sanitizer runs keep the tests honest.
#
# LINT_ONLY=<regex> limits clang-tidy to the matching paths; LINT_JOBS sets the parallel runs.
# Exits 77 when the checker (or python3) is not installed, so that ctest reports the test as
# skipped; under CI=true a missing tool fails instead, since a skipped check there passes unseen.
set -euo pipefail

tool=${1:?usage: scripts/lint.sh clang-tidy|cppcheck <build dir>}
build=${2:?usage: scripts/lint.sh clang-tidy|cppcheck <build dir>}
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
jobs=${LINT_JOBS:-$(nproc)}

case "$tool" in
    clang-tidy | cppcheck) ;;
    *) echo "unknown checker: $tool" >&2; exit 2 ;;
esac
for needed in "$tool" python3; do
    if ! command -v "$needed" >/dev/null; then
        if [ "${CI:-}" = true ]; then
            echo "$needed is not installed (scripts/install-deps.sh installs it): failed under CI" >&2
            exit 1
        fi
        echo "$needed is not installed (scripts/install-deps.sh installs it): skipped"
        exit 77
    fi
done
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no compile_commands.json in $build: configure it with CMake first" >&2
    exit 1
fi

# A compile database of our own sources only: cppcheck reads every entry of a database, and the
# generated interface sources may not be built yet.
db="$build/lint-db"
mkdir -p "$db"
python3 - "$source" "$build/compile_commands.json" "$db/compile_commands.json" <<'PY'
import json, os, sys
source, database, filtered = sys.argv[1:4]
roots = ("ListData/", "Platform/", "Classes/", "IBSupport/")
files = ("Form.cpp", "main.cpp")
kept, seen = [], set()
for entry in json.load(open(database)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, source)
    if (relative.startswith(roots) or relative in files) and path not in seen:
        seen.add(path)
        kept.append(entry)
if not kept:
    sys.exit("no sources of Cestovo in " + database)
with open(filtered, "w") as out:
    json.dump(kept, out, indent=1)
with open(filtered + ".files", "w") as out:
    out.writelines(os.path.normpath(os.path.join(e["directory"], e["file"])) + "\n" for e in kept)
PY

if [ "$tool" = cppcheck ]; then
    # --error-exitcode counts every finding that is not suppressed, style included.
    exec cppcheck --project="$db/compile_commands.json" --std=c++20 \
        --enable=warning,performance,portability --inline-suppr \
        --suppressions-list="$source/scripts/cppcheck-suppressions.txt" \
        --error-exitcode=1 --quiet -j "$jobs" \
        --template='{file}:{line}:{column}: {severity}: {message} [{id}]'
fi

# LINT_ONLY=<extended regex> checks only the files whose path matches, e.g. LINT_ONLY=UIWindow.
files="$db/compile_commands.json.files"
if [ -n "${LINT_ONLY:-}" ]; then
    grep -E -- "$LINT_ONLY" "$files" >"$files.only" || true
    files="$files.only"
fi

# One clang-tidy per file, each file's report printed whole so that parallel runs do not mix.
export db
status=0
xargs -a "$files" -d '\n' -r -P "$jobs" -n 1 sh -c '
    out=$(clang-tidy -p "$db" --quiet --warnings-as-errors="*" "$1" 2>&1)
    rc=$?
    # The counts of warnings include those in headers that are not ours: only noise here.
    out=$(printf "%s\n" "$out" | grep -v -e "^[0-9]* warnings\{0,1\} generated\.$" \
        -e "^[0-9]* warnings\{0,1\} treated as errors$" \
        -e "^Suppressed [0-9]* warnings" -e "^Use -header-filter")
    [ -z "$out" ] || printf "%s\n" "$out"
    exit $(( rc != 0 ))
' sh || status=1
if [ "$status" -ne 0 ]; then
    echo "clang-tidy found faults (the checks are in .clang-tidy)" >&2
else
    echo "clang-tidy: $(wc -l <"$files") files clean"
fi
exit "$status"
