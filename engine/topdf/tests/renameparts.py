#!/usr/bin/python3
"""Copies an Office 2007 package with some of its parts under other names,
as a valid package may hold them: the package's content types and every
relationship follow the parts.

usage: renameparts.py IN OUT OLD=NEW...

OLD and NEW are part names without a leading "/" ("word/document.xml").
A part's relationships part moves with it. The relationships of a moved
part get targets relative to its new folder ("../word/media/image1.png"),
other relationships that name a moved part absolute ones
("/text/body.xml"); the rest stay as they are.
"""
import posixpath
import re
import sys
import zipfile


def rels_of(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def source_of(rels):
    """The part whose relationships `rels` holds ("" for the package)."""
    folder, name = posixpath.split(rels)
    return posixpath.join(posixpath.dirname(folder), name[:-len(".rels")]).lstrip("/")


def resolve(source, target):
    if target.startswith("/"):
        return target[1:]
    return posixpath.normpath(posixpath.join(posixpath.dirname(source), target))


def main(src, out, pairs):
    moves = dict(p.split("=", 1) for p in pairs)
    for old, new in list(moves.items()):
        moves[rels_of(old)] = rels_of(new)
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info.filename)
            name = info.filename
            if name == "[Content_Types].xml":
                text = data.decode("utf-8")
                for old, new in moves.items():
                    text = text.replace(f'PartName="/{old}"', f'PartName="/{new}"')
                data = text.encode("utf-8")
            elif name.endswith(".rels"):
                source = source_of(name)
                moved_source = source in moves

                def retarget(m):
                    element, target = m.group(0), m.group(1)
                    if 'TargetMode="External"' in element:
                        return element
                    part = resolve(source, target)
                    new_part = moves.get(part, part)
                    if moved_source:
                        new_target = posixpath.relpath(new_part, posixpath.dirname(moves[source]) or ".")
                    elif part in moves:
                        new_target = "/" + new_part
                    else:
                        return element
                    return element.replace(f'Target="{target}"', f'Target="{new_target}"')

                text = re.sub(r'<Relationship\b[^>]*?Target="([^"]*)"[^>]*>', retarget, data.decode("utf-8"))
                data = text.encode("utf-8")
            zout.writestr(moves.get(name, name), data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
