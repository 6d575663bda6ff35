#!/usr/bin/python3
"""How many of pdftotext's words a conversion kept.

usage: wordcoverage.py [--mutool [--plain]] PDF OUTPUT
       wordcoverage.py EXPECTED.txt OUTPUT

OUTPUT is a .txt file, an .epub book (its chapters), a .docx document (as
LibreOffice prints it to PDF, read by `pdftotext -raw`) or an HTML output
folder (its page files html/P*.html). The words of `pdftotext -raw` and of the
output are compared as multisets after the same normalisation on both sides:
Unicode NFC and punctuation around words dropped. A word broken by a hyphen
at a line end is joined again in pdftotext's lines, and in the positioned
words of HTML pages, which keep the lines of the PDF; text and EPUB output
must have joined it themselves. With --mutool the words are those of
`mutool draw -F txt` instead, where mutool reads words: a glyph it can only
give as a private-use character is none. With --plain only mutool's words
of letters and digits count (with the commas and parentheses of an index or
an argument): words of operators, and the glyphs it cannot read (U+FFFD),
are left out. In place of the PDF a .txt file can give the expected words.
Prints "FOUND TOTAL", then the missing words, most frequent first.
"""
import collections
import glob
import html
import os
import re
import subprocess
import sys
import unicodedata
import zipfile

STRIP = ".,;:!?()[]{}\"'\u00ab\u00bb\u201e\u201c\u201d\u2018\u2019`*"


def joined(lines):
    """Lines with a word hyphenated at a line end joined to the next line."""
    out = []
    for line in lines:
        if out and re.search(r"\w-$", out[-1]) and line[:1].isalnum():
            # "adip-" + "iscing": the hyphen goes where the word goes on in
            # lower case, as readers print it.
            out[-1] = (out[-1][:-1] if line[:1].islower() else out[-1]) + line
        else:
            out.append(line)
    return out


def words(text):
    text = unicodedata.normalize("NFC", text)
    return [w for w in (w.strip(STRIP) for w in text.split()) if w]


def markup_text(data):
    data = re.sub(r"<head>.*?</head>", " ", data, flags=re.S)
    return html.unescape(re.sub(r"<[^>]+>", " ", data))


def number(name):
    return int(re.findall(r"\d+", os.path.basename(name))[0])


def output_text(path):
    if path.endswith(".txt"):
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    if path.endswith(".docx"):
        return docx_text(path)
    if path.endswith(".epub"):
        book = zipfile.ZipFile(path)
        chapters = [n for n in book.namelist() if re.match(r"OEBPS/\d+\.html$", n)]
        return " ".join(markup_text(book.read(n).decode("utf-8")) for n in sorted(chapters, key=number))
    pages = glob.glob(os.path.join(path, "html", "P*.html"))
    runs = []
    for page in sorted(pages, key=number):
        with open(page, encoding="utf-8") as f:
            runs += [html.unescape(r) for r in re.findall(r"<span[^>]*>([^<]*)</span>", f.read())]
    return "\n".join(joined([r.strip() for r in runs if r.strip()]))


def docx_text(path):
    """The text of a Word document as LibreOffice lays it out: its PDF
    export read by pdftotext, lines with a word hyphenated at a line end
    joined."""
    import tempfile
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                        "--headless", "--convert-to", "pdf", "--outdir", work, os.path.abspath(path)],
                       capture_output=True, check=True, timeout=600)
        pdf = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        raw = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                             check=True).stdout.decode("utf-8", "replace")
    return "\n".join(joined([l.strip() for l in raw.split("\n") if l.strip()]))


def private_use(word):
    return all(0xE000 <= ord(c) <= 0xF8FF or ord(c) >= 0xF0000 for c in word)


def plain(word):
    return re.fullmatch(r"[\w,()]+", word) is not None


def main():
    args = sys.argv[1:]
    mutool = args[0] == "--mutool"
    only_plain = mutool and args[1] == "--plain"
    pdf, output = args[1 + only_plain:] if mutool else args
    reader = ["mutool", "draw", "-F", "txt", pdf] if mutool else \
        ["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"]
    if pdf.endswith(".txt"):
        # The words a test expects, written out.
        with open(pdf, encoding="utf-8") as f:
            raw = f.read()
    else:
        raw = subprocess.run(reader, capture_output=True, check=True).stdout.decode("utf-8", "replace")
    expected = collections.Counter(w for w in words("\n".join(joined([l.strip() for l in raw.split("\n") if l.strip()])))
                                   if not (mutool and private_use(w)) and (plain(w) or not only_plain))
    ours = collections.Counter(words(output_text(output)))
    found = sum(min(n, ours[w]) for w, n in expected.items())
    print(found, sum(expected.values()))
    missing = collections.Counter({w: n - ours[w] for w, n in expected.items() if ours[w] < n})
    print(" ".join("%s(%d)" % (w, n) for w, n in missing.most_common(40)))


if __name__ == "__main__":
    main()
