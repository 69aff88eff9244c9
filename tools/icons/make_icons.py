#!/usr/bin/env python3
"""Draws the product icon and writes icons/32x32.png, 128x128.png, 128x128@2x.png and icon.ico.

The artwork is the launcher page's logo (page/public/logo.svg): its white mountain glyph, with
the logo's drop shadow, on the logo's dark tile with curved corners; outside the tile the icon
is transparent. Standard library only.

    tools/icons/make_icons.py [output-folder]          (default: icons/ next to tools/)
    tools/icons/make_icons.py --check [icons-folder]   exit 1 unless the files there match
"""

import base64
import math
import re
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
LOGO = ROOT / "page" / "public" / "logo.svg"

# The logo's geometry, in fractions of its 1024-unit side.
TILE = (0x0B, 0x0F, 0x19)
RADIUS = 122.88 / 1024
GLYPH_AT = (1024 - 819.2) / 2 / 1024
GLYPH_SIZE = 819.2 / 1024
SHADOW_DY = 35.84 / 1024
SHADOW_SIGMA = 15.36 / 1024
SHADOW_OPACITY = 0.6
SUPERSAMPLE = 4


def decode_png(data):
    """Width, height and RGBA rows of an 8-bit RGBA, non-interlaced PNG (any row filter)."""
    chunks, at = {}, 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + length]
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError("only 8-bit RGBA PNGs without interlacing are read")
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = 4 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def logo_glyph():
    """The logo's glyph: its embedded image's alpha, as rows of 0..1 values."""
    svg = LOGO.read_text()
    image = re.search(r'<image\b[^>]*href="data:image/png;base64,([^"]+)"', svg)
    width, height, rows = decode_png(base64.b64decode(image.group(1)))
    return width, height, [[row[4 * x + 3] / 255 for x in range(width)] for row in rows]


def tile_coverage(x, y):
    """1 inside the rounded tile, 0 outside, for a point in fractions of the side."""
    if not (0 <= x <= 1 and 0 <= y <= 1):
        return 0.0
    cx = min(max(x, RADIUS), 1 - RADIUS)
    cy = min(max(y, RADIUS), 1 - RADIUS)
    return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2 else 0.0


def glyph_alpha(glyph, size):
    """The glyph's coverage of each pixel of a size × size icon, by supersampling."""
    width, height, alpha = glyph
    n = SUPERSAMPLE
    out = []
    for py in range(size):
        row = []
        for px in range(size):
            total = 0.0
            for sy in range(n):
                v = ((py + (sy + 0.5) / n) / size - GLYPH_AT) / GLYPH_SIZE
                gy = v * height - 0.5
                if not (-0.5 <= gy < height - 0.5):
                    continue
                for sx in range(n):
                    u = ((px + (sx + 0.5) / n) / size - GLYPH_AT) / GLYPH_SIZE
                    gx = u * width - 0.5
                    if -0.5 <= gx < width - 0.5:
                        total += bilinear(alpha, width, height, gx, gy)
            row.append(total / (n * n))
        out.append(row)
    return out


def bilinear(alpha, width, height, x, y):
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = x - x0, y - y0
    def at(xi, yi):
        return alpha[min(max(yi, 0), height - 1)][min(max(xi, 0), width - 1)]
    top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx
    bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def blur(values, size, sigma):
    """A separable Gaussian blur; outside the image counts as 0."""
    if sigma <= 0:
        return values
    reach = max(1, math.ceil(3 * sigma))
    kernel = [math.exp(-(k * k) / (2 * sigma * sigma)) for k in range(-reach, reach + 1)]
    total = sum(kernel)
    kernel = [k / total for k in kernel]

    def line(src):
        return [sum(kernel[k + reach] * src[i + k] for k in range(-reach, reach + 1)
                    if 0 <= i + k < size) for i in range(size)]
    rows = [line(row) for row in values]
    columns = [line([rows[y][x] for y in range(size)]) for x in range(size)]
    return [[columns[x][y] for x in range(size)] for y in range(size)]


def render(size, glyph):
    """RGBA rows, top row first, as a list of bytearrays."""
    white = glyph_alpha(glyph, size)
    shadow = blur(white, size, SHADOW_SIGMA * size)
    dy = SHADOW_DY * size
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            tile = sum(tile_coverage((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                       for sy in range(n) for sx in range(n)) / (n * n)
            if tile == 0:
                row += bytes(4)
                continue
            # The shadow is the glyph moved down by dy: sample the blurred glyph above.
            sy = py - dy
            y0 = math.floor(sy)
            f = sy - y0
            def shade(y):
                return shadow[y][px] if 0 <= y < size else 0.0
            dark = SHADOW_OPACITY * (shade(y0) * (1 - f) + shade(y0 + 1) * f)
            cover = white[py][px]
            colour = [round((c * (1 - dark)) * (1 - cover) + 255 * cover) for c in TILE]
            row += bytes(colour) + bytes([round(255 * tile)])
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


PNG_FILES = {"32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256}


def main():
    args = sys.argv[1:]
    check = bool(args) and args[0] == "--check"
    if check:
        args = args[1:]
    folder = Path(args[0]) if args else ROOT / "icons"
    glyph = logo_glyph()
    art = {size: render(size, glyph) for size in (32, 64, 128, 256)}
    icon = ico([(size, dib(art[size], size)) for size in (32, 64, 128, 256)])
    if check:
        # PNGs are compared by their pixels: compressed bytes depend on the zlib version.
        ok = (folder / "icon.ico").read_bytes() == icon
        for name, size in PNG_FILES.items():
            width, _, rows = decode_png((folder / name).read_bytes())
            same = width == size and rows == [bytes(r) for r in art[size]]
            ok = ok and same
        print("icons match" if ok else "icons differ from what the generator draws")
        sys.exit(0 if ok else 1)
    folder.mkdir(parents=True, exist_ok=True)
    for name, size in PNG_FILES.items():
        (folder / name).write_bytes(png(art[size], size))
    (folder / "icon.ico").write_bytes(icon)


if __name__ == "__main__":
    main()
