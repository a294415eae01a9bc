"""Checks an Office Open XML package the way a consumer opens it: the zip reads whole, every
internal relationship Target names a part that exists (compared without regard to case), and
every part has a content type (an Override, or the Default of its extension). Prints one line per
problem and exits 1 when there is any."""
import posixpath
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"


def source_of(rels_name):
    folder, name = posixpath.split(rels_name)
    parent = posixpath.dirname(folder)
    return posixpath.join(parent, name[: -len(".rels")]) if name != ".rels" else ""


def main(path):
    problems = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            problems.append("entry fails its CRC: " + bad)
        names = [i.filename for i in z.infolist() if not i.filename.endswith("/")]
        parts = {n.lower(): n for n in names}
        types = ET.fromstring(z.read(parts["[content_types].xml"]))
        defaults = {d.get("Extension", "").lower(): d.get("ContentType") for d in types.findall(CT_NS + "Default")}
        overrides = {o.get("PartName", "").lower(): o.get("ContentType") for o in types.findall(CT_NS + "Override")}
        for name in names:
            if name == "[Content_Types].xml":
                continue
            ext = name.rsplit(".", 1)[-1].lower() if "." in posixpath.basename(name) else ""
            if ("/" + name).lower() not in overrides and ext not in defaults:
                problems.append("no content type: " + name)
        for name in names:
            if not name.endswith(".rels") or "_rels/" not in ("/" + name):
                continue
            source = source_of(name)
            folder = posixpath.dirname(source)
            for rel in ET.fromstring(z.read(name)).findall(REL_NS + "Relationship"):
                if rel.get("TargetMode") == "External" or rel.get("Target", "").startswith("#"):
                    continue  # outside the package, or a place inside the source part
                target = urllib.parse.unquote(rel.get("Target", "").replace("\\", "/"))
                if target.startswith("/"):
                    resolved = posixpath.normpath(target[1:])
                else:
                    resolved = posixpath.normpath(posixpath.join(folder, target))
                if resolved.lower() not in parts:
                    problems.append("%s: %s -> missing %s" % (name, rel.get("Id"), resolved))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
