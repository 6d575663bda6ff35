#!/usr/bin/python3
"""PDF fixtures for the Word 97-2003 writer's tests, made with reportlab.

usage: doc_fixtures.py OUTDIR KIND ...

Kinds (each written as OUTDIR/KIND.pdf):
  mixed  five pages: an A4 page set in two columns with a link to page 3, a
         link to https://example.org/word19, a JPEG picture, a dashed
         hairline and text turned by 30 and 90 degrees; an A3 landscape
         page; an A1 page ("aonetarget"); an empty A4 page; an A4 page
         ("lastpage")
  many   one A4 page of 5000 words in 3 point type
  pictures  one A4 page: a blue 300 x 200 pixel JPEG without a JFIF header
         at 250 x 130 points from (60, 100) down from the top left, and a
         green 120 x 90 pixel JPEG at 160 x 100 points from (340, 400)
  overhang  one letter page in 10 point Courier: a line of 32 words from 72
         points that runs past the right edge (the page clips it after
         "w20"), then 61 lines "lineNN short code line" 12 points apart, the
         last 20 points above the bottom: a line more pushes one onto a
         second page
  columns  one letter page in 10 point Courier: 30 lines 12 points apart,
         each one string from 36 points, "rowNN" and 14 one-character
         numbers ("." or a digit, as a profiler's listing has them), each
         after five spaces: every gap between two words is 30 points, the
         line ends at 570 points; a line that sets each gap a character
         wider wraps
  tall   one page of 600 x 2400 points, past the format's 1584: "talltop"
         at 72 points from the left and 100 from the top, "tallbottom"
         with its baseline 60 points above the bottom edge, 14 point type
"""
import io
import os
import sys

from PIL import Image
from reportlab.lib.pagesizes import A1, A3, A4, landscape, letter
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT = "DejaVu"
pdfmetrics.registerFont(TTFont(FONT, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))


def jpeg():
    img = Image.new("RGB", (64, 48), (40, 120, 200))
    for x in range(64):
        img.putpixel((x, x * 48 // 64), (250, 250, 0))
    buf = io.BytesIO()
    img.save(buf, format="JPEG", quality=90)
    buf.seek(0)
    return ImageReader(buf)


def mixed(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 11)
    for i in range(12):
        y = 760 - 16 * i
        c.drawString(60, y, "leftcolumn line %d words" % i)
        c.drawString(320, y, "rightcolumn line %d words" % i)
    c.drawString(60, 540, "jumpone")
    c.linkRect("", "p3", (58, 536, 120, 552), relative=0)
    c.drawString(320, 540, "website")
    c.linkURL("https://example.org/word19", (318, 536, 380, 552), relative=0)
    c.drawImage(jpeg(), 60, 300, width=192, height=144)
    c.setLineWidth(0)
    c.setDash(3, 2)
    c.line(60, 280, 500, 280)
    c.setDash()
    for angle, x, y, text in ((30, 320, 380, "slanted words"), (90, 520, 300, "upright words")):
        c.saveState()
        c.translate(x, y)
        c.rotate(angle)
        c.drawString(0, 0, text)
        c.restoreState()
    c.showPage()

    c.setPageSize(landscape(A3))
    c.setFont(FONT, 14)
    c.drawString(72, 760, "athree landscape page")
    c.drawString(1000, 72, "athree corner")
    c.showPage()

    c.setPageSize(A1)
    c.bookmarkPage("p3")
    c.setFont(FONT, 24)
    c.drawString(100, A1[1] - 150, "aonetarget page")
    c.drawString(A1[0] - 400, 100, "aone corner")
    c.showPage()

    c.setPageSize(A4)
    c.showPage()

    c.setFont(FONT, 11)
    c.drawString(72, 760, "lastpage after the empty one")
    c.showPage()
    c.save()


def solid_jpeg(w, h, colour, jfif):
    img = Image.new("RGB", (w, h), colour)
    buf = io.BytesIO()
    img.save(buf, format="JPEG", quality=95)
    data = buf.getvalue()
    if not jfif:   # drop the APP0 segment that follows the start marker
        assert data[2:4] == b"\xff\xe0"
        data = data[:2] + data[4 + int.from_bytes(data[4:6], "big"):]
    return ImageReader(io.BytesIO(data))


def pictures(path):
    c = canvas.Canvas(path, pagesize=A4)
    top = A4[1]
    c.drawImage(solid_jpeg(300, 200, (30, 60, 220), False), 60, top - 100 - 130, width=250, height=130)
    c.drawImage(solid_jpeg(120, 90, (40, 180, 60), True), 340, top - 400 - 100, width=160, height=100)
    c.setFont(FONT, 11)
    c.drawString(60, 80, "pictures page")
    c.showPage()
    c.save()


def tall(path):
    c = canvas.Canvas(path, pagesize=(600, 2400))
    c.setFont(FONT, 14)
    c.drawString(72, 2300, "talltop words")
    c.drawString(72, 60, "tallbottom words")
    c.showPage()
    c.save()


def overhang(path):
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Courier", 10)
    y = 764
    c.drawString(72, y, "overhang " + " ".join("w%02d" % i for i in range(30)) + " clippedend")
    for i in range(61):
        y -= 12
        c.drawString(72, y, "line%02d short code line" % i)
    c.showPage()
    c.save()


def columns(path):
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Courier", 10)
    for row in range(30):
        numbers = "".join("     " + ".01234"[(row + k) % 6] for k in range(1, 15))
        c.drawString(36, 740 - 12 * row, "row%02d" % row + numbers)
    c.showPage()
    c.save()


def many(path):
    c = canvas.Canvas(path, pagesize=A4)
    c.setFont(FONT, 3)
    n = 0
    for row in range(100):
        y = 820 - 8 * row
        for col in range(50):
            c.drawString(20 + 11 * col, y, "w%d" % n)
            n += 1
    c.showPage()
    c.save()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for kind in sys.argv[2:]:
        globals()[kind](os.path.join(out, kind + ".pdf"))


if __name__ == "__main__":
    main()
