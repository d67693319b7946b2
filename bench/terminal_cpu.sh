#!/usr/bin/env bash
# The terminal front end's cost during the attract loop, in tmux: the host CPU time of the
# quadshow process (user and system, all threads) as a share of one core, and the bytes it
# writes a second, for each pane size and colour mode.
#
#   bench/terminal_cpu.sh [BUILD_DIR] [SECONDS]
#
# BENCH_SIZES and BENCH_COLOURS (blank-separated) take fewer panes or colour modes.
#
# The show runs on the fast machine, so the attract loop begins 1.7 s after the start; the
# measurement starts at 3 s and lasts SECONDS (default 6), within the loop's first pass. The
# speaker plays into SDL's dummy audio device (which takes samples as a real one does)
# unless SDL_AUDIODRIVER names another.
set -euo pipefail
build=${1:-build}
seconds=${2:-6}
quadshow=$(cd "$build" && pwd)/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
command -v tmux >/dev/null || { echo "terminal_cpu: needs tmux" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
config=$(mktemp)
trap 'rm -f "$config"' EXIT
printf 'set -g status off\n' > "$config"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
written() { awk '/^wchar/ {print $2}' "/proc/$1/io"; }

printf '%-9s %-10s %12s %14s\n' pane colours "CPU (1 core)" "bytes/s"
for size in ${BENCH_SIZES:-120x40 80x25}; do
  for colours in ${BENCH_COLOURS:-truecolor 256 16}; do
    socket=quadshow-bench-$$-$size-$colours
    tmux -u -L "$socket" -f "$config" new-session -d -x "${size%x*}" -y "${size#*x}" \
      "LC_ALL=C.UTF-8 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} $quadshow --frontend terminal --terminal-colors $colours --dir $pictures \
       --machine fast --time 12:00:00.00 --seed 1 --open 2 --until $((seconds + 5)); sleep 60"
    sleep 3
    shell=$(tmux -L "$socket" display-message -p '#{pane_pid}')
    pid=$(tr -d ' ' < "/proc/$shell/task/$shell/children")
    c0=$(cpu_ticks "$pid"); w0=$(written "$pid")
    sleep "$seconds"
    c1=$(cpu_ticks "$pid"); w1=$(written "$pid")
    tmux -L "$socket" kill-server
    awk -v c="$((c1 - c0))" -v t="$ticks" -v s="$seconds" -v w="$((w1 - w0))" -v p="$size" -v m="$colours" \
      'BEGIN { printf "%-9s %-10s %11.1f%% %14d\n", p, m, 100 * c / t / s, w / s }'
  done
done
