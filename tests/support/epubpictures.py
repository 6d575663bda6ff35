#!/usr/bin/python3
"""The pictures of EPUB books that a reader should never be shown.

usage: epubpictures.py BOOK.epub...

Prints one line for each picture of the books (the entries under
OEBPS/image/) that is all one colour (no channel of its pixels varies by
more than a JPEG's noise, 8 of 255) or larger than 4 megapixels:

  BOOK ENTRY WIDTHxHEIGHT one-colour|too-large

and ends with "PICTURES N", the number of pictures looked at. Exits with 1
when a book cannot be read.
"""
import io
import sys
import zipfile

from PIL import Image

NOISE = 8
MOST_PIXELS = 4_000_000


def main():
    count = 0
    for book in sys.argv[1:]:
        try:
            z = zipfile.ZipFile(book)
        except (OSError, zipfile.BadZipFile) as e:
            print("%s: %s" % (book, e))
            return 1
        for name in z.namelist():
            if not name.startswith("OEBPS/image/") or name.endswith("/"):
                continue
            count += 1
            im = Image.open(io.BytesIO(z.read(name)))
            w, h = im.size
            faults = []
            if w * h > MOST_PIXELS:
                faults.append("too-large")
            if all(hi - lo <= NOISE for lo, hi in im.convert("RGB").getextrema()):
                faults.append("one-colour")
            for f in faults:
                print("%s %s %dx%d %s" % (book, name, w, h, f))
    print("PICTURES %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
