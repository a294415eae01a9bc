// Every failure trimora reports says why, in the same words on standard error ("PATH: REASON;
// the original is untouched") and in the --json row's reason: pictures that cannot be decoded,
// alone and inside archives and documents, folders and archives whose files all failed, and the
// archives refused for what they hold.
#include "slimming/support/office_package.h"
#include "slimming/support/zip_fixture.h"
#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

std::string Chunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    for (const int shift : {24, 16, 8, 0})
        chunk += static_cast<char>((data.size() >> shift) & 0xFF);
    chunk += type + data;
    const uint32_t crc = zipfixture::Crc32(type + data);
    for (const int shift : {24, 16, 8, 0})
        chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// A valid PNG header stating 20000 x 20000 pixels, more than the decoder's cap.
std::string PngOverThePixelCap()
{
    const std::string header("\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x02\x00\x00\x00", 13);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IEND", "");
}

std::string TruncatedPng() { return PhotoPng(64, 48).substr(0, 60); }

// Whole, but its image data's checksum is wrong: found only while its rows are decoded.
std::string PngWithAWrongChecksum()
{
    std::string png = PhotoPng(64, 48);
    const size_t type = png.find("IDAT");
    const size_t length =
        size_t{static_cast<unsigned char>(png[type - 2])} << 8 | static_cast<unsigned char>(png[type - 1]);
    png[type + 4 + length] ^= 0x55;
    return png;
}
std::string GarbagePng() { return std::string(100, 'x'); }

// An 8-bit JPEG whose frame header says 12 bits per sample.
std::string TwelveBitJpeg()
{
    std::string jpeg = PhotoJpeg(64, 48);
    for (size_t at = 2; at + 4 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 4] = 12;
            break;
        }
        at += 2 + (static_cast<size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    return jpeg;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<zipfixture::Entry> entries;
    for (const auto& [name, data] : files)
        entries.push_back({.name = name, .data = data, .method = 0});
    return zipfixture::BuildZip(entries);
}

// A Word document showing one picture, whose bytes are given.
std::string DocumentWithPicture(const std::string& picture)
{
    return officetest::Zip(officetest::WordPackage(officetest::WordPicture("rId7", 2, 1.5),
                                                   {{"rId7", officetest::kImageType, "media/image1.png"}},
                                                   {{"word/media/image1.png", picture}}));
}

// An archive whose end record puts its central directory a megabyte further than the file goes.
constexpr uint32_t kFarOffset = 1000000;
std::string PhotoZip() { return StoredZip({{"photo.jpg", PhotoJpeg(80, 60)}}); }
std::string FarDirectoryZip()
{
    std::string zip = PhotoZip();
    const size_t offsetAt = zip.size() - 22 + 16;
    std::string offset;
    zipfixture::PutU32(offset, kFarOffset);
    return zip.replace(offsetAt, 4, offset);
}
std::string FarDirectoryReason()
{
    const std::string zip = PhotoZip();
    const size_t end = zip.size() - 22;
    return "the archive is damaged: its end record places the central directory (" +
           std::to_string(zipfixture::U32(zip, end + 12)) + " bytes at offset " + std::to_string(kFarOffset) +
           ") past the end of the file, whose directory must end by offset " + std::to_string(end);
}

struct ReasonCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // made in the work folder
    std::string argument;  // the path given
    std::string row;  // the row whose reason is read
    std::string reason;
    std::vector<std::string> options = {};
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class TrimoraReasonTest : public TrimoraCliTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(TrimoraReasonTest, StandardErrorAndTheJsonRowSayWhy)
{
    const ReasonCase& c = GetParam();
    PutAll(c.files);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--json", c.argument});
    const clitest::RunResult run = Trimora(arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("trimora: " + c.row + ": " + c.reason + "; the original is untouched\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("failed (0x"), std::string::npos) << run.err;
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out;
    const jsontest::Value* row = RowOf(*report, c.row);
    ASSERT_TRUE(row) << run.out;
    ASSERT_TRUE(row->Member("reason")) << run.out;
    EXPECT_EQ(row->Member("reason")->text, plat::FromFsBytes(c.reason)) << run.out;
    EXPECT_EQ(row->Member("result")->text.substr(0, 3), u"0x8") << run.out;
    EXPECT_TRUE(TempListing().empty());
}

const std::string kTruncated = "the PNG data is damaged or cut short";

INSTANTIATE_TEST_SUITE_P(
    Failures, TrimoraReasonTest,
    ::testing::Values(
        ReasonCase{"jpeg_of_12_bits",
                   {{"deep.jpg", TwelveBitJpeg()}},
                   "deep.jpg",
                   "deep.jpg",
                   "the JPEG stores 12-bit samples; only 8-bit JPEG images are read"},
        ReasonCase{"empty_png", {{"empty.png", ""}}, "empty.png", "empty.png", "the file is empty"},
        ReasonCase{"truncated_png", {{"cut.png", TruncatedPng()}}, "cut.png", "cut.png", kTruncated},
        ReasonCase{
            "png_with_a_wrong_checksum", {{"sum.png", PngWithAWrongChecksum()}}, "sum.png", "sum.png", kTruncated},
        ReasonCase{"shrunk_png_with_a_wrong_checksum",
                   {{"sum.png", PngWithAWrongChecksum()}},
                   "sum.png",
                   "sum.png",
                   kTruncated,
                   {"--max-size", "16x16"}},
        ReasonCase{"garbage_png",
                   {{"noise.png", GarbagePng()}},
                   "noise.png",
                   "noise.png",
                   "the file is not a JPEG, PNG, BMP, GIF or EMF image (its content has none of their signatures)"},
        ReasonCase{"png_over_the_pixel_cap",
                   {{"huge.png", PngOverThePixelCap()}},
                   "huge.png",
                   "huge.png",
                   "the image is 20000 x 20000 pixels, more than the 268435456 pixels that are decoded"},
        ReasonCase{"picture_in_an_archive",
                   {{"album.zip", StoredZip({{"cut.png", TruncatedPng()}, {"photo.jpg", PhotoJpeg(800, 600)}})}},
                   "album.zip",
                   "album.zip!/cut.png",
                   kTruncated},
        ReasonCase{"picture_in_a_document",
                   {{"doc.docx", DocumentWithPicture(TruncatedPng())}},
                   "doc.docx",
                   "doc.docx!/word/media/image1.png",
                   kTruncated},
        ReasonCase{"folder_whose_files_all_failed",
                   {{"f/cut.png", TruncatedPng()}, {"f/noise.png", GarbagePng()}},
                   "f",
                   "f",
                   "none of its 2 files could be slimmed (each one's reason is given with it)"},
        ReasonCase{"archive_whose_only_file_failed",
                   {{"one.zip", StoredZip({{"cut.png", TruncatedPng()}})}},
                   "one.zip",
                   "one.zip",
                   "its only file could not be slimmed: " + kTruncated},
        ReasonCase{"archive_entry_with_an_empty_name",
                   {{"blank.zip", StoredZip({{"", "x"}, {"photo.jpg", PhotoJpeg(80, 60)}})}},
                   "blank.zip",
                   "blank.zip",
                   "an entry has an empty name"},
        ReasonCase{"archive_entry_that_lands_on_another",
                   {{"twice.zip", StoredZip({{"b.jpg", PhotoJpeg(80, 60)}, {"a/../b.jpg", PhotoJpeg(80, 60)}})}},
                   "twice.zip",
                   "twice.zip",
                   "entry a/../b.jpg lands where an earlier entry does"},
        ReasonCase{"directory_offset_past_the_end",
                   {{"far.zip", FarDirectoryZip()}},
                   "far.zip",
                   "far.zip",
                   FarDirectoryReason()}),
    [](const auto& test) { return std::string(test.param.name); });

// "a/../b.jpg" stays inside the archive (it is "b.jpg"): it is slimmed, under its own stored name.
TEST_F(TrimoraCliTest, AnEntryWhoseDotDotStaysInsideIsSlimmed)
{
    Put("inside.zip", StoredZip({{"a/../b.jpg", PhotoJpeg(800, 600)}}));
    const clitest::RunResult run = Trimora({"inside.zip"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string packed = ReadBytes(Work("inside.trimmed.zip"));
    EXPECT_NE(packed.find("a/../b.jpg"), std::string::npos);
}

// Results that cannot be written on a read-only file system say so, and the pictures a zip held
// are not reported done when the zip itself could not be written.
TEST_F(TrimoraCliTest, AReadOnlyOutputFolderIsNamedAndTheArchivesPicturesAreNotDone)
{
    ASSERT_EQ(::mkdir(P("ro").c_str(), 0700), 0);
    if (clitest::Run("/usr/bin/unshare", {"-rm", "mount", "-t", "tmpfs", "-o", "ro", "tmpfs", P("ro")}).exitCode != 0)
        GTEST_SKIP() << "needs unshare and a mount of its own";
    Put("photo.jpg", PhotoJpeg(800, 600));
    Put("album.zip", StoredZip({{"photo.jpg", PhotoJpeg(800, 600)}}));
    const std::string script = "mount -t tmpfs -o ro tmpfs \"$1\" && shift && exec \"$@\"";
    const clitest::RunResult run =
        RunInWork("/usr/bin/unshare", {"-rm", "sh", "-c", script, "sh", P("ro"), TRIMORA_CLI_PATH, "--json",
                                       "--output-dir", P("ro"), "photo.jpg", "album.zip"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string readOnly = "the result cannot be written in " + P("ro") + ": its file system is read-only";
    for (const std::string row : {"photo.jpg", "album.zip"})
        EXPECT_NE(run.err.find("trimora: " + row + ": " + readOnly + "; the original is untouched\n"),
                  std::string::npos)
            << run.err;
    EXPECT_EQ(run.err.find("access denied"), std::string::npos) << run.err;
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out;
    const jsontest::Value* picture = RowOf(*report, "album.zip!/photo.jpg");
    ASSERT_TRUE(picture) << run.out;
    EXPECT_NE(picture->Member("status")->text, u"処理完了") << run.out;
    EXPECT_EQ(picture->Member("reason")->text,
              plat::FromFsBytes("its result was not kept, since what holds it failed: " + readOnly));
}

// The file system turns read-only while results prepared ahead wait for their turn: each file
// that then has no result says that its file system is read-only, as one read-only from the start
// does.
TEST_F(TrimoraCliTest, AFileSystemTurnedReadOnlyDuringTheLookAheadIsNamed)
{
    ASSERT_EQ(::mkdir(P("fs").c_str(), 0700), 0);
    if (clitest::Run("/usr/bin/unshare", {"-rm", "mount", "-t", "tmpfs", "tmpfs", P("fs")}).exitCode != 0)
        GTEST_SKIP() << "needs unshare and a mount of its own";
    ASSERT_EQ(::mkdir(Work("f").c_str(), 0700), 0);
    for (int i = 10; i < 26; ++i)
        Put("f/p" + std::to_string(i) + ".jpg", PhotoJpeg(1600, 1200));
    // Once a result is written beside the photos, their file system turns read-only (at the first
    // moment no file on it is open for writing, which the remount refuses).
    const std::string script =
        "mount -t tmpfs tmpfs \"$1\" && cp -r f \"$1/\" || exit 2; \"$2\" --json --in-place \"$1/f\" & "
        "while kill -0 $! 2>/dev/null && ! find \"$1/f\" -name '.trimora-*' -size +0 | grep -q .; do sleep 0.001; "
        "done; while kill -0 $! 2>/dev/null && ! mount -o remount,ro \"$1\" 2>/dev/null; do :; done; wait";
    const clitest::RunResult run =
        RunInWork("/usr/bin/unshare", {"-rm", "sh", "-c", script, "sh", P("fs"), TRIMORA_CLI_PATH});
    const std::string readOnly = "the result cannot be written in " + P("fs") + "/f: its file system is read-only";
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out << run.err;
    int failed = 0;
    for (const jsontest::Value& row : report->items) {
        if (row.Member("parent")->kind == jsontest::Value::Kind::Null || row.Member("status")->text == u"処理完了")
            continue;
        ++failed;
        EXPECT_EQ(row.Member("reason")->text, plat::FromFsBytes(readOnly)) << run.out;
    }
    EXPECT_GT(failed, 0) << run.out;
    EXPECT_EQ(run.err.find("access"), std::string::npos) << run.err;
}

}  // namespace
