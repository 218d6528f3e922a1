#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz/ for the given seconds with a fixed seed, starting from a
# copy of its seed corpus (fuzz/<library>/corpus/<target>/). Fails on the first crash or report.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
targets=("$top"/build-fuzz/fuzz/*)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "no fuzz targets built"
    exit 0
fi
status=0
for target in "${targets[@]}"; do
    [[ -x "$target" && -f "$target" ]] || continue
    name=$(basename "$target")
    corpus="$work/$name"
    mkdir -p "$corpus"
    for seeds in "$top"/fuzz/*/corpus/"$name"; do
        cp -r "$seeds"/. "$corpus"/
    done
    echo "fuzzing $name for ${seconds}s"
    if ! (cd "$work" && "$target" -seed=1 -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$work/$name.log" 2>&1); then
        tail -n 40 "$work/$name.log"
        echo "FAILED: $name"
        status=1
    fi
done
exit $status
