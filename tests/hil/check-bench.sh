#!/usr/bin/env bash
# The check against a real bench: veriscope-run's start-up, its discovery of
# the scope and the instruments, and one test, on the bus VERISCOPE_GPIB
# names. Skipped (exit 77) when VERISCOPE_GPIB is unset or names the
# simulated station, which the rest of the suite covers.
# Usage: check-bench.sh VERISCOPE_RUN [TEST]   (TEST: offset unless given)
set -uo pipefail
runner="$1"
test="${2:-offset}"
case "${VERISCOPE_GPIB:-}" in
  "")
    echo "SKIPPED: VERISCOPE_GPIB is not set. Name the bench's bus to check against it, e.g."
    echo "  VERISCOPE_GPIB=linux-gpib, ni, prologix:HOST, prologix:/dev/ttyUSB0 or vxi11:HOST"
    exit 77
    ;;
  sim)
    echo "SKIPPED: VERISCOPE_GPIB=sim is the simulated station, not a bench."
    exit 77
    ;;
esac
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
echo "bench: VERISCOPE_GPIB=$VERISCOPE_GPIB, test $test"
# The bench's own settings (station folder, time-outs) are used as they are;
# the log goes to a scratch folder and the history is left alone. A standard
# past its due date is the lab's business, not the program's fault.
status=0
"$runner" --test "$test" --log "$scratch/log" --serial HIL-CHECK --no-history --allow-overdue \
  >"$scratch/run.txt" 2>&1 </dev/null || status=$?
cat "$scratch/run.txt"
grep -q '^# Station: ' "$scratch/run.txt" || fail "the start-up named no station"
grep -q '^~~ Initializing ' "$scratch/run.txt" || fail "the start-up found no scope on the bus"
[ "$status" -eq 0 ] || fail "veriscope-run --test $test ended with exit code $status"
grep -q 'PASS' "$scratch/run.txt" || fail "no result line passed"
echo "bench checked: start-up, discovery and $test passed on $VERISCOPE_GPIB"
