#!/usr/bin/python3
"""Small PDF fixtures for the engine's tests, made with reportlab.

usage: pdfgen.py OUTDIR KIND[:NAME] ...

Kinds:
  pages<N>    N pages, each with the line "Page K of N" and a paragraph
  tagged<N>   N pages of words that name the file, page, line and place
              ("NAMEp2l3w4"): no word is shared with another file
  pictures    2 pages; page 1 holds two pictures with a line of text between
              them, page 2 one picture
  blank       one empty page
  zero        a zero-byte file
  notpdf      a text file
  truncated   the first half of a 3-page PDF
  badpicture  one page: a line, a picture whose JPEG 2000 data is damaged,
              another line
  liarcount   one real page under a page tree whose /Count says 10^9
  negcount    one real page under a page tree whose /Count says -1
  liarform    the same with a form (AcroForm with a field)
  outsidekids one real page; the page tree also lists objects 99 and 4000,
              which the file's table does not hold
  hugejpeg    one page with a JPEG whose header claims 65535 x 65535 pixels
  hugeinline  one page with an inline image claiming 65535 x 65535 RGB
              pixels, given a few bytes, between two lines of text
  hugeinlineflate the same, its data Flate compressed
  hugeinlineindexed the same with 20000 x 20000 pixels in an RGB palette
              (a third of the memory budget as indices, past it once in
              colour), Flate compressed
  inlinepicture the same with a red inline image of 2 x 2 pixels that fits
  hugejpegrgb the same as hugejpeg with three components, its /Width and
              /Height saying 16 x 16
  liarjpeg    the same with an RGB JPEG of 7300 x 7600 pixels whose data
              is 4 bytes (start and end of image, no frame)
  bigpicture  the same with a real RGB JPEG of 3000 x 2000 pixels (6
              megapixels, a gradient)
  maskedpictures one page: two white pictures in ICC-based RGB, each with
              a soft mask (a disc), over a dark rectangle, between lines
  hatch       one page: 41 small squares filled with a tiling pattern whose
              cell (18 x 17 points) is a picture of a diagonal line, each
              square within a cell or two, and two pictures
  hugeflate   one page with a Flate picture claiming 65535 x 65535 RGB pixels
              (a few hundred bytes) between two lines of text
  hugejbig2   the same with a JBIG2 picture (one MMR-coded generic region)
              claiming 65535 x 65535 pixels
  jbig2       the same with a JBIG2 picture of 64 x 48 pixels, black from
              x = 8 to 56 on every row
  manywords   one page of 1500 x 1500 points holding 60,000 short words
              strewn over it: seconds of page analysis
  manywords<N> N such pages
  slowpages<N> N pages of 1500 x 1500 points, each filled 4,000 times with
              page-wide curved shapes: seconds to draw at 96 dpi
  longcontent one page whose content stream (1.2 GB, compressed to 3 MB)
              changes the graphics state 49 million times and draws
              nothing: tens of seconds to read, without one drawing call
  type3       lines in Type 3 fonts whose size is not the size their glyphs
              are drawn at: glyphs a hundred units high under a unit
              FontMatrix set at size 0.15 (drawn 15 points high); a font of
              the usual FontMatrix at size 0.3 in a text matrix scaled 40
              times; a printer driver's bitmap font (FontMatrix 0.012,
              flipped) at size 10; glyphs a tenth of an em high at size 120
              (drawn 12 points high)
  swfpages    3 pages of what a page converter draws: A4 with text, a
              photo-like picture and a vector drawing; A4 with a vector
              drawing and a line; landscape A4 with text
  a0page      one A0 page (2384 x 3370 points) covered edge to edge by a
              grid of coloured cells, with a line of text
  bannerpage  the same on a banner of 4000 x 400 points
  noisepages<N> N A4 pages each covered by the same picture of random
              noise: an SWF of about a megabyte a page
  pageloop    one page that is its own /Parent, with no box: it is counted,
              but no reader finds its size
  toomanypages 40,000 small pages sharing one content stream
  directkids  2 pages written into the kids of the page tree's root rather
              than as objects of their own: 400 x 300 points, then one with
              no box anywhere (Letter to every reader)
Each file is written as OUTDIR/NAME.pdf (NAME defaults to the kind).
"""
import io
import math
import os
import random
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas


def pages(path, n):
    c = canvas.Canvas(path, pagesize=A4)
    for k in range(1, n + 1):
        c.setFont("Helvetica", 14)
        c.drawString(72, 760, "Page %d of %d" % (k, n))
        c.setFont("Helvetica", 11)
        y = 720
        for line in range(8):
            c.drawString(72, y, "Line %d of page %d with some words in it." % (line + 1, k))
            y -= 16
        c.showPage()
    c.save()


def tagged(path, n):
    name = os.path.splitext(os.path.basename(path))[0]
    c = canvas.Canvas(path, pagesize=A4)
    for k in range(1, n + 1):
        c.setFont("Helvetica", 11)
        for line in range(1, 7):
            c.drawString(72, 780 - 18 * line,
                         " ".join("%sp%dl%dw%d" % (name, k, line, w) for w in range(1, 6)))
        c.showPage()
    c.save()


def picture(w, h, colour):
    from PIL import Image
    img = Image.new("RGB", (w, h), colour)
    for x in range(w):
        img.putpixel((x, x * h // w), (0, 0, 0))
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    buf.seek(0)
    return ImageReader(buf)


def pictures(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.drawImage(picture(120, 80, (200, 30, 30)), 72, 600, width=240, height=160)
    c.setFont("Helvetica", 12)
    c.drawString(72, 560, "A line of text between two pictures.")
    c.drawImage(picture(90, 90, (30, 30, 200)), 72, 380, width=150, height=150)
    c.showPage()
    c.drawImage(picture(60, 40, (30, 160, 30)), 100, 500, width=300, height=200)
    c.showPage()
    c.save()


def photo(w, h):
    """A picture of smooth colour gradients with a dark disc, as photos have."""
    from PIL import Image
    img = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            inside = (x - w / 2) ** 2 + (y - h / 2) ** 2 < (h / 4) ** 2
            img.putpixel((x, y), (40, 40, 60) if inside else
                         (255 * x // w, 255 * y // h, 128 + 127 * (x + y) // (w + h)))
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    buf.seek(0)
    return ImageReader(buf)


def drawing(c, x, y):
    """Filled and stroked shapes: a rectangle, a circle, a curve, a star."""
    c.setStrokeColorRGB(0.1, 0.2, 0.7)
    c.setLineWidth(3)
    c.setFillColorRGB(0.9, 0.7, 0.1)
    c.rect(x, y, 160, 100, stroke=1, fill=1)
    c.setFillColorRGB(0.2, 0.6, 0.3)
    c.circle(x + 260, y + 50, 50, stroke=1, fill=1)
    p = c.beginPath()
    p.moveTo(x, y - 40)
    p.curveTo(x + 100, y - 140, x + 200, y + 60, x + 330, y - 60)
    c.drawPath(p, stroke=1, fill=0)
    c.setFillColorRGB(0.8, 0.1, 0.1)
    star = c.beginPath()
    for k in range(10):
        r = 50 if k % 2 == 0 else 20
        a = math.pi / 2 + k * math.pi / 5
        (star.moveTo if k == 0 else star.lineTo)(x + 420 + r * math.cos(a), y + 50 + r * math.sin(a))
    star.close()
    c.drawPath(star, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)


def swfpages(path):
    from reportlab.lib.pagesizes import landscape
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Helvetica-Bold", 20)
    c.drawString(72, 780, "Page one: text, a picture, a drawing")
    c.setFont("Times-Roman", 12)
    for line in range(6):
        c.drawString(72, 750 - 16 * line,
                     "Line %d of running text in a serif face, to be read at 200%%." % (line + 1))
    c.drawImage(photo(200, 140), 72, 430, width=300, height=210)
    drawing(c, 72, 220)
    c.showPage()
    c.setFont("Helvetica", 14)
    c.drawString(72, 780, "Page two: a drawing")
    drawing(c, 60, 500)
    c.showPage()
    c.setPageSize(landscape(A4))
    c.setFont("Helvetica", 16)
    c.drawString(72, 520, "Page three: a landscape page of text")
    c.showPage()
    c.save()


def large_page(path, w, h):
    """One page of w x h points covered by a grid of coloured cells, so
    that a page drawn blank (or cut off) differs everywhere, and a line of
    text across it."""
    c = canvas.Canvas(path, pagesize=(w, h))
    columns, rows = 16, max(2, round(16 * h / w))
    colours = ((0.85, 0.2, 0.2), (0.2, 0.55, 0.85), (0.95, 0.8, 0.2), (0.3, 0.7, 0.35))
    for i in range(columns):
        for j in range(rows):
            c.setFillColorRGB(*colours[(i + 2 * j) % len(colours)])
            c.rect(i * w / columns, j * h / rows, w / columns, h / rows, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)
    size = min(w, h) / 8
    c.setFont("Helvetica-Bold", size)
    c.drawString(size, h / 2, "A page of %g x %g points" % (w, h))
    c.showPage()
    c.save()


def noisepages(path, n):
    from PIL import Image
    rnd = random.Random(7)
    w, h = 1191, 1684
    noise = Image.frombytes("RGB", (w, h), rnd.randbytes(w * h * 3))
    buf = io.BytesIO()
    noise.save(buf, "JPEG", quality=95)
    buf.seek(0)
    picture = ImageReader(buf)
    c = canvas.Canvas(path, pagesize=A4)
    for _ in range(n):
        c.drawImage(picture, 0, 0, width=A4[0], height=A4[1])
        c.showPage()
    c.save()


def pageloop(path):
    data = b"BT /F1 24 Tf 72 700 Td (A page of its own) Tj ET"
    write_objects(path, [b"<< /Type /Catalog /Pages 2 0 R >>",
                         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         b"<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>",
                         b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"])


def toomanypages(path, n=40000):
    data = b"BT /F1 24 Tf 72 700 Td (A page) Tj ET"
    write_objects(path, [b"<< /Type /Catalog /Pages 2 0 R >>",
                         b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (4 + k) for k in range(n)) +
                         b"] /Count %d /MediaBox [0 0 200 100] >>" % n,
                         b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"] +
                  [b"<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>"] * n)


def directkids(path):
    def content(text):
        data = b"BT /F1 24 Tf 40 100 Td (" + text + b") Tj ET"
        return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    resources = b"/Resources << /Font << /F1 3 0 R >> >>"
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Count 2 /Kids ["
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] " + resources + b" /Contents 4 0 R >> "
        b"<< /Type /Page /Parent 2 0 R " + resources + b" /Contents 5 0 R >>] >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        content(b"Page one"),
        content(b"Page two"),
    ])


def blank(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.showPage()
    c.save()


def write_objects(path, objs):
    """Writes `objs` (dictionary and stream bodies) as objects 1, 2, ... of a
    PDF with a cross-reference table; object 1 is the catalog."""
    # Joined once at the end: appending to one buffer takes minutes for a
    # file of many thousand objects.
    parts, offsets, at = [b"%PDF-1.4\n"], [], len(b"%PDF-1.4\n")
    for i, o in enumerate(objs):
        part = b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
        offsets.append(at)
        parts.append(part)
        at += len(part)
    parts.append(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1))
    parts += [b"%010d 00000 n \n" % o for o in offsets]
    parts.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, at))
    with open(path, "wb") as f:
        f.write(b"".join(parts))


def type3_font(units, matrix, text, first_object):
    """A Type 3 font (dictionary and its objects, numbered from
    `first_object` on) whose glyphs, one for each character of `text` but
    the space, are boxes in a glyph space of `units` units to the em, mapped
    to text space by the FontMatrix `matrix` (a, d); the glyphs carry their
    characters' names, so that readers know their text (letters, "." and
    ",")."""
    chars = sorted(set(text) - {" "})
    names = {ch: {".": b"period", ",": b"comma"}.get(ch, ch.encode()) for ch in chars}
    advance = int(units * 0.6)
    # The space draws nothing.
    space = b"%d 0 0 0 0 0 d1" % (units * 3 // 10)
    procs = b"/space %d 0 R " % (first_object + 1)
    objs = [b"<< /Length %d >>\nstream\n" % len(space) + space + b"\nendstream"]
    for i, ch in enumerate(chars, 1):
        body = b"%d 0 0 0 %d %d d1 %d 0 %d %d re f" % (advance, advance, int(units * 0.7),
                                                      units // 20, advance - units // 10,
                                                      int(units * 0.7))
        procs += b"/%s %d 0 R " % (names[ch], first_object + 1 + i)
        objs.append(b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream")
    widths = b" ".join(b"%d" % (units * 3 // 10 if code == 32 else advance if chr(code) in chars else 0)
                       for code in range(32, 127))
    differences = b"32 /space " + b" ".join(b"%d /%s" % (ord(ch), names[ch]) for ch in chars)
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 %d %d] /FontMatrix [%g 0 0 %g 0 0]"
            b" /CharProcs %d 0 R /Encoding << /Type /Encoding /Differences [%s] >>"
            b" /FirstChar 32 /LastChar 126 /Widths [%s] >>"
            % (advance, units, matrix[0], matrix[1], first_object, differences, widths))
    return font, [b"<< " + procs + b">>"] + objs


TYPE3_LINES = (
    # FontMatrix (a, d), glyph units to the em, size, text matrix scale, lines
    ((1, 1), 100, 0.15, 1, ("Glyphs a hundred units high", "drawn at a tiny size read",
                            "as words on their lines.")),
    ((0.001, 0.001), 1000, 0.3, 40, ("A tiny size in a large", "text matrix reads the same.")),
    ((0.012, -0.012), 83, 10, 1, ("Bitmap fonts of a printer", "driver keep their size.")),
    ((0.0001, 0.0001), 1000, 120, 1, ("Glyphs a tenth of their size", "are set at a size ten times theirs.")),
)


def type3_lines(path):
    """One page of TYPE3_LINES, each font /T1, /T2, ... for its lines."""
    content = []
    fonts = []
    extra = []
    y = 720
    for n, (matrix, units, size, scale, lines) in enumerate(TYPE3_LINES, 1):
        # The font's objects follow the catalog, the page tree, the page,
        # its content and the fonts before it.
        first = 4 + len(TYPE3_LINES) + len(extra) + 1
        font, objs = type3_font(units, matrix, "".join(lines), first)
        fonts.append(font)
        extra += objs
        flip = -1 if matrix[1] < 0 else 1
        for line in lines:
            content.append(b"BT /T%d %g Tf %g 0 0 %g 72 %d Tm (%s) Tj ET"
                           % (n, size, scale, flip * scale, y, line.encode()))
            y -= 22
        y -= 30
    data = b"\n".join(content)
    names = b" ".join(b"/T%d %d 0 R" % (n, 4 + n) for n in range(1, len(fonts) + 1))
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << " + names + b" >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ] + fonts + extra)


def raw_pdf(path, content, xobject=None, count=1, form=False, kids=b""):
    """A one-page PDF written by hand: the page draws `content` with
    Helvetica as /F1 and `xobject` (dictionary entries, stream data) as
    /Im1; the page tree claims `count` pages and lists `kids` after the
    page."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R %s>>" % (b"/AcroForm << /Fields [5 0 R] >> " if form else b""),
            b"<< /Type /Pages /Kids [3 0 R%s] /Count %d >>" % (kids, count),
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
            b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    entries, data = xobject or (b"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                b"\x80")
    objs.append(b"<< /Type /XObject /Subtype /Image " + entries +
                b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    write_objects(path, objs)


LINES = (b"BT /F1 20 Tf 72 700 Td (A line above the picture.) Tj ET "
         b"q 200 0 0 150 72 450 cm /Im1 Do Q "
         b"BT /F1 20 Tf 72 300 Td (A line below the picture.) Tj ET")


def badpicture(path):
    raw_pdf(path, LINES, (b"/Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                          b"/Filter /JPXDecode", b"\x00\x00\x00\x0cjP  " + b"\x01" * 50))


def liarcount(path):
    raw_pdf(path, LINES, None, count=10 ** 9)


def negcount(path):
    raw_pdf(path, LINES, None, count=-1)


def outsidekids(path):
    raw_pdf(path, LINES, None, count=3, kids=b" 99 0 R 4000 0 R")


def liarform(path):
    raw_pdf(path, LINES, None, count=2 ** 31 - 1, form=True)


def inline_between_lines(path, entries, data):
    raw_pdf(path, b"BT /F1 20 Tf 72 700 Td (A line above the picture.) Tj ET "
                  b"q 200 0 0 150 72 450 cm BI " + entries + b" ID " + data + b" EI Q "
            b"BT /F1 20 Tf 72 300 Td (A line below the picture.) Tj ET")


def hugeinline(path):
    inline_between_lines(path, b"/W 65535 /H 65535 /BPC 8 /CS /RGB", b"\x80" * 64)


def inlinepicture(path):
    inline_between_lines(path, b"/W 2 /H 2 /BPC 8 /CS /RGB", b"\xff\x00\x00" * 4)


def hugeinlineflate(path):
    import zlib
    inline_between_lines(path, b"/W 65535 /H 65535 /BPC 8 /CS /RGB /F /Fl",
                         zlib.compress(bytes(4096), 9))


def hugeinlineindexed(path):
    import zlib
    inline_between_lines(path, b"/W 20000 /H 20000 /BPC 8 /CS [/I /RGB 1 <ff0000 0000ff>] /F /Fl",
                         zlib.compress(bytes(4096), 9))


def hugejpegrgb(path):
    from PIL import Image
    buf = io.BytesIO()
    Image.new("RGB", (8, 8), (200, 30, 30)).save(buf, format="JPEG")
    jpeg = bytearray(buf.getvalue())
    sof = jpeg.find(b"\xff\xc0")
    jpeg[sof + 5:sof + 9] = b"\xff\xff\xff\xff"
    raw_pdf(path, LINES, (b"/Width 16 /Height 16 /ColorSpace /DeviceRGB "
                          b"/BitsPerComponent 8 /Filter /DCTDecode", bytes(jpeg)))


def liarjpeg(path):
    raw_pdf(path, LINES, (b"/Width 7300 /Height 7600 /ColorSpace /DeviceRGB "
                          b"/BitsPerComponent 8 /Filter /DCTDecode", b"\xff\xd8\xff\xd9"))


def bigpicture(path):
    from PIL import Image
    buf = io.BytesIO()
    Image.linear_gradient("L").resize((3000, 2000)).convert("RGB").save(buf, format="JPEG")
    raw_pdf(path, LINES, (b"/Width 3000 /Height 2000 /ColorSpace /DeviceRGB "
                          b"/BitsPerComponent 8 /Filter /DCTDecode", buf.getvalue()))


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def maskedpictures(path):
    import zlib
    from PIL import ImageCms
    icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    w, h = 64, 48
    disc = bytes((255 if (x - 32) ** 2 + (y - 24) ** 2 < 400 else 0)
                 for y in range(h) for x in range(w))
    content = (b"BT /F1 20 Tf 72 700 Td (A line above the pictures.) Tj ET "
               b"0.1 0.1 0.3 rg 60 440 460 170 re f "
               b"q 200 0 0 150 72 450 cm /Im1 Do Q q 200 0 0 150 300 450 cm /Im2 Do Q "
               b"BT /F1 20 Tf 72 300 Td (A line below the pictures.) Tj ET")
    picture = (b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace [/ICCBased 7 0 R] "
               b"/BitsPerComponent 8 /SMask 8 0 R /Filter /FlateDecode" % (w, h))
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /Im2 9 0 R >> >> >>",
        stream(b"", content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(picture, zlib.compress(b"\xff" * (3 * w * h))),
        stream(b"/N 3 /Alternate /DeviceRGB /Filter /FlateDecode", zlib.compress(icc)),
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
               b"/BitsPerComponent 8 /Filter /FlateDecode" % (w, h), zlib.compress(disc)),
        stream(picture, zlib.compress(b"\xfe" * (3 * w * h)))])


def hatch(path):
    import zlib
    cw, ch = 18, 17
    cell = bytes((0 if abs(x - y) < 2 else 255) for y in range(ch) for x in range(cw))
    squares = b"".join(b"%d %d 10 10 re f " % (72 + (k % 8) * 60, 600 - (k // 8) * 40)
                       for k in range(41))
    content = (b"BT /F1 20 Tf 72 700 Td (A page of hatched squares.) Tj ET "
               b"/Pattern cs /P1 scn " + squares +
               b"q 150 0 0 100 72 200 cm /Im1 Do Q q 150 0 0 100 300 200 cm /Im1 Do Q")
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> "
        b"/Pattern << /P1 7 0 R >> >> >>",
        stream(b"", content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(b"/Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceRGB "
               b"/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(b"\x1e\xa0\x1e" * 1200)),
        stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 18 17] "
               b"/XStep 18 /YStep 17 /Resources << /XObject << /H 8 0 R >> >>",
               b"q 18 0 0 17 0 0 cm /H Do Q"),
        stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
               b"/BitsPerComponent 8 /Filter /FlateDecode" % (cw, ch), zlib.compress(cell))])


def hugeflate(path):
    import zlib
    raw_pdf(path, LINES, (b"/Width 65535 /Height 65535 /ColorSpace /DeviceRGB "
                          b"/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(bytes(4096))))


def jbig2_stream(w, h, coded):
    """A JBIG2 stream as PDF embeds it: a page information segment and one
    immediate lossless generic region of w x h pixels, MMR coded (as a
    Group 4 fax): `coded` is its data."""
    import struct

    def segment(number, kind, data):
        # Number, type, no referred segments, page 1, data length.
        return struct.pack(">IBBBI", number, kind, 0, 1, len(data)) + data
    page = struct.pack(">IIIIBH", w, h, 0, 0, 0, 0)
    region = struct.pack(">IIIIB", w, h, 0, 0, 0)
    return segment(0, 48, page) + segment(1, 39, region + bytes([1]) + coded)


def mmr_band(h):
    """Group 4 codes of 64-pixel rows black from x = 8 to 56: the first row
    in horizontal mode (001, white run 8, black run 48), every row after it
    the same as the one above (three times vertical 0: 1 1 1), then the end
    of the block; padded to whole bytes."""
    bits = "001" + "10011" + "000001100100" + "1" + "111" * (h - 1)
    bits += "000000000001" * 2
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def jbig2(path):
    raw_pdf(path, LINES, (b"/Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 1 "
                          b"/Filter /JBIG2Decode", jbig2_stream(64, 48, mmr_band(48))))


def hugejbig2(path):
    # Every row the same as the one above, all white: 65535 bits of 1.
    raw_pdf(path, LINES, (b"/Width 65535 /Height 65535 /ColorSpace /DeviceGray "
                          b"/BitsPerComponent 1 /Filter /JBIG2Decode",
                          jbig2_stream(65535, 65535, b"\xff" * 8192)))


def hugejpeg(path):
    # A baseline JPEG header (quantisation and Huffman tables of one grey
    # component) whose frame claims 65535 x 65535 pixels, then a short scan.
    from PIL import Image
    buf = io.BytesIO()
    Image.new("L", (8, 8), 128).save(buf, format="JPEG")
    jpeg = bytearray(buf.getvalue())
    sof = jpeg.find(b"\xff\xc0")
    jpeg[sof + 5:sof + 9] = b"\xff\xff\xff\xff"
    raw_pdf(path, LINES, (b"/Width 65535 /Height 65535 /ColorSpace /DeviceGray "
                          b"/BitsPerComponent 8 /Filter /DCTDecode", bytes(jpeg)))


def manywords(path, n=1):
    import random
    rnd = random.Random(5)
    words = []
    for k in range(60000):
        words.append(b"BT /F1 %d Tf %.1f %.1f Td (w%d) Tj ET" %
                     (rnd.choice((4, 5, 6, 8)), rnd.uniform(0, 1450), rnd.uniform(0, 1450), k % 97))
    write_pdf(path, [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1500 1500] /Contents %d 0 R "
                     b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (3 + n, 4 + n)] * n,
              b"\n".join(words), [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"])


def write_pdf(path, pages, content, extra=()):
    """Catalog (1), page tree (2), the pages (3...), then one content stream
    that every page draws, then `extra` objects; the pages name the stream
    and the extra objects by those numbers."""
    n = len(pages)
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" %
            (b" ".join(b"%d 0 R" % (3 + k) for k in range(n)), n)]
    objs += pages
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objs += list(extra)
    write_objects(path, objs)


def slowpages(path, n):
    # Every shape covers most of the page and has curved edges, so that each
    # fill is a real scan conversion of millions of pixels.
    shapes = []
    for k in range(4000):
        g = (k % 10) / 10.0
        shapes.append(b"%.1f g 0 0 m 1500 %d 1500 1500 0 1500 c 750 %d l f" % (g, k % 700, k % 900))
    write_pdf(path, [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1500 1500] /Contents %d 0 R >>"
                     % (3 + n)] * n, b"\n".join(shapes))


def longcontent(path):
    import zlib
    unit = b"q 1 0 0 1 0 0 cm 0.5 g Q\n" * 4096
    z = zlib.compressobj(6)
    data = b"".join(z.compress(unit) for _ in range(12000)) + z.flush()
    write_objects(path, [b"<< /Type /Catalog /Pages 2 0 R >>",
                         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                         b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data +
                         b"\nendstream"])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for spec in sys.argv[2:]:
        kind, _, name = spec.partition(":")
        path = os.path.join(out, (name or kind) + ".pdf")
        if kind.startswith("slowpages"):
            slowpages(path, int(kind[9:]))
        elif kind.startswith("manywords") and kind != "manywords":
            manywords(path, int(kind[9:]))
        elif kind.startswith("noisepages"):
            noisepages(path, int(kind[10:]))
        elif kind.startswith("pages"):
            pages(path, int(kind[5:]))
        elif kind.startswith("tagged"):
            tagged(path, int(kind[6:]))
        elif kind == "pictures":
            pictures(path)
        elif kind == "blank":
            blank(path)
        elif kind == "a0page":
            large_page(path, 2384, 3370)
        elif kind == "bannerpage":
            large_page(path, 4000, 400)
        elif kind == "swfpages":
            swfpages(path)
        elif kind == "type3":
            type3_lines(path)
        elif kind in ("badpicture", "liarcount", "negcount", "liarform", "outsidekids", "hugejpeg",
                      "hugeinline", "hugeinlineflate", "hugeinlineindexed", "inlinepicture", "hugejpegrgb", "hugeflate", "jbig2", "hugejbig2",
                      "liarjpeg", "bigpicture", "maskedpictures", "hatch",
                      "manywords", "longcontent", "directkids", "pageloop", "toomanypages"):
            globals()[kind](path)
        elif kind == "zero":
            open(path, "wb").close()
        elif kind == "notpdf":
            with open(path, "w") as f:
                f.write("This is plain text, not a PDF.\n" * 20)
        elif kind == "truncated":
            buf = io.BytesIO()
            pages_to(buf, 3)
            data = buf.getvalue()
            with open(path, "wb") as f:
                f.write(data[: len(data) // 2])
        else:
            sys.exit("unknown kind " + kind)


def pages_to(stream, n):
    c = canvas.Canvas(stream, pagesize=A4)
    for k in range(1, n + 1):
        c.drawString(72, 760, "Page %d" % k)
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
