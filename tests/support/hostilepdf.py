#!/usr/bin/python3
"""Hostile PDF fixtures: files that drive a reader's recursion deep or its
drawing work up exponentially in a few kilobytes.

usage: hostilepdf.py OUTDIR KIND[:NAME] ...

Each file has three pages: "First page of the file." on page 1, the hostile
content on page 2, "Last page of the file." on page 3, so that a reader that
fails only the hostile page still gives the words of pages 1 and 3.

Kinds (page 2):
  deepfunction   an axial shading whose PostScript calculator function
                 (/FunctionType 4) nests 100,000 braces
  deepstitching  a shading whose stitching function (/FunctionType 3) holds
                 one that holds one ... 5,000 functions down
  deeparray      a content stream whose operand nests 100,000 arrays
  deepdict       a content stream whose marked-content properties nest
                 100,000 dictionaries
  deepobject     a page dictionary holding 100,000 nested arrays
  deepforms      form XObjects that each draw the next, 5,000 down
  deeptype3      Type 3 fonts whose glyph draws text in the next, 1,000 down
  deepsmask      soft masks whose group sets the next soft mask, 1,000 down
  deeppattern    tiling patterns whose cell paints with the next, 1,000 down
  laughs         form XObjects that each draw the one below twice, 40
                 levels (2^40 drawings of the last)
  laughspattern  the same with tiling patterns, 30 levels
  laughssmask    the same with soft masks whose groups draw the masked form
                 below twice, 30 levels
  deepq          a content stream 20,000 "q" deep, each with a clip
  bomb           a content stream of 256 MB (Flate, half a MB) of short lines
                 stroked one by one
  annotations    20,000 square annotations with appearance streams
  fields         5,000 text fields without appearances (the reader makes
                 them)
Each file is written as OUTDIR/NAME.pdf (NAME defaults to the kind).
"""
import os
import sys
import zlib


class Pdf:
    """Objects numbered from 1 as they are added; object 1 is the catalog,
    object 2 the page tree."""

    def __init__(self):
        self.objs = [None, None]

    def add(self, body=None):
        self.objs.append(body)
        return len(self.objs)

    def set(self, num, body):
        self.objs[num - 1] = body

    def write(self, path, catalog_extra=b""):
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, o in enumerate(self.objs):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += (b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
                % (len(self.objs) + 1, xref))
        with open(path, "wb") as f:
            f.write(out)


def stream(entries, data, flate=False):
    if flate:
        data = zlib.compress(data, 9)
        entries += b" /Filter /FlateDecode"
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def three_pages(path, content, resources=b"", page_extra=b"", catalog_extra=b"", pdf=None,
                flate=False, content_stream=None):
    """Writes the three pages around `content` (page 2) with `resources`
    (dictionary entries) and `page_extra` (entries of page 2's dictionary);
    the hostile objects are added to `pdf` before. `content_stream`, when
    given, is page 2's content stream object whole."""
    pdf = pdf or Pdf()
    font = pdf.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")

    def text(line):
        return b"BT /F1 18 Tf 72 700 Td (%s) Tj ET" % line

    kids = []
    for body, res, extra in ((text(b"First page of the file."), b"", b""),
                             (content, resources, page_extra),
                             (text(b"Last page of the file."), b"", b"")):
        if body is content and content_stream:
            c = pdf.add(content_stream)
        else:
            c = pdf.add(stream(b"", body, flate=flate and body is content))
        kids.append(pdf.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                            b" /Resources << /Font << /F1 %d 0 R >> %s >> %s >>"
                            % (c, font, res, extra)))
    pdf.set(1, b"<< /Type /Catalog /Pages 2 0 R %s >>" % catalog_extra)
    pdf.set(2, b"<< /Type /Pages /Kids [%s] /Count 3 >>" % b" ".join(b"%d 0 R" % k for k in kids))
    pdf.write(path)


def shading_page(path, pdf, function):
    shading = pdf.add(b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 600 0]"
                      b" /Function %d 0 R /Extend [true true] >>" % function)
    three_pages(path, b"q 0 0 600 600 re W n /Sh1 sh Q", b"/Shading << /Sh1 %d 0 R >>" % shading,
                pdf=pdf)


def deepfunction(path, depth=100000):
    pdf = Pdf()
    code = b"{ " + b"true { " * depth + b"0.5 " + b"} if " * depth + b"}"
    function = pdf.add(stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1]", code, flate=True))
    shading_page(path, pdf, function)


def deepstitching(path, depth=5000):
    pdf = Pdf()
    first = len(pdf.objs) + 1
    for k in range(depth):
        if k == depth - 1:
            pdf.add(b"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
        else:
            pdf.add(b"<< /FunctionType 3 /Domain [0 1] /Functions [%d 0 R] /Bounds [] /Encode [0 1] >>"
                    % (first + k + 1))
    shading_page(path, pdf, first)


def deeparray(path, depth=100000):
    three_pages(path, b"BT /F1 12 Tf 72 400 Td " + b"[" * depth + b"(x)" + b"]" * depth +
                b" TJ ET", flate=True)


def deepdict(path, depth=100000):
    three_pages(path, b"/Span " + b"<< /K " * depth + b"1" + b" >>" * depth +
                b" BDC 0 0 10 10 re f EMC", flate=True)


def deepobject(path, depth=100000):
    three_pages(path, b"0 0 10 10 re f", page_extra=b"/Deep " + b"[" * depth + b"]" * depth)


def chain(pdf, depth, body):
    """Objects first .. first + depth - 1, object k made by body(k, next)."""
    first = len(pdf.objs) + 1
    for k in range(depth):
        pdf.add(body(k, first + k + 1 if k + 1 < depth else None))
    return first


def form(content, resources=b"", extra=b""):
    return stream(b"/Type /XObject /Subtype /Form /BBox [0 0 600 600] %s /Resources << %s >>"
                  % (extra, resources), content)


def deepforms(path, depth=5000):
    pdf = Pdf()
    first = chain(pdf, depth, lambda k, nxt: form(b"/X Do" if nxt else b"0 0 10 10 re f",
                                                  b"/XObject << /X %d 0 R >>" % nxt if nxt else b""))
    three_pages(path, b"/X Do", b"/XObject << /X %d 0 R >>" % first, pdf=pdf)


def type3_font(pdf, glyph, resources):
    proc = pdf.add(stream(b"", b"600 0 0 0 600 600 d1 " + glyph))
    return pdf.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 600]"
                   b" /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a %d 0 R >>"
                   b" /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
                   b" /Widths [600] /Resources << %s >> >>" % (proc, resources))


def deeptype3(path, depth=1000):
    pdf = Pdf()
    nxt = None
    for k in range(depth):
        if nxt is None:
            nxt = type3_font(pdf, b"0 0 600 600 re f", b"")
        else:
            nxt = type3_font(pdf, b"BT /T 1000 Tf (a) Tj ET", b"/Font << /T %d 0 R >>" % nxt)
    three_pages(path, b"BT /T 40 Tf 72 400 Td (a) Tj ET", b"/Font << /T %d 0 R >>" % nxt, pdf=pdf)


def smask_state(pdf, group_content, group_resources):
    group = pdf.add(form(group_content, group_resources,
                         b"/Group << /S /Transparency /CS /DeviceGray >>"))
    return pdf.add(b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>"
                   % group)


def deepsmask(path, depth=1000):
    pdf = Pdf()
    state = smask_state(pdf, b"1 g 0 0 600 600 re f", b"")
    for k in range(depth - 1):
        state = smask_state(pdf, b"/S gs 1 g 0 0 600 600 re f", b"/ExtGState << /S %d 0 R >>" % state)
    three_pages(path, b"/S gs 0 0 300 300 re f", b"/ExtGState << /S %d 0 R >>" % state, pdf=pdf)


def tiling(pdf, content, resources):
    return pdf.add(stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1"
                          b" /BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << %s >>"
                          % resources, content))


def pattern_chain(path, count, cell):
    """Page 2 paints with a tiling pattern whose cell `cell` paints with the
    next pattern, `count` patterns down to one that fills a square."""
    pdf = Pdf()
    pattern = tiling(pdf, b"0 0 10 10 re f", b"")
    for k in range(count):
        pattern = tiling(pdf, cell, b"/Pattern << /P %d 0 R >>" % pattern)
    three_pages(path, b"/Pattern cs /P scn 0 0 300 300 re f", b"/Pattern << /P %d 0 R >>" % pattern,
                pdf=pdf)


def deeppattern(path, depth=1000):
    pattern_chain(path, depth - 1, b"/Pattern cs /P scn 0 0 20 20 re f")


def laughs(path, levels=40):
    pdf = Pdf()
    x = pdf.add(form(b"0 0 m 600 600 l S"))
    for k in range(levels):
        x = pdf.add(form(b"/X Do q 0.9 0 0 0.9 5 5 cm /X Do Q", b"/XObject << /X %d 0 R >>" % x))
    three_pages(path, b"/X Do", b"/XObject << /X %d 0 R >>" % x, pdf=pdf)


def laughspattern(path, levels=30):
    pattern_chain(path, levels, b"/Pattern cs /P scn 0 0 10 20 re f 10 0 10 20 re f")


def laughssmask(path, levels=30):
    pdf = Pdf()
    x = pdf.add(form(b"0.5 g 0 0 600 600 re f"))
    for k in range(levels):
        state = smask_state(pdf, b"/X Do /X Do", b"/XObject << /X %d 0 R >>" % x)
        x = pdf.add(form(b"/S gs /X Do /X Do",
                         b"/ExtGState << /S %d 0 R >> /XObject << /X %d 0 R >>" % (state, x)))
    three_pages(path, b"/X Do", b"/XObject << /X %d 0 R >>" % x, pdf=pdf)


def deepq(path, depth=20000):
    three_pages(path, b"q 1 0 0 1 0.01 0 cm 0 0 600 700 re W n\n" * depth + b"0 0 10 10 re f\n" +
                b"Q\n" * depth, flate=True)


def bomb(path, size=256 << 20):
    line = b"0 0 m 1 1 l S\n"
    unit = line * (1 << 16)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(unit) for _ in range(size // len(unit))) + z.flush()
    three_pages(path, b"", content_stream=b"<< /Filter /FlateDecode /Length %d >>\nstream\n"
                % len(data) + data + b"\nendstream")


def annotations(path, count=20000):
    pdf = Pdf()
    ap = pdf.add(form(b"0 0 1 rg 0 0 4 4 re f"))
    annots = []
    for k in range(count):
        x, y = 20 + (k % 140) * 4, 20 + (k // 140) * 5
        annots.append(pdf.add(b"<< /Type /Annot /Subtype /Square /Rect [%d %d %d %d] /F 4"
                              b" /AP << /N %d 0 R >> >>" % (x, y, x + 4, y + 4, ap)))
    three_pages(path, b"", page_extra=b"/Annots [%s]" % b" ".join(b"%d 0 R" % a for a in annots),
                pdf=pdf)


def fields(path, count=5000):
    pdf = Pdf()
    widgets = []
    for k in range(count):
        x, y = 20 + (k % 50) * 11, 20 + (k // 50) * 7
        widgets.append(pdf.add(b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f%d) /V (%d)"
                               b" /Rect [%d %d %d %d] /F 4 /DA (/Helv 4 Tf 0 g) >>"
                               % (k, k, x, y, x + 10, y + 6)))
    listed = b" ".join(b"%d 0 R" % w for w in widgets)
    three_pages(path, b"", page_extra=b"/Annots [%s]" % listed,
                catalog_extra=b"/AcroForm << /Fields [%s] /NeedAppearances true"
                b" /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"
                b" /DA (/Helv 4 Tf 0 g) >>" % listed, pdf=pdf)


KINDS = ["deepfunction", "deepstitching", "deeparray", "deepdict", "deepobject", "deepforms",
         "deeptype3", "deepsmask", "deeppattern", "laughs", "laughspattern", "laughssmask",
         "deepq", "bomb", "annotations", "fields"]


def main():
    out, specs = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    unknown = [spec for spec in specs if spec.partition(":")[0] not in KINDS]
    if unknown:
        sys.exit("unknown kind " + ", ".join(unknown))
    for kind, _, name in (spec.partition(":") for spec in specs):
        globals()[kind](os.path.join(out, (name or kind) + ".pdf"))


if __name__ == "__main__":
    main()
