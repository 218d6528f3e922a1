#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: each test alone under CTest, then (in the
# normal tree) every test program once more in one process with its tests twice in shuffled
# order (tools/repeat-tests.sh), so that a test that leaves the process changed fails.
#   ./test.sh              the normal tree (build/)
#   ./test.sh --sanitize   a second tree with ASan and UBSan (build-sanitize/)
#   ./test.sh --fuzz N     builds the fuzz targets (clang) and runs each for N seconds
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/tools/setup.sh"

run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)" --timeout 600
}

case "${1:-}" in
    "")
        "$top/tools/build.sh" normal
        run_tests "$top/build"
        "$top/tools/repeat-tests.sh" "$top/build"
        ;;
    --sanitize)
        "$top/tools/build.sh" sanitize
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        export LSAN_OPTIONS=suppressions="$top/tools/lsan.supp"
        run_tests "$top/build-sanitize"
        ;;
    --fuzz)
        "$top/tools/build.sh" fuzz
        "$top/tools/fuzz.sh" "${2:-10}"
        ;;
    *)
        echo "usage: $0 [--sanitize | --fuzz SECONDS]" >&2
        exit 2
        ;;
esac
