#!/usr/bin/env bash
# The whole quadshow process of the default headless run (bundled pictures, --time
# 12:00:00.00 so that every run draws the same transitions), start-up and exit included:
# the median wall time of 50 runs after 5 warm-up runs (hyperfine), against the run's
# virtual duration, on the default and the pentium machine, and /bin/true for the floor of
# starting a process.
#
#   bench/headless_process.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
quadshow=$(cd "$build" && pwd)/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
command -v hyperfine >/dev/null || { echo "headless_process: needs hyperfine (tools/setup.sh installs it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-9s %12s %12s %14s\n' machine "virtual s" "median ms" "x real time"
for machine in 486 pentium; do
  run=("$quadshow" --frontend headless --dir "$pictures" --time 12:00:00.00 --machine "$machine")
  "${run[@]}" --trace "$work/trace.jsonl" >/dev/null
  virtual_s=$(sed -n 's/^{"t":\([0-9.]*\),"event":"exit".*/\1/p' "$work/trace.jsonl")
  hyperfine -N --warmup 5 --runs 50 --export-json "$work/$machine.json" "${run[*]}" >/dev/null 2>&1
  python3 - "$work/$machine.json" "$machine" "$virtual_s" <<'PY'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
virtual = float(sys.argv[3])
print(f"{sys.argv[2]:<9} {virtual:12.3f} {median * 1e3:12.2f} {virtual / median:14,.0f}")
PY
done
hyperfine -N --warmup 5 --runs 50 --export-json "$work/true.json" /bin/true >/dev/null 2>&1
python3 - "$work/true.json" <<'PY'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
print(f"{'/bin/true':<9} {'':12} {median * 1e3:12.2f}")
PY
