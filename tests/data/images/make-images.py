#!/usr/bin/python3
"""Writes the image test files with other programs (ImageMagick's convert and PIL) and
records each one in MANIFEST.tsv: the command that wrote it and what a decoder must make
of it. Run from this folder with Debian's python3 (python3-pil, python3-numpy) and
imagemagick installed. The picture is a known pattern (below); every expected hash is of
that pattern, never of what some decoder made of a file."""
import hashlib
import os
import shlex
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image
import PIL

W, H = 40, 24
CONVERT = "/usr/bin/convert"
x, y = np.meshgrid(np.arange(W, dtype=np.int64), np.arange(H, dtype=np.int64))

# The pattern at 16 bits; 8-bit files hold it rounded to the nearest level, which is also
# what a 16-bit file must decode to.
R16 = x * 65535 // (W - 1)
G16 = y * 65535 // (H - 1)
B16 = (x + y) * 65535 // (W + H - 2)
A16 = 65535 - (x * y * 65535) // ((W - 1) * (H - 1))
GREY16 = x * 40000 // (W - 1) + y * 25535 // (H - 1)


def to8(v):
    return ((v + 128) // 257).astype(np.uint8)


RGB8 = np.dstack([to8(R16), to8(G16), to8(B16)])
A8 = to8(A16)
GREY8 = to8(GREY16)
INDEX = (x // 5 + 8 * (y // 3)).astype(np.uint8)  # 64 colours
PALETTE = np.array([[i * 4, 255 - i * 3, (i * 37) % 256] for i in range(64)], dtype=np.uint8)
TRNS = np.array([(i * 4 + 3) % 256 for i in range(64)], dtype=np.uint8)

rows = []
TOOL_IM = subprocess.run([CONVERT, "-version"], capture_output=True, text=True).stdout.split("\n")[0]
TOOL_PIL = "PIL %s (Debian python3-pil)" % PIL.__version__


def sha(a):
    return hashlib.sha256(np.ascontiguousarray(a).tobytes()).hexdigest()


def record(name, tool, command, expect, rgb=None, alpha=None, reference="-", notes=""):
    rows.append([name, tool, command, "-" if rgb is None else str(rgb.shape[1]),
                 "-" if rgb is None else str(rgb.shape[0]), expect,
                 "-" if rgb is None else sha(rgb), "-" if alpha is None else sha(alpha),
                 reference, notes])


def pnm(name, array, maxval):
    """Netpbm sources for ImageMagick: PGM, PPM, or PAM with alpha."""
    h, w = array.shape[:2]
    depth = 1 if array.ndim == 2 else array.shape[2]
    data = array.astype(">u2" if maxval > 255 else "u1").tobytes()
    if name.endswith(".pam"):
        tupl = {2: "GRAYSCALE_ALPHA", 4: "RGB_ALPHA"}[depth]
        head = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n" % (
            w, h, depth, maxval, tupl)
    else:
        head = "%s\n%d %d\n%d\n" % ("P5" if depth == 1 else "P6", w, h, maxval)
    with open(name, "wb") as f:
        f.write(head.encode() + data)


def im(name, args, expect, rgb, alpha=None, prefix="", notes=""):
    command = [CONVERT] + args + [prefix + name]
    subprocess.run(command, check=True)
    shown = "convert " + " ".join(shlex.quote(a) for a in args + [prefix + name])
    record(name, TOOL_IM, shown, expect, rgb, alpha, notes=notes)


def pil(name, code, save, expect, rgb, alpha=None, notes=""):
    save(name)
    record(name, TOOL_PIL, code, expect, rgb, alpha, notes=notes)


def derived(name, source, change, how, expect, notes=""):
    """A damaged copy of a file written above."""
    data = bytearray(open(source, "rb").read())
    data = change(data)
    open(name, "wb").write(bytes(data))
    record(name, "make-images.py", how, expect, notes=notes)


os.makedirs("src", exist_ok=True)
pnm("src/rgb8.ppm", RGB8, 255)
pnm("src/rgb16.ppm", np.dstack([R16, G16, B16]), 65535)
pnm("src/rgba8.pam", np.dstack([RGB8, A8]), 255)
pnm("src/rgba16.pam", np.dstack([R16, G16, B16, A16]), 65535)
pnm("src/grey8.pgm", GREY8, 255)
pnm("src/grey16.pgm", GREY16, 65535)

GREY_RGB = np.dstack([GREY8] * 3)
PAL_RGB = PALETTE[INDEX]
PAL_A = TRNS[INDEX]


def palette_image():
    image = Image.fromarray(INDEX, "P")
    image.putpalette(PALETTE.tobytes())
    return image


# PNG
im("png_grey8.png", ["src/grey8.pgm", "-define", "png:color-type=0", "-define", "png:bit-depth=8"],
   "LOAD", GREY_RGB)
im("png_grey16.png", ["src/grey16.pgm", "-define", "png:color-type=0", "-define", "png:bit-depth=16"],
   "LOAD", GREY_RGB)
pil("png_greyalpha8.png", "Image.fromarray(np.dstack([GREY8, A8]), 'LA').save(f)",
    lambda f: Image.fromarray(np.dstack([GREY8, A8]), "LA").save(f), "LOAD", GREY_RGB, A8)
pil("png_palette.png", "p = Image.fromarray(INDEX, 'P'); p.putpalette(PALETTE.tobytes()); p.save(f)",
    lambda f: palette_image().save(f), "LOAD", PAL_RGB)
pil("png_palette_trns.png", "p as for png_palette.png; p.save(f, transparency=TRNS.tobytes())",
    lambda f: palette_image().save(f, transparency=TRNS.tobytes()), "LOAD", PAL_RGB, PAL_A)
pil("png_rgb8.png", "Image.fromarray(RGB8).save(f)", lambda f: Image.fromarray(RGB8).save(f),
    "LOAD", RGB8)
im("png_rgb16.png", ["src/rgb16.ppm", "-depth", "16"], "LOAD", RGB8, prefix="png48:")
pil("png_rgba8.png", "Image.fromarray(np.dstack([RGB8, A8])).save(f)",
    lambda f: Image.fromarray(np.dstack([RGB8, A8])).save(f), "LOAD", RGB8, A8)
im("png_rgba16.png", ["src/rgba16.pam", "-depth", "16"], "LOAD", RGB8, A8, prefix="png64:")
im("png_rgb8_interlaced.png", ["src/rgb8.ppm", "-interlace", "PNG"], "LOAD", RGB8, prefix="png24:")
im("png_rgba16_interlaced.png", ["src/rgba16.pam", "-depth", "16", "-interlace", "PNG"], "LOAD",
   RGB8, A8, prefix="png64:")

# JPEG: lossy, so compared with the pattern (REFERENCE) within a tolerance
pil("jpeg_baseline.jpg", "Image.fromarray(RGB8).save(f, quality=95)",
    lambda f: Image.fromarray(RGB8).save(f, quality=95), "NEAR png_rgb8.png", RGB8)
im("jpeg_progressive.jpg", ["src/rgb8.ppm", "-quality", "95", "-interlace", "JPEG"],
   "NEAR png_rgb8.png", RGB8)
pil("jpeg_grey.jpg", "Image.fromarray(GREY8, 'L').save(f, quality=95)",
    lambda f: Image.fromarray(GREY8, "L").save(f, quality=95), "NEAR png_grey8.png", GREY_RGB)
im("jpeg_cmyk.jpg", ["src/rgb8.ppm", "-colorspace", "CMYK", "-quality", "95"], "NEAR png_rgb8.png",
   RGB8)

# TIFF
im("tiff_rgb8.tif", ["src/rgb8.ppm", "-compress", "lzw"], "LOAD", RGB8)
im("tiff_rgb16.tif", ["src/rgb16.ppm", "-depth", "16", "-compress", "zip"], "LOAD", RGB8)
pil("tiff_grey8.tif", "Image.fromarray(GREY8, 'L').save(f)",
    lambda f: Image.fromarray(GREY8, "L").save(f), "LOAD", GREY_RGB)
im("tiff_grey16.tif", ["src/grey16.pgm", "-depth", "16"], "LOAD", GREY_RGB)
im("tiff_rgb8_tiled.tif", ["src/rgb8.ppm", "-define", "tiff:tile-geometry=16x16"], "LOAD", RGB8)
im("tiff_rgba8.tif", ["src/rgba8.pam", "-define", "tiff:alpha=unassociated"], "LOAD", RGB8, A8)
im("tiff_rgba16_tiled.tif", ["src/rgba16.pam", "-depth", "16", "-define", "tiff:alpha=unassociated",
   "-define", "tiff:tile-geometry=16x16"], "LOAD", RGB8, A8)
pil("tiff_palette.tif", "p as for png_palette.png; p.save(f)", lambda f: palette_image().save(f),
    "LOAD", PAL_RGB)

# TGA: colour-mapped and grey
pil("tga_type1.tga", "p as for png_palette.png; p.save(f)", lambda f: palette_image().save(f),
    "LOAD", PAL_RGB)
pil("tga_type9.tga", "p as for png_palette.png; p.save(f, compression='tga_rle')",
    lambda f: palette_image().save(f, compression="tga_rle"), "LOAD", PAL_RGB)
pil("tga_type3.tga", "Image.fromarray(GREY8, 'L').save(f)",
    lambda f: Image.fromarray(GREY8, "L").save(f), "LOAD", GREY_RGB)
pil("tga_type11.tga", "Image.fromarray(GREY8, 'L').save(f, compression='tga_rle')",
    lambda f: Image.fromarray(GREY8, "L").save(f, compression="tga_rle"), "LOAD", GREY_RGB)
pil("tga_type11_alpha.tga",
    "Image.fromarray(np.dstack([GREY8, A8]), 'LA').save(f, compression='tga_rle')",
    lambda f: Image.fromarray(np.dstack([GREY8, A8]), "LA").save(f, compression="tga_rle"),
    "LOAD", GREY_RGB, A8)


# TGA files GIMP wrote, from the TGA folder next to this one: what PIL decodes them to.
for name in ["pillow_200x32_p_bl_rle.tga", "pillow_200x32_l_tl_raw.tga",
             "pillow_200x32_la_tl_rle.tga", "truevision_cbw8.tga"]:
    decoded = Image.open("../tga/" + name)
    rgb = np.asarray(decoded.convert("RGB"))
    alpha = np.asarray(decoded.getchannel("A")) if decoded.mode in ("LA", "RGBA") else None
    record("../tga/" + name, "see ../tga/MANIFEST.tsv",
           "hashes: Image.open(f).convert('RGB') and getchannel('A') by " + TOOL_PIL, "LOAD", rgb,
           alpha)


# Damaged and oversized files
def cut(size):
    return lambda d: d[:size]


def flip(offset):
    def change(d):
        d[offset] ^= 0xFF
        return d
    return change


def png_with_size(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body))
    return lambda d: bytearray(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                               chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def jpeg_with_size(width, height):
    def change(d):
        at = d.index(b"\xff\xc0") + 5  # SOF0: length, precision, then height and width
        d[at:at + 4] = struct.pack(">HH", height, width)
        return d
    return change


def tiff_with_size(width, height):
    def change(d):
        assert d[:2] == b"II"
        ifd = struct.unpack("<I", d[4:8])[0]
        count = struct.unpack("<H", d[ifd:ifd + 2])[0]
        for n in range(count):
            at = ifd + 2 + 12 * n
            tag, kind = struct.unpack("<HH", d[at:at + 4])
            if tag in (256, 257):
                value = width if tag == 256 else height
                d[at + 8:at + 12] = struct.pack("<I", value) if kind == 4 else struct.pack("<HH", value, 0)
        return d
    return change


png_size = os.path.getsize("png_rgb8.png")
derived("png_truncated.png", "png_rgb8.png", cut(png_size // 2),
        "head -c %d png_rgb8.png (half the file)" % (png_size // 2), "REFUSE corrupt")
derived("png_bad_crc.png", "png_rgb8.png", flip(png_size - 20),
        "png_rgb8.png with byte %d (in the image data) inverted" % (png_size - 20), "REFUSE corrupt")
derived("png_70000x16.png", "png_rgb8.png", png_with_size(70000, 16),
        "a PNG of one IHDR (70000x16, 8-bit RGB), one small IDAT and IEND, checksums right",
        "REFUSE too-large 65535")
derived("png_40000x16.png", "png_rgb8.png", png_with_size(40000, 16),
        "as png_70000x16.png with IHDR 40000x16", "REFUSE too-large 32767")
derived("png_20000x20000.png", "png_rgb8.png", png_with_size(20000, 20000),
        "as png_70000x16.png with IHDR 20000x20000", "REFUSE too-large bytes")
jpeg_size = os.path.getsize("jpeg_baseline.jpg")
derived("jpeg_truncated.jpg", "jpeg_baseline.jpg", cut(jpeg_size * 2 // 3),
        "head -c %d jpeg_baseline.jpg (two thirds of the file)" % (jpeg_size * 2 // 3),
        "REFUSE corrupt")
derived("jpeg_no_scan.jpg", "jpeg_baseline.jpg", lambda d: d[:d.index(b"\xff\xda")] + b"\xff\xd9",
        "jpeg_baseline.jpg up to its first scan, then an end marker", "REFUSE corrupt")
derived("jpeg_40000x16.jpg", "jpeg_baseline.jpg", jpeg_with_size(40000, 16),
        "jpeg_baseline.jpg with its frame header set to 40000x16", "REFUSE too-large 32767")
derived("jpeg_20000x20000.jpg", "jpeg_baseline.jpg", jpeg_with_size(20000, 20000),
        "jpeg_baseline.jpg with its frame header set to 20000x20000", "REFUSE too-large bytes")
tiff_size = os.path.getsize("tiff_rgb8.tif")
derived("tiff_truncated.tif", "tiff_grey8.tif", cut(400),
        "head -c 400 tiff_grey8.tif", "REFUSE corrupt")
derived("tiff_bad_ifd.tif", "tiff_rgb8.tif",
        lambda d: d[:4] + struct.pack("<I", 0x7FFFFFF0) + d[8:],
        "tiff_rgb8.tif with its first directory offset set to 0x7FFFFFF0", "REFUSE corrupt")
derived("tiff_70000x16.tif", "tiff_grey8.tif", tiff_with_size(70000, 16),
        "tiff_grey8.tif with ImageWidth 70000 and ImageLength 16", "REFUSE too-large 65535")
derived("tga_type1_index_past_map.tga", "tga_type1.tga",
        lambda d: d[:5] + struct.pack("<H", 40) + d[7:],
        "tga_type1.tga with its colour-map length set to 40: indices reach 63, and the map's last 24 entries are now read as pixels", "REFUSE corrupt")
derived("tga_type3_truncated.tga", "tga_type3.tga", cut(500), "head -c 500 tga_type3.tga",
        "REFUSE corrupt")
derived("tga_type9_40000x16.tga", "tga_type9.tga",
        lambda d: d[:12] + struct.pack("<HH", 40000, 16) + d[16:],
        "tga_type9.tga with width 40000 and height 16", "REFUSE too-large 32767")

for name in os.listdir("src"):
    os.remove(os.path.join("src", name))
os.rmdir("src")

header = ["file", "tool", "command", "width", "height", "expect", "rgb_sha256", "alpha_sha256",
          "reference", "notes"]
with open("MANIFEST.tsv", "w") as out:
    out.write("\t".join(header) + "\n")
    for row in rows:
        out.write("\t".join(row) + "\n")
