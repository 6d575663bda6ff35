#!/usr/bin/python3
"""PDF fixtures for the .docx writer's tests, made with reportlab (and one
with LibreOffice).

usage: docx_fixtures.py OUTDIR KIND[:NAME] ...

Kinds (each written as OUTDIR/NAME.pdf, NAME defaulting to the kind):
  text      3 A4 pages of text with non-ASCII words and the characters < & >;
            page K holds the word "pagemarkK"
  columns   an A4 page set in two columns under a title across both, then
            a page of one column
  mixed     3 pages of other sizes (A4, Letter landscape, A5); page K holds
            "cornerK" near its bottom right corner
  blank     3 pages, the second one blank
  picture   one page holding a picture only
  huge      one page of 200 by 200 inches with words at two corners
  links     4 pages; page K holds "targetK"; page 1 links to page 4 and
            page 3 to page 2 (links to places in the document)
  shapes    one page with filled and stroked paths, a curve, and text
            turned by 90 degrees
  turned    one page holding a picture of 3 by 2 coloured squares eight
            times, under each matrix that turns or mirrors it by a
            multiple of 90 degrees
  pattern   one page with a circle filled with a tiling pattern of
            stripes
  narrow    one page of lines set in a condensed face under a family name
            no reader has, which readers set in a wider face ("session."
            ends a line, "1967" fills a table cell just as wide as it)
  unknownserif 2 Letter pages of justified text at 10 points in two
            columns (72 to 294 and 318 to 540 points) in Liberation Serif
            under a family name no reader has ("Qiberation Serif"), embedded:
            readers set it in their default sans face, a fifth wider
  scripts   one page of lines at 24 points: Latin words, then Arabic and
            Hebrew words (scripts that readers size by a property of their
            own), then Chinese words in WenQuanYi Zen Hei Mono (a face
            readers pick for East Asian text by a name of its own)
  tiny      4 pages of a few points each: two of 4 by 4 points holding a
            picture only, one of 24 by 18 points holding a picture, and
            one of 40 by 20 points holding the word "wee"
  rtlnumbers one A4 page made the same way: right-to-left lines whose
            numbers stand in brackets (a Hebrew "15(b)(4)", "[appendix 2]"
            and "(12)", an Arabic "3(a)")
  marked    one page whose line "Flag X Germany" draws its "X" inside
            marked content whose ActualText is the flag of Germany
  covered   one A4 page: black words at 24 points over a light blue
            picture (72 to 522 by 400 to 700 points from the bottom), and
            over a light green filled rectangle (72 to 522 by 150 to 300)
  scanned   one A4 page as a scanner with character recognition makes
            it: a light grey picture of the page (a dark bar at its top)
            under the words "unseen layer words" at 24 points drawn
            invisibly (text render mode 3), baseline 550 points from the
            bottom
  rtl       one A4 page that LibreOffice makes from HTML, in DejaVu Sans:
            right-aligned right-to-left lines (a Hebrew title at 36 points,
            then at 14 points a Hebrew line, an Arabic line and a Hebrew
            line holding two Latin words), then a left-aligned Latin line
            holding two Hebrew words
  fonts     one A4 page of three lines at 14 points in PDF fonts that are
            not embedded: "serif line" in Times-Roman, "mono line" in
            Courier, "sans line" in Helvetica
  justified one A4 page of two paragraphs justified between margins of 72
            points, one in Times-Roman and one in Courier at 11 points (PDF
            fonts that are not embedded), with a heading in Helvetica
  tex       one A4 page made by pdfLaTeX at 12 points between margins of 72
            points: a justified paragraph in Computer Modern Roman (CMR12)
            and one in its typewriter face (CMTT12), both embedded
  unmapped  one A4 page: "readable above" and "readable below" in Helvetica
            at 24 points (baselines 142 and 442 points from the top),
            between them two words of four glyphs each at 24 points
            (baseline 292 points from the top, from 100 to 243 points in)
            in a Type 3 font that gives its glyphs neither a character nor
            a known name: filled shapes without text
  translucent one A4 page: a striped picture (blue and yellow bands 20
            points high, 72 to 522 by 400 to 700 points from the bottom)
            half under a red rectangle filled at 30% opacity (72 to 297 by
            400 to 700), and the words "marked words" in black at 24 points
            (baseline 220) under a green rectangle at 30% opacity (95 to 300
            by 210 to 245), outlined in black at 50% opacity
  gallery   8 A4 pages; page K holds "galleryK", a picture (with a soft
            mask on even pages) and, on pages 3 and 6, words turned by 90
            degrees
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

from reportlab.lib.pagesizes import A4, A5, letter, landscape
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "tests", "support"))
from pdfgen import write_objects  # noqa: E402

FONT = "DejaVu"
pdfmetrics.registerFont(TTFont(FONT, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))


def png_reader(img):
    # A PIL picture as reportlab draws it, stored as PNG.
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    buf.seek(0)
    return ImageReader(buf)


def text(path):
    c = canvas.Canvas(path, pagesize=A4)
    for k in range(1, 4):
        c.setFont(FONT, 14)
        c.drawString(72, 760, "pagemark%d heading" % k)
        c.setFont(FONT, 11)
        lines = [
            "Grüße aus Köln, café naïve Ωmega Æsir",
            "Markup R&D a<b x>y stays text",
            "Line three of page %d with plain words" % k,
        ]
        y = 720
        for line in lines:
            c.drawString(72, y, line)
            y -= 18
        c.showPage()
    c.save()


def columns(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 16)
    c.drawString(72, 780, "Title across both columns of the page")
    c.setFont(FONT, 10)
    for i in range(40):
        y = 740 - 16 * i
        c.drawString(72, y, "left column line %d words" % i)
        c.drawString(320, y, "right column line %d words" % i)
    c.showPage()
    c.setFont(FONT, 12)
    c.drawString(72, 760, "single column page after the columns")
    c.showPage()
    c.save()


def mixed(path):
    c = canvas.Canvas(path)
    for k, size in enumerate([A4, landscape(letter), A5], start=1):
        c.setPageSize(size)
        c.setFont(FONT, 12)
        c.drawString(40, size[1] - 60, "size page %d top" % k)
        c.drawString(size[0] - 150, 40, "corner%d end" % k)
        c.showPage()
    c.save()


def blank(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 12)
    c.drawString(72, 760, "before blank")
    c.showPage()
    c.showPage()
    c.setFont(FONT, 12)
    c.drawString(72, 760, "after blank")
    c.showPage()
    c.save()


def picture(path):
    from PIL import Image
    img = Image.new("RGB", (64, 48), (40, 120, 200))
    for x in range(64):
        img.putpixel((x, x * 48 // 64), (250, 250, 0))
    c = canvas.Canvas(path, pagesize=A4)
    c.drawImage(png_reader(img), 100, 400, width=320, height=240)
    c.showPage()
    c.save()


def huge(path):
    side = 14400
    c = canvas.Canvas(path, pagesize=(side, side))
    c.setFont(FONT, 48)
    c.drawString(100, side - 200, "hugetop corner")
    c.drawString(side - 800, 200, "hugebottom corner")
    c.showPage()
    c.save()


def links(path):
    c = canvas.Canvas(path, pagesize=A4)
    for k in range(1, 5):
        c.bookmarkPage("p%d" % k)
        c.setFont(FONT, 14)
        c.drawString(72, 760, "target%d text" % k)
        if k == 1:
            c.drawString(72, 700, "jumpfour")
            c.linkRect("", "p4", (70, 695, 160, 716), relative=0)
        if k == 3:
            c.drawString(72, 700, "backtwo")
            c.linkRect("", "p2", (70, 695, 160, 716), relative=0)
        c.showPage()
    c.save()


def shapes(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 12)
    c.drawString(72, 780, "shapes upright words")
    c.setStrokeColorRGB(1, 0, 0)
    c.setFillColorRGB(0, 0.5, 1)
    c.setLineWidth(2)
    c.rect(72, 600, 200, 100, stroke=1, fill=1)
    c.line(72, 580, 400, 580)
    p = c.beginPath()
    p.moveTo(300, 600)
    p.curveTo(350, 700, 400, 500, 450, 600)
    c.drawPath(p, stroke=1, fill=0)
    c.saveState()
    c.translate(500, 300)
    c.rotate(90)
    c.setFillColorRGB(0, 0, 0)
    c.drawString(0, 0, "turned words")
    c.restoreState()
    c.showPage()
    c.save()


# The picture of turned: 3 columns by 2 rows of distinct colours.
SQUARES = [[(220, 30, 30), (30, 180, 30), (30, 30, 220)],
           [(240, 200, 20), (200, 30, 200), (20, 200, 200)]]
# (a, b, c, d) of the 8 matrices that turn or mirror a picture by a multiple
# of 90 degrees; each picture is drawn into a 90 by 90 point square.
TURNS = [(1, 0, 0, 1), (0, 1, -1, 0), (-1, 0, 0, -1), (0, -1, 1, 0),
         (-1, 0, 0, 1), (1, 0, 0, -1), (0, 1, 1, 0), (0, -1, -1, 0)]


def turned(path):
    from PIL import Image
    img = Image.new("RGB", (60, 40))
    for y in range(40):
        for x in range(60):
            img.putpixel((x, y), SQUARES[y // 20][x // 20])
    buf = io.BytesIO()
    img.save(buf, format="PNG")
    buf.seek(0)
    reader = ImageReader(buf)
    c = canvas.Canvas(path, pagesize=A4)
    for k, (a, b, cc, d) in enumerate(TURNS):
        # Square k: column k % 4, row k // 4; its centre is (cx, cy).
        cx = 100 + 130 * (k % 4)
        cy = 650 - 200 * (k // 4)
        c.saveState()
        c.transform(a, b, cc, d, cx, cy)
        c.drawImage(reader, -45, -30, width=90, height=60)
        c.restoreState()
    c.setFont(FONT, 12)
    c.drawString(72, 300, "eight turned pictures")
    c.showPage()
    c.save()


def pattern(path):
    # reportlab has no tiling patterns: the page is written by hand.
    cell = b"0 0 1 rg 0 0 4 10 re f"
    content = (b"q /Pattern cs /P1 scn 300 500 m 300 555.2 255.2 600 200 600 c "
               b"144.8 600 100 555.2 100 500 c 100 444.8 144.8 400 200 400 c "
               b"255.2 400 300 444.8 300 500 c f Q "
               b"BT /F1 12 Tf 72 300 Td (circle filled with stripes) Tj ET")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Pattern << /P1 5 0 R >> /Font << /F1 6 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 10] /XStep 8 /YStep 10 "
        b"/Resources << >> /Length %d >>\nstream\n" % len(cell) + cell + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def register_renamed(face, ttf, names):
    # A font under family names that no reader has, registered as `face`.
    # The names are changed in the font's bytes (same lengths, both
    # encodings).
    data = open(ttf, "rb").read()
    for old, new in names:
        data = data.replace(old.encode("ascii"), new.encode("ascii"))
        data = data.replace(old.encode("utf-16-be"), new.encode("utf-16-be"))
    pdfmetrics.registerFont(TTFont(face, io.BytesIO(data)))


def narrow(path):
    # DejaVu Sans Condensed under a family name that no reader has: readers
    # set its text in their default font, which runs some 15 % wider.
    register_renamed("NarrowFace", "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                     (("DejaVu", "QejaVu"), ("DejaVuSans", "QejaVuSans")))
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("NarrowFace", 11)
    lines = [
        "The committee closed the first meeting of the spring session.",
        "Every member of the board signed the minutes of that session.",
        "Narrow words fill this line from its left edge to its right end.",
    ]
    y = 760
    for line in lines:
        c.drawString(72, y, line)
        y -= 16
    # A table of narrow cells, each just as wide as its number.
    for row, years in enumerate([("1967", "1968", "1969"), ("1970", "1971", "1972")]):
        for col, year in enumerate(years):
            c.drawString(72 + 30 * col, 680 - 16 * row, year)
    c.showPage()
    c.save()


def unknownserif(path):
    from reportlab.lib.enums import TA_JUSTIFY
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.platypus import BaseDocTemplate, Frame, PageTemplate, Paragraph
    register_renamed("UnknownSerif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                     (("Liberation Serif", "Qiberation Serif"), ("LiberationSerif", "QiberationSerif")))
    style = ParagraphStyle("body", fontName="UnknownSerif", fontSize=10, leading=12, alignment=TA_JUSTIFY,
                           spaceAfter=6)
    doc = BaseDocTemplate(path, pagesize=letter, leftMargin=72, rightMargin=72, topMargin=72, bottomMargin=72)
    frames = [Frame(72, 72, 222, 648, leftPadding=0, rightPadding=0, topPadding=0, bottomPadding=0),
              Frame(318, 72, 222, 648, leftPadding=0, rightPadding=0, topPadding=0, bottomPadding=0)]
    doc.addPageTemplates([PageTemplate(frames=frames)])
    words = ("the committee of the board closed its first meeting of the spring session after every member "
             "had signed the minutes and agreed on the budget for the coming year").split()
    paragraphs = []
    # Every word once (a letter of the paragraph and one of the place
    # after it), so that a line is known by its words.
    for p in range(18):
        text = " ".join(words[(p * 7 + k) % len(words)] + chr(97 + p) + chr(97 + k % 26) + str(k // 26)
                        for k in range(70))
        paragraphs.append(Paragraph("Paragraph %d: %s." % (p + 1, text), style))
    doc.build(paragraphs)


def scripts(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 24)
    for y, line in ((760, "Latin words"), (720, "\u0645\u0631\u062d\u0628\u0627"),
                    (680, "\u05e9\u05dc\u05d5\u05dd")):
        c.drawString(72, y, line)
    pdfmetrics.registerFont(TTFont("ZenHeiMono", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                                   subfontIndex=1))
    c.setFont("ZenHeiMono", 24)
    c.drawString(72, 640, "\u4e2d\u6587\u5b57\u4f53")
    c.showPage()
    c.save()


def fonts(path):
    c = canvas.Canvas(path, pagesize=A4)
    for y, face, text in ((760, "Times-Roman", "serif line"), (730, "Courier", "mono line"),
                          (700, "Helvetica", "sans line")):
        c.setFont(face, 14)
        c.drawString(72, y, text)
    c.showPage()
    c.save()


RTL_LINES = [
    ("rtl", 36, "\u05db\u05d5\u05ea\u05e8\u05ea \u05d2\u05d3\u05d5\u05dc\u05d4"),
    ("rtl", 14, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd \u05d9\u05e4\u05d4 "
                "\u05d5\u05de\u05d5\u05d0\u05e8 \u05de\u05d0\u05d5\u05d3 \u05d4\u05d9\u05d5\u05dd"),
    ("rtl", 14, "\u0643\u062a\u0627\u0628 \u062c\u062f\u064a\u062f \u0641\u064a "
                "\u0627\u0644\u0645\u0643\u062a\u0628\u0629 \u0627\u0644\u0639\u0627\u0645\u0629 "
                "\u0644\u0644\u0645\u062f\u064a\u0646\u0629"),
    ("rtl", 14, "\u05d0\u05e0\u05d9 \u05e7\u05d5\u05e8\u05d0 \u05d0\u05ea \u05d4\u05e1\u05e4\u05e8 "
                "habibi one \u05d1\u05e2\u05e8\u05d1"),
    ("ltr", 14, "Latin words \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd stay in place"),
]

# Right-to-left lines whose numbers stand in brackets: "section 15(b)(4) of
# the law", "see [appendix 2] and page (12)", "article 3(a) of the law".
RTL_NUMBER_LINES = [
    ("rtl", 14, "\u05e1\u05e2\u05d9\u05e3 15(\u05d1)(4) \u05dc\u05d7\u05d5\u05e7"),
    ("rtl", 14, "\u05e8\u05d0\u05d5 [\u05e0\u05e1\u05e4\u05d7 2] \u05d5\u05e2\u05de\u05d5\u05d3 (12)"),
    ("rtl", 14, "\u0627\u0644\u0645\u0627\u062f\u0629 3(\u0623) \u0645\u0646 \u0627\u0644\u0642\u0627\u0646\u0648\u0646"),
]


def rtl_page(path, lines):
    # Right-to-left script as word processors draw it: each line's glyphs
    # from its left end, shaped, with a font that maps them to characters.
    body = "".join('<p dir="%s" align="%s" style="font-size:%dpt">%s</p>' %
                   (d, "right" if d == "rtl" else "left", size, text) for d, size, text in lines)
    html = ('<html><head><meta charset="utf-8"><style>p{font-family:"DejaVu Sans"}</style></head>'
            "<body>%s</body></html>" % body)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "rtl.html"), "w", encoding="utf-8") as f:
            f.write(html)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                        "--headless", "--norestore", "--infilter=HTML (StarWriter)", "--convert-to", "pdf",
                        "--outdir", work, os.path.join(work, "rtl.html")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
        shutil.move(os.path.join(work, "rtl.pdf"), path)


def rtl(path):
    rtl_page(path, RTL_LINES)


def rtlnumbers(path):
    rtl_page(path, RTL_NUMBER_LINES)


def marked(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 24)
    c.drawString(72, 760, "Flag")
    c.addLiteral("/Span << /ActualText <FEFFD83CDDE9D83CDDEA> >> BDC")
    c.drawString(150, 760, "X")
    c.addLiteral("EMC")
    c.drawString(200, 760, "Germany")
    c.showPage()
    c.save()


def covered(path):
    from PIL import Image
    img = Image.new("RGB", (90, 60), (150, 200, 255))
    c = canvas.Canvas(path, pagesize=A4)
    c.drawImage(png_reader(img), 72, 400, width=450, height=300)
    c.setFillColorRGB(0.7, 1.0, 0.7)
    c.rect(72, 150, 450, 150, stroke=0, fill=1)
    c.setFillColorRGB(0, 0, 0)
    c.setFont(FONT, 24)
    c.drawString(100, 550, "Words over the picture")
    c.drawString(100, 220, "Words over the drawing")
    c.showPage()
    c.save()


def translucent(path):
    from PIL import Image
    img = Image.new("RGB", (45, 30), (40, 60, 220))
    for y in range(0, 30, 4):
        for x in range(45):
            img.putpixel((x, y), (250, 230, 40))
            img.putpixel((x, y + 1), (250, 230, 40))
    c = canvas.Canvas(path, pagesize=A4)
    c.drawImage(png_reader(img), 72, 400, width=450, height=300)
    c.setFillColorRGB(1, 0, 0)
    c.setFillAlpha(0.3)
    c.rect(72, 400, 225, 300, stroke=0, fill=1)
    c.setFillAlpha(1)
    c.setFillColorRGB(0, 0, 0)
    c.setFont(FONT, 24)
    c.drawString(100, 220, "marked words")
    c.setFillColorRGB(0, 0.8, 0)
    c.setFillAlpha(0.3)
    c.setStrokeColorRGB(0, 0, 0)
    c.setStrokeAlpha(0.5)
    c.rect(95, 210, 205, 35, stroke=1, fill=1)
    c.showPage()
    c.save()


def scanned(path):
    from PIL import Image
    img = Image.new("RGB", (119, 168), (225, 225, 225))
    for x in range(10, 109):
        for y in range(8, 14):
            img.putpixel((x, y), (30, 30, 30))
    c = canvas.Canvas(path, pagesize=A4)
    c.drawImage(png_reader(img), 0, 0, width=A4[0], height=A4[1])
    t = c.beginText(100, 550)
    t.setFont(FONT, 24)
    t.setTextRenderMode(3)
    t.textOut("unseen layer words")
    c.drawText(t)
    c.showPage()
    c.save()


def justified(path):
    from reportlab.lib.enums import TA_JUSTIFY
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.platypus import Paragraph, SimpleDocTemplate
    words = ("the quick brown fox jumps over a lazy dog while seven wizards "
             "quietly judge boxing matches near the old harbour ").split()
    body = " ".join(words[i % len(words)] for i in range(140))
    doc = SimpleDocTemplate(path, pagesize=A4, leftMargin=72, rightMargin=72,
                            topMargin=72, bottomMargin=72)
    heading = ParagraphStyle("h", fontName="Helvetica-Bold", fontSize=14, leading=18)
    style = ParagraphStyle("j", fontName="Times-Roman", fontSize=11, leading=14,
                           alignment=TA_JUSTIFY, spaceAfter=12)
    mono = ParagraphStyle("m", parent=style, fontName="Courier")
    doc.build([Paragraph("Justified heading", heading), Paragraph(body, style),
               Paragraph(body, mono)])


def tex(path):
    words = ("the quick brown fox jumps over a lazy dog while seven wizards "
             "quietly judge boxing matches near the old harbour ").split()
    body = " ".join(words[i % len(words)] for i in range(120))
    source = ("\\documentclass[12pt]{article}\n\\usepackage[a4paper,margin=72pt]{geometry}\n"
              "\\pagestyle{empty}\n\\begin{document}\n%s\n\n{\\ttfamily %s\\par}\n"
              "\\end{document}\n" % (body, body))
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "tex.tex"), "w") as f:
            f.write(source)
        subprocess.run(["pdflatex", "-interaction=batchmode", "-halt-on-error", "tex.tex"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copyfile(os.path.join(work, "tex.pdf"), path)


def unmapped(path):
    def stream(body):
        return b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream"
    # Glyphs named g1 to g4 at the codes 0x81 to 0x84, which no encoding
    # gives a character either; shapes in the colour of the text (d1), which
    # readers draw as glyphs of the text.
    shapes = [b"0 0 600 700 re f", b"0 0 600 350 re f", b"200 0 200 700 re f",
              b"0 0 m 600 0 l 300 700 l f"]
    content = (b"BT /F1 24 Tf 100 700 Td (readable above) Tj ET "
               b"BT /F2 24 Tf 100 550 Td <81828384 20 84838281> Tj ET "
               b"BT /F1 24 Tf 100 400 Td (readable below) Tj ET")
    widths = b"350 " + b"0 " * 96 + b"700 700 700 700"
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        stream(content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 700 700] "
        b"/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 32 /LastChar 132 /Widths [" + widths + b"] "
        b"/Encoding << /Type /Encoding /Differences [32 /space 129 /g1 /g2 /g3 /g4] >> "
        b"/CharProcs << /g1 7 0 R /g2 8 0 R /g3 9 0 R /g4 10 0 R /space 11 0 R >> "
        b"/Resources << >> >>",
    ] + [stream(b"700 0 0 0 600 700 d1 " + s) for s in shapes] + [stream(b"350 0 0 0 0 0 d1")])


def gallery(path):
    from PIL import Image
    c = canvas.Canvas(path, pagesize=A4)
    for k in range(1, 9):
        img = Image.new("RGBA", (40, 30), (20 * k, 100, 250 - 20 * k, 255))
        if k % 2 == 0:
            for x in range(40):
                for y in range(15):
                    img.putpixel((x, y), (200, 40, 40, 6 * x))
        buf = io.BytesIO()
        img.save(buf, format="PNG")
        buf.seek(0)
        c.setFont(FONT, 14)
        c.drawString(72, 760, "gallery%d heading" % k)
        c.drawImage(ImageReader(buf), 100, 400, width=200, height=150,
                    mask="auto" if k % 2 == 0 else None)
        if k in (3, 6):
            c.saveState()
            c.translate(500, 300)
            c.rotate(90)
            c.drawString(0, 0, "turned words %d" % k)
            c.restoreState()
        c.showPage()
    c.save()


def tiny(path):
    from PIL import Image
    buf = io.BytesIO()
    Image.new("RGB", (4, 4), (200, 40, 40)).save(buf, format="PNG")
    buf.seek(0)
    dot = ImageReader(buf)
    c = canvas.Canvas(path, pagesize=(4, 4))
    for _ in range(2):
        c.drawImage(dot, 0, 0, width=4, height=4)
        c.showPage()
    c.setPageSize((24, 18))
    c.drawImage(dot, 2, 2, width=20, height=14)
    c.showPage()
    c.setPageSize((40, 20))
    c.setFont(FONT, 8)
    c.drawString(2, 6, "wee")
    c.showPage()
    c.save()


KINDS = {
    "text": text,
    "columns": columns,
    "mixed": mixed,
    "blank": blank,
    "picture": picture,
    "huge": huge,
    "links": links,
    "shapes": shapes,
    "turned": turned,
    "pattern": pattern,
    "narrow": narrow,
    "scripts": scripts,
    "unknownserif": unknownserif,
    "marked": marked,
    "tiny": tiny,
    "gallery": gallery,
    "covered": covered,
    "scanned": scanned,
    "translucent": translucent,
    "rtl": rtl,
    "rtlnumbers": rtlnumbers,
    "fonts": fonts,
    "unmapped": unmapped,
    "tex": tex,
    "justified": justified,
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for spec in sys.argv[2:]:
        kind, _, name = spec.partition(":")
        if kind not in KINDS:
            sys.exit("unknown kind " + kind)
        KINDS[kind](os.path.join(out, (name or kind) + ".pdf"))


if __name__ == "__main__":
    main()
