// trimora on archives whose entries carry an Info-ZIP Unicode path field (0x7075) beside a name
// in a legacy code page, as 7-Zip writes them: the report, the --json row and the work folder
// use the field's name where it belongs to the stored name (its CRC-32), and a name it gives is
// refused as a stored one would be; the repacked archive keeps the stored bytes and the field,
// read by unzip, zipinfo and Python's zipfile.
#include <unistd.h>

#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

const std::string kPython = "/usr/bin/python3";
const std::string kUnzip = "/usr/bin/unzip";
const std::string kZipInfo = "/usr/bin/zipinfo";

// Writes sys.argv[1] record by record in 7-Zip's layout (FAT host, deflated, the same extra field
// in both headers unless a local one is given) from the list "entries" of (stored bytes, data,
// extra field[, local extra field]) that the case gives; gbk() encodes a name, upath() makes a
// Unicode path field for a stored name (its CRC-32 that of crcOf when given), photo is the
// picture at sys.argv[2].
constexpr const char* kMakeArchive = R"(
import struct, sys, zlib
def gbk(name):
    return name.encode("gbk")
def upath(raw, name, crcOf=None, version=1):
    crc = zlib.crc32(raw if crcOf is None else crcOf)
    data = bytes([version]) + struct.pack("<I", crc) + name.encode("utf-8")
    return struct.pack("<HH", 0x7075, len(data)) + data
photo = open(sys.argv[2], "rb").read()
entries = eval(sys.argv[3])
with open(sys.argv[1], "wb") as out:
    central = b""
    for raw, data, extra, *local in entries:
        lextra = local[0] if local else extra
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = deflater.compress(data) + deflater.flush()
        fixed = (20, 0, 8, 0x5A00, 0x5281, zlib.crc32(data), len(packed), len(data), len(raw))
        offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, *fixed, len(lextra)) + raw + lextra + packed)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x003F, *fixed, len(extra), 0, 0, 0, 0x20,
                               offset) + raw + extra
    start = out.tell()
    out.write(central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                                    start, 0))
)";

// Each entry as Python's zipfile shows it (the stored bytes read as CP437), a tab, and the name of
// its central Unicode path field when that belongs to the stored bytes ("-" when there is none,
// "bad" when it does not belong).
constexpr const char* kPythonNames = R"(
import struct, sys, zipfile, zlib
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        raw = i.orig_filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        unicode, extra = "-", i.extra
        while len(extra) >= 4:
            kind, size = struct.unpack_from("<HH", extra)
            data, extra = extra[4:4 + size], extra[4 + size:]
            if kind == 0x7075:
                ok = data[0] == 1 and struct.unpack_from("<I", data, 1)[0] == zlib.crc32(raw)
                unicode = data[5:].decode("utf-8") if ok else "bad"
        print(i.filename + "\t" + unicode)
)";

struct UnicodeNameCase {
    const char* name;
    const char* entries;  // the Python list kMakeArchive writes
    std::string row;  // a slimmed archive: the picture's row as the report shows it
    std::string reason;  // a refused archive: its reason
    std::string listed{};  // a slimmed archive: the names zipinfo -1 lists of its result
    std::string python{};  // and the lines kPythonNames prints of it
};

void PrintTo(const UnicodeNameCase& c, std::ostream* out) { *out << c.name; }

class TrimoraUnicodeNameTest : public TrimoraCliTest, public ::testing::WithParamInterface<UnicodeNameCase> {
protected:
    void SetUp() override
    {
        TrimoraCliTest::SetUp();
        for (const std::string& tool : {kPython, kUnzip, kZipInfo}) {
            if (::access(tool.c_str(), X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
    }

    std::string Tool(const std::string& program, const std::vector<std::string>& args)
    {
        clitest::RunOptions options;
        options.variables = {"LC_ALL=C.UTF-8"};
        const clitest::RunResult run = clitest::Run(program, args, options);
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        return run.out;
    }
};

TEST_P(TrimoraUnicodeNameTest, TheReportAndTheRepackNameEntriesAsTheirUnicodePaths)
{
    const UnicodeNameCase& c = GetParam();
    Put("photo.png", PhotoPng(200, 150));
    Tool(kPython, {"-c", kMakeArchive, Work("in.zip"), Work("photo.png"), c.entries});
    const std::string original = ReadBytes(Work("in.zip"));

    const clitest::RunResult run = Trimora({"--json", "--recursive", "in.zip"});
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out << run.err;
    EXPECT_EQ(ReadBytes(Work("in.zip")), original);
    EXPECT_TRUE(TempListing().empty());
    if (!c.reason.empty()) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("trimora: in.zip: " + c.reason + "; the original is untouched\n"), std::string::npos)
            << run.err;
        const jsontest::Value* row = RowOf(*report, "in.zip");
        ASSERT_TRUE(row && row->Member("reason")) << run.out;
        EXPECT_EQ(row->Member("reason")->text, plat::FromFsBytes(c.reason)) << run.out;
        EXPECT_EQ(WorkListing(), (std::vector<std::string>{"in.zip", "photo.png"}));
        return;
    }
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const jsontest::Value* row = RowOf(*report, c.row);
    ASSERT_NE(row, nullptr) << run.out;
    EXPECT_EQ(row->Member("status")->text, u"処理完了") << run.out;
    const clitest::RunResult table = Trimora({"--recursive", "--output-dir", "out", "in.zip"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("\n" + c.row + " "), std::string::npos) << table.out;

    EXPECT_EQ(Tool(kZipInfo, {"-1", Work("in.trimmed.zip")}), c.listed);
    EXPECT_NE(Tool(kUnzip, {"-l", Work("in.trimmed.zip")}).find(c.listed.substr(0, c.listed.find('\n'))),
              std::string::npos);
    EXPECT_EQ(Tool(kPython, {"-c", kPythonNames, Work("in.trimmed.zip")}), c.python);
    Tool(kUnzip, {"-tqq", Work("in.trimmed.zip")});
}

INSTANTIATE_TEST_SUITE_P(
    Archives, TrimoraUnicodeNameTest,
    ::testing::Values(
        // GBK bytes that are no CP932 read as CP437 where no field names them.
        UnicodeNameCase{"SevenZipLegacyNamesWithUnicodePaths",
                        "[(gbk('你好.txt'), b'hello\\n' * 40, upath(gbk('你好.txt'), '你好.txt')),"
                        " (gbk('def/写真.png'), photo, upath(gbk('def/写真.png'), 'def/写真.png'))]",
                        "in.zip!/def/写真.png", "", "你好.txt\ndef/写真.jpg\n",
                        "─π║├.txt\t你好.txt\ndef/╨┤╒µ.jpg\tdef/写真.jpg\n"},
        // A field whose CRC-32 is another name's does not belong: the stored name stands, and the
        // renamed picture goes without the field; the text keeps it as it was.
        UnicodeNameCase{"AUnicodePathOfAnotherNameIsIgnored",
                        "[(gbk('你好.txt'), b'hello\\n' * 40, upath(gbk('你好.txt'), '你好.txt', b'x')),"
                        " (gbk('写真.png'), photo, upath(gbk('写真.png'), '写真.png', b'x'))]",
                        "in.zip!/╨┤╒µ.png", "",
                        "-\xD2\xA6+.txt\n\xF0\xA6i\xB5.jpg\n",  // unzip's own reading of CP437 names
                        "─π║├.txt\tbad\n╨┤╒µ.jpg\t-\n"},
        UnicodeNameCase{"AUnicodeNameThatClimbsOutIsRefused",
                        "[(b'photo.png', photo, upath(b'photo.png', '../写真.png'))]", "",
                        "entry ../写真.png climbs out of the archive"},
        UnicodeNameCase{"AnAbsoluteUnicodeNameIsRefused", "[(b'photo.png', photo, upath(b'photo.png', '/写真.png'))]",
                        "", "entry /写真.png is an absolute path"},
        UnicodeNameCase{"AUnicodeNameThatNamesADriveIsRefused",
                        "[(b'photo.png', photo, upath(b'photo.png', 'C:写真.png'))]", "",
                        "entry C:写真.png names a drive"},
        UnicodeNameCase{
            "TwoUnicodeNamesAtOnePlaceAreRefused",
            "[(b'a.png', photo, upath(b'a.png', '写真.png')), (b'b.png', photo, upath(b'b.png', '写真.png'))]", "",
            "entry 写真.png lands where an earlier entry does"},
        // A reader of the local header (libarchive, also from a pipe) places the entry by its
        // field, whose CRC-32 alone it checks: every field that belongs must name it alike.
        UnicodeNameCase{"ALocalUnicodeNameThatClimbsBesideASafeCentralOneIsRefused",
                        "[(b'ok.txt', b'hello\\n', upath(b'ok.txt', 'ok.txt'), upath(b'ok.txt', '../../evil.txt')),"
                        " (b'photo.png', photo, b'')]",
                        "", "entry ok.txt has Unicode path fields that disagree (one names it ../../evil.txt)"},
        UnicodeNameCase{"ASecondLocalUnicodeNameIsRefused",
                        "[(b'ok.txt', b'hello\\n', upath(b'ok.txt', 'ok.txt'),"
                        " upath(b'ok.txt', 'ok.txt') + upath(b'ok.txt', 'evil.txt')), (b'photo.png', photo, b'')]",
                        "", "entry ok.txt has Unicode path fields that disagree (one names it evil.txt)"},
        UnicodeNameCase{"AUnicodeNameOfAnotherVersionIsRefused",
                        "[(b'ok.txt', b'hello\\n', b'', upath(b'ok.txt', '../evil.txt', version=2)),"
                        " (b'photo.png', photo, b'')]",
                        "", "entry ok.txt has Unicode path fields that disagree (one names it ../evil.txt)"},
        // Readers that ignore the field place the entry by its stored name.
        UnicodeNameCase{"AStoredNameThatClimbsOutIsRefusedBelowASafeUnicodeName",
                        "[(b'../photo.png', photo, upath(b'../photo.png', 'photo.png'))]", "",
                        "entry ../photo.png climbs out of the archive"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
