#!/usr/bin/env python3
"""Decodes a GIF with Pillow, a decoder independent of the one that wrote it.

gif_frames.py GIF OUTDIR [K ...]
writes OUTDIR/durations.txt (each frame's delay in milliseconds, one a line) and, for each
frame K asked for, OUTDIR/frame-K.rgb: the whole canvas as it stands after frame K, as
width x height RGB bytes.
"""
import os
import sys

from PIL import Image


def main():
    path, out, wanted = sys.argv[1], sys.argv[2], {int(k) for k in sys.argv[3:]}
    image = Image.open(path)
    durations = []
    k = 0
    while True:
        durations.append(image.info.get("duration", 0))
        if k in wanted:
            with open(os.path.join(out, "frame-%d.rgb" % k), "wb") as f:
                f.write(image.convert("RGB").tobytes())
        k += 1
        try:
            image.seek(k)
        except EOFError:
            break
    with open(os.path.join(out, "durations.txt"), "w") as f:
        f.write("".join("%d\n" % d for d in durations))


if __name__ == "__main__":
    main()
