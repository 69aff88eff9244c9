#!/usr/bin/env python3
"""The 256-pixel icon is the launcher page's logo: compared with the logo as librsvg draws it.

librsvg here leaves out an image that carries a filter, so the logo is drawn without its drop
shadow; the shadow's darkening of the tile stays well inside the tolerance.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "icons"))
import make_icons  # noqa: E402

SIZE = 256


def rgba(png):
    width, height, rows = make_icons.decode_png(png)
    assert (width, height) == (SIZE, SIZE), (width, height)
    return rows


def pixel(rows, x, y):
    return tuple(rows[y][4 * x:4 * x + 4])


def main():
    svg = re.sub(r'\s+filter="[^"]*"', "", (ROOT / "page/public/logo.svg").read_text())
    with tempfile.NamedTemporaryFile("w", suffix=".svg") as plain:
        plain.write(svg)
        plain.flush()
        logo = rgba(subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), plain.name],
                                   check=True, capture_output=True).stdout)
    icon = rgba((ROOT / "icons/128x128@2x.png").read_bytes())
    failures = []

    difference = sum(abs(a - b) for la, lb in zip(logo, icon) for a, b in zip(la, lb))
    mean = difference / (SIZE * SIZE * 4) / 255
    if mean > 0.01:
        failures.append("mean difference from the logo %.1f %%" % (100 * mean))
    # Named points, so that a failure says what is wrong.
    if pixel(icon, 128, 12) != (0x0B, 0x0F, 0x19, 255):
        failures.append("tile colour %r" % (pixel(icon, 128, 12),))
    if pixel(icon, 4, 4)[3] != 0 or pixel(icon, 0, 128)[3] != 255:
        failures.append("corners: not the logo's 12 % radius without an inset")
    # The logo's tall peak is on the right: white there, tile at the same height on the left.
    if pixel(icon, 156, 80)[:3] != (255, 255, 255) or pixel(icon, 90, 80)[:3] == (255, 255, 255):
        failures.append("the tall peak is not on the right")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
