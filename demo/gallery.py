"""What the demo's servers answer: a gallery site with photos drawn here, an update feed
offering the next version and an installer that only says it ran."""

import hashlib
import html
import json
import random
import re

FEED_PATH = "/m/albumeer/windows"

PLACES = ["Glacier lake at dawn", "Pine ridge", "Harbour lights", "Red canyon", "Snow pass",
          "Desert dunes", "Valley fog", "Northern night", "Autumn hills", "Island sunset",
          "Alpine meadow", "Storm front"]

# Sky top, sky horizon, sun, far and near land, per time of day.
PALETTES = [
    ("#1e3a8a", "#fca5a5", "#fde68a", "#6b7280", "#1f2937"),
    ("#0ea5e9", "#e0f2fe", "#fef9c3", "#64748b", "#14532d"),
    ("#312e81", "#f97316", "#fdba74", "#7c2d12", "#292524"),
    ("#020617", "#1e3a8a", "#e2e8f0", "#334155", "#0f172a"),
    ("#0369a1", "#bae6fd", "#ffffff", "#94a3b8", "#365314"),
    ("#7c3aed", "#fbbf24", "#fef3c7", "#9a3412", "#451a03"),
]


def photo_svg(index):
    """A small landscape: graded sky, a sun or moon, three mountain ranges, sometimes water."""
    rnd = random.Random(index * 7919)
    sky_top, horizon, sun, far, near = PALETTES[index % len(PALETTES)]
    width, height = 400, 300
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d %d">' % (width, height),
             '<defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">'
             '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
             '</linearGradient></defs>' % (sky_top, horizon),
             '<rect width="%d" height="%d" fill="url(#sky)"/>' % (width, height),
             '<circle cx="%d" cy="%d" r="%d" fill="%s" opacity="0.9"/>' %
             (rnd.randint(60, 340), rnd.randint(50, 130), rnd.randint(14, 30), sun)]
    water = rnd.random() < 0.5
    base = 230 if water else 300
    for layer, (colour, opacity) in enumerate([(far, 0.55), (far, 0.85), (near, 1.0)]):
        top = 120 + layer * 35
        points, x = ["0,%d" % base], 0
        while x < width:
            points.append("%d,%d" % (x, top + rnd.randint(-40, 50)))
            x += rnd.randint(30, 80)
        points += ["%d,%d" % (width, top + rnd.randint(-20, 40)), "%d,%d" % (width, base)]
        parts.append('<polygon points="%s" fill="%s" opacity="%.2f"/>' %
                     (" ".join(points), colour, opacity))
    if water:
        parts.append('<rect y="%d" width="%d" height="%d" fill="%s" opacity="0.8"/>' %
                     (base, width, height - base, sky_top))
        for _ in range(6):
            y = rnd.randint(base + 8, height - 6)
            x = rnd.randint(20, 300)
            parts.append('<rect x="%d" y="%d" width="%d" height="2" fill="%s" opacity="0.5"/>' %
                         (x, y, rnd.randint(30, 90), horizon))
    parts.append("</svg>")
    return "".join(parts).encode()


def gallery_page():
    figures = "".join(
        '<figure><img src="/photos/%d.svg" alt="" width="400" height="300">'
        '<figcaption>%s</figcaption></figure>' % (i, html.escape(name))
        for i, name in enumerate(PLACES))
    return ("""<!doctype html>
<html><head><meta charset="utf-8"><title>Albumeer demo gallery</title>
<style>
body{margin:0;background:#0b0f19;color:#e5e7eb;font:15px sans-serif}
header{padding:22px 32px 6px}h1{margin:0;font-size:24px}header p{margin:6px 0 0;color:#9ca3af}
main{display:grid;grid-template-columns:repeat(auto-fill,minmax(260px,1fr));gap:18px;
padding:20px 32px 32px}
figure{margin:0;background:#111827;border-radius:12px;overflow:hidden;
box-shadow:0 8px 24px #0008}
img{display:block;width:100%;height:auto}figcaption{padding:10px 12px;color:#d1d5db}
</style></head><body>
<header><h1>Summer trip</h1><p>12 photos · demo album</p></header>
<main>""" + figures + """</main>
<script>
addEventListener("load", () => {
  const photos = [...document.images];
  fetch("/report/loaded", {method: "POST", body: JSON.stringify({
    photos: photos.length, drawn: photos.filter(p => p.complete && p.naturalWidth > 0).length
  })});
});
</script></body></html>
""").encode()


def next_version(version):
    """The version after `version`: the next pre-release number, or the next patch."""
    m = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+[0-9A-Za-z.-]+)?", version)
    if not m:
        raise ValueError("not a version: " + version)
    major, minor, patch, pre = m.groups()
    if pre is None:
        return "%s.%s.%d" % (major, minor, int(patch) + 1)
    idents = pre.split(".")
    if idents[-1].isdigit():
        idents[-1] = str(int(idents[-1]) + 1)
    else:
        idents.append("1")
    return "%s.%s.%s-%s" % (major, minor, patch, ".".join(idents))


def installer(log_path):
    """A shell script in the installer's place: it appends one line to `log_path`."""
    quoted = "'" + log_path.replace("'", "'\\''") + "'"
    return ("#!/bin/sh\n# Albumeer Beta demo installer: it only says that it was started.\n"
            'echo "demo installer started with $*" >> ' + quoted + "\n").encode()


def feed(version, installer_url, installer_bytes):
    return json.dumps({
        "version": version,
        "notes": "Albums load faster\nA new slideshow mode\nFixes for the tray menu",
        "url": installer_url,
        "sha256": hashlib.sha256(installer_bytes).hexdigest(),
    }).encode()
