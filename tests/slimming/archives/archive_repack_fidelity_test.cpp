// A user's archive slimmed in place comes back as it went in but for its slimmed pictures: the
// same entries in the same order, each with its stored name bytes and flags, host, version,
// attributes (Unix modes), DOS time and extended-timestamp fields, folder entries only where it had
// them, and its comment. A slimmed picture keeps the name, host and mode of the entry it replaces.
// The archives are made here by Info-ZIP zip and Python's zipfile, and read by Python and zipinfo.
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

// One line per entry in directory order: the stored name's bytes (hex), the UTF-8 flag, the
// version made by, the external and internal attributes, the DOS date and time, the
// extended-timestamp blocks (0x5455) of the central and the local header (hex); then the comment.
constexpr const char* kDump = R"(
import struct, sys, zipfile
def block(extra, wanted):
    at = 0
    while at + 4 <= len(extra):
        kind, size = struct.unpack_from("<HH", extra, at)
        if kind == wanted:
            return extra[at:at + 4 + size].hex()
        at += 4 + size
    return "-"
with open(sys.argv[1], "rb") as f, zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        raw = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        f.seek(i.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
        f.seek(name_length, 1)
        local = f.read(extra_length)
        print(raw.hex(), i.flag_bits & 0x800, i.create_system, i.create_version, oct(i.external_attr >> 16),
              hex(i.external_attr & 0xFFFF), i.internal_attr, "%04d-%02d-%02dT%02d:%02d:%02d" % i.date_time,
              block(i.extra, 0x5455), block(local, 0x5455))
    print("comment", z.comment.hex())
)";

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

    // zipinfo's line of each entry: mode, version, host, size, text or binary, date, time, name;
    // slimmed holds the positions of the slimmed pictures.
    std::vector<std::string> ZipInfoColumns(const std::string& zip, const std::set<size_t>& slimmed)
    {
        const corpus::ToolRun run = corpus::RunTool({ziptest::kUnzip, "-Z", zip}, std::chrono::seconds(60));
        EXPECT_TRUE(run.ExitedWith(0)) << run.Describe();
        std::vector<std::string> columns;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string> f = Fields(line);
            if (f.size() < 9 || f[0].size() != 10)
                continue;  // the header and the total
            const bool isSlimmed = slimmed.contains(columns.size());
            // A slimmed picture's size, time and name are its own; the method and descriptor are the
            // writer's.
            columns.push_back(f[0] + " " + f[1] + " " + f[2] + " " + (isSlimmed ? "*" : f[3]) + " " + f[4][0] + " " +
                              (isSlimmed ? "*" : f[6] + " " + f[7] + " " + line.substr(line.find(f[7]) + f[7].size())));
        }
        return columns;
    }
};

// A slimmed picture's line as expected: the replaced entry's with the new name, a time of its own
// and no extended-timestamp fields.
std::string SlimmedLine(const std::string& before, const std::string& newName)
{
    std::vector<std::string> f = Fields(before);
    f[0] = Hex(newName);
    f[7] = "*";
    f[8] = "-";
    f[9] = "-";
    return Joined(f);
}

// A line of the new archive with its time left out.
std::string WithoutTime(const std::string& line)
{
    std::vector<std::string> f = Fields(line);
    f[7] = "*";
    return Joined(f);
}

TEST_P(ArchiveFidelity, AllButTheSlimmedPicturesComeBackAsTheyWent)
{
    if (kZip.empty() || ziptest::kUnzip.empty() || ziptest::kPython.empty())
        GTEST_SKIP() << "zip, unzip and python3 are needed (scripts/install-deps.sh)";
    const FidelityCase& c = GetParam();
    ASSERT_TRUE(c.make(root_));
    const Dumped before = Dump(P("in.zip"));
    std::vector<std::string> expected;
    std::set<size_t> slimmedAt;
    for (const std::string& line : before.entries) {
        const auto slimmed = std::find_if(c.slimmed.begin(), c.slimmed.end(),
                                          [&](const auto& pair) { return Fields(line)[0] == Hex(pair.first); });
        if (slimmed != c.slimmed.end())
            slimmedAt.insert(expected.size());
        expected.push_back(slimmed == c.slimmed.end() ? line : SlimmedLine(line, slimmed->second));
    }
    ASSERT_EQ(slimmedAt.size(), c.slimmed.size());
    const std::vector<std::string> listedBefore = ZipInfoColumns(P("in.zip"), slimmedAt);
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
    EXPECT_EQ(ZipInfoColumns(P("in.zip"), slimmedAt), listedBefore);
    const corpus::ToolRun tested = corpus::RunTool({ziptest::kUnzip, "-tqq", P("in.zip")}, std::chrono::seconds(60));
    EXPECT_TRUE(tested.ExitedWith(0)) << tested.Describe() << tested.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveFidelity,
    ::testing::Values(FidelityCase{"ModesFoldersTimesAndComment",
                                   ModesTreeWithComment,
                                   {{"photo.png", "photo.jpg"}, {"sub/inner.png", "sub/inner.jpg"}}},
                      FidelityCase{"NoFolderEntries", NoFolderEntries, {{"a/photo.png", "a/photo.jpg"}}},
                      FidelityCase{
                          "LegacyNames", LegacyNames, {{"\x8E\xCA\x90\x5E/photo.png", "\x8E\xCA\x90\x5E/photo.jpg"}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace foldertest
