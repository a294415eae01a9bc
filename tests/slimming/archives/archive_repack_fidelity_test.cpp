// A user's archive slimmed in place comes back as it went in but for its slimmed pictures: the
// same entries in the same order, each with its stored name bytes and flags, method, versions,
// host, attributes (Unix modes), DOS time, every extra field of both headers (but the Zip64 one,
// which the writer does not need) and comment, folder entries only where it had them, and the
// archive's comment. A slimmed picture keeps the name, host, mode and comment of the entry it
// replaces and of its extra fields those that still hold, its Unicode path renamed with it.
// A self-extractor's program in front of the archive stays, every offset counting it. The archives
// are made here by Info-ZIP zip, by Python's zipfile and byte by byte in 7-Zip's layout, and read
// by Python and by zipinfo -v, field by field, and tested by unzip and bsdtar.
#include <sys/stat.h>
#include <sys/time.h>

#include <set>
#include <sstream>

#include "corpus/support/tool_run.h"
#include "slimming/folder_fixture.h"
#include "slimming/support/zip_validators.h"

namespace foldertest {
namespace {

const std::string kZip = TRIMORA_ZIP_PATH;

// One line per entry in directory order: the stored name's bytes (hex, from the local header),
// the UTF-8 flag, method, version needed, host, version made by, the external attributes' halves,
// the internal attributes, the DOS date and time, the extra blocks of the central and the local
// header ("id=data" in order, the Unicode path's as "7075=u:name:crc-check", Zip64's left out),
// and the entry comment (hex); then the archive comment.
constexpr const char* kDump = R"(
import struct, sys, zipfile, zlib
def blocks(extra, name):
    out = []
    at = 0
    while at + 4 <= len(extra):
        kind, size = struct.unpack_from("<HH", extra, at)
        data = extra[at + 4:at + 4 + size]
        at += 4 + size
        if kind == 0x0001:
            continue
        if kind == 0x7075:
            ok = len(data) >= 5 and data[0] == 1 and struct.unpack_from("<I", data, 1)[0] == zlib.crc32(name)
            out.append("7075=u:%s:%s" % (data[5:].hex(), "ok" if ok else "bad"))
        else:
            out.append("%04x=%s" % (kind, data.hex()))
    return ",".join(out) or "-"
with open(sys.argv[1], "rb") as f, zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        f.seek(i.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        raw = f.read(name_length)
        local = f.read(extra_length)
        print(raw.hex(), i.flag_bits & 0x800, i.compress_type, i.extract_version, i.create_system, i.create_version,
              oct(i.external_attr >> 16), hex(i.external_attr & 0xFFFF), i.internal_attr,
              "%04d-%02d-%02dT%02d:%02d:%02d" % i.date_time, blocks(i.extra, raw), blocks(local, raw),
              i.comment.hex() or "-")
    print("comment", z.comment.hex())
)";

// The fields of a dumped line.
enum DumpField : size_t { kName, kUtf8, kMethod, kNeeded, kDate = 9, kCentralExtra, kLocalExtra };

// Python's zipfile writing names in legacy code pages, without the UTF-8 flag: CP437 "Müller.txt",
// CP932 "日本語.txt", and the photo (argv[2]) below the CP932 folder "写真".
constexpr const char* kLegacyNames = R"(
import sys, zipfile
class Raw(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits
names = [("M\u00fcller.txt", "cp437", b"text"), ("\u65e5\u672c\u8a9e.txt", "cp932", b"more text"),
         ("\u5199\u771f/photo.png", "cp932", open(sys.argv[2], "rb").read())]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, codec, data in names:
        info = Raw(name, (2019, 6, 1, 8, 30, 0))
        info.raw = name.encode(codec)
        info.create_system = 3
        info.external_attr = 0o100640 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
)";

// Python's zipfile as an EPUB-style container is made: "mimetype" first and stored, a deflated
// part with a comment and an owner field, a stored picture; and the longest archive comment.
constexpr const char* kStoredAndComments = R"(
import struct, sys, zipfile
owner = struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000)
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype", (2020, 1, 2, 3, 4, 6)), b"application/epub+zip")
    part = zipfile.ZipInfo("META-INF/container.xml", (2020, 1, 2, 3, 4, 8))
    part.compress_type = zipfile.ZIP_DEFLATED
    part.comment = b"the container"
    part.extra = owner
    z.writestr(part, b"<container>" + b" " * 200 + b"</container>")
    cover = zipfile.ZipInfo("OEBPS/cover.png", (2020, 1, 2, 3, 4, 10))
    cover.create_system = 3
    cover.external_attr = 0o100604 << 16
    cover.extra = owner
    cover.comment = b"the cover"
    z.writestr(cover, open(sys.argv[2], "rb").read())
    z.comment = b"#" * 65535
)";

// 7-Zip's layout, record by record: names in the legacy code page (GBK) with their UTF-8 form in
// a Unicode path field (0x7075) and NTFS times (0x000a) in both headers; a folder "def" made on
// FAT that has only the directory attribute (no "/"); a stored Unix entry with a comment and its
// Unicode comment field (0x6375), PKWARE's and the old Info-ZIP Unix fields (0x000d, 0x5855) and
// a field of an unknown id.
constexpr const char* kSevenZipLayout = R"(
import struct, sys, zlib
def block(kind, data):
    return struct.pack("<HH", kind, len(data)) + data
def ntfs():
    t = 132000000000000000
    return block(0x000A, struct.pack("<IHHQQQ", 0, 1, 24, t, t + 10, t + 20))
def upath(raw):
    return block(0x7075, b"\x01" + struct.pack("<I", zlib.crc32(raw)) + raw.decode("gbk").encode("utf-8"))
photo = open(sys.argv[2], "rb").read()
comment = "\u5099\u8003".encode("gbk")
ucomment = block(0x6375, b"\x01" + struct.pack("<I", zlib.crc32(comment)) + comment.decode("gbk").encode())
unix = block(0x000D, struct.pack("<IIHH", 1600000000, 1600000001, 1000, 1000))
old = block(0x5855, struct.pack("<II", 1600000000, 1600000001))
hello = "\u4f60\u597d.txt".encode("gbk")
picture = b"def/" + "\u5199\u771f.png".encode("gbk")
entries = [
    (hello, 8, b"hello\n" * 40, 0x003F, 0x20, ntfs() + upath(hello), ntfs() + upath(hello), b""),
    (b"def", 0, b"", 0x0014, 0x10, ntfs(), ntfs(), b""),
    (picture, 8, photo, 0x003F, 0x20, ntfs() + upath(picture), ntfs() + upath(picture), b""),
    (b"notes.txt", 0, b"some notes\n", 0x0314, 0o100644 << 16,
     block(0xCAFE, b"unknown") + unix + old + ucomment, block(0xCAFE, b"unknown") + unix + old, comment),
]
with open(sys.argv[1], "wb") as out:
    central = b""
    for raw, method, data, made, attributes, cextra, lextra, note in entries:
        packed = data
        if method == 8:
            deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
            packed = deflater.compress(data) + deflater.flush()
        needed = 20 if method == 8 else 10
        fixed = (needed, 0, method, 0x5A00, 0x5281, zlib.crc32(data), len(packed), len(data), len(raw))
        offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, *fixed, len(lextra)) + raw + lextra + packed)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, *fixed, len(cextra), len(note), 0, 0,
                               attributes, offset) + raw + cextra + note
    start = out.tell()
    out.write(central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                                    start, 0))
)";

std::string Joined(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : " ") + field;
    return line;
}

struct Dumped {
    std::vector<std::string> entries;
    std::string comment;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

std::string Hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

struct FidelityCase {
    const char* name;
    // Makes in.zip in folder (the test's); true when it could.
    bool (*make)(const std::string& folder);
    // The stored names of the pictures that become JPEG, before and after.
    std::vector<std::pair<std::string, std::string>> slimmed;
    // The bytes in front of the archive (a self-extractor's program), which come back as they were.
    size_t leadingBytes = 0;
};

void PrintTo(const FidelityCase& c, std::ostream* out) { *out << c.name; }

bool Ran(const std::vector<std::string>& argv)
{
    const corpus::ToolRun run = corpus::RunTool(argv, std::chrono::seconds(60));
    EXPECT_TRUE(run.ExitedWith(0)) << argv[0] << ": " << run.Describe();
    return run.ExitedWith(0);
}

void Write(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::WriteBytes(path, bytes);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Every file and folder below root dated 2 March 2021 10:20:30 UTC (folders last).
void DateTree(const std::string& root)
{
    const timeval times[2] = {{1614680430, 0}, {1614680430, 0}};
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(entry.path().string());
    std::sort(paths.rbegin(), paths.rend());
    for (const std::string& path : paths)
        ::utimes(path.c_str(), times);
    ::utimes(root.c_str(), times);
}

// zip -r of a tree with modes: a 0600 file, a 0755 script, a 0640 photo, an empty folder, a
// photo in a sub-folder; with a comment.
bool ModesTreeWithComment(const std::string& folder)
{
    const std::string tree = folder + "/tree";
    Write(tree + "/secret.txt", "only mine\n", 0600);
    Write(tree + "/run.sh", "#!/bin/sh\necho hi\n", 0755);
    Write(tree + "/photo.png", PhotoPng(), 0640);
    Write(tree + "/sub/inner.png", PhotoPng(120, 90), 0644);
    std::filesystem::create_directories(tree + "/empty");
    ::chmod((tree + "/empty").c_str(), 0750);
    DateTree(tree);
    return Ran(
        {"/bin/sh", "-c", "cd \"$1\" && echo 'the album, as sent' | \"$2\" -q -r -z ../in.zip .", "sh", tree, kZip});
}

// zip -r -D: no folder entries at all, files in nested folders.
bool NoFolderEntries(const std::string& folder)
{
    const std::string tree = folder + "/tree";
    Write(tree + "/a/b/c.txt", "deep\n", 0644);
    Write(tree + "/a/photo.png", PhotoPng(), 0600);
    DateTree(tree);
    return Ran({"/bin/sh", "-c", "cd \"$1\" && \"$2\" -q -r -D ../in.zip .", "sh", tree, kZip});
}

bool LegacyNames(const std::string& folder)
{
    Write(folder + "/source/photo.png", PhotoPng(), 0644);
    return Ran({ziptest::kPython, "-c", kLegacyNames, folder + "/in.zip", folder + "/source/photo.png"});
}

// zip -r -fz -n .txt: Zip64 fields everywhere, stored text files, UTF-8 names without the flag.
bool InfoZipStoredAndZip64(const std::string& folder)
{
    const std::string tree = folder + "/tree";
    Write(tree + "/\u4f60\u597d.txt", "stored as it is\n", 0644);
    Write(tree + "/\u5199\u771f/photo.png", PhotoPng(), 0644);
    DateTree(tree);
    return Ran({"/bin/sh", "-c", "cd \"$1\" && LC_ALL=C.UTF-8 \"$2\" -q -r -fz -n .txt ../in.zip .", "sh", tree, kZip});
}

bool PythonStoredAndComments(const std::string& folder)
{
    Write(folder + "/source/cover.png", PhotoPng(), 0644);
    return Ran({ziptest::kPython, "-c", kStoredAndComments, folder + "/in.zip", folder + "/source/cover.png"});
}

constexpr size_t kStubBytes = 40000;

// zip -r of a tree, deflated, behind a self-extractor's program of kStubBytes that its offsets do
// not count (cat stub album.zip > in.zip), or with adjust that they count (zip -A).
bool SelfExtractor(const std::string& folder, bool adjust)
{
    const std::string tree = folder + "/tree";
    Write(tree + "/photo.png", PhotoPng(), 0644);
    Write(tree + "/readme.txt", "unpack me\n", 0644);
    DateTree(tree);
    std::string stub = "#!/bin/sh\necho 'the album unpacks itself'\nexit 0\n";
    for (size_t at = stub.size(); at < kStubBytes; ++at)
        stub += static_cast<char>(at * 7 % 251);
    Write(folder + "/stub", stub, 0755);
    return Ran({"/bin/sh", "-c",
                "cd \"$1\" && \"$2\" -q -r ../album.zip . && cat ../stub ../album.zip > ../in.zip && "
                "if [ \"$3\" = 1 ]; then \"$2\" -q -A ../in.zip; fi",
                "sh", tree, kZip, adjust ? "1" : "0"});
}

bool SevenZipLayout(const std::string& folder)
{
    Write(folder + "/source/photo.png", PhotoPng(), 0644);
    return Ran({ziptest::kPython, "-c", kSevenZipLayout, folder + "/in.zip", folder + "/source/photo.png"});
}

// The blocks of a dumped extra field that a slimmed picture keeps (owner, Unicode path and
// comment), its Unicode path's name with the same end changed as the stored name's.
std::string KeptBlocks(const std::string& blocks, const std::string& oldName, const std::string& newName)
{
    const size_t shared = static_cast<size_t>(
        std::mismatch(oldName.begin(), oldName.end(), newName.begin(), newName.end()).first - oldName.begin());
    const std::string oldEnd = Hex(oldName.substr(shared));
    const std::string newEnd = Hex(newName.substr(shared));
    std::string kept;
    std::istringstream in(blocks);
    for (std::string block; std::getline(in, block, ',');) {
        if (!block.starts_with("7875=") && !block.starts_with("6375=") && !block.starts_with("7075="))
            continue;
        if (const size_t at = block.find(oldEnd + ":"); block.starts_with("7075=") && at != std::string::npos)
            block.replace(at, oldEnd.size(), newEnd);
        kept += (kept.empty() ? "" : ",") + block;
    }
    return kept.empty() ? "-" : kept;
}

// A slimmed picture's line as expected: the replaced entry's with the new name, deflated, a time
// of its own and only the extra blocks that still hold.
std::string SlimmedLine(const std::string& before, const std::string& oldName, const std::string& newName)
{
    std::vector<std::string> f = Fields(before);
    f[kName] = Hex(newName);
    f[kMethod] = "8";
    f[kNeeded] = std::to_string(std::max(std::stoi(f[kNeeded]), 20));
    f[kDate] = "*";
    f[kCentralExtra] = KeptBlocks(f[kCentralExtra], oldName, newName);
    f[kLocalExtra] = KeptBlocks(f[kLocalExtra], oldName, newName);
    return Joined(f);
}

// A line of the new archive with its time left out.
std::string WithoutTime(const std::string& line)
{
    std::vector<std::string> f = Fields(line);
    f[kDate] = "*";
    return Joined(f);
}

// What zipinfo -v says of each entry, line by line, less what a repack may change: where the
// entry lies, its data descriptor, its compressed size and the Zip64 field with the length of the
// extra field it is part of. Of a slimmed picture (at a position in slimmed) only what it keeps
// of the entry it replaces: host, versions made by, encryption, attributes. With uncounted, the
// warning of bytes in front that the offsets do not count is allowed.
std::vector<std::vector<std::string>> ZipInfoEntries(const std::string& zip, const std::set<size_t>& slimmed,
                                                     bool uncounted = false)
{
    const corpus::ToolRun run = corpus::RunTool({ziptest::kUnzip, "-Z", "-v", zip}, std::chrono::seconds(60));
    EXPECT_TRUE(run.ExitedWith(0) || (uncounted && run.ExitedWith(1))) << run.Describe();
    static const std::vector<std::string> kChanging = {
        "  offset of local header from start of archive:", "  extended local header:", "  compressed size:",
        "  length of extra field:", "  There are an extra "};
    static const std::vector<std::string> kKeptBySlimmed = {
        "  file system or operating system of origin:", "  version of encoding software:", "  file security status:",
        "  Unix file attributes", "  MS-DOS file attributes"};
    const auto startsWithAny = [](const std::string& line, const std::vector<std::string>& prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return line.starts_with(p); });
    };
    std::vector<std::vector<std::string>> entries;
    std::istringstream lines(run.out);
    bool skipData = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Central directory entry #")) {
            entries.emplace_back();
            continue;
        }
        const bool data = line.starts_with("    ");
        if (entries.empty() || line.empty() || line.starts_with("----") || (skipData && data))
            continue;
        skipData = line.find("ID 0x0001 ") != std::string::npos;
        if (skipData || line.starts_with("                                                  (") ||
            startsWithAny(line, kChanging))
            continue;
        if (slimmed.contains(entries.size() - 1) && !startsWithAny(line, kKeptBySlimmed))
            continue;
        entries.back().push_back(line);
    }
    return entries;
}

class ArchiveFidelity : public FolderTest, public ::testing::WithParamInterface<FidelityCase> {
protected:
    Dumped Dump(const std::string& zip)
    {
        const corpus::ToolRun run = corpus::RunTool({ziptest::kPython, "-c", kDump, zip}, std::chrono::seconds(60));
        EXPECT_TRUE(run.ExitedWith(0)) << run.Describe() << run.err;
        Dumped dumped;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("comment "))
                dumped.comment = line.substr(8);
            else
                dumped.entries.push_back(line);
        }
        return dumped;
    }
};

TEST_P(ArchiveFidelity, AllButTheSlimmedPicturesComeBackAsTheyWent)
{
    if (kZip.empty() || ziptest::kUnzip.empty() || ziptest::kPython.empty() || ziptest::kBsdtar.empty())
        GTEST_SKIP() << "zip, unzip, bsdtar and python3 are needed (scripts/install-deps.sh)";
    const FidelityCase& c = GetParam();
    ASSERT_TRUE(c.make(root_));
    const Dumped before = Dump(P("in.zip"));
    std::vector<std::string> expected;
    std::set<size_t> slimmedAt;
    for (const std::string& line : before.entries) {
        const auto slimmed = std::find_if(c.slimmed.begin(), c.slimmed.end(),
                                          [&](const auto& pair) { return Fields(line)[kName] == Hex(pair.first); });
        if (slimmed != c.slimmed.end())
            slimmedAt.insert(expected.size());
        expected.push_back(slimmed == c.slimmed.end() ? line : SlimmedLine(line, slimmed->first, slimmed->second));
    }
    ASSERT_EQ(slimmedAt.size(), c.slimmed.size());
    const std::vector<std::vector<std::string>> listedBefore =
        ZipInfoEntries(P("in.zip"), slimmedAt, c.leadingBytes > 0);
    const std::string leading = ReadBytes(P("in.zip")).substr(0, c.leadingBytes);
    const ComPtr<ITrimoraFolder> archive = Folder("in.zip");
    archive->SetSubFolderDepth(-1);

    ASSERT_EQ(archive->Process(nullptr), S_OK);
    EXPECT_EQ(archive->GetStatus(), StatusDone);

    Dumped after = Dump(P("in.zip"));
    for (const size_t at : slimmedAt) {
        if (at < after.entries.size())
            after.entries[at] = WithoutTime(after.entries[at]);
    }
    EXPECT_EQ(after.entries, expected);
    EXPECT_EQ(after.comment, before.comment);
    const std::vector<std::vector<std::string>> listedAfter = ZipInfoEntries(P("in.zip"), slimmedAt);
    ASSERT_EQ(listedAfter.size(), listedBefore.size());
    for (size_t i = 0; i < listedBefore.size(); ++i)
        EXPECT_EQ(listedAfter[i], listedBefore[i]) << "entry " << i;
    EXPECT_EQ(ReadBytes(P("in.zip")).substr(0, c.leadingBytes), leading);
    // unzip also fails an archive whose offsets do not count the bytes in front of it.
    const corpus::ToolRun tested = corpus::RunTool({ziptest::kUnzip, "-tqq", P("in.zip")}, std::chrono::seconds(60));
    EXPECT_TRUE(tested.ExitedWith(0)) << tested.Describe() << tested.out;
    const corpus::ToolRun listed = corpus::RunTool(
        {"/bin/sh", "-c", "LC_ALL=C.UTF-8 \"$1\" -xOf \"$2\" >/dev/null", "sh", ziptest::kBsdtar, P("in.zip")},
        std::chrono::seconds(60));
    EXPECT_TRUE(listed.ExitedWith(0)) << listed.Describe() << listed.err;
}

const std::string kGbkPicture = "def/\xD0\xB4\xD5\xE6";

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveFidelity,
    ::testing::Values(
        FidelityCase{"ModesFoldersTimesAndComment",
                     ModesTreeWithComment,
                     {{"photo.png", "photo.jpg"}, {"sub/inner.png", "sub/inner.jpg"}}},
        FidelityCase{"NoFolderEntries", NoFolderEntries, {{"a/photo.png", "a/photo.jpg"}}},
        FidelityCase{"LegacyNames", LegacyNames, {{"\x8E\xCA\x90\x5E/photo.png", "\x8E\xCA\x90\x5E/photo.jpg"}}},
        FidelityCase{"InfoZipStoredAndZip64",
                     InfoZipStoredAndZip64,
                     {{"\xE5\x86\x99\xE7\x9C\x9F/photo.png", "\xE5\x86\x99\xE7\x9C\x9F/photo.jpg"}}},
        FidelityCase{
            "PythonStoredCommentsAndLongestComment", PythonStoredAndComments, {{"OEBPS/cover.png", "OEBPS/cover.jpg"}}},
        FidelityCase{
            "SevenZipUnicodePathsNtfsTimesFatFolder", SevenZipLayout, {{kGbkPicture + ".png", kGbkPicture + ".jpg"}}},
        FidelityCase{"SelfExtractorsProgramInFront",
                     [](const std::string& folder) { return SelfExtractor(folder, false); },
                     {{"photo.png", "photo.jpg"}},
                     kStubBytes},
        FidelityCase{"SelfExtractorsProgramCountedByTheOffsets",
                     [](const std::string& folder) { return SelfExtractor(folder, true); },
                     {{"photo.png", "photo.jpg"}},
                     kStubBytes}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace foldertest
