#!/usr/bin/python3
"""Whether the lines of a PDF's first page keep their word order, place and
size in another PDF of the same text (a word processor's export of a
conversion).

usage: lineorder.py SOURCE.pdf OUTPUT.pdf

The order is the one pdftotext reads (its logical order, right-to-left
lines from their right end), without the direction marks it adds. For each
line of the source with text, one line:

  KEPT PAIRS RIGHT HEIGHT

KEPT of the PAIRS of consecutive words of the source line stand next to each
other, in the same order, in the output line that shares most of its words;
RIGHT is how far the right end of that line lies from the source line's
(points, positive to the right), HEIGHT the ratio of its height to the
source line's (from pdftotext's boxes). A line not found prints "0 PAIRS
nan nan". Words are compared after Unicode NFKC.
"""
import re
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ET

MARKS = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069"))


def norm(word):
    return unicodedata.normalize("NFKC", word.translate(MARKS))


def lines_of(pdf):
    """The first page's lines as (words in reading order, box)."""
    text = subprocess.run(["pdftotext", "-f", "1", "-l", "1", pdf, "-"], capture_output=True,
                          text=True, check=True).stdout
    read = [[norm(w) for w in l.split()] for l in text.splitlines()]
    read = [[w for w in l if w] for l in read]
    read = [l for l in read if l]
    xml = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox-layout", pdf, "-"],
                         capture_output=True, text=True, check=True).stdout
    xml = re.sub(r"<!DOCTYPE[^>]*>", "", xml)
    xml = re.sub(r'\sxmlns="[^"]*"', "", xml)
    boxes = []
    for line in ET.fromstring(xml).iter("line"):
        words = [norm(w.text or "") for w in line.iter("word")]
        box = [float(line.get(k)) for k in ("xMin", "yMin", "xMax", "yMax")]
        boxes.append((set(w for w in words if w) | set(w[::-1] for w in words if w), box))
    out = []
    for words in read:
        # The box of the layout line that holds most of these words (its
        # words may stand in drawing order, right-to-left ones reversed).
        best, score = None, 0
        for found, box in boxes:
            s = sum(1 for w in words if w in found)
            if s > score:
                best, score = box, s
        out.append((words, best))
    return out


def main():
    source, output = lines_of(sys.argv[1]), lines_of(sys.argv[2])
    for words, box in source:
        pairs = list(zip(words, words[1:]))
        match, score = None, 0
        for other, obox in output:
            s = len(set(words) & set(other))
            if s > score:
                match, score = (other, obox), s
        if not match or not box or not match[1]:
            print(0, len(pairs), "nan", "nan")
            continue
        other, obox = match
        follows = set(zip(other, other[1:]))
        kept = sum(1 for p in pairs if p in follows)
        right = obox[2] - box[2]
        height = (obox[3] - obox[1]) / (box[3] - box[1])
        print(kept, len(pairs), "%.1f" % right, "%.3f" % height)


if __name__ == "__main__":
    main()
