#!/usr/bin/python3
"""Covered areas of glyphs as FreeType fills them (through Pillow), the
judge of the page's glyph outlines.

stdin: JSON [{"font": path, "items": [[[char, x_em], ...], ...]}, ...]
stdout: JSON [[area_em2, ...], ...]: for each item the area (in em^2) that
its characters cover, each drawn with its pen at x_em ems on one baseline.
"""
import json
import sys

from PIL import Image, ImageDraw, ImageFont

EM = 1000  # pixels per em


def covered(font, item):
    xs = [x for _, x in item]
    left = int((min(xs) - 1) * EM)
    width = int((max(xs) + 3) * EM) - left
    img = Image.new('L', (width, 4 * EM), 0)
    draw = ImageDraw.Draw(img)
    for ch, x in item:
        draw.text((x * EM - left, 2 * EM), ch, font=font, fill=255, anchor='ls')
    return sum(v * n for v, n in enumerate(img.histogram())) / 255.0 / (EM * EM)


def main():
    jobs = json.load(sys.stdin)
    out = []
    for job in jobs:
        font = ImageFont.truetype(job['font'], EM, layout_engine=ImageFont.Layout.BASIC)
        out.append([covered(font, item) for item in job['items']])
    json.dump(out, sys.stdout)


if __name__ == '__main__':
    main()
