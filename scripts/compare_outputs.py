#!/usr/bin/python3
"""Compares every output of two builds over the PDF corpus, byte for byte.

usage: compare_outputs.py [--corpus DIR] [--work DIR] [--keep] [--only NAME,...]
                          [--jobs N] [--compare-only] [--list] BUILD_A BUILD_B

BUILD_A and BUILD_B are build folders (holding bin/trancel-run and lib/) or
the trancel-run programs themselves (their folder's parent is the build).
Each build converts every corpus file with its own programs:

- trancel-run: EPUB (type 1, also with pages as pictures), HTML (type 2,
  also without pictures), text (3, also all files merged into one), JPEG
  pages (4, also extracted pictures and 192 dpi), .doc (5) and .docx (6),
  both also with --config-layout;
- filetools-run: page counts, merging all files 1, 2 and 4 to a sheet, and,
  when temple/bin/pdf2swf is built, SWF of each file;
- temple/bin/podofobox: each file with its edges cut, when it is built.

Every run's exit code and its protocol lines (the output folder replaced by
a placeholder) are compared too. The corpus comes from --corpus, else the
environment's TRANCEL_CORPUS_DIR, else the TRANCEL_CORPUS_DIR of BUILD_B's
CMake cache, else ../shared/corpus/pdf beside the source tree (where the
tests' CMake default points).

Outputs are compared byte for byte, except the fields that differ between
two runs of one build:
- zip packages (EPUB, .docx) are compared entry by entry (name, order,
  method, flags, attributes and uncompressed bytes), without the entries'
  modification times and with the EPUB's random book identifier
  ("urn:uuid:..." in its package document and table of contents) blanked;
- PDF files (filetools-run, podofobox): the /CreationDate and /ModDate
  strings and the trailer's /ID strings are replaced by zeros of the same
  length.
No other field is touched. Lists the files that differ or exist in one
build only; exits with 1 when any does, 0 when every output is identical,
2 on a usage error. --keep keeps the work folder (default: a temporary
folder) with both builds' outputs; --list prints the names of the runs
and --only NAME,... runs only those; --jobs N runs N at once (2 by
default: the two builds side by side); --compare-only compares the outputs
already in --work without running anything.
"""
import argparse
import concurrent.futures
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name -> (program, arguments): "{dest}" is the run's output folder (or a
# file in it), "{files}" every corpus file, "{file}" one file per run.
RUNS = [
    ("epub", "trancel-run", ["--type", "1", "--protocol", "--dest", "{dest}", "{files}"]),
    ("epub-page-pictures", "trancel-run",
     ["--type", "1", "--page-pictures", "--protocol", "--dest", "{dest}", "{files}"]),
    ("html", "trancel-run", ["--type", "2", "--protocol", "--dest", "{dest}", "{files}"]),
    ("html-no-pictures", "trancel-run",
     ["--type", "2", "--no-pictures", "--protocol", "--dest", "{dest}", "{files}"]),
    ("text", "trancel-run", ["--type", "3", "--protocol", "--dest", "{dest}", "{files}"]),
    ("jpeg", "trancel-run", ["--type", "4", "--protocol", "--dest", "{dest}", "{files}"]),
    ("jpeg-extract", "trancel-run",
     ["--type", "4", "--extract", "--protocol", "--dest", "{dest}", "{files}"]),
    ("jpeg-hires", "trancel-run",
     ["--type", "4", "--hires", "--protocol", "--dest", "{dest}", "{files}"]),
    ("doc", "trancel-run", ["--type", "5", "--protocol", "--dest", "{dest}", "{files}"]),
    ("doc-layout", "trancel-run",
     ["--type", "5", "--config-layout", "--protocol", "--dest", "{dest}", "{files}"]),
    ("docx", "trancel-run", ["--type", "6", "--protocol", "--dest", "{dest}", "{files}"]),
    ("docx-layout", "trancel-run",
     ["--type", "6", "--config-layout", "--protocol", "--dest", "{dest}", "{files}"]),
    ("text-merged", "trancel-run",
     ["--type", "3", "--merge", "all", "--protocol", "--dest", "{dest}", "{files}"]),
    ("count", "filetools-run", ["--count", "{files}"]),
    ("merge-1", "filetools-run", ["--merge", "--dest", "{dest}/merged.pdf", "{files}"]),
    ("merge-2", "filetools-run",
     ["--merge", "--per-sheet", "2", "--paper", "A4", "--dest", "{dest}/merged.pdf", "{files}"]),
    ("merge-4", "filetools-run",
     ["--merge", "--per-sheet", "4", "--landscape", "--dest", "{dest}/merged.pdf", "{files}"]),
    ("swf", "filetools-run", ["--swf", "--dest", "{dest}", "{files}"]),
    ("cut", "temple/bin/podofobox", ["{file}", "{dest}/{name}", "media", "10", "5", "10", "5"]),
]

# Programs a run needs beside the one it starts.
NEEDS = {"swf": "temple/bin/pdf2swf"}


def build_folder(arg):
    path = os.path.abspath(arg)
    if os.path.isfile(path):
        return os.path.dirname(os.path.dirname(path))
    if not os.path.isfile(os.path.join(path, "bin", "trancel-run")):
        sys.exit("compare_outputs: %s holds no bin/trancel-run" % arg)
    return path


def corpus_folder(arg, build):
    if arg:
        return arg
    if os.environ.get("TRANCEL_CORPUS_DIR"):
        return os.environ["TRANCEL_CORPUS_DIR"]
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            for line in cache:
                if line.startswith("TRANCEL_CORPUS_DIR:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return os.path.join(TREE, "..", "shared", "corpus", "pdf")


def build_env(build, work):
    env = dict(os.environ)
    # A copied build folder loads its own libraries, not those its programs
    # were linked beside.
    env["LD_LIBRARY_PATH"] = os.path.join(build, "lib")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env["HOME"] = home   # the SWF route's work folder
    env["XDG_DATA_HOME"] = os.path.join(home, "share")
    return env


def run_one(build, env, files, work, name, program, args):
    """One run of RUNS with `build`'s programs into `work`/`name`."""
    exe = os.path.join(build, "bin", program)
    need = NEEDS.get(name)
    if not os.path.isfile(exe) or (need and not os.path.isfile(os.path.join(build, "bin", need))):
        return "%s: skipped, %s is not built in %s" % (name, need or program, build)
    dest = os.path.join(work, name)
    os.makedirs(dest)
    per_file = "{file}" in args
    logs = []
    for group in ([[f] for f in files] if per_file else [files]):
        argv = [exe]
        for a in args:
            if a == "{files}":
                argv += group
            else:
                argv.append(a.replace("{dest}", dest).replace("{file}", group[0])
                             .replace("{name}", os.path.basename(group[0])))
        proc = subprocess.run(argv, env=env, cwd=dest, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=3600)
        out = proc.stdout.decode("utf-8", "replace").replace(dest, "DEST")
        # Progress lines depend on timing; results and errors do not.
        kept = [l for l in out.splitlines()
                if not re.match(r"^-?\d+ \S+ -?\d+$", l) or name == "count"]
        logs.append("exit %d\n%s\n" % (proc.returncode, "\n".join(kept)))
    with open(os.path.join(dest, "run.log"), "w", encoding="utf-8") as log:
        log.write("".join(logs))
    return "%s: done with %s" % (name, build)


# The EPUB writer gives every book a random identifier.
BOOK_ID = re.compile(rb"urn:uuid:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")


def zip_view(data):
    """The zip as compared: each entry's name, method, flags, attributes
    and content (the book identifier blanked), without times and checksums."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return [(i.filename, i.compress_type, i.flag_bits, i.external_attr, i.comment,
                     BOOK_ID.sub(b"urn:uuid:-", z.read(i))) for i in z.infolist()]
    except (zipfile.BadZipFile, RuntimeError, NotImplementedError, OSError):
        return data   # compared as it is


PDF_VOLATILE = re.compile(rb"(/ID\s*\[\s*<)([0-9A-Fa-f]*)(>\s*<)([0-9A-Fa-f]*)(>)"
                          rb"|(/(?:CreationDate|ModDate)\s*\()([^)]*)(\))")


def blank_pdf_fields(data):
    def same_length(m):
        if m.group(1):
            return (m.group(1) + b"0" * len(m.group(2)) + m.group(3) +
                    b"0" * len(m.group(4)) + m.group(5))
        return m.group(6) + b"0" * len(m.group(7)) + m.group(8)
    return PDF_VOLATILE.sub(same_length, data)


def normalised(path, data):
    lower = path.lower()
    if lower.endswith((".epub", ".docx")):
        return zip_view(data)
    if lower.endswith(".pdf"):
        return blank_pdf_fields(data)
    return data


def tree_files(root):
    out = set()
    for folder, _, names in os.walk(root):
        for n in names:
            out.add(os.path.relpath(os.path.join(folder, n), root))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build_a", nargs="?")
    ap.add_argument("build_b", nargs="?")
    ap.add_argument("--corpus")
    ap.add_argument("--work")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--only")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--compare-only", action="store_true")
    o = ap.parse_args()
    if o.list:
        print("\n".join(name for name, _, _ in RUNS))
        return 0
    if not o.build_a or not o.build_b:
        ap.print_usage(sys.stderr)
        return 2
    only = set(o.only.split(",")) if o.only else None
    if only and only - {name for name, _, _ in RUNS}:
        sys.stderr.write("compare_outputs: no run named %s\n" % ", ".join(sorted(only - {n for n, _, _ in RUNS})))
        return 2
    builds = [build_folder(o.build_a), build_folder(o.build_b)]
    corpus = corpus_folder(o.corpus, builds[1])
    files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus) if n.lower().endswith(".pdf")) \
        if os.path.isdir(corpus) else []
    if not files:
        sys.stderr.write("compare_outputs: no PDF files in %s\n" % corpus)
        return 2
    work = o.work or tempfile.mkdtemp(prefix="compare-outputs-")
    os.makedirs(work, exist_ok=True)
    sides = [os.path.join(work, "a"), os.path.join(work, "b")]
    try:
        envs = []
        if o.compare_only:
            builds = []
        for build, side in zip(builds, sides):
            shutil.rmtree(side, ignore_errors=True)
            os.makedirs(side)
            print("%s -> %s" % (build, side))
            envs.append(build_env(build, side))
        tasks = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, o.jobs)) as pool:
            for name, program, args in RUNS:
                for build, side, env in zip(builds, sides, envs):
                    if not only or name in only:
                        tasks.append(pool.submit(run_one, build, env, files, side, name, program, args))
            for t in concurrent.futures.as_completed(tasks):
                print("  " + t.result(), flush=True)
        names = tree_files(sides[0]) | tree_files(sides[1])
        names = {n for n in names if not n.startswith("home" + os.sep)}
        differ = []
        for n in sorted(names):
            pa, pb = (os.path.join(s, n) for s in sides)
            if not os.path.isfile(pa) or not os.path.isfile(pb):
                differ.append("%s: only in %s" % (n, "A" if os.path.isfile(pa) else "B"))
                continue
            with open(pa, "rb") as fa, open(pb, "rb") as fb:
                a, b = fa.read(), fb.read()
            if a != b and normalised(n, a) != normalised(n, b):
                differ.append("%s: differs" % n)
        print("%d files from %d corpus files compared" % (len(names), len(files)))
        for line in differ:
            print(line)
        print("identical" if not differ else "%d files differ" % len(differ))
        return 1 if differ else 0
    finally:
        if o.keep or o.work:
            print("outputs kept in %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
