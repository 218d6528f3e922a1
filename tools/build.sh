#!/usr/bin/env bash
# Configures and builds one tree. Usage: tools/build.sh normal|sanitize|fuzz
# normal   -> build/          (the staged tool in build/game, tests, benchmarks)
# sanitize -> build-sanitize/ (ASan + UBSan, tests only)
# fuzz     -> build-fuzz/     (clang, libFuzzer targets only)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=${1:-normal}
jobs=${KELM_JOBS:-$(nproc)}  # KELM_JOBS caps parallel compiles on a shared machine

case "$kind" in
    normal)
        dir="$top/build"
        cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELM_WERROR=ON >/dev/null
        cmake --build "$dir" -j "$jobs"
        ;;
    sanitize)
        dir="$top/build-sanitize"
        cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELM_SANITIZE=ON -DKELM_WERROR=ON \
            -DKELM_BENCH=OFF >/dev/null
        cmake --build "$dir" -j "$jobs"
        ;;
    fuzz)
        dir="$top/build-fuzz"
        CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DKELM_FUZZ=ON -DKELM_BENCH=OFF >/dev/null
        cmake --build "$dir" -j "$jobs" --target fuzzers
        ;;
    *)
        echo "usage: $0 normal|sanitize|fuzz" >&2
        exit 2
        ;;
esac
