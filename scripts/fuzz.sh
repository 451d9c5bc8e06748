#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS each
# (default 30), as many at a time as there are cores, starting from its
# seeds in tests/fuzz/corpus/<target>/.
# Fails when any target finds an input that crashes it, breaks one of its
# properties, leaks, or runs out of time or memory; the input is kept in
# build/fuzz/findings/<target>/ (turn it into an ordinary regression test).
#
# tests/fuzz/known-findings.txt names targets with a finding that is known
# and being fixed: their findings are reported but do not fail the run, so
# one open fault does not hide new ones in the other targets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/setup.sh scripts/fuzz/debian-packages.txt
scripts/build.sh fuzz

known_findings() { grep -v '^\s*#' tests/fuzz/known-findings.txt 2>/dev/null | awk 'NF {print $1}'; }

work=build/fuzz/run
findings=build/fuzz/findings
mkdir -p "$work" "$findings"

# Runs one target; its verdict line goes to $work/<target>.verdict, its
# exit status (0 clean, 1 finding, 2 known finding) to $work/<target>.status.
fuzz_one() {
    local program=$1 target seeds log status=0 runs
    target=$(basename "$program")
    seeds=tests/fuzz/corpus/$target
    # New inputs go to a scratch corpus; the seeds in the tree stay as written.
    rm -rf "${work:?}/$target"
    mkdir -p "$work/$target" "$findings/$target"
    log="$work/$target.log"
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/$target/" "$work/$target" "$seeds" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "${runs:-0}" >"$work/$target.runs"
    if ((status == 0)); then
        echo "fuzz: $target: ${runs:-0} runs in ${seconds} s, clean" >"$work/$target.verdict"
        echo 0 >"$work/$target.status"
    elif known_findings | grep -qx "$target"; then
        echo "fuzz: $target: known finding (tests/fuzz/known-findings.txt), not counted; see $log" >"$work/$target.verdict"
        echo 2 >"$work/$target.status"
    else
        {
            echo "fuzz: $target: FINDING (exit $status), input in $findings/$target/; last lines of $log:"
            grep -E 'fuzz property broken|ERROR: |SUMMARY: |runtime error' "$log" | head -5 | sed 's/^/    /' || true
        } >"$work/$target.verdict"
        echo 1 >"$work/$target.status"
    fi
}

# One target per core at a time: each keeps its whole time on its core.
parallel=$(nproc)
targets=()
for program in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$program" ] || continue
    targets+=("$program")
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    fuzz_one "$program" &
done
wait

failed=()
known=()
total_runs=0
for program in "${targets[@]}"; do
    target=$(basename "$program")
    cat "$work/$target.verdict"
    total_runs=$((total_runs + $(cat "$work/$target.runs")))
    case $(cat "$work/$target.status") in
    1) failed+=("$target") ;;
    2) known+=("$target") ;;
    esac
done
echo "fuzz: $total_runs runs in all${known:+; known findings: ${known[*]}}"
if ((${#failed[@]})); then
    echo "fuzz: findings in ${failed[*]}"
    exit 1
fi
