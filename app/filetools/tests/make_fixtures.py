#!/usr/bin/python3
"""Writes the PDF files that the file tools' tests read.

usage: make_fixtures.py OUTDIR

The files are built byte by byte so that each one has exactly the structure a
test names (classic or stream cross-reference data, object streams, PNG
predictors, incremental updates, odd page boxes, annotations); qpdf makes the
linearized and encrypted copies. Every page shows the text "Page K" so that
page order can be read back with pdftotext.
"""
import os
import re
import subprocess
import sys
import zlib

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)


def path(name):
    return os.path.join(OUT, name)


def content(label, box=(0, 0, 612, 792)):
    x0, y0 = box[0], box[1]
    return ("BT /F1 24 Tf %d %d Td (%s) Tj ET\n"
            "0 0 1 RG 4 w %d %d %d %d re S\n"
            % (x0 + 60, y0 + box[3] - 100, label, x0 + 10, y0 + 10, box[2] - 20, box[3] - 20)
            ).encode()


class Doc:
    """Objects of one PDF revision: number -> bytes (dictionary text) or
    (dictionary text, stream bytes)."""

    def __init__(self):
        self.objs = {}

    def add(self, num, body, stream=None):
        self.objs[num] = (body, stream)


def obj_bytes(num, body, stream):
    if stream is None:
        return b"%d 0 obj\n%s\nendobj\n" % (num, body)
    return b"%d 0 obj\n%s\nstream\n%s\nendstream\nendobj\n" % (num, body, stream)


def pages_doc(n, box=(0, 0, 612, 792), rotate=None, annots=False, inherit_box=False):
    """Catalog 1, Pages 2, font 3, page k at 4+2k, its content at 5+2k."""
    d = Doc()
    d.add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    kids = b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(n))
    box_text = b"[%d %d %d %d]" % (box[0], box[1], box[0] + box[2], box[1] + box[3])
    parent_box = b" /MediaBox " + box_text if inherit_box else b""
    d.add(2, b"<< /Type /Pages /Kids [%s] /Count %d%s >>" % (kids, n, parent_box))
    d.add(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    for k in range(n):
        extra = b""
        if not inherit_box:
            extra += b" /MediaBox " + box_text
        if rotate:
            extra += b" /Rotate %d" % rotate
        if annots:
            extra += (b" /Annots [<< /Type /Annot /Subtype /Text /Rect [100 100 120 120]"
                      b" /Contents (note %d) >>]" % (k + 1))
        d.add(4 + 2 * k, b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >>"
              b" /Contents %d 0 R%s >>" % (5 + 2 * k, extra))
        data = content("Page %d" % (k + 1), box)
        d.add(5 + 2 * k, b"<< /Length %d >>" % len(data), data)
    return d


def write_classic(doc, prefix=b"", start=b"", prev=None, size=None, trailer_extra=b""):
    """A classic file (or, with `start`, an update appended to it). Offsets
    are counted from the header, as PDF readers do."""
    out = bytearray(start) if start else bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(doc.objs):
        offsets[num] = len(out)
        out += obj_bytes(num, *doc.objs[num])
    xref = len(out)
    out += b"xref\n"
    nums = sorted(offsets)
    if not start:
        out += b"0 %d\n0000000000 65535 f \n" % (max(nums) + 1)
        for n in range(1, max(nums) + 1):
            out += b"%010d 00000 n \n" % offsets[n]
    else:
        for n in nums:
            out += b"%d 1\n%010d 00000 n \n" % (n, offsets[n])
    size = size or max(nums) + 1
    out += b"trailer\n<< /Size %d /Root 1 0 R" % size
    if prev is not None:
        out += b" /Prev %d" % prev
    out += trailer_extra + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return prefix + bytes(out), xref


def png_up(rows, columns):
    """PNG "Up" filtering (type 2) of equal rows, as /Predictor 12 expects."""
    out = bytearray()
    prev = bytes(columns)
    for r in rows:
        out.append(2)
        out += bytes((r[i] - prev[i]) & 0xFF for i in range(columns))
        prev = r
    return bytes(out)


def write_xref_stream(doc, in_stream, last=True):
    """Objects listed in `in_stream` go into one object stream (object 90);
    the cross-reference stream (object 91) has /W [1 2 1], /Predictor 12 and
    /Columns 4. With `last` false an extra object follows the listed ones in
    the object stream."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    members = list(in_stream)
    if not last:
        doc.add(80, b"<< /Filler true >>")
        members.append(80)
    for num in sorted(doc.objs):
        if num in members:
            continue
        offsets[num] = len(out)
        out += obj_bytes(num, *doc.objs[num])
    header = b""
    body = b""
    for num in members:
        header += b"%d %d " % (num, len(body))
        body += doc.objs[num][0] + b"\n"
    data = zlib.compress(header + body)
    offsets[90] = len(out)
    out += obj_bytes(90, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>"
                     % (len(members), len(header), len(data)), data)
    xref = len(out)
    size = 92
    rows = []
    for n in range(size):
        if n in offsets:
            rows.append(bytes([1, offsets[n] >> 8, offsets[n] & 0xFF, 0]))
        elif n in members:
            rows.append(bytes([2, 0, 90, members.index(n)]))
        elif n == 91:
            rows.append(bytes([1, xref >> 8, xref & 0xFF, 0]))
        else:
            rows.append(bytes([0, 0, 0, 0]))
    packed = zlib.compress(png_up(rows, 4))
    out += obj_bytes(91, b"<< /Type /XRef /Size %d /W [1 2 1] /Root 1 0 R /Filter /FlateDecode"
                     b" /DecodeParms << /Columns 4 /Predictor 12 >> /Length %d >>"
                     % (size, len(packed)), packed)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def save(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def qpdf(*args):
    subprocess.run(["qpdf"] + list(args), check=True)


# ---- structures of the page counter ------------------------------------------
classic, _ = write_classic(pages_doc(3))
save("classic.pdf", classic)
save("prefixed.pdf", write_classic(pages_doc(2), prefix=b"JUNK" * 40 + b"\n")[0])

base, base_xref = write_classic(pages_doc(3))
update = Doc()
update.add(2, b"<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R 10 0 R] /Count 4 >>")
update.add(10, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
           b" /Resources << /Font << /F1 3 0 R >> >> /Contents 11 0 R >>")
data = content("Page 4")
update.add(11, b"<< /Length %d >>" % len(data), data)
save("incremental.pdf", write_classic(update, start=base, prev=base_xref, size=12)[0])

save("objstm_last.pdf", write_xref_stream(pages_doc(4), [3, 2]))
save("objstm_middle.pdf", write_xref_stream(pages_doc(5), [2], last=False))
save("catalog_in_objstm.pdf", write_xref_stream(pages_doc(2), [1, 2]))

qpdf("--linearize", path("classic.pdf"), path("linearized.pdf"))
with open(path("linearized.pdf"), "rb") as f:
    save("linearized_appended.pdf", f.read() + b"\n% bytes appended after the end\n" * 4)

# Damaged structures: each must give -1 without reading outside the file.
looped = classic.replace(b"/Root 1 0 R", b"/Root 1 0 R /Prev %d" % classic.rindex(b"xref"))
save("prev_loop.pdf", looped)
save("tiny.pdf", b"%PDF-1.4\n%%EOF")
stream_doc = write_xref_stream(pages_doc(2), [2])
save("length_past_end.pdf",
     stream_doc.replace(b"/Predictor 12 >> /Length ", b"/Predictor 12 >> /Length 9999"))
save("index_past_table.pdf",
     write_xref_stream(pages_doc(2), [2]).replace(b"/N 1 /First", b"/N 0 /First"))

# ---- damaged files that readers repair ----------------------------------------
# qpdf reads each whole (rebuilding the table or a stream's length); the
# tests compare the merge and the edge cutter with qpdf's reading.
def damaged_table(kind):
    data, xref = write_classic(pages_doc(3))
    head, table = data[:xref], data[xref:]
    if kind == "short":
        # Entries of 19 bytes: a lone line feed ends each.
        return head + table.replace(b" \n", b"\n")
    if kind == "shifted":
        # Every offset 7 bytes off.
        return head + re.sub(rb"(\d{10}) 00000 n",
                             lambda m: b"%010d 00000 n" % (int(m.group(1)) + 7), table)
    # No table at all; the trailer stays.
    return head + b"trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n0\n%%EOF\n"


save("xref_short_entries.pdf", damaged_table("short"))
save("xref_shifted.pdf", damaged_table("shifted"))
save("xref_missing.pdf", damaged_table("none"))
# Page 1's content claims 40 bytes more than it has, page 2's 20 fewer,
# page 3's names an object that does not exist.
lengths = pages_doc(3)
for num, change in ((5, b"/Length %d" % (len(lengths.objs[5][1]) + 40)),
                    (7, b"/Length %d" % (len(lengths.objs[7][1]) - 20)),
                    (9, b"/Length 77 0 R")):
    lengths.objs[num] = (change.join([b"<< ", b" >>"]), lengths.objs[num][1])
save("wrong_lengths.pdf", write_classic(lengths)[0])
# Page 2's content object cannot be parsed ("stream" misspelt): it is
# null, and page 2 an empty page.
unparsable = write_classic(pages_doc(3))[0]
at = unparsable.index(b"7 0 obj")
at = unparsable.index(b"stream", at)
save("broken_object.pdf", unparsable[:at] + b"streaX" + unparsable[at + 6:])

# Page trees that must be walked as they are: a /Count far above the two
# pages the tree holds, and one page named 30,000 times.
huge_count = pages_doc(2)
huge_count.add(2, b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 1000000000 >>")
save("count_huge.pdf", write_classic(huge_count)[0])
many = pages_doc(1)
many.add(2, b"<< /Type /Pages /Kids [%s] /Count 30000 >>" % b" ".join([b"4 0 R"] * 30000))
save("repeated_30000.pdf", write_classic(many)[0])

# ---- pages for the sheet layout ---------------------------------------------
save("five.pdf", write_classic(pages_doc(5))[0])
save("offset_box.pdf", write_classic(pages_doc(2, box=(200, 300, 612, 792)))[0])
save("landscape.pdf", write_classic(pages_doc(2, box=(0, 0, 792, 612)))[0])
save("rotated90.pdf", write_classic(pages_doc(2, rotate=90))[0])
save("rotated270.pdf", write_classic(pages_doc(2, rotate=270))[0])
save("annotated.pdf", write_classic(pages_doc(3, annots=True))[0])
save("inherited_box.pdf", write_classic(pages_doc(2, inherit_box=True))[0])

# Crop boxes: page 1's is a 142 x 51 strip inside its media box, page 2's
# reaches far outside it (a viewer shows the media box), page 3's lies
# wholly outside it (a viewer shows the media box too).
crops = pages_doc(3)
for num, crop in ((4, b"[100 600 242 651]"), (6, b"[-300 -400 1000 1300]"), (8, b"[700 900 800 1000]")):
    body, stream = crops.objs[num]
    crops.objs[num] = (body[:-3] + b" /CropBox %s >>" % crop, stream)
strip = b"BT /F1 24 Tf 110 615 Td (Page 1) Tj ET\n"
crops.objs[5] = (b"<< /Length %d >>" % len(strip), strip)
save("crop_boxes.pdf", write_classic(crops)[0])

# Every /Rotate on portrait, landscape and square boxes (some starting away
# from 0, 0), each page drawn so that a viewer shows its text upright, as a
# LaTeX landscape page is.
rot = Doc()
rot.add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
rot.add(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
turns = {0: b"1 0 0 1", 90: b"0 1 -1 0", 180: b"-1 0 0 -1", 270: b"0 -1 1 0"}
rot_kids = []
k = 0
for shape in ((0, 0, 612, 792), (0, 0, 792, 612), (50, 80, 600, 600)):
    for r in (0, 90, 180, 270):
        num = 4 + 2 * k
        rot_kids.append(b"%d 0 R" % num)
        x0, y0, w, h = shape
        cx, cy = x0 + w // 2, y0 + h // 2
        data = (b"BT /F1 14 Tf %s %d %d Tm (Page %d) Tj ET\n"
                b"BT /F1 14 Tf %s %d %d Tm (Rotate %d) Tj ET\n"
                % (turns[r], cx, cy, k + 1, turns[r], cx - 30 * (r == 90) + 30 * (r == 270),
                   cy - 30 * (r in (0,)) + 30 * (r == 180), r))
        rot.add(num, b"<< /Type /Page /Parent 2 0 R /MediaBox [%d %d %d %d] /Rotate %d"
                b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                % (x0, y0, x0 + w, y0 + h, r, num + 1))
        rot.add(num + 1, b"<< /Length %d >>" % len(data), data)
        k += 1
rot.add(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(rot_kids), k))
save("rotations.pdf", write_classic(rot)[0])

# A hybrid file: a classic cross-reference table that marks page 1's
# resources (object 8, kept in an object stream) free, and a trailer whose
# /XRefStm names a stream that lists every object, as Word writes them.
def write_hybrid():
    doc = pages_doc(2)
    body, stream = doc.objs[4]
    doc.objs[4] = (body.replace(b"/Resources << /Font << /F1 3 0 R >> >>", b"/Resources 8 0 R"),
                   stream)
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(doc.objs):
        offsets[num] = len(out)
        out += obj_bytes(num, *doc.objs[num])
    member = b"<< /Font << /F1 3 0 R >> >>"
    header = b"8 0 "
    offsets[90] = len(out)
    out += obj_bytes(90, b"<< /Type /ObjStm /N 1 /First %d /Length %d >>"
                     % (len(header), len(header + member)), header + member)
    offsets[91] = len(out)
    rows = b""
    for n in range(92):
        if n == 8:
            rows += bytes([2, 0, 90, 0])
        elif n in offsets:
            rows += bytes([1, offsets[n] >> 8, offsets[n] & 0xFF, 0])
        else:
            rows += bytes([0, 0, 0, 0])
    out += obj_bytes(91, b"<< /Type /XRef /Size 92 /W [1 2 1] /Length %d >>" % len(rows), rows)
    xref = len(out)
    out += b"xref\n0 92\n"
    for n in range(92):
        if n in offsets:
            out += b"%010d 00000 n \n" % offsets[n]
        else:
            out += b"0000000000 %05d f \n" % (65535 if n == 0 else 0)
    out += b"trailer\n<< /Size 92 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        offsets[91], xref)
    return bytes(out)


save("hybrid.pdf", write_hybrid())

# ---- what a merge must leave out and what it must survive -------------------
# A book whose pages carry a lot of content each: page 1 alone must not carry
# the others. Each page draws its own lines, so its stream is unique.
book = pages_doc(40)
for k in range(40):
    lines = b"".join(b"%d %d m %d %d l\n" % (k, i, 600 - i, (i * 7 + k) % 780)
                     for i in range(1000))
    data = zlib.compress(content("Page %d" % (k + 1)) + b"q 0.5 w\n" + lines + b"S Q\n")
    book.add(5 + 2 * k, b"<< /Length %d /Filter /FlateDecode >>" % len(data), data)
save("book.pdf", write_classic(book)[0])

# Page trees that lie: a page count far above the one page there is; one
# page named many times in /Kids; a node that names itself among its kids.
lying = pages_doc(1)
lying.add(2, b"<< /Type /Pages /Kids [4 0 R] /Count 1000000000 >>")
save("count_lie.pdf", write_classic(lying)[0])
repeated = pages_doc(1)
repeated.add(2, b"<< /Type /Pages /Kids [%s] /Count 5000 >>" % b" ".join([b"4 0 R"] * 5000))
save("repeated_kids.pdf", write_classic(repeated)[0])
looped_tree = pages_doc(2)
looped_tree.add(2, b"<< /Type /Pages /Kids [4 0 R 2 0 R 6 0 R] /Count 2 >>")
save("kids_loop.pdf", write_classic(looped_tree)[0])

# Unreadable parts: page 2's content is an array whose second stream has a
# broken Flate filter; /Kids names a missing object and a number.
broken = pages_doc(3)
broken.add(2, b"<< /Type /Pages /Kids [4 0 R 99 0 R 7 6 0 R 8 0 R] /Count 5 >>")
broken.add(6, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
           b" /Resources << /Font << /F1 3 0 R >> >> /Contents [7 0 R 10 0 R] >>")
garbage = b"this is not Flate data at all" * 4
broken.add(10, b"<< /Length %d /Filter /FlateDecode >>" % len(garbage), garbage)
save("broken_stream.pdf", write_classic(broken)[0])

# ---- annotations, links and form fields -------------------------------------
# Three pages. Page 1: a link to page 3 (explicit destination), one to page
# 2 through a named destination of the catalog's name tree (a GoTo action),
# one to a web address, each over a line of text that names it. Page 2: a
# link back to page 1 through the catalog's /Dests dictionary, a note with
# its popup. Page 3: a text field "person.name" (a widget whose field has a
# parent) and a top-level field "city", each with the appearance of its
# value, and the document's AcroForm.
def linked_doc():
    d = Doc()
    d.add(1, b"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 20 0 R >> /Dests 21 0 R"
          b" /AcroForm 22 0 R >>")
    d.add(2, b"<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>")
    d.add(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    lines = {1: [(400, b"Third"), (300, b"Second"), (200, b"Website")], 2: [(400, b"Back")], 3: []}
    annots = {1: b"[10 0 R 11 0 R 12 0 R]", 2: b"[13 0 R 14 0 R 15 0 R]", 3: b"[16 0 R 19 0 R]"}
    for k in (1, 2, 3):
        num = 2 + 2 * k
        data = content("Page %d" % k) + b"".join(
            b"BT /F1 18 Tf 100 %d Td (%s) Tj ET\n" % (y, text) for y, text in lines[k])
        d.add(num, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
              b" /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R /Annots %s >>"
              % (num + 1, annots[k]))
        d.add(num + 1, b"<< /Length %d >>" % len(data), data)
    d.add(10, b"<< /Type /Annot /Subtype /Link /Rect [95 390 220 420] /Border [0 0 0]"
          b" /P 4 0 R /Dest [8 0 R /XYZ 0 792 null] >>")
    d.add(11, b"<< /Type /Annot /Subtype /Link /Rect [95 290 220 320] /Border [0 0 0]"
          b" /A << /S /GoTo /D (second) >> >>")
    d.add(12, b"<< /Type /Annot /Subtype /Link /Rect [95 190 220 220] /Border [0 0 0]"
          b" /A << /S /URI /URI (https://example.org/) >> >>")
    d.add(13, b"<< /Type /Annot /Subtype /Link /Rect [95 390 220 420] /Border [0 0 0]"
          b" /Dest /first >>")
    d.add(14, b"<< /Type /Annot /Subtype /Text /Rect [300 600 320 620] /Contents (A note)"
          b" /P 6 0 R /Popup 15 0 R >>")
    d.add(15, b"<< /Type /Annot /Subtype /Popup /Rect [320 500 520 600] /Parent 14 0 R >>")
    d.add(16, b"<< /Type /Annot /Subtype /Widget /Rect [100 400 300 430] /P 8 0 R /T (name)"
          b" /FT /Tx /V (Filled) /DA (/Helv 12 Tf 0 g) /Parent 17 0 R /AP << /N 18 0 R >> >>")
    d.add(17, b"<< /T (person) /Kids [16 0 R] >>")
    for num, value in ((18, b"Filled"), (23, b"Paris")):
        data = b"/Tx BMC BT /Helv 12 Tf 2 10 Td (%s) Tj ET EMC\n" % value
        d.add(num, b"<< /Type /XObject /Subtype /Form /BBox [0 0 200 30]"
              b" /Resources << /Font << /Helv 3 0 R >> >> /Length %d >>" % len(data), data)
    d.add(19, b"<< /Type /Annot /Subtype /Widget /Rect [100 300 300 330] /P 8 0 R /T (city)"
          b" /FT /Tx /V (Paris) /DA (/Helv 12 Tf 0 g) /AP << /N 23 0 R >> >>")
    d.add(20, b"<< /Names [(second) [6 0 R /Fit]] >>")
    d.add(21, b"<< /first [4 0 R /XYZ 0 792 null] >>")
    d.add(22, b"<< /Fields [17 0 R 19 0 R] /DR << /Font << /Helv 3 0 R >> >>"
          b" /DA (/Helv 0 Tf 0 g) /NeedAppearances false >>")
    return d


save("linked.pdf", write_classic(linked_doc())[0])

# ---- encrypted copies: revisions 2 to 6 --------------------------------------
for name, args in (("r2", ["40"]), ("r3", ["128", "--use-aes=n"]),
                   ("r4", ["128", "--use-aes=y"]), ("r5", ["256", "--force-R5"]),
                   ("r6", ["256"])):
    qpdf("--allow-weak-crypto", "--encrypt", "user", "owner", *args, "--",
         path("classic.pdf"), path("enc_%s.pdf" % name))
    # The same with an empty user password (anyone reads it) and printing
    # and copying forbidden.
    restrict = ["--print=none", "--extract=n"] if name != "r2" else ["--print=n", "--extract=n"]
    qpdf("--allow-weak-crypto", "--encrypt", "", "owner", *args, *restrict, "--",
         path("classic.pdf"), path("open_%s.pdf" % name))

# ---- SWF viewer templates ----------------------------------------------------
def swf_rect(xmax, ymax, nbits=15):
    bits = format(nbits, "05b") + "".join(format(v & ((1 << nbits) - 1), "0%db" % nbits)
                                          for v in (0, xmax, 0, ymax))
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def swf_tag(code, payload, long_header=False):
    if long_header or len(payload) >= 63:
        return (code << 6 | 63).to_bytes(2, "little") + len(payload).to_bytes(4, "little") + payload
    return (code << 6 | len(payload)).to_bytes(2, "little") + payload


def swf(signature):
    """A 550 x 400 pixel stage at 24 frames per second with: a background
    colour, a DefineBits tag of 10 bytes written with a short header, a
    DefineBinaryData with id 48, the one with id 47 (short header), a frame
    and the End tag."""
    body = swf_rect(550 * 20, 400 * 20) + bytes([0, 24]) + (1).to_bytes(2, "little")
    body += swf_tag(9, bytes([255, 255, 255]))
    body += swf_tag(6, bytes(range(10)))
    body += swf_tag(87, (48).to_bytes(2, "little") + bytes(4) + b"other")
    body += swf_tag(87, (47).to_bytes(2, "little") + bytes(4) + b"tiny")
    body += swf_tag(1, b"") + swf_tag(0, b"")
    length = (8 + len(body)).to_bytes(4, "little")
    if signature == "CWS":
        return b"CWS" + bytes([10]) + length + zlib.compress(body)
    return b"FWS" + bytes([10]) + length + body


save("template_fws.swf", swf("FWS"))
save("template_cws.swf", swf("CWS"))

# ---- pictures ---------------------------------------------------------------
from PIL import Image  # noqa: E402 - only the picture fixtures need Pillow

picture = Image.new("RGB", (300, 200), (200, 40, 40))
for x in range(300):
    picture.putpixel((x, x * 2 // 3), (0, 0, 0))
picture.save(path("photo.JPG"), "JPEG")
picture.save(path("photo.jpeg"), "JPEG")
picture.rotate(90, expand=True).save(path("tall.png"), "PNG")
picture.save(path("scan.tiff"), "TIFF")
picture.save(path("photo.bmp"), "BMP")
picture.save(path("photo.gif"), "GIF")
with open(path("photo.JPG"), "rb") as f:
    save("damaged.jpg", f.read()[:300])
with open(path("scan.tiff"), "rb") as f:
    save("damaged.tif", f.read()[:2000])
picture.convert("RGBA").save(path("alpha.tif"), "TIFF")
# Phone photos stored sideways or upside down, with the Exif orientation
# that shows them upright: 6 turns clockwise by 90, 3 by 180, 8 by 270.
for orientation in (6, 3, 8):
    exif = Image.Exif()
    exif[0x0112] = orientation
    picture.save(path("exif%d.jpg" % orientation), "JPEG", exif=exif.tobytes())
# A scan of three pages of different sizes and colours in one TIFF file.
scans = [Image.new("RGB", (300 + 20 * i, 200), colour)
         for i, colour in enumerate(((200, 40, 40), (40, 200, 40), (40, 40, 200)))]
scans[0].save(path("pages.tiff"), "TIFF", save_all=True, append_images=scans[1:])
save("notpicture.png", b"This is text with a picture's name.\n" * 4)
