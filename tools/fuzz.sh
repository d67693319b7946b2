#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, at most JOBS at once (default: the number of
# cores, at most 6), and prints per target the inputs run, the new corpus entries and the
# findings. Builds the fuzz preset first (clang, libFuzzer, ASan and UBSan).
#
#   tools/fuzz.sh SECONDS [JOBS]
#
# Each target starts from its checked-in corpus (fuzz/corpus/NAME), which it only reads; new
# entries and findings go to build-fuzz/fuzz-runs/NAME/. A finding is a file crash-*,
# leak-*, timeout-*, oom-* or slow-unit-* there: replay it with
# `build-fuzz/fuzz/NAME_fuzzer FILE`, fix the fault, and add the file to fuzz/corpus/NAME so
# that the test FuzzCorpus.NAME replays it from then on. Exit status 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || ( $# -ge 2 && ! ${2:-} =~ ^[1-9][0-9]*$ ) ]]; then
  echo "usage: tools/fuzz.sh SECONDS [JOBS]" >&2
  exit 64
fi
seconds=$1
cores=$(nproc)
jobs=${2:-$(( cores < 6 ? cores : 6 ))}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

runs=build-fuzz/fuzz-runs
targets=()
for f in build-fuzz/fuzz/*_fuzzer; do
  [[ -x $f ]] && targets+=("$(basename "$f" _fuzzer)")
done
[[ ${#targets[@]} -gt 0 ]] || { echo "fuzz: no targets were built" >&2; exit 1; }

run_one() {
  local name=$1 dir=$runs/$1
  rm -rf "$dir" && mkdir -p "$dir/corpus" "$dir/findings"
  local seeds=()
  [[ -d fuzz/corpus/$name ]] && seeds=("fuzz/corpus/$name")
  "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" "${seeds[@]}" \
    >"$dir/log.txt" 2>&1 || true
}

echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at once" >&2
pids=()
for name in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_one "$name" &
  pids+=($!)
done
wait "${pids[@]}" || true

found=0
printf '%-12s %14s %8s %9s\n' target executions new findings
for name in "${targets[@]}"; do
  dir=$runs/$name
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -n 1)
  added=$(find "$dir/corpus" -type f | wc -l)
  findings=$(find "$dir/findings" -type f | wc -l)
  # A target that ended on a finding prints no final statistics.
  [[ -n $executions ]] || executions=$(grep -o '^#[0-9]*' "$dir/log.txt" | tail -n 1 | tr -d '#')
  printf '%-12s %14s %8s %9s\n' "$name" "${executions:-0}" "$added" "$findings"
  if [[ $findings -gt 0 ]]; then
    found=1
    find "$dir/findings" -type f -printf '  %p\n'
  fi
done
exit $found
