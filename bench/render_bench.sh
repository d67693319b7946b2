#!/usr/bin/env bash
# lostool render of a 2000 x 2000 PCX, the whole process from its start to its exit, against
# Pillow's decode of the same file inside one Python process (Debian's python3-pil; its
# start-up is not counted). The picture is made here with Pillow: noise over a gradient,
# from a fixed seed, so that nearly every pixel is a code of its own. Each figure is the
# median of RUNS runs (default 7), as the machine is shared.
#
#     bench/render_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail

build=${1:-build}
runs=${2:-7}
lostool=$build/tools/lostool/lostool
if [[ ! -x $lostool ]]; then
  echo "render_bench: no $lostool" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$lostool" "$work" "$runs" <<'PY'
import io, os, random, statistics, sys, time
from PIL import Image, ImageChops

lostool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
side = 2000
picture = os.path.join(work, "big.pcx")
noise = Image.frombytes("L", (side, side), random.Random(1996).randbytes(side * side))
noise = noise.point(lambda v: v // 8)
ImageChops.add(Image.linear_gradient("L").resize((side, side)), noise).save(picture)
data = open(picture, "rb").read()

def pillow_ms():
    start = time.perf_counter()
    im = Image.open(io.BytesIO(data))
    im.load()
    took = (time.perf_counter() - start) * 1e3
    assert im.size == (side, side)
    return took

def render_ms():
    argv = [lostool, "render", picture, "-o", os.path.join(work, "out.png")]
    start = time.perf_counter()
    pid = os.posix_spawn(lostool, argv, os.environ)
    _, status = os.waitpid(pid, 0)
    took = (time.perf_counter() - start) * 1e3
    if status != 0:
        sys.exit(f"render_bench: lostool render failed (status {status})")
    return took

pillow_ms()
render_ms()
pillow = statistics.median(pillow_ms() for _ in range(runs))
ours = statistics.median(render_ms() for _ in range(runs))
print(f"{side} x {side} PCX, {len(data):,} bytes; medians of {runs}")
print(f"lostool render (whole process) / Pillow's decode: "
      f"{ours:.1f} ms / {pillow:.1f} ms = {ours / pillow:.2f}x (goal 1x)")
PY
