#!/usr/bin/env bash
# Every benchmark in one command, with the machine it ran on: builds the default preset,
# runs build/bench/quadshow_bench (each hot path against its lower bound or peer, in the same
# run) and prints its ratios, then runs each script bench/NAME.sh that is there (the front
# ends' CPU, recording speed, ...), giving it the build folder, and prints what it prints.
#
#   tools/bench.sh [--soak] [BUILD_DIR]
#
# --soak also runs bench/soak.sh (30 virtual hours headless: seconds of real time) and
# bench/window_soak.sh (the window for 10 real minutes with a key every few seconds).
# A script added to bench/ joins by being there: bench/NAME.sh [BUILD_DIR], figures on
# standard output, exit status 0 when it could measure.
set -uo pipefail
cd "$(dirname "$0")/.."
soak=0
if [[ ${1:-} == --soak ]]; then soak=1; shift; fi
build=${1:-build}
if [[ $# -gt 1 || ${build:0:1} == - ]]; then
  echo "usage: tools/bench.sh [--soak] [BUILD_DIR]" >&2
  exit 64
fi
if [[ $build == build ]]; then
  cmake --workflow --preset default >/dev/null || { echo "bench: the build failed" >&2; exit 1; }
fi

model=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
echo "machine: ${model:-unknown CPU}, $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
status=0

out=$(mktemp)
trap 'rm -f "$out"' EXIT
if [[ ! -x $build/bench/quadshow_bench ]]; then
  echo "bench: no $build/bench/quadshow_bench (is Google Benchmark installed?)" >&2
  status=1
elif ! "$build/bench/quadshow_bench" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1; then
  echo "bench: quadshow_bench failed" >&2
  status=1
else
  python3 - "$out" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") != "aggregate"]
def line(what, figure):
    print(f"  {what:<60} {figure}")
print("quadshow_bench (ratios of one run)")
shown = set()
def each(prefix):
    for b in runs:
        if b["name"].startswith(prefix):
            shown.add(b["name"])
            yield b
for b in each("BM_PutPixelVsRawPlanarStore"):
    line("PutPixel through the adapter / raw planar store",
         f"{b['model_ns_per_pixel']:.2f} ns / {b['raw_ns_per_pixel']:.2f} ns = {b['ratio']:.2f}x")
for b in each("BM_ComposeVsMemcpy"):
    line("frame composition (320 x 200 to XRGB) / memcpy of 256,000 B",
         f"{b['compose_us']:.1f} us / {b['memcpy_256000_us']:.1f} us = {b['ratio']:.2f}x")
for b in each("BM_HeadlessShowVsVirtualTime"):
    machine = {"0": "486", "1": "pentium"}.get(b["name"].split("/")[1].split("/")[0], b["name"])
    line(f"headless show ({machine}) / its virtual duration",
         f"{b['wall_ms']:.2f} ms for {b['virtual_s']:.2f} s: {b['times_real_time']:,.0f}x faster than real time")
for b in each("BM_LoadPcxAgainstPillow"):
    line("LoadPcx / Pillow's PCX decoder of the same file",
         f"{b['ours_us']:.0f} us / {b['pillow_us']:.0f} us = {b['ratio']:.2f}x (PutPixel floor {b['putpixel_us']:.0f} us)")
for b in each("BM_SeekLatency"):
    line(b["name"].replace("BM_SeekLatency", "seek"),
         f"{b['latency_ms']:.1f} ms (worst {b['worst_ms']:.1f} ms) = {b['of_goal']:.2f} of the 100 ms goal")
skip = {"real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
        "family_index", "per_family_instance_index"}
for b in runs:
    if b["name"] not in shown:
        extra = [f"{k} {v:.4g}" for k, v in b.items() if isinstance(v, (int, float)) and k not in skip]
        line(b["name"], ", ".join(extra) or f"{b['real_time']:.4g} {b['time_unit']}")
PY
fi

for script in bench/*.sh; do
  name=$(basename "$script" .sh)
  [[ ($name == soak || $name == window_soak) && $soak -eq 0 ]] && continue
  echo "$name ($script)"
  if ! bash "$script" "$build" 2>&1 | sed 's/^/  /'; then
    echo "bench: $script failed" >&2
    status=1
  fi
done
exit $status
