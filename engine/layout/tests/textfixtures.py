#!/usr/bin/python3
"""PDF fixtures for the text-layout tests and the text benchmark, made with
reportlab.

usage: textfixtures.py OUTDIR KIND[:NAME] ...

Kinds:
  twocol     a full-width title over two columns; each column's words carry
             its marker (L1w.., R1w..)
  threecol   a full-width title over three columns (A.., B.., C.. words)
  prose      four pages of justified prose: one column, two columns, then
             one column again with a heading, then two columns
  intl       accented Latin, Cyrillic and CJK lines (DejaVu Sans, WenQuanYi)
  rotated    upright lines with words turned 90, 180 and 270 degrees beside
             them, and a line at font size 0
  turnedlines upright lines above and below lines of several words turned
             30, 60, 90, 180 and 270 degrees, and a label turned 90 degrees
             drawn one glyph at a time ("Sep 10")
  controls   text holding control characters
  scanned    one page that is only a picture of printed text (for
             recognition); also writes NAME.png, the picture itself
  hello2     two pages, each with the two words "Hello World" on one line
  hyphens    a paragraph of lines of one length (Courier) whose words are
             broken at the line ends: "adip-" "iscing", "pla-" "cerat",
             "Jean-" "Pierre", "com-" "mittee"; one line ends in a dash set
             apart ("-" "and"); on a second page compounds broken at their
             hyphen ("non-" "controlling", "type-" "unstable", "source-"
             "level") whose first parts the page holds as words
  long<N>    N pages of prose for the benchmark; every third page has two
             columns
  wordspace  lines whose drawn spaces are narrow: Helvetica 12 with a word
             spacing of -1.2 (as tightly justified TeX lines), and Times 11
             with a word spacing that leaves a space a tenth of an em wide
  cliptext   Helvetica lines in render modes 4 to 7 (text that clips), and
             text filled with a shading and with a tiling pattern
  overprint  a line whose every glyph is drawn twice, the second a third of a
             point to the right (fake bold), beside a line drawn once
  twice      lines drawn whole and then drawn again over themselves: 9 and
             18 words a fifth and a third of a point to the right (bold by
             overprinting), 3 words at the same place (a form's appearance
             over its value), beside a line drawn once
  bigtype    words of 72 and of 36 points, each line set 60 and 30 points
             below the one above (less than the type's size), its word
             beginning where the word above ends
  gutter     two-column blocks whose gutter is just under one em (0.9 em):
             an author block and a voucher, between full-width lines; a
             numbered list whose numbers stand as far from their items, and
             a Courier listing whose columns are one drawn space apart
  chart      a line chart between two paragraphs, spaced as matplotlib
             spaces it: values beside the ticks of both axes, the axes'
             titles (one turned), a legend in a frame inside the plot, and a
             caption a line below the chart
  type3      lines in Type 3 fonts drawn far larger than their size (see
             type3 in tests/support/pdfgen.py)
  xelatex    two pages of an article typeset by XeLaTeX in Liberation Serif
             (TrueType fonts as CID fonts): sections, justified and
             hyphenated paragraphs, a list and a table
  chromium   the same article as an HTML page printed to PDF by headless
             Chromium
  dvips      the same article in plain TeX, through dvips with bitmap fonts
             (Type 3) and Ghostscript's ps2pdf
  ocrlayer   a picture of two lines of text (DejaVu Sans 12, 200 dpi) made
             into a PDF by the tesseract command: the picture with the words
             recognised over it as invisible text, one scaled word after
             another
  wordgaps   lines whose words stand 0.10 to 0.30 em apart, drawn by TJ
             without spaces, each word in pieces kerned by 0.005 to 0.05 em
             (Times and Helvetica)
  texgaps    a narrow justified column by pdfLaTeX whose spaces are set as
             a Times face sets them (0.25 em, shrinking to 0.17 em), under a
             kerned title, with a line of small capitals
  lojustify  a narrow justified paragraph from LibreOffice Writer
  chromejustify a narrow column of justified text printed to PDF by Chromium
  superscripts a LibreOffice Writer page: a number and a word with raised
             marks, a footnote, a subscript and a square metre
  blankspace justified prose in a CID TrueType font whose ToUnicode map
             leaves out the blank space glyph, which the program neither
             maps nor names
  unmappedcmap the same prose without a ToUnicode map: the embedded
             TrueType program's (3,1) character map gives the characters
  unmappednames the same without the program's character map: only its
             glyph names give them
  noheader   a page of two lines whose file lacks the "%PDF-" header
  junkheader the same file after 2 KB of junk (a mail gateway's lines)
Each file is written as OUTDIR/NAME.pdf (NAME defaults to the kind).
"""
import io
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "tests", "support"))
from pdfgen import type3_lines, write_objects  # noqa: E402

from reportlab.lib.enums import TA_JUSTIFY
from reportlab.lib.pagesizes import A4, letter
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas
from reportlab.platypus import (BaseDocTemplate, Frame, FrameBreak, NextPageTemplate,
                                PageBreak, PageTemplate, Paragraph)

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
WQY = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"

WORDS = ("the of and to in is was for that with as on by at from this which be "
         "are or an it not have has but had they were their one all been more "
         "when will would there can who what about into time only other some "
         "could these two may then first any like over such our after most also "
         "made many before must through back years where much your way well down "
         "should because each just those people how too little state good very make "
         "world still own see men work long get here between both life being under "
         "never day same another know while last might great old year off come "
         "since against go came right used take three river mountain garden "
         "window morning evening harbour village station letter quietly suddenly "
         "carefully number question answer reason system company program problem "
         "government country develop interest measure ordinary remember together").split()


def words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def sentences(rng, count):
    out = []
    for _ in range(count):
        s = words(rng, rng.randint(8, 18))
        out.append(s[0].upper() + s[1:] + ".")
    return " ".join(out)


def column_text(c, x, y, width, marker, lines, font="Helvetica", size=10, leading=13):
    """Lines of words tagged with the column's marker, left-aligned."""
    c.setFont(font, size)
    n = 0
    for line in range(lines):
        ws = []
        while True:
            n += 1
            w = "%sw%d" % (marker, n)
            trial = " ".join(ws + [w])
            if pdfmetrics.stringWidth(trial, font, size) > width:
                n -= 1
                break
            ws.append(w)
        c.drawString(x, y - line * leading, " ".join(ws))
    return n


def twocol(path):
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica-Bold", 20)
    c.drawString(72, 720, "Title Across Both Columns Of The Page")
    column_text(c, 72, 680, 220, "L", 30)
    column_text(c, 320, 680, 220, "R", 30)
    c.showPage()
    c.save()


def threecol(path):
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica-Bold", 20)
    c.drawString(54, 730, "A Title Across All Three Columns Of This Page")
    column_text(c, 54, 690, 150, "A", 35)
    column_text(c, 230, 690, 150, "B", 35)
    column_text(c, 406, 690, 150, "C", 35)
    c.showPage()
    c.save()


def prose_doc(path, pages, rng, two_col_every):
    """Justified prose; pages whose index is a multiple of two_col_every (from
    page 1 on) have two columns."""
    style = ParagraphStyle("body", fontName="Times-Roman", fontSize=10.5, leading=13.5,
                           alignment=TA_JUSTIFY, spaceAfter=6)
    head = ParagraphStyle("head", fontName="Helvetica-Bold", fontSize=16, leading=20,
                          spaceAfter=10)
    w, h = A4
    m = 60
    one = Frame(m, m, w - 2 * m, h - 2 * m, id="one")
    gap = 20
    cw = (w - 2 * m - gap) / 2
    left = Frame(m, m, cw, h - 2 * m - 40, id="left")
    right = Frame(m + cw + gap, m, cw, h - 2 * m - 40, id="right")
    top = Frame(m, h - m - 40, w - 2 * m, 40, id="top")
    doc = BaseDocTemplate(path, pagesize=A4,
                          pageTemplates=[PageTemplate(id="One", frames=[one]),
                                         PageTemplate(id="Two", frames=[top, left, right])])
    story = []
    for p in range(pages):
        two = two_col_every and p % two_col_every == two_col_every - 1
        nxt = p + 1
        nxt_two = two_col_every and nxt % two_col_every == two_col_every - 1
        if two:
            story.append(Paragraph("Section %d %s" % (p + 1, words(rng, 3)), head))
            story.append(FrameBreak())
            # Enough text to fill both columns, not more.
            for _ in range(8):
                story.append(Paragraph(sentences(rng, 3), style))
            story.append(FrameBreak())
            for _ in range(8):
                story.append(Paragraph(sentences(rng, 3), style))
        else:
            story.append(Paragraph("Chapter %d %s" % (p + 1, words(rng, 2)), head))
            for _ in range(8):
                story.append(Paragraph(sentences(rng, 4), style))
        if nxt < pages:
            story.append(NextPageTemplate("Two" if nxt_two else "One"))
            story.append(PageBreak())
    doc.build(story)


def prose(path):
    prose_doc(path, 4, random.Random(7), 2)


def long_doc(path, n):
    prose_doc(path, n, random.Random(11), 3)


def intl(path):
    pdfmetrics.registerFont(TTFont("DejaVu", DEJAVU))
    pdfmetrics.registerFont(TTFont("WQY", WQY, subfontIndex=0))
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("DejaVu", 14)
    c.drawString(72, 760, "Café naïve façade über Ærø señor")
    c.drawString(72, 730, "Привет мир съешь ещё этих булок")
    c.setFont("WQY", 14)
    c.drawString(72, 700, "中文 文本 测试")
    c.setFont("DejaVu", 14)
    c.drawString(72, 670, "Ελληνικά κείμενο")
    c.showPage()
    c.save()


def rotated(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Helvetica", 12)
    c.drawString(72, 760, "Upright words before the turned ones")
    for angle, (x, y) in ((90, (300, 500)), (180, (400, 400)), (270, (500, 500)),
                          (45, (200, 300))):
        c.saveState()
        c.translate(x, y)
        c.rotate(angle)
        c.drawString(0, 0, "Turned%d text here" % angle)
        c.restoreState()
    # A line set at font size 0 and one at a tiny size.
    c.setFont("Helvetica", 0)
    c.drawString(72, 200, "zero size")
    c.setFont("Helvetica", 0.5)
    c.drawString(72, 180, "tiny size words")
    c.setFont("Helvetica", 12)
    c.drawString(72, 100, "Upright words after the turned ones")
    c.showPage()
    c.save()


def turnedlines(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Helvetica", 12)
    c.drawString(72, 800, "An upright line at the top of the page.")
    for angle, x, y, text in ((30, 80, 600, "Thirty degrees up slowly"),
                              (60, 300, 560, "Feb 13, 2012 at noon"),
                              (90, 500, 450, "Vertical 90 up here"),
                              (180, 400, 300, "Upside down words read leftward"),
                              (270, 540, 750, "Vertical 270 down there")):
        c.saveState()
        c.translate(x, y)
        c.rotate(angle)
        c.drawString(0, 0, text)
        c.restoreState()
    c.saveState()
    c.translate(100, 200)
    c.rotate(90)
    x = 0
    for ch in "Sep 10":
        c.drawString(x, 0, ch)
        x += c.stringWidth(ch, "Helvetica", 12)
    c.restoreState()
    c.drawString(72, 100, "An upright line at the bottom.")
    c.showPage()
    c.save()


def controls(path):
    pdfmetrics.registerFont(TTFont("DejaVuMono", DEJAVU_MONO))
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("DejaVuMono", 12)
    c.drawString(72, 760, "Bell\x07here and\x01there escape\x1bend")
    c.showPage()
    c.save()


def scanned(path):
    from PIL import Image, ImageDraw, ImageFont
    dpi = 300
    w_pt, h_pt = 360, 220
    img = Image.new("L", (w_pt * dpi // 72, h_pt * dpi // 72), 255)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 16 * dpi // 72)
    lines = ["The quick brown fox jumps over",
             "the lazy dog near the river bank.",
             "Seven bright stars shine above",
             "a quiet harbour every evening."]
    y = 20 * dpi // 72
    for line in lines:
        draw.text((20 * dpi // 72, y), line, font=font, fill=0)
        y += 26 * dpi // 72
    png = os.path.splitext(path)[0] + ".png"
    img.save(png, dpi=(dpi, dpi))
    c = canvas.Canvas(path, pagesize=(w_pt, h_pt))
    c.drawImage(ImageReader(png), 0, 0, w_pt, h_pt)
    c.showPage()
    c.save()


def ocrlayer(path):
    from PIL import Image, ImageDraw, ImageFont
    import subprocess
    dpi = 200
    img = Image.new("L", (int(8.5 * dpi), 3 * dpi), 255)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(DEJAVU, 12 * dpi // 72)
    y = dpi // 2
    for line in ["The scanned page holds these words", "and a second line follows it here"]:
        draw.text((4 * dpi // 5, y), line, font=font, fill=0)
        y += 12 * 8 * dpi // (5 * 72)
    base = os.path.splitext(path)[0]
    img.save(base + ".png", dpi=(dpi, dpi))
    subprocess.run(["tesseract", base + ".png", base, "-l", "eng", "pdf"], check=True,
                   capture_output=True)


def hello2(path):
    c = canvas.Canvas(path, pagesize=A4)
    for _ in range(2):
        c.setFont("Helvetica", 12)
        c.drawString(72, 760, "Hello World")
        c.showPage()
    c.save()


WORDSPACE_LINES = [
    ("Helvetica", 12, -1.2,
     "The first paragraph is available, traditional compilers need to emit."),
    ("Helvetica", 12, -1.2, "Table sample with a tight line of spaced words in it."),
    ("Times-Roman", 11, -1.65, "A space a tenth of an em wide still sets these words apart."),
]


def wordspace(path):
    c = canvas.Canvas(path, pagesize=A4)
    y = 760
    for font, size, spacing, line in WORDSPACE_LINES:
        t = c.beginText(72, y)
        t.setFont(font, size)
        t.setWordSpace(spacing)
        t.textOut(line)
        c.drawText(t)
        y -= 2 * size
    c.showPage()
    c.save()


def helvetica_page(path, content, resources=b"", extra=()):
    """One Letter page whose font F1 is Helvetica; `extra` objects are
    numbered from 6 on."""
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R"
        b" /Resources << /Font << /F1 4 0 R >> " + resources + b" >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ] + list(extra))


# Gaps between the words of the wordgaps lines (thousandths of an em; 0.15,
# where the readers part, is left out) and the kerns inside their words
# (positive moves the next piece closer).
WORD_GAPS = (100, 120, 140, 160, 180, 200, 220, 250, 300)
WORD_KERNS = (5, -5, 10, -10, 15, -15, 25, -25, 50, -50)


def wordgaps(path):
    rng = random.Random(5)
    lines = []
    y = 750
    for font in (b"/F1", b"/F2"):
        for gap in WORD_GAPS:
            parts = []
            for _ in range(5):
                word = rng.choice([w for w in WORDS if len(w) >= 5])
                cut = rng.randint(2, len(word) - 2)
                parts.append(b"(%s) %d (%s)" % (word[:cut].encode(), rng.choice(WORD_KERNS),
                                                 word[cut:].encode()))
            lines.append(b"BT %s 10 Tf 72 %d Td [%s] TJ ET" % (font, y, (b" %d " % -gap).join(parts)))
            y -= 16
        y -= 16
    content = b"\n".join(lines)
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
        b" /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ])


def dejavu_cid(path, to_unicode=True, program_map=True, glyph_names=True):
    """Justified prose in DejaVu Serif embedded whole as a CID font of
    Identity encoding (codes are glyph ids). With `to_unicode` its
    ToUnicode map gives every glyph but the space its character; without,
    the file has none. Without `program_map` the program's own character
    map is hidden (its table renamed), leaving its glyph names; without
    `glyph_names` those are hidden too."""
    from reportlab.pdfbase.ttfonts import TTFontFile
    font_file = DEJAVU.replace("DejaVuSans", "DejaVuSerif")
    tt = TTFontFile(font_file)
    words = JUSTIFIED.split()
    lines = [" ".join(words[i:i + 7]) for i in range(0, len(words), 7)]
    gids = {ch: tt.charToGlyph[ord(ch)] for ch in set(JUSTIFIED)}
    content = []
    y = 740
    for line in lines:
        content.append(b"BT /F1 11 Tf 72 %d Td <%s> Tj ET"
                       % (y, "".join("%04X" % gids[ch] for ch in line).encode()))
        y -= 16
    data = b"\n".join(content)
    chars = sorted(gids.items(), key=lambda item: item[1])
    widths = b" ".join(b"%d [%d]" % (g, round(tt.charWidths[ord(ch)])) for ch, g in chars)
    mapped = ["<%04X> <%04X>" % (g, ord(ch)) for ch, g in chars if ch != " "]
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def"
            " 1 begincodespacerange <0000> <FFFF> endcodespacerange %d beginbfchar\n%s\nendbfchar"
            " endcmap CMapName currentdict /CMap defineresource pop end end"
            % (len(mapped), "\n".join(mapped))).encode()
    with open(font_file, "rb") as f:
        program = f.read()
    for keep, table in ((program_map, b"cmap"), (glyph_names, b"post")):
        if not keep:
            # The table directory (after the 12-byte header) names the table.
            at = program.index(table, 12)
            program = program[:at] + b"x" + program[at + 1:]
    write_objects(path, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSerif /Encoding /Identity-H"
        b" /DescendantFonts [6 0 R]" + (b" /ToUnicode 9 0 R" if to_unicode else b"") + b" >>",
        b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSerif /CIDSystemInfo"
        b" << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R"
        b" /CIDToGIDMap /Identity /W [" + widths + b"] >>",
        b"<< /Type /FontDescriptor /FontName /DejaVuSerif /Flags 32 /FontBBox [-577 -347 1737 1109]"
        b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >>",
        b"<< /Length %d /Length1 %d >>\nstream\n" % (len(program), len(program)) + program + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(cmap) + cmap + b"\nendstream",
    ])


def cliptext(path):
    lines = []
    y = 720
    for mode, words in ((4, b"Filled and clipping words"), (5, b"Stroked and clipping words"),
                        (6, b"Filled stroked clipping words"), (7, b"Only clipping words here")):
        # The clip of text lasts to the end of the text object: q and Q
        # around it.
        lines.append(b"q BT /F1 14 Tf %d Tr 72 %d Td (%s) Tj ET Q" % (mode, y, words))
        y -= 30
    lines.append(b"q BT /F1 14 Tf /Pattern cs /Sh1 scn 72 %d Td (Words painted with a shading) Tj"
                 b" ET Q" % y)
    y -= 30
    lines.append(b"q BT /F1 14 Tf /Pattern cs /P1 scn 72 %d Td (Words painted with a tiling) Tj"
                 b" ET Q" % y)
    tile = b"0 0 1 rg 0 0 2 2 re f"
    helvetica_page(path, b"\n".join(lines),
                   resources=b"/Pattern << /Sh1 6 0 R /P1 7 0 R >>",
                   extra=[
                       b"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
                       b" /Coords [72 0 400 0] /Function << /FunctionType 2 /Domain [0 1]"
                       b" /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>",
                       b"<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4]"
                       b" /XStep 4 /YStep 4 /Resources << >> /Length %d >>\nstream\n"
                       % len(tile) + tile + b"\nendstream",
                   ])


def overprint(path):
    size = 14
    line = "Bold by drawing twice"
    parts = []
    for ch in line:
        esc = ch.replace("(", "\\(").replace(")", "\\)").encode()
        if ch == " ":
            parts.append(b"(" + esc + b")")
            continue
        # Back by the glyph's width less a third of a point.
        back = pdfmetrics.stringWidth(ch, "Helvetica", 1) * 1000 - (1000 / 3) / size
        parts.append(b"(%s) %.3f (%s)" % (esc, back, esc))
    helvetica_page(path, b"BT /F1 %d Tf 72 720 Td [" % size + b" ".join(parts) + b"] TJ ET\n"
                   b"BT /F1 %d Tf 72 690 Td (Drawn once beside it) Tj ET" % size)


def twice(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Helvetica", 12)
    line = "Before redeeming this voucher, please read the terms below."
    c.drawString(72, 700, line)
    c.drawString(72.2, 700, line)
    c.setFont("Times-Roman", 12)
    line = ("A long line drawn twice, with more words in it than any "
            "window of the words drawn last holds.")
    c.drawString(72, 660, line)
    c.drawString(72.3, 660.1, line)
    c.setFont("Helvetica", 14)
    c.drawString(72, 620, "A and B")
    c.drawString(72, 620, "A and B")
    c.drawString(72, 580, "A line drawn once.")
    c.showPage()
    c.save()


def bigtype(path):
    c = canvas.Canvas(path, pagesize=A4)
    y = 760
    for size, step, words in ((72, 60, ("Text", "Layer", "Stack")), (36, 30, ("Small", "Heading"))):
        c.setFont("Helvetica", size)
        x = 72
        for word in words:
            y -= step
            c.drawString(x, y, word)
            x += c.stringWidth(word, "Helvetica", size) + 2
        y -= step
    c.setFont("Helvetica", 12)
    c.drawString(72, y - 40, "A line of body text below.")
    c.showPage()
    c.save()


GUTTER_BLOCKS = [
    (["Alice Johnson", "Department of Physics", "University of Somewhere", "alice@example.org"],
     ["Robert Miller", "Institute of Chemistry", "Technical College North", "robert@example.org"]),
    (["Voucher number 4711", "Issued on 1 March 2024", "Valid until 31 December"],
     ["Redeemable in every branch", "of the Example Book Shop", "for books and stationery"]),
]


def gutter(path):
    font, size, leading = "Helvetica", 10, 13
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica-Bold", 14)
    c.drawString(72, 720, "A Paper Title")
    y = 690
    for left, right in GUTTER_BLOCKS:
        # Each column is drawn whole, the left one first, as pdftotext -raw
        # then reads them.
        c.setFont(font, size)
        at = 72 + max(pdfmetrics.stringWidth(s, font, size) for s in left) + 0.9 * size
        for column, x in ((left, 72), (right, at)):
            for i, line in enumerate(column):
                c.drawString(x, y - i * leading, line)
        y -= len(left) * leading + 20
        c.drawString(72, y, "A full-width line of text between the blocks, as a paper's abstract has.")
        y -= 2 * leading
    for n, item in enumerate(["Numbers stand apart", "from the items they count", "and stay with them"]):
        c.drawString(72, y, "%d." % (n + 1))
        c.drawString(72 + pdfmetrics.stringWidth("0.", font, size) + 0.8 * size, y, item)
        y -= leading
    y -= leading
    c.setFont("Courier", size)
    for line in ["int count = 0;", "int total = 1;", "int other = 2;"]:
        c.drawString(72, y, line)
        y -= leading
    c.showPage()
    c.save()


CHART_LABELS = ["0", "60", "120", "180", "240", "300", "360", "-1.0", "-0.5", "0.0", "0.5", "1.0",
                "Angle in degrees", "Sine value", "model"]


def chart(path):
    import math
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica", 11)
    c.drawString(72, 720, "The paragraph before the figure tells what the chart shows.")
    x0, y0, w, h = 120, 420, 360, 220
    c.rect(x0, y0, w, h, stroke=1, fill=0)
    c.setStrokeColorRGB(0, 0, 1)
    p = c.beginPath()
    for i in range(61):
        x = x0 + w * i / 60.0
        y = y0 + h / 2 + h * 0.4 * math.sin(i / 60.0 * 2 * math.pi)
        (p.moveTo if i == 0 else p.lineTo)(x, y)
    c.drawPath(p, stroke=1, fill=0)
    c.setStrokeColorRGB(0, 0, 0)
    # Ticks 3.5 points long, values 3.5 points from them, titles 4 points
    # from the values (their ink: digits and capitals 0.72 em high).
    tick, pad = 3.5, 3.5
    c.setFont("Helvetica", 9)
    for i in range(7):
        x = x0 + w * i / 6.0
        c.line(x, y0, x, y0 - tick)
        c.drawCentredString(x, y0 - tick - pad - 0.72 * 9, CHART_LABELS[i])
    for i in range(5):
        y = y0 + h * i / 4.0
        c.line(x0, y, x0 - tick, y)
        c.drawRightString(x0 - tick - pad, y - 0.36 * 9, CHART_LABELS[7 + i])
    c.setFont("Helvetica", 10)
    c.drawCentredString(x0 + w / 2, y0 - tick - pad - 0.72 * 9 - 4 - 0.72 * 10, CHART_LABELS[12])
    widest = max(pdfmetrics.stringWidth(s, "Helvetica", 9) for s in CHART_LABELS[7:12])
    c.saveState()
    c.translate(x0 - tick - pad - widest - 4, y0 + h / 2)
    c.rotate(90)
    c.drawCentredString(0, 0, CHART_LABELS[13])
    c.restoreState()
    c.rect(x0 + w - 100, y0 + h - 30, 90, 20, stroke=1, fill=0)
    c.setStrokeColorRGB(0, 0, 1)
    c.line(x0 + w - 95, y0 + h - 20, x0 + w - 75, y0 + h - 20)
    c.drawString(x0 + w - 70, y0 + h - 23, CHART_LABELS[14])
    c.setFont("Helvetica", 11)
    c.drawCentredString(x0 + w / 2, y0 - 52, "Figure 1: A sine curve drawn over one turn.")
    c.drawString(72, 340, "The paragraph after the figure closes the page.")
    c.showPage()
    c.save()


def framednote(path):
    """A line of text in a thin rectangle outline, beside a highlight drawn
    over the line above it afterwards (as an annotation's appearance is)."""
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica", 12)
    c.drawString(72, 720, "The paragraph before the note says what follows.")
    c.drawString(72, 688, "A marked line of the page")
    c.setLineWidth(0.57)
    c.rect(113, 660, 170, 24, stroke=1, fill=0)
    c.drawString(116, 666, "The note in its frame")
    c.drawString(72, 620, "The paragraph after the note closes the page.")
    c.setFillColorRGB(1, 1, 0)
    c.roundRect(68, 685, 150, 17, 8, stroke=0, fill=1)
    c.showPage()
    c.save()


def article(rng):
    """The article of the producers' fixtures: (heading, paragraphs) of
    plain words, the same for every producer."""
    return [("Section %d of the report" % n, [" ".join(sentences(rng, 7)) for _ in range(3)])
            for n in range(1, 5)]


ARTICLE_ITEMS = ("first item of the list", "second item of the list", "third item of the list")
ARTICLE_TABLE = (("Region", "Sales", "Growth"), ("North", "1200", "4.5"), ("South", "980", "3.1"))


def run_producer(path, command, cwd, product):
    """Runs a producer in `cwd` and moves its PDF `product` to `path`."""
    import shutil
    import subprocess
    result = subprocess.run(command, cwd=cwd, capture_output=True, timeout=600)
    made = os.path.join(cwd, product)
    if not os.path.exists(made):
        sys.exit("%s made no PDF: %s" % (command[0], result.stdout.decode(errors="replace")[-2000:]
                                         + result.stderr.decode(errors="replace")[-2000:]))
    shutil.move(made, path)


def xelatex(path):
    import tempfile
    rng = random.Random(11)
    body = []
    for heading, paragraphs in article(rng):
        body.append("\\section{%s}" % heading)
        body += ["%s\n" % p for p in paragraphs]
    body.append("\\begin{itemize}" + "".join("\\item %s" % i for i in ARTICLE_ITEMS)
                + "\\end{itemize}")
    body.append("\\begin{tabular}{lrr}" + "\\\\".join(" & ".join(r) for r in ARTICLE_TABLE)
                + "\\end{tabular}")
    tex = ("\\documentclass{article}\n\\usepackage{fontspec}\n\\setmainfont{Liberation Serif}\n"
           "\\begin{document}\n" + "\n".join(body) + "\n\\end{document}\n")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "article.tex"), "w") as f:
            f.write(tex)
        run_producer(path, ["xelatex", "-interaction=nonstopmode", "-halt-on-error", "article.tex"],
                     work, "article.pdf")


def chromium(path):
    import html
    rng = random.Random(11)
    body = []
    for heading, paragraphs in article(rng):
        body.append("<h2>%s</h2>" % html.escape(heading))
        body += ["<p>%s</p>" % html.escape(p) for p in paragraphs]
    body.append("<ul>%s</ul>" % "".join("<li>%s</li>" % i for i in ARTICLE_ITEMS))
    body.append("<table>%s</table>" % "".join(
        "<tr>%s</tr>" % "".join("<td>%s</td>" % c for c in row) for row in ARTICLE_TABLE))
    page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{font-family:"
            "'Liberation Serif',serif;font-size:12pt;text-align:justify}</style></head><body>"
            + "".join(body) + "</body></html>")
    chromium_pdf(path, page)


def chromium_pdf(path, page):
    """An HTML page printed to PDF by headless Chromium."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "page.html"), "w") as f:
            f.write(page)
        run_producer(path, ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                            "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--user-data-dir=" + os.path.join(work, "profile"),
                            "--no-pdf-header-footer", "--print-to-pdf=page.pdf",
                            "file://" + os.path.join(work, "page.html")], work, "page.pdf")


def dvips(path):
    import tempfile
    rng = random.Random(11)
    body = []
    for heading, paragraphs in article(rng):
        body.append("\\bigskip\\noindent{\\bf %s}\\medskip" % heading)
        body += ["%s\n" % p for p in paragraphs]
    body += ["\\item{$\\bullet$} %s" % i for i in ARTICLE_ITEMS]
    body.append("\\halign{#\\hfil&&\\quad\\hfil#\\cr " + "\\cr ".join("&".join(r) for r in ARTICLE_TABLE)
                + "\\cr}")
    tex = "\\hsize=6in\\vsize=9in\n" + "\n".join(body) + "\n\\bye\n"
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "article.tex"), "w") as f:
            f.write(tex)
        # A map of no outline fonts: dvips embeds the bitmap fonts, which
        # ps2pdf keeps as Type 3 fonts.
        with open(os.path.join(work, "none.map"), "w") as f:
            f.write("% no outline fonts\n")
        run_producer(path + ".dvi", ["tex", "-interaction=nonstopmode", "article.tex"], work, "article.dvi")
        os.replace(path + ".dvi", os.path.join(work, "article.dvi"))
        run_producer(path + ".ps", ["dvips", "-q", "-u", "none.map", "-o", "article.ps", "article.dvi"],
                     work, "article.ps")
        os.replace(path + ".ps", os.path.join(work, "article.ps"))
        run_producer(path, ["ps2pdf", "article.ps", "article.pdf"], work, "article.pdf")


MATH_LIMITS = r"""\documentclass[a4paper,11pt]{article}
\begin{document}
The open sets $U_{x_0,y}$ and $V_{x_0,y}$ at a given point $x_0$ and all $y \in Y$ cover
the set $\{x_0\}$ and are open. Since $Y$ is compact, the set $Y_{x_0}$ is compact too.
Hence there are many points with $\bigcup_{i=1}^{m(x_0)} U_{x_0,y_i} \supseteq Y$ and so on.

The open sets $U_{x_0,y}$ and $V_{x_0,y}$ at a given point $x_0$ and all $y \in Y$ cover
the set $\{x_0\}$ which is compact. Since $Y$ is compact the set $Y_{x_0}$ is compact as
well. Hence some of them do with $\sum_{k=1}^{n(x_0)} a_{k} \le \prod_{j=1}^{n(x_0)} b_{j}$
as claimed before.

The sum
\[ \sum_{k=1}^{n} a_{k} = \int_{a}^{b} g(t) dt \]
holds for every $n$ and every pair $a$ and $b$ of the interval.
\end{document}
"""


def mathlimits(path):
    """TeX's maths: limits beside and over big operators, under a line of
    subscripts of subscripts (11 pt, whose scripts of scripts are 6 pt)."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "limits.tex"), "w") as f:
            f.write(MATH_LIMITS)
        run_producer(path, ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "limits.tex"],
                     work, "limits.pdf")


# Prose of the justified fixtures: sentences of long and short words that a
# narrow column sets with shrunk and stretched spaces.
JUSTIFIED = ("The propagation of values is an alternative way to specify an environment, but is "
             "primarily there for back compatibility with older code which used it in many places. "
             "Traditional compilers need to emit generic code that can run everywhere on the "
             "machine, and figure ten shows the relative speedups achieved by tracing with the "
             "whole system in each of the configurations. December seventeen was the day of the "
             "first flight, and the brothers kept careful notes of every measurement they made.")

TEX_GAPS = r"""\documentclass[10pt]{article}
\usepackage[paperwidth=4in,paperheight=8in,textwidth=1.9in,textheight=7in]{geometry}
\pagestyle{empty}
\hyphenpenalty=10000 \exhyphenpenalty=10000 \tolerance=9999
\begin{document}
\fontdimen2\font=2.5pt \fontdimen3\font=1.25pt \fontdimen4\font=0.85pt
{\Huge AVAWAY Tower}

%s

\textsc{Small Capitals Read As Words} and %s
\end{document}
"""


def texgaps(path):
    """pdfLaTeX; TeX's own face is given the spaces of a Times face (0.25 em
    that may shrink by 0.085 em), so that its tight lines have the gaps of
    a Times book; no hyphenation, so that every line ends in a word."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "gaps.tex"), "w") as f:
            f.write(TEX_GAPS % (JUSTIFIED, JUSTIFIED))
        run_producer(path, ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "gaps.tex"],
                     work, "gaps.pdf")


OFFICE_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
"""

LO_JUSTIFY = OFFICE_HEAD + """ <office:automatic-styles>
  <style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="4in"
   fo:page-height="8in" fo:margin-left="1in" fo:margin-right="1in" fo:margin-top="0.5in"
   fo:margin-bottom="0.5in"/></style:page-layout>
  <style:style style:name="P1" style:family="paragraph"><style:paragraph-properties
   fo:text-align="justify" fo:hyphenation-ladder-count="no-limit"/><style:text-properties
   style:font-name="Liberation Serif" fo:font-family="'Liberation Serif'" fo:font-size="10pt"
   fo:hyphenate="false"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/>
 </office:master-styles>
 <office:body><office:text>%s</office:text></office:body>
</office:document>
"""


def office_pdf(path, name, document):
    """A flat OpenDocument file made into a PDF by LibreOffice."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, name + ".fodt"), "w") as f:
            f.write(document)
        run_producer(path, ["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                            "--headless", "--convert-to", "pdf", name + ".fodt"], work, name + ".pdf")


def lojustify(path):
    office_pdf(path, "justify", LO_JUSTIFY % "".join(
        '<text:p text:style-name="P1">%s</text:p>' % p for p in (JUSTIFIED, JUSTIFIED)))


LO_SCRIPTS = OFFICE_HEAD + """ <office:automatic-styles>
  <style:style style:name="P1" style:family="paragraph"><style:text-properties
   style:font-name="Liberation Serif" fo:font-family="'Liberation Serif'" fo:font-size="12pt"/>
  </style:style>
  <style:style style:name="T1" style:family="text"><style:text-properties
   style:text-position="super 58%"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties
   style:text-position="-33% 58%"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
 <text:p text:style-name="P1">The table counts 273,879,750<text:span text:style-name="T1">1</text:span>
 people and the manual lists the commands<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>A footnote with its own words.</text:p></text:note-body></text:note>
 in order.</text:p>
 <text:p text:style-name="P1">The level is x<text:span text:style-name="T2">7</text:span> and the area is 20 m<text:span text:style-name="T1">3</text:span> here.</text:p>
 </office:text></office:body>
</office:document>
"""


def superscripts(path):
    office_pdf(path, "scripts", LO_SCRIPTS)


def chromejustify(path):
    chromium_pdf(path, "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{font-family:"
                 "'Liberation Serif',serif;font-size:10pt;width:2in;text-align:justify}</style>"
                 "</head><body><p>%s</p><p>%s</p></body></html>" % (JUSTIFIED, JUSTIFIED))


def headerless(path, junk):
    buf = io.BytesIO()
    c = canvas.Canvas(buf, pagesize=A4)
    c.setFont("Helvetica", 12)
    c.drawString(72, 760, "A file that lost its header")
    c.drawString(72, 740, "reads after repair.")
    c.showPage()
    c.save()
    data = buf.getvalue()
    assert data.startswith(b"%PDF-")
    # The header line goes, or junk comes before it: the table of the
    # file's objects no longer points at them.
    if junk:
        data = b"Received: from a mail gateway\n" * 70 + data
    else:
        data = data[data.index(b"\n") + 1:]
    with open(path, "wb") as f:
        f.write(data)


HYPHENATED = [
    "Lorem ipsum dolor sit amet, consectetuer adip-",
    "iscing elit, ut purus elit vestibulum ut pla-",
    "cerat ac, adipiscing vitae felis, wrote Jean-",
    "Pierre to the committee and to the whole com-",
    "mittee of the town, a letter with a dash set -",
    "and then a last word on the last line of it.",
]

# Compounds broken at their own hyphen: the page holds their first parts
# as words (or in a compound within a line), never the joined words.
COMPOUNDS = [
    "The type checker, the source map and the non-",
    "controlling owners with non-linear plans keep",
    "their order and the lines of text with a type-",
    "unstable call go to the older tools of source-",
    "level work, as the source says in its notes.",
]


def hyphens(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Courier", 10)
    y = 760
    for line in HYPHENATED:
        c.drawString(72, y, line)
        y -= 13
    c.showPage()
    y = 760
    c.setFont("Courier", 10)
    for line in COMPOUNDS:
        c.drawString(72, y, line)
        y -= 13
    c.showPage()
    c.save()


KINDS = {
    "hyphens": hyphens,
    "hello2": hello2,
    "twocol": twocol,
    "threecol": threecol,
    "prose": prose,
    "intl": intl,
    "rotated": rotated,
    "twice": twice,
    "bigtype": bigtype,
    "turnedlines": turnedlines,
    "controls": controls,
    "scanned": scanned,
    "ocrlayer": ocrlayer,
    "wordspace": wordspace,
    "cliptext": cliptext,
    "overprint": overprint,
    "gutter": gutter,
    "chart": chart,
    "framednote": framednote,
    "type3": type3_lines,
    "xelatex": xelatex,
    "chromium": chromium,
    "dvips": dvips,
    "mathlimits": mathlimits,
    "wordgaps": wordgaps,
    "texgaps": texgaps,
    "lojustify": lojustify,
    "chromejustify": chromejustify,
    "superscripts": superscripts,
    "blankspace": lambda path: dejavu_cid(path, program_map=False, glyph_names=False),
    "unmappedcmap": lambda path: dejavu_cid(path, to_unicode=False),
    "unmappednames": lambda path: dejavu_cid(path, to_unicode=False, program_map=False),
    "noheader": lambda path: headerless(path, junk=False),
    "junkheader": lambda path: headerless(path, junk=True),
}


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for arg in sys.argv[2:]:
        kind, _, name = arg.partition(":")
        path = os.path.join(out, (name or kind) + ".pdf")
        if kind.startswith("long"):
            long_doc(path, int(kind[4:]))
        elif kind in KINDS:
            KINDS[kind](path)
        else:
            sys.stderr.write("unknown kind %s\n" % kind)
            return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
