#!/usr/bin/env bash
# Runs every fuzz target of build-fuzz/ for the given seconds with a fixed seed, starting from a
# copy of its seed corpus (fuzz/<library>/corpus/<target>/), side by side on the available cores
# (KELM_JOBS caps how many at once). Prints each target's executions a second; fails when any
# target crashes or reports.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-10}
jobs=${KELM_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# System libraries keep caches until the process ends, as in the sanitizer tests.
export LSAN_OPTIONS=suppressions="$top/tools/lsan.supp"
# A run frees far less than 16 MB, so a block freed within it is still held back when a use
# after the free comes; the default 256 MB hold-back makes every later allocation a fresh page.
# Every allocation records the stack it was made from; ten frames name the code that made a
# block (and match the leak suppressions, which name the library that allocates); unwinding the
# default thirty for each of the many small blocks a target's run makes is a part of its time.
export ASAN_OPTIONS=quarantine_size_mb=16:malloc_context_size=10${ASAN_OPTIONS:+:$ASAN_OPTIONS}

shopt -s nullglob
targets=()
for target in "$top"/build-fuzz/fuzz/*; do
    [[ -x "$target" && -f "$target" ]] && targets+=("$target")
done
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "no fuzz targets built"
    exit 0
fi

fuzz_one() {
    local target=$1 name corpus log runs rate
    name=$(basename "$target")
    corpus="$work/$name"
    log="$work/$name.log"
    mkdir -p "$corpus" "$work/$name.run"
    for seeds in "$top"/fuzz/*/corpus/"$name"; do
        cp -r "$seeds"/. "$corpus"/
    done
    # Each target runs in a folder of its own, where libFuzzer leaves a crashing input.
    if (cd "$work/$name.run" && "$target" -seed=1 -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 "$corpus" >"$log" 2>&1); then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        rate=$(( ${runs:-0} / seconds ))
        printf '%-28s %9s runs in %ss, %6s a second\n' "$name" "${runs:-?}" "$seconds" "$rate"
    else
        tail -n 40 "$log"
        echo "FAILED: $name"
        touch "$work/failed"
    fi
}

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
        wait -n || true
    done
    fuzz_one "$target" &
done
wait
[[ ! -e "$work/failed" ]]
