#!/usr/bin/env python3
"""Draws the program's icon, app/icon/setup.ico: the kanji 字 in white on the
title's dark blue, at 16, 32, 48 and 256 px. ImageMagick renders each size
from the IPA Gothic font (so small sizes get the font's own hinting rather
than a blurred downscale); this script packs the pixels into the .ico itself,
so the file carries no timestamps and the same inputs give the same bytes.

    app/icon/make_icon.py [OUT.ico]
"""

import os
import struct
import subprocess
import sys
import zlib

GLYPH = "字"
FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
BLUE = "#0000C0"  # RGB(0, 0, 192), the title's background
# size: (corner radius, point size, stroke width, vertical nudge), by eye
LOOKS = {
    16: (2, 14, 0.0, 0),
    32: (4, 28, 0.6, 0),
    48: (6, 42, 1.0, 0),
    256: (36, 200, 4.0, 4),
}


def render(size):
    """Straight RGBA rows, top row first."""
    radius, points, stroke, nudge = LOOKS[size]
    command = [
        "convert", "-size", f"{size}x{size}", "xc:none",
        "-fill", BLUE, "-draw", f"roundrectangle 0,0,{size - 1},{size - 1},{radius},{radius}",
        "-font", FONT, "-pointsize", str(points), "-fill", "white",
        *(["-stroke", "white", "-strokewidth", str(stroke)] if stroke else []),
        "-gravity", "center", "-annotate", f"+0+{nudge}", GLYPH,
        "-depth", "8", "rgba:-",
    ]
    pixels = subprocess.run(command, check=True, capture_output=True).stdout
    if len(pixels) != size * size * 4:
        raise SystemExit(f"convert gave {len(pixels)} bytes for {size} px")
    return pixels


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(
        os.path.abspath(__file__)), "setup.ico")
    sizes = sorted(LOOKS)
    # Vista and later read PNG entries of any size, and the program needs Vista:
    # as bitmaps the four would take 285 KB, the three small ones alone 15 KB.
    images = [png(s, render(s)) for s in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                               len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
