#!/usr/bin/python3
"""Phone-photo fixtures of the to-PDF tests: JPEG files stored sideways,
upside down or mirrored, with the Exif orientation that shows them upright.

usage: photofixtures.py OUTDIR

Writes exif1.jpg to exif8.jpg into OUTDIR and prints their names, one a
line. Upright, each is the same 120 x 80 picture of four coloured quarters
(red top left, green top right, blue bottom left, yellow bottom right), so
that any wrong turn or mirror shows; stored, orientations 5 to 8 are 80 x
120.
"""
import os
import sys

from PIL import Image

QUARTERS = ((220, 30, 30), (30, 200, 30), (30, 30, 220), (230, 210, 20))

# The transposition that turns the upright picture into what a camera of
# each orientation stores (the inverse of the one that shows it upright).
STORED = {
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def upright():
    picture = Image.new("RGB", (120, 80))
    for i, colour in enumerate(QUARTERS):
        picture.paste(colour, (60 * (i % 2), 40 * (i // 2), 60 * (i % 2) + 60, 40 * (i // 2) + 40))
    return picture


def photo(orientation):
    """The JPEG bytes of the upright picture stored with `orientation`."""
    import io
    stored = upright()
    if orientation in STORED:
        stored = stored.transpose(STORED[orientation])
    exif = Image.Exif()
    exif[0x0112] = orientation
    out = io.BytesIO()
    stored.save(out, "JPEG", quality=95, exif=exif.tobytes())
    return out.getvalue()


def main(out):
    os.makedirs(out, exist_ok=True)
    for orientation in range(1, 9):
        name = "exif%d.jpg" % orientation
        with open(os.path.join(out, name), "wb") as f:
            f.write(photo(orientation))
        print(name)


if __name__ == "__main__":
    main(sys.argv[1])
