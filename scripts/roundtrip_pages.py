#!/usr/bin/python3
"""Round-trips PDFs through Word output and LibreOffice and compares pages.

usage: roundtrip_pages.py [--work DIR] [--formats 5,6] [--timeout S]
                          TRANCEL_RUN PDF_OR_FOLDER...

Each PDF (a folder stands for the PDFs in it; a .pdf.gz is unpacked first)
is converted by TRANCEL_RUN to .doc (type 5) and .docx (type 6); LibreOffice
(soffice, headless, with a profile of its own) exports each document to PDF,
and pdfinfo counts the pages of the source and of the export. Prints one
line per file and format: "pages SOURCE EXPORT same|DIFFERENT|failed DOC",
then a summary. A file that the converter rejects (a damaged or encrypted
PDF) is listed as "rejected" and counts as neither same nor different.
Exits with 1 when any page count differs or an export fails, 0 otherwise.
Not a test: LibreOffice takes minutes over a corpus.
"""
import argparse
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile


def page_count(pdf):
    try:
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=120).stdout
    except subprocess.TimeoutExpired:
        return None
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else None


def sources(paths, work):
    for p in paths:
        if os.path.isdir(p):
            for name in sorted(os.listdir(p)):
                if name.lower().endswith(".pdf"):
                    yield os.path.join(p, name)
        elif p.endswith(".gz"):
            out = os.path.join(work, os.path.basename(p)[:-3])
            with gzip.open(p, "rb") as src, open(out, "wb") as dst:
                shutil.copyfileobj(src, dst)
            yield out
        else:
            yield p


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--work")
    ap.add_argument("--formats", default="5,6")
    ap.add_argument("--timeout", type=int, default=1800, help="seconds per LibreOffice export")
    ap.add_argument("trancel_run")
    ap.add_argument("pdfs", nargs="+")
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="roundtrip-")
    os.makedirs(work, exist_ok=True)
    profile = "file://" + os.path.join(os.path.abspath(work), "profile")
    ext = {"5": ".doc", "6": ".docx"}
    same = different = failed = rejected = 0
    for pdf in sources(args.pdfs, work):
        name = os.path.basename(pdf)
        source = page_count(pdf)
        for fmt in args.formats.split(","):
            out = os.path.join(work, "type" + fmt)
            os.makedirs(out, exist_ok=True)
            doc = os.path.join(out, os.path.splitext(name)[0] + ext[fmt])
            if os.path.exists(doc):
                os.remove(doc)
            subprocess.run([args.trancel_run, "--type", fmt, "--dest", out, pdf],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not os.path.exists(doc):
                rejected += 1
                print("pages %s - rejected %s" % (source, os.path.basename(doc)), flush=True)
                continue
            lo = os.path.join(out, "lo")
            export = os.path.join(lo, os.path.splitext(os.path.basename(doc))[0] + ".pdf")
            if os.path.exists(export):
                os.remove(export)
            # soffice starts soffice.bin as a child: on a timeout the whole
            # process group ends, or the export would go on holding the
            # profile that the next file's export waits for.
            lo_run = subprocess.Popen(["soffice", "-env:UserInstallation=" + profile, "--headless",
                                       "--convert-to", "pdf", "--outdir", lo, doc],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                lo_run.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(lo_run.pid, signal.SIGKILL)
                lo_run.wait()
            back = page_count(export) if os.path.exists(export) else None
            if back is None:
                failed += 1
                verdict = "failed"
            elif back == source:
                same += 1
                verdict = "same"
            else:
                different += 1
                verdict = "DIFFERENT"
            print("pages %s %s %s %s" % (source, back if back is not None else "-", verdict, os.path.basename(doc)),
                  flush=True)
    print("same %d, different %d, export failed %d, rejected %d" % (same, different, failed, rejected))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if different or failed else 0


if __name__ == "__main__":
    sys.exit(main())
