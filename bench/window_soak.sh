#!/usr/bin/env bash
# The window's soak, under Xvfb: the bundled show in the window on the default machine, at
# --no-aspect --scale 2 as bench/window.sh measures it beside a bare SDL presenter, for
# MINUTES minutes of real time (default 10), the attract loop running with a key of its table
# pressed through xdotool every few seconds. Every 30 s it prints the process's resident size
# and its CPU over those 30 s (all threads, from /proc, in % of one core); at the end, the
# first sample's resident size against the last's and the highest CPU seen.
#
#   bench/window_soak.sh [BUILD_DIR] [MINUTES]
#
# Exit status 1 when the window ended early or the last resident size is more than 10 %
# above the first.
set -euo pipefail
build=${1:-build}
minutes=${2:-10}
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/window_soak.sh [BUILD_DIR] [MINUTES]" >&2; exit 64; }
quadshow=$(realpath "$build/quadshow")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$(dirname "$0")/xvfb.bash"
rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status"; }

seconds=$((minutes * 60))
"$quadshow" --frontend window --dir "$source_dir/pictures" --time 12:00:00.00 --seed 1 \
  --no-aspect --scale 2 --until $((seconds + 120)) >/dev/null 2>"$work/err" &
pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^quadshow' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "window_soak: the window did not open: $(head -1 "$work/err")" >&2; exit 1; }

# Keys of the table that keep the loop going: messages, the counter's words and numbers.
keys=(B S C D T g dollar m p n)
echo "real s   resident kB   CPU % of a core (last 30 s)"
first=
last=
worst=0
start=$(date +%s)
k=0
next_sample=$((start + 30))
last_ticks=$(ticks "$pid")
while :; do
  now=$(date +%s)
  (( now - start >= seconds )) && break
  kill -0 "$pid" 2>/dev/null || { echo "window_soak: the show ended after $((now - start)) s" >&2; exit 1; }
  xdotool key --window "$window" "${keys[k % ${#keys[@]}]}" 2>/dev/null || true
  k=$((k + 1))
  sleep 3
  now=$(date +%s)
  if (( now >= next_sample )); then
    t=$(ticks "$pid")
    cpu=$(awk -v d=$((t - last_ticks)) -v s=$((now - next_sample + 30)) -v hz="$hz" \
      'BEGIN { printf "%.2f", 100 * d / hz / s }')
    r=$(rss "$pid")
    printf '%6d   %11s   %s\n' $((now - start)) "$r" "$cpu"
    [ -z "$first" ] && first=$r
    last=$r
    worst=$(awk -v a="$worst" -v b="$cpu" 'BEGIN { print (b > a) ? b : a }')
    last_ticks=$t
    next_sample=$((now + 30))
  fi
done
echo "keys pressed: $k; resident: first sample $first kB, last $last kB; highest CPU $worst % of a core"
awk -v a="$first" -v b="$last" 'BEGIN { exit !(b <= a * 1.1) }' ||
  { echo "window_soak: resident memory grew from $first kB to $last kB" >&2; exit 1; }
