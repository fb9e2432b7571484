#!/usr/bin/python3
"""How does a filter fitted to the analytic scene itself compare with today's tools?

    bench/projection-fitted-filter.py FOLDER [PHASES]

FOLDER is one size's folder left by bench/projection-vs-tools.sh (for example
out/release/projection-vs-tools/w4096): pano.jpg, direct_1.ppm, nona_1.ppm and ours_1.ppm.

Face 1 is where the fine stripes are, and the faces around the horizon carry nearly all of
every tool's squared error. For each of PHASES x PHASES sub-pixel phases (default 8) this
fits, by least squares, the 8 x 8 filter from the panorama's pixels to the directly rendered
face on one half of the face, and scores it on the other half, both ways round. Such a
filter has learnt the scene, which no resampling filter can; it is a yardstick for how much
a better linear filter might gain, not a bound. Every tool is scored on the same pixels:
those within 0.9 of the face's centre, away from the edges where each tool treats the tile
borders its own way.
"""
import sys

import numpy as np
from PIL import Image

RADIUS = 4  # taps from -3 to +4 on each axis
REACH = 0.9


def load(path):
    try:
        return np.asarray(Image.open(path).convert("RGB")).astype(np.float64)
    except OSError as error:
        sys.exit(f"projection-fitted-filter: cannot read {path} ({error}); "
                 "run bench/projection-vs-tools.sh first and give one of its size folders")


def picture_of_tiled_face(stored):
    """The picture inside a stored face's tile borders, as the cube build reads it."""
    tile = stored.shape[0] // 4
    inner = [i for i in range(stored.shape[0]) if i % tile not in (0, tile - 1)]
    return stored[np.ix_(inner, inner)]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    phases = 8
    if len(sys.argv) == 3:
        if not sys.argv[2].isdigit() or not 1 <= int(sys.argv[2]) <= 32:
            sys.exit("projection-fitted-filter: PHASES is a whole number from 1 to 32")
        phases = int(sys.argv[2])
    pano = load(f"{folder}/pano.jpg")
    height, width, _ = pano.shape
    direct = load(f"{folder}/direct_1.ppm")
    side = direct.shape[0]
    nona = load(f"{folder}/nona_1.ppm")
    ours = picture_of_tiled_face(load(f"{folder}/ours_1.ppm"))
    if nona.shape != direct.shape or ours.shape != direct.shape:
        sys.exit("projection-fitted-filter: the faces in the folder are not all of one size; "
                 "run bench/projection-vs-tools.sh again")

    # Where each face pixel looks in the panorama, as the cube geometry defines face 1.
    centres = (np.arange(side) + 0.5) / side * 2 - 1
    kept = np.where(np.abs(centres) < REACH)[0]
    u, v = np.meshgrid(centres[kept], centres[kept])
    longitude = np.arctan2(u, 1.0)
    latitude = np.arctan2(-v, np.hypot(u, 1.0))
    x = (longitude + np.pi) / (2 * np.pi) * width - 0.5
    y = (np.pi / 2 - latitude) / np.pi * height - 0.5
    column, row = np.floor(x).astype(int).ravel(), np.floor(y).astype(int).ravel()
    phase = (np.minimum(((x.ravel() - column) * phases).astype(int), phases - 1) * phases +
             np.minimum(((y.ravel() - row) * phases).astype(int), phases - 1))
    half = (u >= 0).ravel()
    truth = direct[np.ix_(kept, kept)].reshape(-1, 3)
    offsets = np.arange(-RADIUS + 1, RADIUS + 1)

    fitted = np.zeros_like(truth)
    for p in range(phases * phases):
        pixels = np.where(phase == p)[0]
        taps = pano[row[pixels, None, None] + offsets[None, :, None],
                    column[pixels, None, None] + offsets[None, None, :]]
        # One equation per pixel and channel: the same filter serves red, green and blue.
        a = taps.reshape(len(pixels), -1, 3).transpose(0, 2, 1).reshape(len(pixels) * 3, -1)
        a = np.hstack([a, np.ones((len(a), 1))])
        b = truth[pixels].ravel()
        side_of = np.repeat(half[pixels], 3)
        out = np.zeros(len(b))
        for held_out in (False, True):
            weights, *_ = np.linalg.lstsq(a[side_of != held_out], b[side_of != held_out],
                                          rcond=None)
            out[side_of == held_out] = a[side_of == held_out] @ weights
        fitted[pixels] = out.reshape(-1, 3)
    fitted = np.clip(np.round(fitted), 0, 255)

    def psnr(face):
        return 10 * np.log10(255 ** 2 / np.mean((face.reshape(-1, 3) - truth) ** 2))

    print(f"face 1 within {REACH} of its centre, {len(kept)}^2 pixels, PSNR (dB):")
    print(f"  nona                                  {psnr(nona[np.ix_(kept, kept)]):6.2f}")
    print(f"  panomix                               {psnr(ours[np.ix_(kept, kept)]):6.2f}")
    print(f"  least-squares filter, {phases}x{phases} phases     {psnr(fitted):6.2f}")


if __name__ == "__main__":
    main()
