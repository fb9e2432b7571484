#!/usr/bin/env python3
"""Draws the program icon, a shaded cube seen from above a corner, as PNG files.

Run from this folder: python3 DrawCubeIcon.py  (writes cube-<size>.png for each size).
Only the standard library is used: each pixel is 8 x 8 supersampled against the three
face polygons, then written as an RGBA PNG.
"""
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 128)
SAMPLES = 8

# Corners of the cube in a unit square, y downwards: the hexagon's outline and centre.
TOP, UPPER_RIGHT, LOWER_RIGHT = (0.5, 0.06), (0.91, 0.29), (0.91, 0.74)
BOTTOM, LOWER_LEFT, UPPER_LEFT = (0.5, 0.97), (0.09, 0.74), (0.09, 0.29)
CENTRE = (0.5, 0.52)

# Faces in drawing order with their fill colours (RGB): the top is lit, the right is dark.
FACES = (
    ((TOP, UPPER_RIGHT, CENTRE, UPPER_LEFT), (120, 190, 245)),
    ((UPPER_LEFT, CENTRE, BOTTOM, LOWER_LEFT), (40, 110, 200)),
    ((CENTRE, UPPER_RIGHT, LOWER_RIGHT, BOTTOM), (20, 60, 140)),
)
EDGE = (10, 30, 70)
TILE_LINE = (235, 245, 255)


def inside(poly, x, y):
    sign = 0
    for i in range(len(poly)):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % len(poly)]
        cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)
        if cross != 0:
            if sign == 0:
                sign = 1 if cross > 0 else -1
            elif (cross > 0) != (sign > 0):
                return False
    return True


def distance_to_segment(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def tile_lines(face):
    """The two lines that cut a face into a 2 x 2 grid of tiles."""
    a, b, c, d = face
    return ((lerp(a, b, 0.5), lerp(d, c, 0.5)), (lerp(a, d, 0.5), lerp(b, c, 0.5)))


def sample(x, y, size):
    edge_width = max(1.0, size / 32) / size
    line_width = max(0.6, size / 48) / size
    for poly, colour in reversed(FACES):
        if not inside(poly, x, y):
            continue
        segments = [(poly[i], poly[(i + 1) % 4]) for i in range(4)]
        if min(distance_to_segment((x, y), a, b) for a, b in segments) < edge_width:
            return EDGE + (255,)
        if size >= 32 and any(distance_to_segment((x, y), a, b) < line_width / 2
                              for a, b in tile_lines(poly)):
            return TILE_LINE + (255,)
        return colour + (255,)
    return (0, 0, 0, 0)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = sample((px + (sx + 0.5) / SAMPLES) / size,
                                        (py + (sy + 0.5) / SAMPLES) / size, size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if acc[3] == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                              round(acc[2] / acc[3]), round(alpha)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    for size in SIZES:
        with open(f"cube-{size}.png", "wb") as out:
            out.write(png(size, render(size)))
