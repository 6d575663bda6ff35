#!/usr/bin/python3
"""Checks that the JPEG photos of a PDF's first page stand upright and are
embedded unchanged.

usage: uprightcheck.py PDF JPEG...

The page is drawn by MuPDF (mutool draw) at one pixel a point (poppler
widens a picture by a pixel at its edges; MuPDF keeps its extent); the photos,
one below the other on a white page, are found as the bands of rows that
hold colour. Each must have the size and the pixels (within JPEG's
tolerance) of its JPEG file turned upright by PIL's reading of the Exif
orientation. pdfimages -j must give back each file's bytes unchanged, in
order. Exit 0 when all holds, 1 with the first difference otherwise.
"""
import glob
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageOps

# The largest mean difference of a channel between the drawn photo and
# PIL's decoding of the file: the two JPEG decoders differ by a few units
# at most, a wrong turn or mirror by about a hundred.
MEAN_TOLERANCE = 8


def bands(page):
    """The boxes (left, top, right, bottom) of the runs of rows that hold a
    pixel other than white, top to bottom."""
    width, height = page.size
    px = page.load()
    boxes = []
    top = None
    left, right = width, -1
    for y in range(height + 1):
        row = [x for x in range(width) if min(px[x, y]) < 235] if y < height else []
        if row:
            top = y if top is None else top
            left, right = min(left, row[0]), max(right, row[-1])
        elif top is not None:
            boxes.append((left, top, right + 1, y))
            top, left, right = None, width, -1
    return boxes


def mean_difference(a, b):
    pa, pb = a.load(), b.load()
    total = 0
    for y in range(a.size[1]):
        for x in range(a.size[0]):
            total += sum(abs(p - q) for p, q in zip(pa[x, y], pb[x, y]))
    return total / (3 * a.size[0] * a.size[1])


def main(pdf, jpegs):
    drawn = subprocess.run(["mutool", "draw", "-q", "-r", "72", "-F", "png", "-o", "-", pdf, "1"],
                           check=True, capture_output=True).stdout
    page = Image.open(io.BytesIO(drawn)).convert("RGB")
    boxes = bands(page)
    if len(boxes) != len(jpegs):
        print("%d photos drawn (%s), expected %d" % (len(boxes), boxes, len(jpegs)))
        return 1
    for box, path in zip(boxes, jpegs):
        want = ImageOps.exif_transpose(Image.open(path)).convert("RGB")
        got = page.crop(box)
        if got.size != want.size:
            print("%s: drawn %dx%d at %s, upright it is %dx%d" % (path, *got.size, box[:2], *want.size))
            return 1
        diff = mean_difference(got, want)
        if diff > MEAN_TOLERANCE:
            print("%s: drawn differently from upright (mean difference %.1f)" % (path, diff))
            return 1
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdfimages", "-j", pdf, os.path.join(tmp, "i")], check=True)
        embedded = sorted(glob.glob(os.path.join(tmp, "i-*")))
        if len(embedded) != len(jpegs):
            print("%d images embedded, expected %d" % (len(embedded), len(jpegs)))
            return 1
        for got, path in zip(embedded, jpegs):
            with open(got, "rb") as a, open(path, "rb") as b:
                if a.read() != b.read():
                    print("%s: the embedded bytes differ from the file" % path)
                    return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
