#!/usr/bin/env python3
"""Prints the SHA-256 of the decoded pixels of each picture named, and its name.

    bench/picture-pixels.py PICTURE...

Reads 8-bit RGB PNG files (not interlaced) and uncompressed 24-bit TGA files, so that two
encoders' pictures can be compared by their pixels rather than their bytes. Rows top first,
red, green, blue. PNG files go through Pillow where it is installed (quick); elsewhere
through the small decoder here, which checks every chunk's CRC and the zlib stream's
Adler-32 too, but takes seconds for a large picture.
"""
import hashlib
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(kind, row, prior):
    out = bytearray(row)
    n = len(out)
    if kind == 0:
        return out
    if kind == 2:
        return bytearray((x + y) & 255 for x, y in zip(row, prior))
    for i in range(n):
        left = out[i - 3] if i >= 3 else 0
        if kind == 1:
            out[i] = (out[i] + left) & 255
        elif kind == 3:
            out[i] = (out[i] + ((left + prior[i]) >> 1)) & 255
        elif kind == 4:
            upper_left = prior[i - 3] if i >= 3 else 0
            out[i] = (out[i] + paeth(left, prior[i], upper_left)) & 255
        else:
            raise ValueError(f"row filter {kind}")
    return out


def png_pixels(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, bytearray(), None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError("only 8-bit RGB, not interlaced")
    raw = zlib.decompress(bytes(idat))  # checks the Adler-32
    stride = width * 3
    if len(raw) != height * (stride + 1):
        raise ValueError("wrong amount of pixel data")
    pixels, prior = bytearray(), bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        prior = unfilter(raw[start], raw[start + 1:start + 1 + stride], prior)
        pixels += prior
    return pixels


def tga_pixels(data):
    id_length, _, kind = data[0], data[1], data[2]
    width, height, bits, descriptor = struct.unpack("<HHBB", data[12:18])
    if kind != 2 or bits != 24:
        raise ValueError("only uncompressed 24-bit TGA")
    stride = width * 3
    body = data[18 + id_length:18 + id_length + stride * height]
    rows = [body[y * stride:(y + 1) * stride] for y in range(height)]
    if not descriptor & 0x20:
        rows.reverse()  # stored bottom first
    pixels = bytearray()
    for row in rows:
        for x in range(0, stride, 3):
            pixels += bytes((row[x + 2], row[x + 1], row[x]))
    return pixels


def pillow_pixels(path):
    try:
        from PIL import Image
    except ImportError:
        return None
    with Image.open(path) as image:
        if image.mode != "RGB":
            raise ValueError("only 8-bit RGB")
        return image.tobytes()


for path in sys.argv[1:]:
    with open(path, "rb") as file:
        data = file.read()
    if data[:4] == b"\x89PNG":
        pixels = pillow_pixels(path)
        if pixels is None:
            pixels = png_pixels(data)
    else:
        pixels = tga_pixels(data)
    print(hashlib.sha256(pixels).hexdigest(), path)
