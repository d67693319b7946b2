#!/usr/bin/env bash
# Every benchmark in one command, with the machine it ran on: builds the default preset,
# runs build/bench/quadshow_bench (each hot path against its lower bound or peer, in the same
# run) and prints its ratios, then runs each script bench/NAME.sh that is there (the front
# ends' CPU, recording speed, ...), giving it the build folder, and each bench/NAME.py (the web
# page's) when the web site has been built, and prints what they print.
#
#   tools/bench.sh [--soak] [--write] [--only NAME,...] [BUILD_DIR]
#
# --soak also runs bench/soak.sh (30 virtual hours headless: seconds of real time) and
# bench/window_soak.sh (the window for 10 real minutes with a key every few seconds).
# --write puts the figures into the pages of docs/: each benchmark's between the lines
# "<!-- bench NAME -->" and "<!-- /bench NAME -->" of the page that has them (NAME is
# quadshow_bench or the script's name), headed by the date, the commit, the machine and its
# load; a benchmark that no page has yet is added at the end of docs/performance.md. A
# benchmark that fails leaves its figures in the page as they were.
# --only runs the benchmarks named (quadshow_bench, or a script's name without .sh or .py).
# A script added to bench/ joins by being there: bench/NAME.sh [BUILD_DIR] or
# bench/NAME.py [SITE], figures on standard output (Markdown tables, or text that the page
# shows as it is), exit status 0 when it could measure.
set -uo pipefail
cd "$(dirname "$0")/.."
soak=0 write=0 only=""
while [[ ${1:-} == --soak || ${1:-} == --write || ${1:-} == --only ]]; do
  [[ $1 == --soak ]] && soak=1
  [[ $1 == --write ]] && write=1
  if [[ $1 == --only ]]; then
    [[ $# -ge 2 ]] || { echo "usage: tools/bench.sh [--soak] [--write] [--only NAME,...] [BUILD_DIR]" >&2; exit 64; }
    only=",$2,"
    shift
  fi
  shift
done
build=${1:-build}
if [[ $# -gt 1 || ${build:0:1} == - ]]; then
  echo "usage: tools/bench.sh [--soak] [--write] [--only NAME,...] [BUILD_DIR]" >&2
  exit 64
fi
wanted() { [[ -z $only || $only == *",$1,"* ]]; }
if [[ $build == build ]]; then
  cmake --workflow --preset default >/dev/null || { echo "bench: the build failed" >&2; exit 1; }
fi
site=build-web

model=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)
machine="${model:-unknown CPU}, $(nproc) cores"
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ $commit != unknown && -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
  commit+=" with changes not committed"
fi
echo "machine: $machine; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit: $commit"
status=0

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
# The heading of a benchmark's figures in the page: when, where and in what state it ran.
stamp() {
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $machine, load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg) (\`tools/bench.sh --write\`)."
}

out=$results/quadshow_bench.json
if ! wanted quadshow_bench; then
  :
elif [[ ! -x $build/bench/quadshow_bench ]]; then
  echo "bench: no $build/bench/quadshow_bench (is Google Benchmark installed?)" >&2
  status=1
else
  started=$(stamp)
  if ! "$build/bench/quadshow_bench" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>&1; then
    echo "bench: quadshow_bench failed" >&2
    status=1
  else
    python3 - "$out" "$results/quadshow_bench.md" "$started" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") != "aggregate"]
rows = []
def line(what, figure):
    print(f"  {what:<60} {figure}")
    rows.append((what, figure))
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
for b in each("BM_CrtLookVsMemcpy"):
    w, h = b["name"].split("/")[1:3]
    line(f"crt look at {w} x {h}, {b.get('label', '')} / memcpy of the output",
         f"{b['look_ms']:.2f} ms / {b['memcpy_ms']:.2f} ms = {b['ratio']:.2f}x")
for b in each("BM_CrtPictureChangedRows"):
    line("crt look, 16 rows of 200 changed / the whole picture, 1600 x 1200",
         f"{b['changed_rows_ms']:.3f} ms / {b['whole_ms']:.2f} ms = {b['ratio']:.2f}x")
skip = {"real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
        "family_index", "per_family_instance_index"}
for b in runs:
    if b["name"] not in shown:
        extra = [f"{k} {v:.4g}" for k, v in b.items() if isinstance(v, (int, float)) and k not in skip]
        line(b["name"], ", ".join(extra) or f"{b['real_time']:.4g} {b['time_unit']}")
with open(sys.argv[2], "w") as md:
    md.write(sys.argv[3] + "\n\n| benchmark | figure |\n|---|---|\n")
    for what, figure in rows:
        md.write(f"| {what} | {figure.replace('|', '/')} |\n")
PY
  fi
fi

# One script's figures: printed as they come, and kept for the page as the script wrote them.
run_script() {
  local name=$1
  shift
  echo "$name ($*)"
  local started
  started=$(stamp)
  if "$@" >"$results/$name.txt" 2>"$results/$name.err"; then
    sed 's/^/  /' "$results/$name.txt"
    # Markdown tables as they are, anything else as the script printed it.
    if [[ $(head -c 1 "$results/$name.txt") == "|" ]]; then
      { echo "$started"; echo; cat "$results/$name.txt"; } >"$results/$name.md"
    else
      { echo "$started"; echo; echo '```'; cat "$results/$name.txt"; echo '```'; } >"$results/$name.md"
    fi
  else
    sed 's/^/  /' "$results/$name.txt" "$results/$name.err"
    echo "bench: $* failed" >&2
    status=1
  fi
}
for script in bench/*.sh; do
  name=$(basename "$script" .sh)
  wanted "$name" || continue
  [[ ($name == soak || $name == window_soak) && $soak -eq 0 && -z $only ]] && continue
  if [[ $name == soak ]]; then
    run_script "$name" bash "$script" 30 "$build"  # its hours come first
  else
    run_script "$name" bash "$script" "$build"
  fi
done
for script in bench/*.py; do
  name=$(basename "$script" .py)
  wanted "$name" || continue
  if [[ ! -e $site/index.html ]]; then
    echo "$name ($script): skipped, no web site in $site (cmake --workflow --preset web)"
    continue
  fi
  run_script "$name" /usr/bin/python3 "$script" "$site"
done

if [[ $write -eq 1 ]]; then
  /usr/bin/python3 - "$results" docs <<'PY' || status=1
import glob, os, re, sys
results, docs = sys.argv[1], sys.argv[2]
figures = {os.path.basename(p)[:-3]: open(p).read().rstrip("\n") for p in glob.glob(os.path.join(results, "*.md"))}
pages = {p: open(p).read() for p in sorted(glob.glob(os.path.join(docs, "*.md")))}
placed = set()
for path, text in pages.items():
    def fill(m):
        name = m.group(1)
        if name not in figures:
            return m.group(0)
        placed.add(name)
        return f"<!-- bench {name} -->\n{figures[name]}\n<!-- /bench {name} -->"
    new = re.sub(r"<!-- bench ([\w-]+) -->\n.*?<!-- /bench \1 -->", fill, text, flags=re.S)
    if new != text:
        pages[path] = new
performance = os.path.join(docs, "performance.md")
rest = sorted(set(figures) - placed)
if rest:
    text = pages.get(performance, "# Performance\n")
    if "\n## Other benchmarks\n" not in text:
        text = text.rstrip("\n") + "\n\n## Other benchmarks\n"
    for name in rest:
        text = text.rstrip("\n") + f"\n\n### {name}\n\n<!-- bench {name} -->\n{figures[name]}\n<!-- /bench {name} -->\n"
    pages[performance] = text
for path, text in pages.items():
    if text != open(path).read():
        with open(path + ".tmp", "w") as f:
            f.write(text)
        os.replace(path + ".tmp", path)
print("bench: figures written for " + ", ".join(sorted(figures)), file=sys.stderr)
PY
fi
exit $status
