#!/usr/bin/env bash
# Runs every GoogleTest program of a built tree once more, each in one process with all its tests
# twice in shuffled order (--gtest_repeat=2 --gtest_shuffle), so that a test which leaves the
# process changed (a global, a registration, a window, the clock) fails. Each program gets the
# environment and working folder CTest gives its tests; the X tests start their own Xvfb as they
# do under CTest. Programs run side by side, one a core.
# Usage: tools/repeat-tests.sh BUILD_DIR
#   KELM_SHUFFLE_SEED   the shuffle's seed (default 1; printed with every failure)
set -euo pipefail
tree=${1:?usage: $0 BUILD_DIR}
seed=${KELM_SHUFFLE_SEED:-1}
jobs=${KELM_JOBS:-$(nproc)} # KELM_JOBS caps how many run side by side
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line a program: its path, working folder and environment (KEY=VALUE words), from the first
# of its tests that CTest lists.
ctest --test-dir "$tree" --show-only=json-v1 | jq -r '
    [.tests[] | select(any(.command[]?; startswith("--gtest_filter=")))]
    | group_by(.command[0]) | .[] | .[0]
    | [.command[0],
       (.properties[] | select(.name == "WORKING_DIRECTORY") | .value),
       ((.properties[] | select(.name == "ENVIRONMENT") | .value[]) // empty)]
    | @tsv' >"$work/programs"
if [[ ! -s "$work/programs" ]]; then
    echo "no test programs in $tree" >&2
    exit 1
fi

run_one() {
    local program=$1 folder=$2
    shift 2
    local name log
    name=$(basename "$program")
    log="$work/$name.log"
    if (cd "$folder" && env "$@" timeout 900 "$program" --gtest_repeat=2 --gtest_shuffle \
            --gtest_random_seed="$seed" --gtest_brief=1) >"$log" 2>&1; then
        echo "repeated: $name"
    else
        tail -n 60 "$log"
        echo "FAILED twice in one process: $name (cd $folder && $* $program" \
             "--gtest_repeat=2 --gtest_shuffle --gtest_random_seed=$seed)"
        touch "$work/failed"
    fi
}

# The programs that drive the whole tool as its own process under X act within the service's
# answer times as a person would; they run alone after the others, not beside a full machine.
alone='qelmap_publish_x11_tests'
count=$(wc -l <"$work/programs")
echo "running $count test programs twice each, shuffled (seed $seed)"
while IFS=$'\t' read -r -a fields; do
    [[ " $alone " == *" $(basename "${fields[0]}") "* ]] && continue
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
        wait -n || true
    done
    run_one "${fields[@]}" &
done <"$work/programs"
wait
while IFS=$'\t' read -r -a fields; do
    [[ " $alone " == *" $(basename "${fields[0]}") "* ]] && run_one "${fields[@]}"
done <"$work/programs"
[[ ! -e "$work/failed" ]]
