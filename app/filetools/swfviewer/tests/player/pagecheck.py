#!/usr/bin/python3
"""Pixel oracles of the SWF player test, on PNG files.

  pagecheck.py diff SHOT.png X Y REFERENCE.png
      the mean absolute difference per channel (the largest of R, G and B,
      in 0..255) between REFERENCE and the part of SHOT of the same size at
      X, Y
  pagecheck.py read SHOT.png X Y W H
      the text tesseract reads in that part of SHOT, as one line
"""
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageStat

# Small text is read far better at four times its size.
OCR_SCALE = 4


def crop(shot, x, y, w, h):
    return Image.open(shot).convert("RGB").crop((x, y, x + w, y + h))


def main():
    if sys.argv[1] == "diff":
        shot, x, y, ref = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
        reference = Image.open(ref).convert("RGB")
        part = crop(shot, x, y, *reference.size)
        print("%.3f" % max(ImageStat.Stat(ImageChops.difference(part, reference)).mean))
    elif sys.argv[1] == "read":
        shot, x, y, w, h = sys.argv[2], *map(int, sys.argv[3:7])
        part = crop(shot, x, y, w, h)
        part = part.resize((w * OCR_SCALE, h * OCR_SCALE), Image.LANCZOS).convert("L")
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            part.save(f.name)
            # One thread: OpenMP's waiting threads slow recognition down on
            # a busy machine.
            text = subprocess.run(["tesseract", f.name, "-", "--psm", "7"], capture_output=True,
                                  text=True, env={"OMP_THREAD_LIMIT": "1", "PATH": "/usr/bin:/bin"}).stdout
        print(" ".join(text.split()))
    else:
        sys.exit("usage: pagecheck.py diff|read ...")


main()
