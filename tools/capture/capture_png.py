#!/usr/bin/python3
"""Draws a terminal capture (text with SGR colour sequences, as `tmux capture-pane -p -e`
writes it) as a PNG: each cell 8 x 16 pixels, block and sextant symbols drawn as their
shapes, other characters in PIL's built-in font.

    capture_png.py CAPTURE.txt OUT.png [--cell WxH]
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

# The 16 colours as xterm shows them by default.
BASE16 = [
    (0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205),
    (0, 205, 205), (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (92, 92, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
DEFAULT_FG = (229, 229, 229)
DEFAULT_BG = (0, 0, 0)


def color256(n):
    if n < 16:
        return BASE16[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    v = 8 + (n - 232) * 10
    return (v, v, v)


def sextant_bits(ch):
    """The six cells (bit 0 top left, bit 1 top right, ..., bit 5 bottom right) a block or
    sextant character covers, or None for other characters."""
    c = ord(ch)
    if 0x1FB00 <= c <= 0x1FB3B:
        n = c - 0x1FB00 + 1
        # The sextant block leaves out the patterns that are other characters.
        if n >= 21:
            n += 1
        if n >= 42:
            n += 1
        return n
    return None


BLOCKS = {  # fractions of the cell: (x0, y0, x1, y1)
    '\u2580': [(0, 0, 1, 0.5)], '\u2584': [(0, 0.5, 1, 1)], '\u2588': [(0, 0, 1, 1)],
    '\u258c': [(0, 0, 0.5, 1)], '\u2590': [(0.5, 0, 1, 1)],
    '\u2596': [(0, 0.5, 0.5, 1)], '\u2597': [(0.5, 0.5, 1, 1)], '\u2598': [(0, 0, 0.5, 0.5)],
    '\u259d': [(0.5, 0, 1, 0.5)],
    '\u2599': [(0, 0, 0.5, 1), (0.5, 0.5, 1, 1)], '\u259b': [(0, 0, 1, 0.5), (0, 0.5, 0.5, 1)],
    '\u259c': [(0, 0, 1, 0.5), (0.5, 0.5, 1, 1)], '\u259f': [(0.5, 0, 1, 1), (0, 0.5, 0.5, 1)],
    '\u259a': [(0, 0, 0.5, 0.5), (0.5, 0.5, 1, 1)], '\u259e': [(0.5, 0, 1, 0.5), (0, 0.5, 0.5, 1)],
}
for i in range(1, 8):  # lower and left eighths
    BLOCKS[chr(0x2580 + i)] = [(0, 1 - i / 8, 1, 1)]
    BLOCKS[chr(0x2590 - i)] = [(0, 0, i / 8, 1)]
BLOCKS['\u2594'] = [(0, 0, 1, 1 / 8)]
BLOCKS['\u2595'] = [(7 / 8, 0, 1, 1)]


def parse(text):
    """Rows of cells (char, fg, bg)."""
    rows = []
    fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
    for line in text.split('\n'):
        row = []
        i = 0
        while i < len(line):
            m = re.match(r'\x1b\[([0-9;:]*)m', line[i:])
            if m:
                params = [int(p) if p else 0 for p in m.group(1).replace(':', ';').split(';')]
                j = 0
                while j < len(params):
                    p = params[j]
                    if p == 0:
                        fg, bg, reverse = DEFAULT_FG, DEFAULT_BG, False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif 30 <= p <= 37:
                        fg = BASE16[p - 30]
                    elif 90 <= p <= 97:
                        fg = BASE16[p - 90 + 8]
                    elif 40 <= p <= 47:
                        bg = BASE16[p - 40]
                    elif 100 <= p <= 107:
                        bg = BASE16[p - 100 + 8]
                    elif p == 39:
                        fg = DEFAULT_FG
                    elif p == 49:
                        bg = DEFAULT_BG
                    elif p in (38, 48) and j + 1 < len(params):
                        if params[j + 1] == 2 and j + 4 < len(params):
                            c = tuple(params[j + 2:j + 5])
                            j += 4
                        elif params[j + 1] == 5 and j + 2 < len(params):
                            c = color256(params[j + 2])
                            j += 2
                        else:
                            c = None
                        if c is not None:
                            if p == 38:
                                fg = c
                            else:
                                bg = c
                    j += 1
                i += m.end()
                continue
            if line[i] == '\x1b':  # another sequence: skip it
                m = re.match(r'\x1b\[[0-9;?]*[ -/]*[@-~]', line[i:])
                i += m.end() if m else 1
                continue
            f, b = (bg, fg) if reverse else (fg, bg)
            row.append((line[i], f, b))
            i += 1
        rows.append(row)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def draw(rows, cw, ch):
    width = max((len(r) for r in rows), default=1)
    image = Image.new('RGB', (max(width, 1) * cw, max(len(rows), 1) * ch), DEFAULT_BG)
    d = ImageDraw.Draw(image)
    font = ImageFont.load_default()
    for y, row in enumerate(rows):
        for x, (c, fg, bg) in enumerate(row):
            x0, y0 = x * cw, y * ch
            d.rectangle([x0, y0, x0 + cw - 1, y0 + ch - 1], fill=bg)
            bits = sextant_bits(c)
            if bits is not None:
                for k in range(6):
                    if bits >> k & 1:
                        sx, sy = k % 2, k // 2
                        d.rectangle([x0 + sx * cw // 2, y0 + sy * ch // 3,
                                     x0 + (sx + 1) * cw // 2 - 1, y0 + (sy + 1) * ch // 3 - 1], fill=fg)
            elif c in BLOCKS:
                for (a, b, e, f) in BLOCKS[c]:
                    d.rectangle([x0 + round(a * cw), y0 + round(b * ch),
                                 x0 + round(e * cw) - 1, y0 + round(f * ch) - 1], fill=fg)
            elif c != ' ':
                d.text((x0, y0 + 2), c, fill=fg, font=font)
    return image


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    cw, ch = 8, 16
    if len(argv) > 4 and argv[3] == '--cell':
        cw, ch = (int(v) for v in argv[4].split('x'))
    with open(argv[1], encoding='utf-8', errors='replace') as f:
        rows = parse(f.read())
    draw(rows, cw, ch).save(argv[2])


if __name__ == '__main__':
    main(sys.argv)
