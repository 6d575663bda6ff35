#!/usr/bin/python3
"""Prints what readers find of a PDF's annotations, one fact a line:

  PAGE link page N|ADDRESS X0 Y0 X1 Y1   a link (MuPDF; bounds as shown)
  PAGE annot TYPE X0 Y0 X1 Y1            an annotation (MuPDF)
  PAGE widget TYPE X0 Y0 X1 Y1           a form field's widget (MuPDF)
  PAGE popup                             a popup whose parent, on the same
                                         page, names it back (qpdf)
  field FULLNAME PAGE VALUE              a form field (qpdf)

usage: annotations.py FILE
"""
import json
import os
import subprocess
import sys

pdf = sys.argv[1]
script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "annotlinks.js")
mupdf = subprocess.run(["mutool", "run", script, pdf], capture_output=True, text=True, check=True)
sys.stdout.write(mupdf.stdout)

qpdf = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=acroform",
                       "--json-key=qpdf", pdf], capture_output=True, text=True)
if qpdf.returncode not in (0, 3):
    sys.exit("qpdf cannot read " + pdf)
data = json.loads(qpdf.stdout)
objects = data["qpdf"][1]


def value(ref):
    """The value a reference names; a direct value itself."""
    if not isinstance(ref, str) or not ref.endswith(" R"):
        return ref
    entry = objects.get("obj:" + ref, {})
    return entry.get("value", entry.get("stream", {}).get("dict", {}))


for number, page in enumerate(data["pages"], 1):
    annots = value(page["object"]).get("/Annots", [])
    if isinstance(annots, str):
        annots = value(annots)
    for ref in annots:
        annot = value(ref)
        if not isinstance(annot, dict) or annot.get("/Subtype") != "/Popup":
            continue
        parent = annot.get("/Parent")
        if parent in annots and isinstance(value(parent), dict) and value(parent).get("/Popup") == ref:
            print("%d popup" % number)

for field in data["acroform"]["fields"]:
    v = field["value"]
    v = v[2:] if isinstance(v, str) and v.startswith("u:") else json.dumps(v)
    print("field %s %d %s" % (field["fullname"], field["pageposfrom1"], v))
