#!/usr/bin/env python3
"""Draws the product icon and writes icons/32x32.png, 128x128.png, 128x128@2x.png and icon.ico.

The artwork: a white mountain with two peaks on a dark navy tile with curved corners; outside
the tile the icon is transparent. Standard library only.

    tools/icons/make_icons.py [output-folder]          (default: icons/ next to tools/)
    tools/icons/make_icons.py --check [icons-folder]   exit 1 unless the files there match
"""

import struct
import sys
import zlib
from pathlib import Path

NAVY = (0x14, 0x21, 0x3D)
WHITE = (0xFF, 0xFF, 0xFF)
MARGIN = 0.03      # tile inset, in icon widths
RADIUS = 0.21      # corner radius of the tile
MOUNTAIN = [(0.15, 0.75), (0.40, 0.27), (0.53, 0.49), (0.65, 0.36), (0.85, 0.75)]
SUPERSAMPLE = 4


def inside_tile(x, y):
    lo, hi = MARGIN, 1.0 - MARGIN
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def render(size):
    """RGBA rows, top row first, as a list of bytearrays."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            tile = white = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if inside_tile(x, y):
                        tile += 1
                        if inside_polygon(x, y, MOUNTAIN):
                            white += 1
            if tile == 0:
                row += bytes(4)
                continue
            colour = [(WHITE[c] * white + NAVY[c] * (tile - white)) // tile for c in range(3)]
            row += bytes(colour) + bytes([round(255 * tile / (n * n))])
        rows.append(row)
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(rows, size):
    """A 32-bit icon image: header, BGRA rows bottom to top, then the 1-bit AND mask."""
    mask_row = ((size + 31) // 32) * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            colour += bytes([b, g, r, a])
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico(images):
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def png_rows(data):
    """The unfiltered rows of a PNG written by png(): every row has filter type 0."""
    chunks, at = {}, 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height = struct.unpack(">II", chunks[b"IHDR"][:8])
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = 1 + 4 * width
    return width, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    folder = Path(args[0]) if args else Path(__file__).resolve().parents[2] / "icons"
    art = {size: render(size) for size in (32, 64, 128, 256)}
    icon = ico([(size, dib(art[size], size)) for size in (32, 64, 128, 256)])
    if check:
        # PNGs are compared by their pixels: compressed bytes depend on the zlib version.
        ok = (folder / "icon.ico").read_bytes() == icon
        for name, size in PNG_FILES.items():
            width, rows = png_rows((folder / name).read_bytes())
            same = width == size and [bytes(r) for r in rows] == [bytes(r) for r in art[size]]
            ok = ok and same
        print("icons match" if ok else "icons differ from what the generator draws")
        sys.exit(0 if ok else 1)
    folder.mkdir(parents=True, exist_ok=True)
    for name, size in PNG_FILES.items():
        (folder / name).write_bytes(png(art[size], size))
    (folder / "icon.ico").write_bytes(icon)


if __name__ == "__main__":
    main()
