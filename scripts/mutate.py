#!/usr/bin/python3
"""Mutation check of the engine's driver over the PDF corpus.

usage: mutate.py [--seconds N] [--seed S] [--corpus DIR] [--driver PATH]
                 [--pdf2swf PATH] [--filetools PATH] [--office DIR]
                 [--types 1,2,3,4,6,swf,merge] [--keep DIR]

Makes damaged copies of the corpus files and of a PDF with a JBIG2 picture
(byte flips, truncation, huge numbers in /Length, /Count, /W and picture
sizes, page-tree loops, deep nesting, broken object streams and fonts,
JPEG and JBIG2 pictures and inline images that claim 65535 x 65535
pixels), and hostile PDFs of tests/support/hostilepdf.py (functions,
forms, Type 3 glyphs, soft masks and patterns nested thousands of levels
deep, forms, patterns and soft masks that draw 2^40 times, compression
bombs), from a fixed seed, and converts
each into every output type with
trancel-run, ("swf") to SWF with the page converter pdf2swf, and ("merge")
merges it between two copies of the file it was made from with
filetools-run --merge. One mutant in four is instead an Office file of
--office (the PDF maker's fixtures), damaged in its bytes or inside one of
its parts, made into a PDF with trancel-run --to-pdf. All share the one
time limit. A run fails the check when the driver is killed by a signal or
exits with a code other than 0 or 1 (pdf2swf: 0, or 2 for a PDF it cannot
read; the merge: also 3, when it wrote the file with pages left out and
said so), when a sanitizer reports anything, when it takes longer than 60
seconds, when a failed item leaves anything in the output folder, when the
job's temporary folder is left behind, or when an SWF that pdf2swf wrote
is not read by python3-yaswfp with one ShowFrame a frame. Stops starting
new runs after --seconds (300 by default); exits with 1 when a run failed
the check. The mutants that failed are kept in --keep (default:
mutants-failed/ in the current folder) with a line in report.txt each.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

HANG_SECONDS = 60
HUGE = [b"2147483647", b"2147483648", b"4294967295", b"1000000000", b"-1",
        b"99999999999999999999", b"0"]


def flip_bytes(data, rng):
    d = bytearray(data)
    for _ in range(rng.randint(1, 32)):
        d[rng.randrange(len(d))] = rng.randrange(256)
    return bytes(d)


def truncate(data, rng):
    return data[:rng.randrange(1, max(2, len(data)))]


def huge_number(data, rng):
    keys = [b"/Length", b"/Count", b"/Width", b"/Height", b"/W", b"/N", b"/First",
            b"/Size", b"/BitsPerComponent"]
    key = rng.choice(keys)
    if key == b"/W":
        pattern = re.compile(rb"/W\s*\[\s*\d+\s+\d+\s+\d+\s*\]")
        value = b"/W [" + rng.choice(HUGE) + b" " + rng.choice(HUGE) + b" 1]"
    else:
        pattern = re.compile(re.escape(key) + rb"(?![A-Za-z])\s*-?\d+")
        value = key + b" " + rng.choice(HUGE)
    spots = list(pattern.finditer(data))
    if not spots:
        return flip_bytes(data, rng)
    m = rng.choice(spots)
    return data[:m.start()] + value + data[m.end():]


def page_tree_loop(data, rng):
    pages = list(re.finditer(rb"(\d+)\s+0\s+obj\s*<<[^>]{0,200}/Type\s*/Pages", data))
    kids = list(re.finditer(rb"/Kids\s*\[", data))
    if not pages or not kids:
        return huge_number(data, rng)
    own = rng.choice(pages).group(1)
    k = rng.choice(kids)
    if rng.random() < 0.5:
        # The tree holds itself among its kids.
        return data[:k.end()] + own + b" 0 R " + data[k.end():]
    # A page's parent is itself.
    parents = list(re.finditer(rb"/Parent\s+\d+\s+0\s+R", data))
    if not parents:
        return data[:k.end()] + own + b" 0 R " + data[k.end():]
    p = rng.choice(parents)
    return data[:p.start()] + b"/Parent " + own + b" 0 R" + data[p.end():]


def deep_nesting(data, rng):
    depth = rng.choice([1000, 10000, 100000])
    opener, closer = rng.choice([(b"[", b"]"), (b"<<", b">>"), (b"<< /K ", b" >>")])
    deep = opener * depth + closer * depth
    spots = list(re.finditer(rb"/Type\s*/(Catalog|Page)\b", data))
    if not spots:
        return data + b"\n" + deep
    m = rng.choice(spots)
    return data[:m.end()] + b" /Deep " + deep + data[m.end():]


def broken_object_stream(data, rng):
    streams = list(re.finditer(rb"/Type\s*/ObjStm", data))
    if not streams:
        return huge_number(data, rng)
    m = rng.choice(streams)
    start = data.find(b"stream", m.end())
    if start < 0:
        return huge_number(data, rng)
    d = bytearray(data)
    for _ in range(rng.randint(1, 16)):
        at = start + 8 + rng.randrange(64)
        if at < len(d):
            d[at] = rng.randrange(256)
    if rng.random() < 0.5:
        region = bytes(d[m.start():m.start() + 200])
        n = re.search(rb"/(N|First)\s+\d+", region)
        if n:
            a, b = m.start() + n.start(), m.start() + n.end()
            d[a:b] = b"/" + n.group(1) + b" " + rng.choice(HUGE)
    return bytes(d)


def broken_font(data, rng):
    fonts = list(re.finditer(rb"/FontFile[23]?\s+(\d+)\s+0\s+R", data))
    if not fonts:
        return flip_bytes(data, rng)
    num = rng.choice(fonts).group(1)
    obj = re.search(rb"(?<!\d)" + num + rb"\s+0\s+obj", data)
    if not obj:
        return flip_bytes(data, rng)
    start = data.find(b"stream", obj.end())
    if start < 0:
        return flip_bytes(data, rng)
    d = bytearray(data)
    for _ in range(rng.randint(4, 64)):
        at = start + 8 + rng.randrange(4096)
        if at < len(d):
            d[at] = rng.randrange(256)
    return bytes(d)


HUGE_SIDE = b"65535"


def huge_picture_header(data, rng):
    """A JPEG of the file whose frame header claims 65535 x 65535 pixels, or
    else a picture dictionary (JBIG2 ones first) that claims that size."""
    frames = [m.start() for m in re.finditer(rb"\xff[\xc0\xc1\xc2]\x00[\x08-\x11]", data)]
    if frames and rng.random() < 0.5:
        at = rng.choice(frames)
        d = bytearray(data)
        d[at + 5:at + 9] = b"\xff\xff\xff\xff"
        return bytes(d)
    pictures = [m for m in re.finditer(rb"<<[^<>]*/Subtype\s*/Image[^<>]*>>", data)]
    jbig2 = [m for m in pictures if b"JBIG2Decode" in m.group(0)]
    if not pictures:
        return huge_inline_image(data, rng)
    m = rng.choice(jbig2 or pictures)
    d = m.group(0)
    d = re.sub(rb"/Width\s*\d+", b"/Width " + HUGE_SIDE, d)
    d = re.sub(rb"/Height\s*\d+", b"/Height " + HUGE_SIDE, d)
    return data[:m.start()] + d + data[m.end():]


def huge_inline_image(data, rng):
    """An inline image of 65535 x 65535 pixels given a few bytes, drawn
    before the content of the first page (or annotation) that refers to its
    /Contents: a stream of its own put in front of them."""
    page = re.search(rb"/Contents\s*(\d+\s+\d+\s+R|\[[\d\sR]*\])", data)
    if not page:
        return huge_number(data, rng)
    sizes = rng.choice([(HUGE_SIDE, HUGE_SIDE), (HUGE_SIDE, b"1"), (b"1", HUGE_SIDE)])
    # Its data as it stands, or Flate compressed (decoded while the stream
    # is read, up to the picture's claimed size).
    if rng.random() < 0.5:
        entries, picture = b"", b"\x80" * rng.randint(0, 64)
    else:
        entries, picture = b" /F /Fl", zlib.compress(bytes(rng.randint(1, 8192)))
    content = (b"q 100 0 0 100 50 50 cm BI /W " + sizes[0] + b" /H " + sizes[1] +
               b" /BPC 8 /CS /RGB" + entries + b" ID " + picture + b" EI Q\n")
    number = 900000 + rng.randrange(1000)
    obj = b"%d 0 obj\n<< /Length %d >>\nstream\n" % (number, len(content)) + content + b"endstream\nendobj\n"
    old = page.group(1)
    listed = old[1:-1] if old.startswith(b"[") else old
    new = b"[%d 0 R " % number + listed + b"]"
    mutated = data[:page.start(1)] + new + data[page.end(1):]
    # The new object goes before the end of the file; a reader finds it by
    # rebuilding the damaged cross-reference table, as readers do.
    end = mutated.rfind(b"%%EOF")
    at = end if end >= 0 else len(mutated)
    return mutated[:at] + obj + mutated[at:]


def hostile(make, rng):
    """The PDF that tests/support/hostilepdf.py's `make` writes (three
    pages, the second hostile), as bytes."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                    "support"))
    import hostilepdf
    with tempfile.TemporaryDirectory(prefix="mutate-hostile-") as d:
        path = os.path.join(d, "hostile.pdf")
        make(hostilepdf, path, rng)
        with open(path, "rb") as f:
            return f.read()


def deep_function(data, rng):
    """A shading whose calculator function nests braces (or whose stitching
    functions nest) thousands of levels deep: parsed by recursion."""
    if rng.random() < 0.5:
        return hostile(lambda h, p, r: h.deepfunction(p, r.choice([200, 10000, 100000])), rng)
    return hostile(lambda h, p, r: h.deepstitching(p, r.choice([200, 5000])), rng)


def deep_drawing(data, rng):
    """Forms, Type 3 glyphs, soft masks or tiling patterns inside one
    another, hundreds or thousands of levels deep."""
    kind = rng.choice(["deepforms", "deeptype3", "deepsmask", "deeppattern"])
    depth = rng.choice([150, 1000, 3000])
    return hostile(lambda h, p, r: getattr(h, kind)(p, depth), rng)


def exponential_drawing(data, rng):
    """Forms, tiling patterns or soft masks that each draw the one below
    twice, 25 to 40 levels deep ("billion laughs")."""
    kind = rng.choice(["laughs", "laughspattern", "laughssmask"])
    levels = rng.randint(25, 40)
    return hostile(lambda h, p, r: getattr(h, kind)(p, levels), rng)


def compression_bomb(data, rng):
    """A content stream of hundreds of megabytes of strokes in a few, or a
    content stream 20,000 "q" deep, each with a clip."""
    if rng.random() < 0.3:
        return hostile(lambda h, p, r: h.deepq(p, r.choice([5000, 20000])), rng)
    return hostile(lambda h, p, r: h.bomb(p, r.choice([64, 256]) << 20), rng)


MUTATIONS = [flip_bytes, truncate, huge_number, page_tree_loop, deep_nesting,
             broken_object_stream, broken_font, huge_picture_header, huge_inline_image,
             deep_function, deep_drawing, exponential_drawing, compression_bomb]


def damaged_part(data, rng):
    """An Office Open XML file (a zip) one of whose parts is damaged by byte
    flips or cut short, with the zip itself intact, so that the damage
    reaches the reader of that part and not only the unzipping; the whole
    file cut short when it is no zip."""
    import io
    import zipfile
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as src:
            names = src.namelist()
            parts = {n: src.read(n) for n in names}
    except (zipfile.BadZipFile, OSError, ValueError):
        return truncate(data, rng)
    name = rng.choice([n for n in names if parts[n]] or names)
    damage = rng.choice([flip_bytes, truncate])
    parts[name] = damage(parts[name], rng) if parts[name] else b"\x00"
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for n in names:
            dst.writestr(n, parts[n])
    return out.getvalue()


# Office files (for the PDF maker) are damaged at the byte level and inside
# their parts; the PDF mutations above look for PDF syntax.
OFFICE_MUTATIONS = [flip_bytes, truncate, damaged_part]
# One mutant in this many is an Office file converted to PDF; the others
# are PDF files, converted into every output type and merged.
OFFICE_EVERY = 4
OFFICE_SUFFIXES = (".docx", ".xlsx", ".pptx", ".doc", ".xls", ".ppt")


def swf_problem(path):
    """None when yaswfp reads the SWF and it shows as many frames as its
    header counts, else what is wrong."""
    from yaswfp import swfparser
    try:
        p = swfparser.parsefile(path)
    except Exception as e:  # noqa: BLE001 - any parse failure is the answer
        return "yaswfp cannot read the SWF: %s" % e
    shown = sum(1 for t in p.tags if t.name == "ShowFrame")
    if p.header.Signature != "CWS" or shown != p.header.FrameCount or shown == 0:
        return "SWF %s with %d frames counted, %d shown" % (
            p.header.Signature, p.header.FrameCount, shown)
    return None


def run_one(driver, mutant, kind, work, pdf2swf=None, filetools=None, partner=None):
    """Runs one conversion of `mutant`: an output type of the driver, "swf"
    (pdf2swf), "topdf" (the driver's --to-pdf) or "merge" (filetools-run
    --merge of the mutant between two copies of the undamaged `partner`);
    None when it passes the check, else what is wrong."""
    dest = os.path.join(work, "out")
    tmp = os.path.join(work, "tmp")
    for d in (dest, tmp):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    env = dict(os.environ, TMPDIR=tmp,
               ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1",
               LSAN_OPTIONS="suppressions=" + os.path.join(
                   os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsan.supp"))
    if kind == "swf":
        args = [pdf2swf, mutant, "-o", os.path.join(dest, "out.swf"), "-T", "9", "-f"]
        allowed = (0, 2)
    elif kind == "topdf":
        args = [driver, "--protocol", "--to-pdf", "--dest", dest, mutant]
        allowed = (0, 1)
    elif kind == "merge":
        args = [filetools, "--merge", "--dest", os.path.join(dest, "merged.pdf"),
                partner, mutant, partner]
        # 3: merged, with a source or pages of it left out, and said so.
        allowed = (0, 1, 3)
    else:
        args = [driver, "--protocol", "--type", str(kind), "--dest", dest, mutant]
        allowed = (0, 1)
    try:
        proc = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=HANG_SECONDS)
    except subprocess.TimeoutExpired:
        return "hang over %d s" % HANG_SECONDS
    err = proc.stderr.decode("utf-8", "replace")
    if re.search(r"ERROR: (Address|Leak|Memory|Thread)Sanitizer|runtime error:", err):
        line = next((l for l in err.splitlines() if "Sanitizer" in l or "runtime error" in l), "")
        return "sanitizer: " + line.strip()
    if proc.returncode < 0:
        return "killed by signal %d" % -proc.returncode
    if proc.returncode not in allowed:
        return "exit code %d" % proc.returncode
    partial = kind == "merge" and proc.returncode == 3
    if partial and "not every file was merged whole" not in err:
        return "pages left out without a word"
    if proc.returncode != 0 and not partial and os.listdir(dest):
        return "failed item left " + ", ".join(sorted(os.listdir(dest)))
    if os.listdir(tmp):
        return "temporary folder left: " + ", ".join(sorted(os.listdir(tmp)))
    if (proc.returncode == 0 or partial) and not os.listdir(dest):
        return "done without output"
    if kind == "swf" and proc.returncode == 0:
        return swf_problem(os.path.join(dest, "out.swf"))
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=300)
    ap.add_argument("--seed", type=int, default=14)
    ap.add_argument("--corpus", default=os.path.join(root, "..", "shared", "corpus", "pdf"))
    ap.add_argument("--driver", default=os.path.join(root, "build", "asan", "bin", "trancel-run"))
    ap.add_argument("--pdf2swf", default=os.path.join(root, "build", "asan", "bin", "temple", "bin",
                                                      "pdf2swf"))
    ap.add_argument("--filetools", default=os.path.join(root, "build", "asan", "bin",
                                                        "filetools-run"))
    ap.add_argument("--office", default=os.path.join(root, "engine", "topdf", "tests",
                                                     "fixtures"))
    ap.add_argument("--types", default="1,2,3,4,6,swf,merge")
    ap.add_argument("--keep", default="mutants-failed")
    opts = ap.parse_args()

    if not os.path.isdir(opts.corpus):
        print("mutate: no corpus at %s" % opts.corpus, file=sys.stderr)
        return 1 if os.environ.get("CI") == "true" else 0
    sources = sorted(os.path.join(opts.corpus, f) for f in os.listdir(opts.corpus)
                     if f.endswith(".pdf"))
    # The corpus holds no JBIG2 picture: one made here (tests/support/pdfgen.py)
    # gives the mutations of JBIG2 headers and data one to damage.
    made = tempfile.TemporaryDirectory(prefix="mutate-fixtures-")
    subprocess.run([sys.executable, os.path.join(root, "tests", "support", "pdfgen.py"),
                    made.name, "jbig2"], check=True)
    sources.append(os.path.join(made.name, "jbig2.pdf"))
    office = sorted(os.path.join(opts.office, f) for f in os.listdir(opts.office)
                    if f.lower().endswith(OFFICE_SUFFIXES)) if os.path.isdir(opts.office) else []
    kinds = [t if t in ("swf", "merge") else int(t) for t in opts.types.split(",")]
    rng = random.Random(opts.seed)
    deadline = time.monotonic() + opts.seconds
    runs = failures = 0
    counts = {}
    with tempfile.TemporaryDirectory(prefix="mutate-") as work:
        n = 0
        while time.monotonic() < deadline:
            n += 1
            # Office mutants share the time with the PDF ones.
            if office and n % OFFICE_EVERY == 0:
                source = rng.choice(office)
                mutation = OFFICE_MUTATIONS[(n // OFFICE_EVERY) % len(OFFICE_MUTATIONS)]
                runs_of = ["topdf"]
            else:
                source = rng.choice(sources)
                mutation = MUTATIONS[n % len(MUTATIONS)]
                runs_of = kinds
            with open(source, "rb") as f:
                data = f.read()
            mutant_data = mutation(data, rng)
            mutant = os.path.join(work, "mutant%d%s" % (n, os.path.splitext(source)[1].lower()))
            with open(mutant, "wb") as f:
                f.write(mutant_data)
            for kind in runs_of:
                if time.monotonic() >= deadline:
                    break
                problem = run_one(opts.driver, mutant, kind, work, opts.pdf2swf, opts.filetools,
                                  source)
                runs += 1
                counts[mutation.__name__] = counts.get(mutation.__name__, 0) + 1
                if problem:
                    failures += 1
                    os.makedirs(opts.keep, exist_ok=True)
                    kept = os.path.join(opts.keep, os.path.basename(mutant))
                    shutil.copyfile(mutant, kept)
                    with open(os.path.join(opts.keep, "report.txt"), "a") as r:
                        r.write("%s type %s (%s of %s): %s\n" % (
                            kept, kind, mutation.__name__, os.path.basename(source), problem))
                    print("FAIL %s type %s (%s of %s): %s" % (
                        kept, kind, mutation.__name__, os.path.basename(source), problem))
            os.remove(mutant)
    print("mutate: %d runs of %d mutants (%s), %d failed the check" % (
        runs, n, ", ".join("%s %d" % kv for kv in sorted(counts.items())), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
