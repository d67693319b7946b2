#!/usr/bin/env bash
# The window's pacing and CPU cost, under Xvfb (a benchmark, not a test: it takes about
# 40 seconds of real time and its figures depend on the machine).
#   bash bench/window.sh [BUILD_DIR]
# Prints, as measured in this one run:
# - a whole scripted show (486, --keys "@14+1:Esc"): wall-clock time against its virtual
#   length (from the trace's exit event), which must never be shorter;
# - the CPU time of the quadshow process (all threads, from /proc/PID/task/*/schedstat), as
#   % of one core, and its wakeups (context switches) a second, over 4 s of a still picture
#   (the column blend waiting for a key over two identical pictures);
# - the CPU time over 4 s of the attract loop at --no-aspect --scale 2, beside the CPU time
#   of bench/sdl_presenter, which presents a 640 x 400 window 18.2 times a second and does
#   nothing else;
# - the CPU time over 4 s of the attract loop at 1600 x 1200 (--scale 6) in the plain look and
#   in the crt look, and their ratio; and of the still picture above in the crt look.
set -euo pipefail
build=${1:-build}
quadshow=$(realpath "$build/quadshow")
presenter=$(realpath "$build/bench/sdl_presenter")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
xvfb_screen=1920x1300x24  # room for a window of 1600 x 1200
source "$(dirname "$0")/xvfb.bash"

# CPU time in nanoseconds (all threads, from each thread's schedstat: finer than the clock
# ticks of /proc/PID/stat, which come 100 times a second).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
# Wakeups (voluntary and involuntary context switches, all threads) of a process.
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }'; }
# Percent of one core that pid used over the next $2 seconds, and its wakeups a second.
cpu() {
  local a b wa wb
  a=$(cpu_ns "$1"); wa=$(switches "$1"); sleep "$2"; b=$(cpu_ns "$1"); wb=$(switches "$1")
  awk -v d=$((b - a)) -v w=$((wb - wa)) -v s="$2" 'BEGIN { printf "%.2f %d", 100 * d / 1e9 / s, w / s }'
}

echo "pacing: a whole scripted show on the 486"
start=$(date +%s.%N)
"$quadshow" --frontend window --dir "$source_dir/pictures" --time 12:00:00.00 --seed 1 \
  --keys "@14+1:Esc" --trace "$work/trace.jsonl" >/dev/null
end=$(date +%s.%N)
virtual=$(grep '"event":"exit"' "$work/trace.jsonl" | sed 's/.*"t":\([0-9.]*\).*/\1/')
awk -v s="$start" -v e="$end" -v v="$virtual" 'BEGIN { w = e - s
  printf "  wall %.3f s / virtual %.3f s = %.4f (%+.1f ms)\n", w, v, w / v, 1000 * (w - v) }'

# The 486 machine: on "fast" the blend's redraws cost almost no virtual time, so the
# emulated PC itself cannot keep up with the wall clock there and never sleeps.
echo "CPU with a still picture (the column blend waiting for a key, 486), 4 s"
cp "$source_dir"/pictures/*.los "$work/"
cp "$work/wirkungs.los" "$work/nutz.los"
"$quadshow" --frontend window --dir "$work" --machine 486 --time 12:00:00.00 --seed 1 --open 1 \
  --until 60 >/dev/null 2>&1 &
pid=$!
sleep 4
read -r still wakeups <<< "$(cpu $pid 4)"
echo "  quadshow: $still % of a core, $wakeups wakeups a second"
kill $pid; wait $pid 2>/dev/null || true

echo "CPU in the attract loop at --no-aspect --scale 2, 4 s"
"$quadshow" --frontend window --dir "$source_dir/pictures" --machine fast --time 12:00:00.00 \
  --seed 1 --no-aspect --scale 2 --keys "@14+60:Esc" --until 60 >/dev/null 2>&1 &
pid=$!
sleep 3
read -r show _ <<< "$(cpu $pid 4)"
kill $pid; wait $pid 2>/dev/null || true
"$presenter" 6 &
pid=$!
sleep 1
read -r alone _ <<< "$(cpu $pid 4)"
wait $pid 2>/dev/null || true
awk -v a="$show" -v b="$alone" 'BEGIN {
  printf "  quadshow: %.2f %% of a core; sdl_presenter: %.2f %%; above it: %+.2f points\n", a, b, a - b }'

echo "CPU in the attract loop at 1600 x 1200 (--scale 6), plain and crt look, 4 s each"
declare -A loop
for look in plain crt; do
  "$quadshow" --frontend window --dir "$source_dir/pictures" --machine fast --time 12:00:00.00 \
    --seed 1 --scale 6 --look "$look" --keys "@14+60:Esc" --until 60 >/dev/null 2>&1 &
  pid=$!
  sleep 3
  read -r loop[$look] _ <<< "$(cpu $pid 4)"
  kill $pid; wait $pid 2>/dev/null || true
done
awk -v p="${loop[plain]}" -v c="${loop[crt]}" 'BEGIN {
  printf "  plain: %.2f %% of a core; crt: %.2f %%; crt / plain = %.2f\n", p, c, c / p }'

echo "CPU with a still picture in the crt look at 1600 x 1200 (the column blend waiting, 486), 4 s"
"$quadshow" --frontend window --dir "$work" --machine 486 --time 12:00:00.00 --seed 1 --open 1 \
  --scale 6 --look crt --until 60 >/dev/null 2>&1 &
pid=$!
sleep 4
read -r still wakeups <<< "$(cpu $pid 4)"
echo "  quadshow: $still % of a core, $wakeups wakeups a second"
kill $pid; wait $pid 2>/dev/null || true
