#!/usr/bin/env bash
# The soak: one headless run of the attract loop without keys for HOURS virtual hours
# (default 30, through the counter's wrap from 32,767 to -32,768 after about 27 hours), its
# resident memory sampled as it goes. Prints the resident size at each virtual hour, the
# first hour's against the last's, and how much faster than real time the run went.
#
#   bench/soak.sh [HOURS] [BUILD_DIR]
#
# Exit status 1 when the run did not end at its limit, the counter did not wrap (in runs of
# 28 hours and more) or the last hour's resident size is more than 10 % above the first's.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-30}
build=${2:-build}
[[ $hours =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/soak.sh [HOURS] [BUILD_DIR]" >&2; exit 64; }
quadshow=$build/quadshow
[[ -x $quadshow ]] || { echo "soak: no $quadshow (build first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
until_s=$((hours * 3600))
start=$(date +%s.%N)
# The trace goes through a pipe: a file would appear under its name only when complete.
# The pipe is held open here from the start, so that quadshow always finds a reader (it refuses
# a pipe nobody reads) and the reader never waits to open it; closed once quadshow has ended.
mkfifo "$work/trace.pipe"
exec 3<>"$work/trace.pipe"
cat "$work/trace.pipe" >"$work/trace.jsonl" 3>&- &
reader=$!
"$quadshow" --frontend headless --dir pictures --time 12:00:00.00 --seed 1 --keys "" \
  --until "$until_s" --trace "$work/trace.pipe" >/dev/null 3>&- &
pid=$!

# Samples: the virtual time of the trace's last line, and the run's resident size.
declare -A rss_at_hour
while kill -0 "$pid" 2>/dev/null; do
  rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null || true)
  t=$(tail -c 200 "$work/trace.jsonl" 2>/dev/null | sed -n 's/.*{"t":\([0-9]*\)\..*/\1/p' | tail -n 1 || true)
  if [[ -n $rss && -n $t ]]; then
    hour=$((t / 3600))
    [[ -z ${rss_at_hour[$hour]:-} || $rss -gt ${rss_at_hour[$hour]} ]] && rss_at_hour[$hour]=$rss
  fi
  sleep 0.01  # a virtual hour now takes some 50 ms of real time
done
set +e
wait "$pid"
status=$?
exec 3>&-
wait "$reader"
set -e
elapsed=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')

echo "virtual hour   resident kB (most seen)"
for ((h = 0; h <= hours; h++)); do
  [[ -n ${rss_at_hour[$h]:-} ]] && printf '%12d   %s\n' "$h" "${rss_at_hour[$h]}"
done
first=${rss_at_hour[0]:-}
last=""
for ((h = hours; h >= 0; h--)); do
  [[ -n ${rss_at_hour[$h]:-} ]] && { last=${rss_at_hour[$h]}; last_hour=$h; break; }
done
end_t=$(tail -n 1 "$work/trace.jsonl" | sed -n 's/.*{"t":\([0-9.]*\),.*/\1/p')
wrapped=$(grep -c '"event":"counter","text":"-32768"' "$work/trace.jsonl" || true)
passes=$(grep -c '"event":"counter"' "$work/trace.jsonl" || true)
printf 'status %d at virtual %s s; %d counter updates, the wrap to -32768 seen %d times\n' \
  "$status" "$end_t" "$passes" "$wrapped"
printf 'resident: first hour %s kB, last hour (%s) %s kB\n' "$first" "${last_hour:-?}" "$last"
printf 'real time %.1f s for %d virtual s: %.0fx faster than real time\n' "$elapsed" "$until_s" \
  "$(awk -v a="$until_s" -v b="$elapsed" 'BEGIN { print a / b }')"

fail=0
[[ $status -eq 255 ]] || { echo "soak: the run ended with $status, not at its limit" >&2; fail=1; }
if [[ $hours -ge 28 && $wrapped -lt 1 ]]; then echo "soak: the counter never wrapped" >&2; fail=1; fi
if [[ -z $first || -z $last || $((last * 10)) -gt $((first * 11)) ]]; then
  echo "soak: resident memory grew from $first kB to $last kB" >&2
  fail=1
fi
exit $fail
