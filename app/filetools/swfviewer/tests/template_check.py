#!/usr/bin/python3
"""Checks the built viewer template with python3-yaswfp, a reader of our own
making: the SWF route fills the first DefineBinaryData tag (code 87) whose
character id is 47, so the template must hold that tag, bound to the
viewer's document class, with a placeholder document in it that is itself a
readable SWF of one frame; and the viewer's code must be there.

  template_check.py TEMPLATE.swf
"""
import io
import struct
import sys

from yaswfp import swfparser

failures = []


def check(ok, what):
    print(("  ok   " if ok else "  FAIL ") + what)
    if not ok:
        failures.append(what)


def symbol_entries(payload):
    count = struct.unpack_from("<H", payload)[0]
    pos, entries = 2, []
    for _ in range(count):
        tag_id = struct.unpack_from("<H", payload, pos)[0]
        end = payload.index(b"\0", pos + 2)
        entries.append((tag_id, payload[pos + 2:end].decode()))
        pos = end + 1
    return entries


template = swfparser.parsefile(sys.argv[1])
names = [t.name for t in template.tags]
check(template.header.Signature in ("FWS", "CWS"), "the template is an SWF file")
check(names[:1] == ["FileAttributes"], "FileAttributes is the first tag")
check("DoABC" in names, "the viewer's ActionScript 3 code is there")

binary = [t.raw_payload for t in template.tags if t.name == "DefineBinaryData"]
check(len(binary) == 1, "exactly one DefineBinaryData tag (found %d)" % len(binary))
if binary:
    data = binary[0]
    char_id = struct.unpack_from("<H", data)[0]
    check(char_id == 47, "its character id is 47 (found %d)" % char_id)
    symbols = [t.raw_payload for t in template.tags if t.name == "SymbolClass"]
    entries = [e for s in symbols for e in symbol_entries(s)]
    bound = [name for tag_id, name in entries if tag_id == char_id]
    check(bound == ["EmbeddedDocument"], "id %d is bound to the viewer's document class (%s)"
          % (char_id, entries))
    try:
        document = swfparser.SWFParser(io.BytesIO(data[6:]))
        frames = document.header.FrameCount
        shown = sum(1 for t in document.tags if t.name == "ShowFrame")
        check(frames == 1 and shown == 1, "the placeholder document is an SWF of one frame "
              "(%d frames, %d shown)" % (frames, shown))
    except Exception as e:  # noqa: BLE001 - any parse failure fails the check
        check(False, "the placeholder document is an SWF file (%s)" % e)

print("%d check(s) failed" % len(failures) if failures else "all checks passed")
sys.exit(1 if failures else 0)
