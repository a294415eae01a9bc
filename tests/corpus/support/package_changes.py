"""Compares an Office package with the package slimmed from it, as a consumer reads both.

Usage: package_changes.py INPUT OUTPUT

What may differ: a picture's bytes (re-encoded under its own name), a picture replaced by one
under a new name in the same folder, a relationship part one of whose Targets had to follow such
a picture, and "[Content_Types].xml" when a picture was replaced. Every other part keeps its
bytes; every relationship keeps its Id, Type and TargetMode, and its Target changes only from a
picture that is gone to the picture that replaced it; every part keeps its content type, and a
re-encoded picture's type is the one its bytes are. Prints one line per fact
and per problem, tab-separated:

  re-encoded  PART        a picture of the output whose bytes are new
  replaced    OLD  NEW    OLD is gone and every relationship that named it names NEW
  problem     TEXT        anything else that changed

and exits 0; any other exit status means a package could not be read."""
import posixpath
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"
CONTENT_TYPES = "[content_types].xml"
PICTURE_EXTENSIONS = {"jpg", "jpeg", "jpe", "png", "gif", "bmp", "emf", "wmf", "tif", "tiff"}


def extension(name):
    base = posixpath.basename(name)
    return base.rsplit(".", 1)[-1].lower() if "." in base else ""


def is_relationships(name):
    return name.endswith(".rels") and "_rels/" in "/" + name


def is_picture(name):
    return extension(name) in PICTURE_EXTENSIONS


def sniffed_type(data):
    if data.startswith(b"\xff\xd8\xff"):
        return "image/jpeg"
    if data.startswith(b"\x89PNG\r\n\x1a\n"):
        return "image/png"
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return "image/gif"
    if data.startswith(b"BM"):
        return "image/bmp"
    if data[:4] == b"\x01\x00\x00\x00" and data[40:44] == b" EMF":
        return "image/x-emf"
    return None


class Package:
    def __init__(self, path):
        self.zip = zipfile.ZipFile(path)
        names = [i.filename for i in self.zip.infolist() if not i.filename.endswith("/")]
        self.duplicates = sorted({n for n in names if names.count(n) > 1})
        self.names = set(names)
        self.folded = {n.lower(): n for n in names}
        types = ET.fromstring(self.zip.read(self.folded[CONTENT_TYPES]))
        self.defaults = {d.get("Extension", "").lower(): d.get("ContentType") for d in types.findall(CT_NS + "Default")}
        self.overrides = {o.get("PartName", "").lower(): o.get("ContentType") for o in types.findall(CT_NS + "Override")}

    def read(self, name):
        return self.zip.read(name)

    def type_of(self, name):
        found = self.overrides.get(("/" + name).lower())
        return found if found is not None else self.defaults.get(extension(name))

    def stored(self, name):
        """The stored name of a part, compared without regard to case; None when there is none."""
        return self.folded.get(name.lower()) if name is not None else None

    def relationships(self, name):
        """Id -> (Type, TargetMode, Target, the part the Target names or None)."""
        folder = posixpath.dirname(source_of(name))
        table = {}
        for rel in ET.fromstring(self.read(name)).findall(REL_NS + "Relationship"):
            mode = rel.get("TargetMode", "Internal")
            target = rel.get("Target", "")
            part = None if mode == "External" or target.startswith("#") else self.stored(resolve(folder, target))
            table[rel.get("Id")] = (rel.get("Type"), mode, target, part)
        return table


def source_of(rels_name):
    folder, name = posixpath.split(rels_name)
    parent = posixpath.dirname(folder)
    return posixpath.join(parent, name[: -len(".rels")]) if name != ".rels" else ""


def resolve(folder, target):
    target = urllib.parse.unquote(target.replace("\\", "/"))
    if target.startswith("/"):
        return posixpath.normpath(target[1:])
    return posixpath.normpath(posixpath.join(folder, target))


def compare(before, after, problems, facts):
    for name in after.duplicates:
        problems.append("two entries named " + name)
    removed = before.names - after.names
    added = after.names - before.names
    changed_pictures = set()
    rewritten = set()  # relationship parts and the content types, whose bytes differ
    for name in sorted(before.names & after.names):
        if before.read(name) == after.read(name):
            continue
        if is_picture(name):
            changed_pictures.add(name)
        elif is_relationships(name) or name.lower() == CONTENT_TYPES:
            rewritten.add(name)
        else:
            problems.append("changed: " + name)

    replaced = {}
    retargeted = set()  # relationship parts with a Target that follows a replaced picture
    for name in sorted(n for n in before.names & after.names if is_relationships(n)):
        old_table = before.relationships(name)
        new_table = after.relationships(name)
        if set(old_table) != set(new_table):
            problems.append("%s: the Ids %s became %s" % (name, sorted(old_table), sorted(new_table)))
        for rel_id in sorted(set(old_table) & set(new_table)):
            old_type, old_mode, old_target, old_part = old_table[rel_id]
            new_type, new_mode, new_target, new_part = new_table[rel_id]
            if (old_type, old_mode) != (new_type, new_mode):
                problems.append("%s: %s changed its type or target mode" % (name, rel_id))
            if old_target == new_target:
                continue
            if old_part is None or old_part not in removed or new_part is None or new_part not in added:
                problems.append("%s: %s points at %s instead of %s" % (name, rel_id, new_target, old_target))
            elif replaced.setdefault(old_part, new_part) != new_part:
                problems.append("%s replaced by both %s and %s" % (old_part, replaced[old_part], new_part))
            else:
                retargeted.add(name)
    for name in sorted(rewritten):
        if name in retargeted or (name.lower() == CONTENT_TYPES and replaced):
            continue
        problems.append("rewritten though nothing in it had to change: " + name)
    for name in sorted(removed):
        if is_relationships(name) or name not in replaced:
            problems.append("lost: " + name)
    new_parts = set(replaced.values())
    for name in sorted(added):
        if name not in new_parts:
            problems.append("added: " + name)
    for old, new in sorted(replaced.items()):
        if not is_picture(old) or not is_picture(new) or posixpath.dirname(old) != posixpath.dirname(new):
            problems.append("%s became %s" % (old, new))
        facts.append("replaced\t%s\t%s" % (old, new))

    re_encoded = changed_pictures | new_parts
    for name in sorted(after.names):
        if name.lower() == CONTENT_TYPES:
            continue
        now = after.type_of(name)
        if name in re_encoded:
            sniffed = sniffed_type(after.read(name))
            if sniffed is None or now != sniffed:
                problems.append("%s has the type %s but holds %s" % (name, now, sniffed or "unknown bytes"))
        elif name in before.names and before.type_of(name) != now:
            problems.append("%s was %s, is %s" % (name, before.type_of(name), now))
    for name in sorted(re_encoded):
        facts.append("re-encoded\t" + name)


def main(input_path, output_path):
    problems = []
    facts = []
    compare(Package(input_path), Package(output_path), problems, facts)
    for fact in facts:
        print(fact)
    for problem in problems:
        print("problem\t" + problem)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
