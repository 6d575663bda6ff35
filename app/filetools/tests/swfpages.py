#!/usr/bin/python3
"""Reads a page converter's SWF with python3-yaswfp and prints, one fact a
line:

  signature CWS|FWS
  version N
  frame XMIN XMAX YMIN YMAX     the stage in twips
  framecount N                  the header's frame count
  showframes N                  ShowFrame tags
  bitmaps N                     DefineBitsJPEG2 tags
  shapes N                      DefineShape tags
  outlines N                    of them, those whose edges close a path
                                that spans exactly the shape's bounds
  shape XMIN XMAX YMIN YMAX     the first shape's bounds in twips
  fill X Y SX SY                the first shape's bitmap matrix: its
                                translation in twips, its scale in twips a
                                pixel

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


def outline_fits(shape):
    """Whether the shape's edges, from its move to, close a path whose
    extremes are the shape's bounds."""
    x = y = 0
    start = None
    xs, ys = [], []
    for r in shape.Shapes.ShapeRecords:
        if r.name == "StyleChangeRecord":
            if getattr(r, "StateMoveTo", 0):
                x, y = r.MoveDeltaX, r.MoveDeltaY
                start = (x, y)
                xs.append(x)
                ys.append(y)
            continue
        if r.name == "StraightEdgeRecord":
            x += getattr(r, "DeltaX", 0) or 0
            y += getattr(r, "DeltaY", 0) or 0
        else:
            x += r.ControlDeltaX + r.AnchorDeltaX
            y += r.ControlDeltaY + r.AnchorDeltaY
        xs.append(x)
        ys.append(y)
    return start == (x, y) and (min(xs), max(xs), min(ys), max(ys)) == tuple(shape.ShapeBounds)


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
    shapes = [t for t in p.tags if t.name == "DefineShape"]
    print("shapes", len(shapes))
    print("outlines", sum(1 for t in shapes if outline_fits(t)))
    if shapes:
        print("shape", *shapes[0].ShapeBounds)
        m = shapes[0].Shapes.FillStyles.FillStyles[0].BitmapMatrix
        print("fill", m.TranslateX, m.TranslateY, "%.4f" % (m.ScaleX / 65536), "%.4f" % (m.ScaleY / 65536))
    if len(args) > 2:
        jpeg = bitmap_of_frame(p.tags, int(args[2]))
        if jpeg is None:
            print("error no bitmap on frame", args[2])
            sys.exit(1)
        compare(jpeg, args[1], int(args[2]))


if __name__ == "__main__":
    main()
