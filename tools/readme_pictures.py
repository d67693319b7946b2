#!/usr/bin/env python3
"""Makes the pictures of README.md and docs/ with quadshow's own recorder and dumps.

    tools/readme_pictures.py QUADSHOW OUTDIR [--only NAME ...]

writes into OUTDIR
  show.gif             a short show on the default machine: the pictures, an opening
                       transition, one pass of the attract loop with a message, a closing
  virtual-screen.png   the whole 640 x 409 virtual screen after the attract loop of that
                       show, as --dump writes it
  transitions/*.png    one contact sheet per transition: six moments of it side by side,
                       from the picture before it to the picture after it
  looks.png            one part of the attract loop's picture at 1600 x 1200 in each look,
                       plain and crt, side by side at one output pixel a pixel

Each sheet is an indexed PNG of the display's own pixels (320 x 200 each, 5:6 pixels) with
the show's palette. The runs are deterministic, so running this again gives the same files.
--only limits the pictures to those named (show.gif, virtual-screen.png, looks.png,
open-01-column-blend, ...).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures")
COMMON = ["--frontend", "headless", "--time", "12:00:00.00", "--dir", PICTURES]
OPENING_SLOTS = [1, 2, 3, 4, 6, 7, 8, 9, 10]  # slot 5 plays the same transition as slot 3
CLOSING_SLOTS = [1, 2, 3, 4]
MOMENTS = 6
GUTTER = 4


def run(quadshow, args):
    subprocess.run([quadshow] + COMMON + args, check=False, stdout=subprocess.DEVNULL)


def file_name(kind, slot, name):
    words = re.sub(r"^(Open|Close)", "", name)
    words = re.sub(r"(?<!^)([A-Z])", r"-\1", words).lower()
    return "%s-%02d-%s" % (kind, slot, words)


def sheet(quadshow, kind, slot, out_dir, only, work):
    frames = os.path.join(work, "%s-%d" % (kind, slot))
    trace = frames + ".jsonl"
    if kind == "open":
        args = ["--open", str(slot), "--keys", "", "--until", "4"]
    else:
        args = ["--close", str(slot)]
    run(quadshow, args + ["--record", frames, "--trace", trace])
    events = [json.loads(line) for line in open(trace)]
    start = next(e for e in events if e["event"] == kind)
    end = next(e["t"] for e in events if e["event"] == "stage" and e["t"] >= start["t"] and
               e["step"] == (14 if kind == "open" else 16))
    name = file_name(kind, slot, start["name"])
    if only and name not in only:
        return None
    times = [float(line.split()[1]) for line in open(os.path.join(frames, "frames.txt"))]
    images = []
    for i in range(MOMENTS):
        at = start["t"] + (end - start["t"]) * i / (MOMENTS - 1)
        shown = max(k for k, t in enumerate(times) if t <= at + 1e-9) if times[0] <= at else 0
        # The frames are 640 x 400, each pixel 2 x 2: the sheets show them at 320 x 200.
        image = Image.open(os.path.join(frames, "frame-%06d.png" % shown))
        images.append(image.resize((320, 200), Image.NEAREST))
    palette = images[0].getpalette()
    width = MOMENTS * 320 + (MOMENTS - 1) * GUTTER
    out = Image.new("P", (width, 200), 0)
    out.putpalette(palette)
    for i, image in enumerate(images):
        if image.getpalette() != palette:
            raise SystemExit("%s: the palette changes during the transition" % name)
        out.paste(image, (i * (320 + GUTTER), 0))
    os.makedirs(os.path.join(out_dir, "transitions"), exist_ok=True)
    path = os.path.join(out_dir, "transitions", name + ".png")
    out.save(path, dpi=None, optimize=True)
    return path


def looks(quadshow, out_dir, work):
    # The attract loop on the default machine, its strip's wave drawn; a part of 480 x 360 of
    # the window's 1600 x 1200.
    frames = {}
    for look in ("plain", "crt"):
        frames[look] = os.path.join(work, "look-" + look)
        run(quadshow, ["--open", "2", "--keys", "", "--until", "10", "--look", look,
                       "--record", frames[look]])
    last = sorted(f for f in os.listdir(frames["crt"]) if f.endswith(".png"))[-1]
    box = (430, 600, 910, 960)
    plain = Image.open(os.path.join(frames["plain"], last)).convert("RGB")
    plain = plain.resize((1600, 1200), Image.NEAREST).crop(box)
    crt = Image.open(os.path.join(frames["crt"], last)).convert("RGB").crop(box)
    sheet = Image.new("RGB", (2 * plain.width + GUTTER, plain.height), (255, 255, 255))
    sheet.paste(plain, (0, 0))
    sheet.paste(crt, (plain.width + GUTTER, 0))
    sheet.save(os.path.join(out_dir, "looks.png"), optimize=True)


def main():
    args = sys.argv[1:]
    only = set()
    if "--only" in args:
        at = args.index("--only")
        only = set(args[at + 1:])
        args = args[:at]
    if len(args) != 2:
        raise SystemExit(__doc__)
    quadshow, out_dir = os.path.abspath(args[0]), args[1]
    os.makedirs(out_dir, exist_ok=True)
    show = ["--open", "2", "--close", "3", "--keys", "@14+1:B @14+1:Esc"]
    if not only or "show.gif" in only:
        # 640 x 400 of square pixels, the text screen's own size (each graphics pixel 2 x 2),
        # which the README shows at 4:3.
        run(quadshow, show + ["--record", os.path.join(out_dir, "show.gif"), "--record-aspect", "square",
                              "--record-scale", "2"])
    with tempfile.TemporaryDirectory() as work:
        if not only or "virtual-screen.png" in only:
            run(quadshow, show + ["--dump", work])
            shutil.copyfile(os.path.join(work, "loop.png"), os.path.join(out_dir, "virtual-screen.png"))
        if not only or "looks.png" in only:
            looks(quadshow, out_dir, work)
        for slot in OPENING_SLOTS:
            path = sheet(quadshow, "open", slot, out_dir, only, work)
            if path:
                print(path)
        for slot in CLOSING_SLOTS:
            path = sheet(quadshow, "close", slot, out_dir, only, work)
            if path:
                print(path)


if __name__ == "__main__":
    main()
