#!/usr/bin/env python3
"""Draws the program's artwork at build time: the program icon, the wizard's watermark and
header bitmaps (true-colour and 256-colour), the about box's 256-colour picture and the two
24-pixel toolbar strips. Everything is drawn from the small shape descriptions below with
anti-aliasing by supersampling; the output is plain .ico and .bmp files.

Usage: make_art.py OUTPUT_DIR
"""

import math
import os
import struct
import sys

SS = 4  # supersampling per axis


# ---- Colours -------------------------------------------------------------------------------

def rgb(h):
    return ((h >> 16) & 255, (h >> 8) & 255, h & 255)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


BLUE = rgb(0x2A62C9)
BLUE_DARK = rgb(0x1B3F8A)
BLUE_LIGHT = rgb(0x8DB6F2)
GREEN = rgb(0x2E9E3E)
GREEN_DARK = rgb(0x1C6B27)
RED = rgb(0xD23A2C)
RED_DARK = rgb(0x8E1F16)
FOLDER = rgb(0xF2C14E)
FOLDER_DARK = rgb(0xB8860B)
FOLDER_LIGHT = rgb(0xFBE3A2)
SILVER = rgb(0xE4E8EE)
SILVER_DARK = rgb(0x8C96A5)
INK = rgb(0x2B2F36)
WHITE = (255, 255, 255)
SKY = rgb(0x7FB7F0)
GRASS = rgb(0x55A84A)
SUN = rgb(0xF7D23E)
PURPLE = rgb(0x7A4FC2)


# ---- Shapes: inside tests in design units --------------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if r <= 0:
            return True
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        winding = 0
        n = len(points)
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            if y0 <= y < y1 or y1 <= y < y0:
                t = (y - y0) / (y1 - y0)
                if x < x0 + t * (x1 - x0):
                    winding += 1 if y1 > y0 else -1
        return winding != 0
    return inside


def segment(xa, ya, xb, yb, width):
    half = width / 2
    dx, dy = xb - xa, yb - ya
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
        px, py = xa + t * dx - x, ya + t * dy - y
        return px * px + py * py <= half * half
    return inside


def arc(cx, cy, r, width, start_deg, end_deg):
    """A ring sector from start to end angle (degrees, counter-clockwise, y down)."""
    half = width / 2

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        s, e = start_deg % 360, end_deg % 360
        return (s <= a <= e) if s <= e else (a >= s or a <= e)
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- Canvas ----------------------------------------------------------------------------------

class Canvas:
    """RGBA pixels (floats 0..255, alpha 0..1); shapes are given in design units that map
    `scale` pixels per unit with an offset."""

    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        bg = (background or (0, 0, 0)) + ((1.0,) if background else (0.0,))
        self.px = [list(bg) for _ in range(w * h)]
        self.scale, self.ox, self.oy = 1.0, 0.0, 0.0

    def view(self, ox, oy, scale):
        self.ox, self.oy, self.scale = ox, oy, scale

    def fill(self, shape, colour, alpha=1.0, bbox=None):
        """Paints `shape` with a colour or a function (x, y) -> colour in design units."""
        s = self.scale
        if bbox is None:
            x0, y0, x1, y1 = 0, 0, self.w, self.h
        else:
            x0 = max(0, int(math.floor(self.ox + bbox[0] * s)) - 1)
            y0 = max(0, int(math.floor(self.oy + bbox[1] * s)) - 1)
            x1 = min(self.w, int(math.ceil(self.ox + bbox[2] * s)) + 1)
            y1 = min(self.h, int(math.ceil(self.oy + bbox[3] * s)) + 1)
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        ux = (px + (sx + 0.5) / SS - self.ox) / s
                        uy = (py + (sy + 0.5) / SS - self.oy) / s
                        if shape(ux, uy):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                if callable(colour):
                    c = colour((px + 0.5 - self.ox) / s, (py + 0.5 - self.oy) / s)
                else:
                    c = colour
                self._blend(px, py, c, a)

    def _blend(self, px, py, c, a):
        p = self.px[py * self.w + px]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (c[i] * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def pixel(self, x, y):
        return self.px[y * self.w + x]

    def flattened(self, background):
        """Opaque RGB rows, composited over the background colour."""
        rows = []
        for y in range(self.h):
            row = []
            for x in range(self.w):
                r, g, b, a = self.pixel(x, y)
                row.append(tuple(int(round(background[i] * (1 - a) + (r, g, b)[i] * a))
                                 for i in range(3)))
            rows.append(row)
        return rows


def lin(c0, c1, x0, y0, x1, y1):
    """A linear gradient from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def colour(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return mix(c0, c1, t)
    return colour


# ---- Motifs, in a 24-unit square -----------------------------------------------------------

def draw_disc(c, cx=12, cy=12, r=10.5):
    bb = (cx - r, cy - r, cx + r, cy + r)
    c.fill(circle(cx, cy, r), SILVER_DARK, bbox=bb)
    c.fill(circle(cx, cy, r - 0.8), lin(WHITE, rgb(0xB9C6D8), cx - r, cy - r, cx + r, cy + r),
           bbox=bb)
    # A rainbow sheen across the recorded side.
    c.fill(minus(circle(cx, cy, r - 1.6), circle(cx, cy, r * 0.42)),
           lin(rgb(0xC9E4FF), rgb(0xF6D9F0), cx - r, cy, cx + r, cy), alpha=0.7, bbox=bb)
    c.fill(circle(cx, cy, r * 0.34), SILVER_DARK, bbox=bb)
    c.fill(circle(cx, cy, r * 0.27), SILVER, bbox=bb)
    c.fill(circle(cx, cy, r * 0.13), WHITE, bbox=bb)
    c.fill(ring(cx, cy, r * 0.12, r * 0.16), SILVER_DARK, bbox=bb)


def draw_folder(c, x0=1.5, y0=4, x1=22.5, y1=20.5):
    bb = (x0, y0, x1, y1)
    c.fill(rect(x0, y0, x0 + (x1 - x0) * 0.42, y0 + 4, 1.0), FOLDER_DARK, bbox=bb)
    c.fill(rect(x0, y0 + 2, x1, y1, 1.0), FOLDER_DARK, bbox=bb)
    c.fill(rect(x0 + 0.8, y0 + 2.8, x1 - 0.8, y1 - 0.8, 0.6),
           lin(FOLDER_LIGHT, FOLDER, x0, y0, x0, y1), bbox=bb)
    c.fill(rect(x0 + 0.8, y0 + 5.5, x1 - 0.8, y1 - 0.8, 0.6),
           lin(rgb(0xFAD46E), FOLDER, x0, y0 + 5, x0, y1), bbox=bb)


def draw_photo(c, x0=2, y0=4, x1=22, y1=20):
    bb = (x0, y0, x1, y1)
    c.fill(rect(x0, y0, x1, y1, 1.2), INK, bbox=bb)
    c.fill(rect(x0 + 1.2, y0 + 1.2, x1 - 1.2, y1 - 1.2), lin(SKY, WHITE, 0, y0, 0, y1), bbox=bb)
    w, h = x1 - x0, y1 - y0
    c.fill(circle(x0 + w * 0.72, y0 + h * 0.32, h * 0.13), SUN, bbox=bb)
    c.fill(polygon([(x0 + 1.2, y1 - 1.2), (x0 + w * 0.38, y0 + h * 0.42),
                    (x0 + w * 0.62, y1 - 1.2)]), GRASS, bbox=bb)
    c.fill(polygon([(x0 + w * 0.45, y1 - 1.2), (x0 + w * 0.7, y0 + h * 0.58),
                    (x1 - 1.2, y1 - 1.2)]), GREEN_DARK, bbox=bb)


def draw_note(c, x=0.0, y=0.0, colour=PURPLE):
    shape = union(ellipse(x + 7, y + 18, 3.6, 2.7), ellipse(x + 17, y + 16, 3.6, 2.7),
                  rect(x + 9.4, y + 4.5, x + 10.8, y + 18), rect(x + 19.4, y + 2.5, x + 20.8, y + 16),
                  polygon([(x + 9.4, y + 4.5), (x + 20.8, y + 2.5), (x + 20.8, y + 6),
                           (x + 9.4, y + 8)]))
    c.fill(shape, lin(rgb(0xA07BE0), colour, 0, y + 2, 0, y + 21), bbox=(x + 2, y + 1, x + 22, y + 22))


def draw_plus(c, cx=18, cy=18, r=5.2):
    bb = (cx - r, cy - r, cx + r, cy + r)
    c.fill(circle(cx, cy, r), GREEN_DARK, bbox=bb)
    c.fill(circle(cx, cy, r - 0.8), lin(rgb(0x59C96A), GREEN, cx, cy - r, cx, cy + r), bbox=bb)
    c.fill(union(rect(cx - 2.9, cy - 0.8, cx + 2.9, cy + 0.8), rect(cx - 0.8, cy - 2.9, cx + 0.8, cy + 2.9)),
           WHITE, bbox=bb)


def draw_magnifier(c, cx=15, cy=14, r=5.0):
    bb = (cx - r - 1, cy - r - 1, 23.5, 23.5)
    c.fill(segment(cx + r * 0.7, cy + r * 0.7, 22, 22.5 - (23 - cy - r) * 0.2, 3.0), INK, bbox=bb)
    c.fill(circle(cx, cy, r), INK, bbox=bb)
    c.fill(circle(cx, cy, r - 1.3), lin(WHITE, BLUE_LIGHT, cx - r, cy - r, cx + r, cy + r),
           alpha=0.92, bbox=bb)
    c.fill(arc(cx, cy, r - 2.6, 1.0, 100, 170), WHITE, bbox=bb)


def draw_refresh(c):
    cx, cy, r = 12, 12, 7.8
    bb = (0, 0, 24, 24)
    c.fill(arc(cx, cy, r, 3.0, 20, 160), GREEN, bbox=bb)
    c.fill(arc(cx, cy, r, 3.0, 200, 340), GREEN, bbox=bb)
    for ang, sign in ((20, 1), (200, -1)):
        tx = cx + r * math.cos(math.radians(ang))
        ty = cy - r * math.sin(math.radians(ang))
        c.fill(polygon([(tx - 4.3 * sign, ty), (tx + 4.3 * sign, ty), (tx, ty + 4.6 * sign)]),
               GREEN_DARK, bbox=bb)


def icon_about(c):
    bb = (0, 0, 24, 24)
    c.fill(circle(12, 12, 10.5), BLUE_DARK, bbox=bb)
    c.fill(circle(12, 12, 9.7), lin(rgb(0x6FA3F0), BLUE, 6, 3, 18, 21), bbox=bb)
    c.fill(circle(12, 7.2, 1.7), WHITE, bbox=bb)
    c.fill(union(rect(10.6, 10, 13.4, 17.8, 0.5), rect(9.2, 16.2, 14.8, 17.8)), WHITE, bbox=bb)
    c.fill(rect(9.2, 10, 12, 11.4), WHITE, bbox=bb)


def icon_explore_disc(c):
    c.view(c.ox, c.oy, c.scale)
    draw_disc(c, 10, 10, 9)
    draw_magnifier(c, 15.5, 15, 4.6)


def icon_add_files(c):
    draw_folder(c, 1.5, 3.5, 20.5, 18.5)
    draw_plus(c)


def icon_remove(c):
    bb = (0, 0, 24, 24)
    shape = union(segment(6, 6, 18, 18, 4.2), segment(18, 6, 6, 18, 4.2))
    c.fill(shape, RED_DARK, bbox=bb)
    c.fill(union(segment(6, 6, 18, 18, 2.8), segment(18, 6, 6, 18, 2.8)),
           lin(rgb(0xF06A5A), RED, 6, 6, 18, 18), bbox=bb)


def icon_add_photo(c):
    draw_photo(c, 1.5, 3, 19.5, 17.5)
    draw_plus(c)


def icon_camera(c):
    bb = (0, 0, 24, 24)
    c.fill(rect(7.5, 4.5, 14.5, 8.5, 1.0), INK, bbox=bb)
    c.fill(rect(1.5, 7, 22.5, 20, 2.0), INK, bbox=bb)
    c.fill(rect(2.5, 8, 21.5, 19, 1.4), lin(rgb(0x6B7480), rgb(0x3A4048), 0, 8, 0, 19), bbox=bb)
    c.fill(circle(12, 13.5, 5.2), SILVER, bbox=bb)
    c.fill(circle(12, 13.5, 4.0), lin(BLUE_LIGHT, BLUE_DARK, 8, 10, 16, 17), bbox=bb)
    c.fill(circle(10.7, 12.2, 1.2), WHITE, alpha=0.8, bbox=bb)
    c.fill(rect(17.5, 9.3, 20.2, 10.8, 0.4), SUN, bbox=bb)


def icon_scan_photo(c):
    draw_photo(c, 1.5, 2.5, 19, 16.5)
    draw_magnifier(c, 15.5, 15, 4.6)


def icon_disc_folder(c):
    draw_disc(c, 14, 9.5, 8)
    draw_folder(c, 1.5, 9, 16.5, 21.5)


def icon_rotate(c, clockwise):
    draw_photo(c, 6.5, 7.5, 17.5, 16.5)
    cx, cy, r = 12, 12, 9.4
    bb = (0, 0, 24, 24)
    if clockwise:
        c.fill(arc(cx, cy, r, 2.4, 10, 170), BLUE, bbox=bb)
        tx, ty = cx + r * math.cos(math.radians(10)), cy - r * math.sin(math.radians(10))
        c.fill(polygon([(tx - 3.6, ty - 0.6), (tx + 3.6, ty - 0.6), (tx, ty + 4.2)]), BLUE_DARK,
               bbox=bb)
    else:
        c.fill(arc(cx, cy, r, 2.4, 10, 170), BLUE, bbox=bb)
        tx, ty = cx + r * math.cos(math.radians(170)), cy - r * math.sin(math.radians(170))
        c.fill(polygon([(tx - 3.6, ty - 0.6), (tx + 3.6, ty - 0.6), (tx, ty + 4.2)]), BLUE_DARK,
               bbox=bb)


def icon_preview(c):
    bb = (0, 0, 24, 24)
    c.fill(rect(1.5, 3, 22.5, 18, 1.5), INK, bbox=bb)
    c.fill(rect(3, 4.5, 21, 16.5), lin(SKY, WHITE, 0, 4.5, 0, 16.5), bbox=bb)
    c.fill(polygon([(3, 16.5), (9, 9), (14, 16.5)]), GRASS, bbox=bb)
    c.fill(polygon([(10, 16.5), (15, 11), (21, 16.5)]), GREEN_DARK, bbox=bb)
    c.fill(circle(17, 8, 1.8), SUN, bbox=bb)
    c.fill(rect(10, 18, 14, 20.5), SILVER_DARK, bbox=bb)
    c.fill(rect(6.5, 20, 17.5, 21.8, 0.8), INK, bbox=bb)


def icon_add_audio(c):
    draw_note(c, -1.5, -1)
    draw_plus(c)


def icon_scan_audio(c):
    draw_note(c, -2, -1.5)
    draw_magnifier(c, 15.5, 15, 4.6)


def icon_play(c):
    bb = (0, 0, 24, 24)
    c.fill(polygon([(6, 3.5), (20.5, 12), (6, 20.5)]), GREEN_DARK, bbox=bb)
    c.fill(polygon([(7.2, 5.6), (18.4, 12), (7.2, 18.4)]), lin(rgb(0x66D477), GREEN, 7, 5, 7, 19),
           bbox=bb)


def icon_folder(c):
    draw_folder(c)


def icon_disc(c):
    draw_disc(c)


TOOLBAR = [
    icon_about, icon_explore_disc, icon_add_files, icon_remove, draw_refresh, icon_add_photo,
    icon_camera, icon_scan_photo, icon_disc_folder, icon_folder, icon_disc,
    lambda c: icon_rotate(c, True), lambda c: icon_rotate(c, False), icon_preview,
    icon_add_audio, icon_scan_audio, icon_play,
]


def draw_logo(c):
    """The program's icon: a disc with a red recording spark."""
    draw_disc(c, 11.5, 12, 10.6)
    bb = (12, 0, 24, 12)
    c.fill(circle(18.6, 5.6, 4.6), WHITE, bbox=bb)
    c.fill(circle(18.6, 5.6, 3.8), lin(rgb(0xFF7A5C), RED, 15, 2, 22, 9), bbox=bb)
    c.fill(circle(17.4, 4.4, 1.1), WHITE, alpha=0.7, bbox=bb)


# ---- File writers ----------------------------------------------------------------------------

def bmp24(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def palette_256():
    """A fixed palette: the 20 system colours' grays, a 6x6x6 colour cube and a gray ramp."""
    pal = []
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    for i in range(1, 25):
        v = int(i * 255 / 25)
        pal.append((v, v, v))
    for extra in ((192, 192, 192), (128, 128, 128), (223, 223, 223), (212, 208, 200)):
        pal.append(extra)
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal[:256]


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def quantise(rows, pal):
    """Ordered dithering onto the fixed palette (nearest colour after a small offset)."""
    cache = {}
    out = []
    for y, row in enumerate(rows):
        line = []
        for x, (r, g, b) in enumerate(row):
            d = (BAYER[y % 4][x % 4] / 16.0 - 0.5) * 24
            key = (min(255, max(0, int(r + d))), min(255, max(0, int(g + d))),
                   min(255, max(0, int(b + d))))
            if key not in cache:
                cache[key] = min(range(len(pal)), key=lambda i: sum(
                    (pal[i][k] - key[k]) ** 2 for k in range(3)))
            line.append(cache[key])
        out.append(line)
    return out


def bmp8(path, rows):
    pal = palette_256()
    idx = quantise(rows, pal)
    h, w = len(idx), len(idx[0])
    stride = (w + 3) & ~3
    data = bytearray()
    for row in reversed(idx):
        data += bytes(row) + b"\0" * (stride - w)
    pal_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    offset = 14 + 40 + len(pal_bytes)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + pal_bytes + data)


def ico(path, canvases):
    """An icon file with one 32-bit image (and its AND mask) per canvas."""
    images = []
    for c in canvases:
        w, h = c.w, c.h
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((w + 31) // 32) * 4
        for y in reversed(range(h)):
            bits = 0
            line = bytearray()
            for x in range(w):
                r, g, b, a = c.pixel(x, y)
                alpha = int(round(a * 255))
                # Premultiplied-looking colour for systems that ignore alpha: transparent
                # pixels are black and masked out.
                if alpha < 128:
                    bits |= 1 << (7 - (x % 8))
                xor += bytes((int(round(b)), int(round(g)), int(round(r)), alpha)) if alpha \
                    else b"\0\0\0\0"
                if x % 8 == 7:
                    line.append(bits)
                    bits = 0
            if w % 8:
                line.append(bits)
            line += b"\0" * (mask_stride - len(line))
            mask += line
        info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0,
                           0)
        images.append((w, h, info + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = b""
    for w, h, blob in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(path, "wb") as f:
        f.write(out + blobs)


# ---- The pieces ------------------------------------------------------------------------------

MASK = (255, 0, 255)       # toolbar strip mask colour (its top-left pixel)
FACE = (212, 208, 200)     # button face the anti-aliased edges are blended against
FACE_3D = (192, 192, 192)  # mapped to the button face by LR_LOADMAP3DCOLORS


def toolbar_strip():
    n = len(TOOLBAR)
    c = Canvas(24 * n, 24)
    for i, draw in enumerate(TOOLBAR):
        c.view(24 * i, 0, 1.0)
        draw(c)
    normal = []
    disabled = []
    for y in range(24):
        row, row_d = [], []
        for x in range(24 * n):
            r, g, b, a = c.pixel(x, y)
            if a < 0.08:
                row.append(MASK)
            else:
                row.append(tuple(int(round(FACE[k] * (1 - a) + (r, g, b)[k] * a)) for k in range(3)))
            row_d.append(FACE_3D)
        normal.append(row)
        disabled.append(row_d)
    # Disabled images: an engraved silhouette, white highlight one pixel down-right under a
    # shadow-gray shape, in the 3D colours that map to the user's scheme.
    for y in range(24):
        for x in range(24 * n):
            a = c.pixel(x, y)[3]
            lum_a = a
            if lum_a >= 0.35:
                r, g, b, _ = c.pixel(x, y)
                lum = 0.3 * r + 0.59 * g + 0.11 * b
                disabled[y][x] = (128, 128, 128) if lum < 200 else (223, 223, 223)
                if x + 1 < 24 * n and y + 1 < 24 and c.pixel(x + 1, y + 1)[3] < 0.35 \
                        and (x + 1) % 24:
                    disabled[y + 1][x + 1] = (255, 255, 255)
    normal[0][0] = MASK
    return normal, disabled


def logo(size):
    c = Canvas(size, size)
    c.view(0, 0, size / 24.0)
    draw_logo(c)
    return c


def watermark(w, h):
    c = Canvas(w, h, background=BLUE_DARK)
    c.fill(lambda x, y: True, lin(rgb(0x3A78D8), rgb(0x0E2A66), 0, 0, 0, h), bbox=(0, 0, w, h))
    # Large faint discs, then the logo.
    c.view(0, 0, 1.0)
    for cx, cy, r, a in ((w * 0.2, h * 0.78, w * 0.75, 0.10), (w * 0.95, h * 0.35, w * 0.5, 0.08)):
        c.fill(ring(cx, cy, r * 0.3, r), WHITE, alpha=a, bbox=(cx - r, cy - r, cx + r, cy + r))
    s = w * 0.62 / 24
    c.view(w * 0.19, h * 0.12, s)
    draw_logo(c)
    return c.flattened(BLUE_DARK)


def header(size):
    c = Canvas(size, size)
    c.view(2, 2, (size - 4) / 24.0)
    draw_logo(c)
    return c.flattened(WHITE)


def about_256():
    c = logo(32)
    return c.flattened(FACE_3D)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ico(os.path.join(out, "brenk.ico"), [logo(32), logo(16)])
    wm = watermark(164, 386)
    bmp24(os.path.join(out, "watermark.bmp"), wm)
    bmp8(os.path.join(out, "watermark_256.bmp"), wm)
    hd = header(49)
    bmp24(os.path.join(out, "header.bmp"), hd)
    bmp8(os.path.join(out, "header_256.bmp"), hd)
    bmp8(os.path.join(out, "about_256.bmp"), about_256())
    normal, disabled = toolbar_strip()
    bmp24(os.path.join(out, "toolbar.bmp"), normal)
    bmp24(os.path.join(out, "toolbar_disabled.bmp"), disabled)


if __name__ == "__main__":
    main()
