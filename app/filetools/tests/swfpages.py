#!/usr/bin/python3
"""Reads a page converter's SWF with python3-yaswfp and prints, one fact a
line:

  signature CWS|FWS
  version N
  frame XMIN XMAX YMIN YMAX     the stage in twips
  framecount N                  the header's frame count
  showframes N                  ShowFrame tags
  bitmaps N                     DefineBitsJPEG2 tags

With --embedded OUTER in place of the SWF, the SWF read is the document
that the viewer file OUTER carries in its DefineBinaryData tag with id 47,
after a first line

  stage XMIN XMAX YMIN YMAX     the viewer's stage in twips

With PDF and PAGE (from 1) it also compares the bitmap shown on frame PAGE
with poppler's pdftoppm of that page at the bitmap's pixel size:

  size W H                      the bitmap's pixels
  diff R G B                    mean absolute difference per channel (0-255)

Exits 1 when yaswfp cannot read the file.
"""
import io
import subprocess
import sys
import tempfile

from yaswfp import swfparser


def bitmap_of_frame(tags, frame):
    """The JPEG bytes of the bitmap defined on frame `frame` (from 1)."""
    shown = 1
    for t in tags:
        if t.name == "ShowFrame":
            shown += 1
        elif t.name == "DefineBitsJPEG2" and shown == frame:
            data = t.ImageData
            return b"\xff\xd8" + data + (b"" if data.endswith(b"\xff\xd9") else b"\xff\xd9")
    return None


def compare(jpeg, pdf, page):
    from PIL import Image, ImageChops, ImageStat
    ours = Image.open(io.BytesIO(jpeg)).convert("RGB")
    w, h = ours.size
    print("size", w, h)
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(["pdftoppm", "-png", "-r", "144", "-f", str(page), "-l", str(page),
                        "-scale-to-x", str(w), "-scale-to-y", str(h), "-singlefile", pdf,
                        d + "/ref"], check=True)
        ref = Image.open(d + "/ref.png").convert("RGB")
    if ref.size != ours.size:
        ref = ref.resize(ours.size)
    diff = ImageStat.Stat(ImageChops.difference(ours, ref)).mean
    print("diff", *("%.2f" % v for v in diff))


def parse(path):
    try:
        return swfparser.parsefile(path)
    except Exception as e:  # noqa: BLE001 - any parse failure is the answer
        print("error", e)
        sys.exit(1)


def embedded(outer, into):
    """Writes the document of the viewer `outer` into the file `into`."""
    v = parse(outer)
    print("stage", *v.header.FrameSize)
    for t in v.tags:
        raw = getattr(t, "raw_payload", b"")
        if t.name == "DefineBinaryData" and raw[:2] == (47).to_bytes(2, "little"):
            with open(into, "wb") as f:
                f.write(raw[6:])
            return
    print("error no DefineBinaryData with id 47")
    sys.exit(1)


def main():
    args = sys.argv[1:]
    with tempfile.TemporaryDirectory() as d:
        if args[0] == "--embedded":
            embedded(args[1], d + "/doc.swf")
            args = [d + "/doc.swf"] + args[2:]
        report(args)


def report(args):
    p = parse(args[0])
    h = p.header
    print("signature", h.Signature)
    print("version", h.Version)
    print("frame", *h.FrameSize)
    print("framecount", h.FrameCount)
    names = [t.name for t in p.tags]
    # A tag that yaswfp knows but could not read within its length.
    failing = [t.name for t in p.tags if type(t).__name__ == "FailingObject"]
    if failing or any(n.startswith("Unspecified") for n in names):
        print("error malformed tags", *failing)
        sys.exit(1)
    print("showframes", names.count("ShowFrame"))
    print("bitmaps", names.count("DefineBitsJPEG2"))
    if len(args) > 2:
        jpeg = bitmap_of_frame(p.tags, int(args[2]))
        if jpeg is None:
            print("error no bitmap on frame", args[2])
            sys.exit(1)
        compare(jpeg, args[1], int(args[2]))


if __name__ == "__main__":
    main()
