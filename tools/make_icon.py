#!/usr/bin/env python3
"""Draws icon 130 and writes it as an .ico file.

The picture: a cardboard package seen from above at an angle, taped shut,
with a gold key in front of it. Every size is drawn from the same shapes at
its own scale (no resampling), with analytic anti-aliasing.

The .ico holds 32-bit RGBA images: 256x256 stored as PNG, 48x48 and 32x32
stored as DIBs (BITMAPINFOHEADER, bottom-up BGRA, then the AND mask), so that
Windows XP, which cannot read PNG icons, still finds the two small ones.

Standard library only. Usage: make_icon.py [output.ico]
"""

import math
import os
import struct
import sys
import zlib

SIZES = (256, 48, 32)

# Colours (r, g, b)
INK = (74, 46, 20)          # outlines
TOP = (240, 196, 128)       # lit top face
LEFT = (214, 158, 88)
RIGHT = (178, 120, 60)      # shaded face
TAPE_TOP = (168, 108, 50)
TAPE_RIGHT = (132, 82, 36)
GOLD = (246, 198, 46)
GOLD_LIGHT = (255, 234, 140)
KEY_INK = (92, 62, 8)


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def scale(a, k):
    return (a[0] * k, a[1] * k)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


# Signed distance functions in unit coordinates (0..1, y down): negative
# inside, positive outside.

def sd_segment(p, a, b):
    pa, ba = sub(p, a), sub(b, a)
    t = max(0.0, min(1.0, (pa[0] * ba[0] + pa[1] * ba[1]) / (ba[0] ** 2 + ba[1] ** 2)))
    dx, dy = pa[0] - ba[0] * t, pa[1] - ba[1] * t
    return math.hypot(dx, dy)


def convex_polygon(points):
    """Exact signed distance of a convex polygon given in either winding."""
    n = len(points)
    area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1]
               for i in range(n))
    sign = 1.0 if area > 0 else -1.0

    def sd(p):
        outside = False
        best = float("inf")
        for i in range(n):
            a, b = points[i], points[(i + 1) % n]
            e = sub(b, a)
            cross = (e[0] * (p[1] - a[1]) - e[1] * (p[0] - a[0])) * sign
            if cross < 0:
                outside = True
            best = min(best, sd_segment(p, a, b))
        return best if outside else -best
    return sd


def circle(c, r):
    return lambda p: math.hypot(p[0] - c[0], p[1] - c[1]) - r


def capsule(a, b, r):
    return lambda p: sd_segment(p, a, b) - r


def union(*shapes):
    return lambda p: min(s(p) for s in shapes)


def minus(shape, hole):
    return lambda p: max(shape(p), -hole(p))


def grow(shape, d):
    return lambda p: shape(p) - d


def stroke(shape, half_width):
    return lambda p: abs(shape(p)) - half_width


# The box: an isometric cube. T0 back, T1 right, T2 front, T3 left corner of
# the top face; the side faces hang HEIGHT below the front edges.
T0, T1, T2, T3 = (0.42, 0.12), (0.80, 0.29), (0.42, 0.46), (0.04, 0.29)
HEIGHT = (0.0, 0.40)
top_face = convex_polygon([T0, T1, T2, T3])
left_face = convex_polygon([T3, T2, add(T2, HEIGHT), add(T3, HEIGHT)])
right_face = convex_polygon([T2, T1, add(T1, HEIGHT), add(T2, HEIGHT)])
box = convex_polygon([T0, T1, add(T1, HEIGHT), add(T2, HEIGHT), add(T3, HEIGHT), T3])

# Tape across the middle of the top face and down the right face.
U0, U1 = 0.42, 0.58
tape_top = convex_polygon([lerp(T3, T0, U0), lerp(T3, T0, U1),
                           add(lerp(T3, T0, U1), sub(T2, T3)), add(lerp(T3, T0, U0), sub(T2, T3))])
tape_right = convex_polygon([lerp(T2, T1, U0), lerp(T2, T1, U1),
                             add(lerp(T2, T1, U1), scale(HEIGHT, 0.5)),
                             add(lerp(T2, T1, U0), scale(HEIGHT, 0.5))])

inner_edges = union(capsule(T3, T2, 0.0), capsule(T2, T1, 0.0), capsule(T2, add(T2, HEIGHT), 0.0))

# The key, lying in front of the box's lower right corner: bow on the right,
# shaft to the left, two teeth hanging down.
BOW = (0.78, 0.72)
key_bow = minus(circle(BOW, 0.15), circle(BOW, 0.06))
key_shaft = convex_polygon([(0.36, 0.685), (0.66, 0.685), (0.66, 0.755), (0.36, 0.755)])
key_teeth = union(convex_polygon([(0.37, 0.74), (0.43, 0.74), (0.43, 0.85), (0.37, 0.85)]),
                  convex_polygon([(0.47, 0.74), (0.52, 0.74), (0.52, 0.82), (0.47, 0.82)]))
key = union(key_bow, key_shaft, key_teeth)
key_glint = capsule((0.70, 0.64), (0.75, 0.60), 0.018)


def render(size):
    """Returns size*size RGBA tuples, row by row from the top."""
    px = 1.0 / size                       # one pixel in unit coordinates
    line = max(0.012, 0.9 * px)           # outline half-width: thin but never vanishing
    outline_box = stroke(box, line)
    outline_inner = grow(inner_edges, line * 0.75)
    key_outline = grow(key, max(0.022, 1.1 * px))

    # Paint order: shadow, box faces, tape, lines, key.
    layers = [
        (lambda p: (math.hypot((p[0] - 0.45) / 0.42, (p[1] - 0.90) / 0.07) - 1.0) * 0.07,
         (0, 0, 0), 0.28, 2.5),
        (left_face, LEFT, 1.0, 1.0),
        (right_face, RIGHT, 1.0, 1.0),
        (top_face, TOP, 1.0, 1.0),
        (tape_top, TAPE_TOP, 1.0, 1.0),
        (tape_right, TAPE_RIGHT, 1.0, 1.0),
        (outline_inner, INK, 0.85, 1.0),
        (outline_box, INK, 1.0, 1.0),
        (key_outline, KEY_INK, 1.0, 1.0),
        (key, GOLD, 1.0, 1.0),
        (key_glint, GOLD_LIGHT, 0.9 if size >= 48 else 0.0, 1.0),
    ]

    pixels = []
    for y in range(size):
        for x in range(size):
            p = ((x + 0.5) * px, (y + 0.5) * px)
            # Premultiplied accumulation, "over" operator.
            r = g = b = a = 0.0
            for sd, colour, opacity, softness in layers:
                if opacity <= 0.0:
                    continue
                cover = 0.5 - sd(p) / (px * softness)
                if cover <= 0.0:
                    continue
                alpha = min(cover, 1.0) * opacity
                r = colour[0] / 255.0 * alpha + r * (1.0 - alpha)
                g = colour[1] / 255.0 * alpha + g * (1.0 - alpha)
                b = colour[2] / 255.0 * alpha + b * (1.0 - alpha)
                a = alpha + a * (1.0 - alpha)
            if a > 0.0:
                pixels.append((round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)))
            else:
                pixels.append((0, 0, 0, 0))
    return pixels


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(size):
        raw.append(0)                      # filter: none
        for r, g, b, a in pixels[y * size:(y + 1) * size]:
            raw += bytes((r, g, b, a))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)   # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def dib(size, pixels):
    mask_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):        # DIBs run bottom-up
        row = pixels[y * size:(y + 1) * size]
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:                     # fully transparent: set in the AND mask
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico(images):
    """images: list of (size, encoded bytes)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return out + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "res", "Tarnwick.ico")
    images = []
    for size in SIZES:
        pixels = render(size)
        images.append((size, png(size, pixels) if size >= 256 else dib(size, pixels)))
    with open(target, "wb") as f:
        f.write(ico(images))
    print("wrote", os.path.normpath(target))


if __name__ == "__main__":
    main()
