// The trimora command, run as a child process on files made here: its options and usage errors,
// its naming modes, its report, refusals, a full disk and Ctrl-C.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slimming/support/image_files.h"
#include "slimming/support/pdf_slimming_fixture.h"
#include "support/temp_folder.h"
#include "tools/cli_runner.h"
#include "tools/json_reader.h"

namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A photo as JPEG at quality 100: every default setting shrinks it well.
std::string PhotoJpeg(uint32_t width, uint32_t height, int quality = 100)
{
    img::JpegEncodeOptions options;
    options.quality = quality;
    return imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({width, height}), options));
}

std::string PhotoPdf()
{
    pdfslimtest::PageSpec spec;
    spec.images.push_back(pdfslimtest::JpegImage(pdfslimtest::Picture(400, 300), 100));
    return pdfslimtest::PagePdf(spec);
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TrimoraCliTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        for (const char* folder : {"home", "tmp", "work"})
            ASSERT_EQ(::mkdir(P(folder).c_str(), 0700), 0);
    }

    // In the folder "work", with its own settings home and temporary folder.
    clitest::RunResult Trimora(const std::vector<std::string>& args, clitest::RunOptions options = {})
    {
        options.workingFolder = P("work");
        options.variables.push_back("HOME=" + P("home"));
        options.variables.push_back("XDG_CONFIG_HOME=" + P("home"));
        options.variables.push_back("TMPDIR=" + P("tmp"));
        return clitest::Run(TRIMORA_CLI_PATH, args, options);
    }

    std::string Work(const std::string& name) const { return P("work/" + name); }
    void Put(const std::string& name, const std::string& bytes) { WriteBytes(Work(name), bytes); }
    std::vector<std::string> WorkListing() const { return Listing(P("work")); }
    std::vector<std::string> TempListing() const { return Listing(P("tmp")); }
};

TEST_F(TrimoraCliTest, UsageErrorsExitTwoAndTouchNothing)
{
    Put("a.jpg", PhotoJpeg(64, 48));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--json"},
        {"--bogus", "a.jpg"},
        {"--in-place", "--output-dir", "out", "a.jpg"},
        {"--quality", "101", "a.jpg"},
        {"--quality", "7x", "a.jpg"},
        {"--max-size", "640", "a.jpg"},
        {"--max-size", "0x480", "a.jpg"},
        {"a.jpg", "--output-dir"},
        {"--progress=yes", "a.jpg"},
        {"", "a.jpg"},
    };
    const std::vector<std::string> before = WorkListing();
    for (const auto& args : cases) {
        const clitest::RunResult run = Trimora(args);
        std::string line;
        for (const std::string& a : args)
            line += "[" + a + "]";
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        EXPECT_NE(run.err.find("trimora: "), std::string::npos) << line;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << line;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(WorkListing(), before) << line;
    }
}

TEST_F(TrimoraCliTest, HelpDescribesTheOptions)
{
    const clitest::RunResult run = Trimora({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text : {"usage: trimora", "--output-dir", "--in-place", "--settings", "--quality", "--max-size",
                             "--json", "--progress"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST_F(TrimoraCliTest, DefaultNamingKeepsTheOriginalAndWritesBesideIt)
{
    const std::string photo = PhotoJpeg(320, 240);
    const std::string pdf = PhotoPdf();
    Put("x.jpg", photo);
    Put("doc.pdf", pdf);
    const clitest::RunResult run = Trimora({"x.jpg", "doc.pdf"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("doc.pdf")), pdf);
    ASSERT_TRUE(Exists(Work("x.trimmed.jpg")));
    ASSERT_TRUE(Exists(Work("doc.trimmed.pdf")));
    EXPECT_LT(ReadBytes(Work("x.trimmed.jpg")).size(), photo.size());
    EXPECT_LT(ReadBytes(Work("doc.trimmed.pdf")).size(), pdf.size());
    // The table: a header and one row per path, with the item's own status text.
    EXPECT_NE(run.out.find("PATH"), std::string::npos);
    EXPECT_NE(run.out.find("x.jpg"), std::string::npos);
    EXPECT_NE(run.out.find("doc.pdf"), std::string::npos);
    EXPECT_NE(run.out.find("処理完了"), std::string::npos);
    EXPECT_TRUE(TempListing().empty());
}

TEST_F(TrimoraCliTest, InPlaceReplacesTheOriginal)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    const clitest::RunResult run = Trimora({"--in-place", "x.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(ReadBytes(Work("x.jpg")).size(), photo.size());
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"x.jpg"});
}

TEST_F(TrimoraCliTest, OutputDirIsMadeAndNeverReplacesAFileThere)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    Put("keep.jpg", photo);
    ASSERT_EQ(::mkdir(P("out").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(P("out/sub").c_str(), 0700), 0);
    WriteBytes(P("out/sub/keep.jpg"), "precious");
    // Made absolute against the working folder "work".
    const clitest::RunResult run = Trimora({"--output-dir", "../out/sub", "x.jpg", "keep.jpg"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_LT(ReadBytes(P("out/sub/x.jpg")).size(), photo.size());
    EXPECT_EQ(ReadBytes(P("out/sub/keep.jpg")), "precious");
    EXPECT_NE(run.err.find("keep.jpg: the result's name is taken by an existing file"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("keep.jpg")), photo);
    EXPECT_EQ(WorkListing(), (std::vector<std::string>{"keep.jpg", "x.jpg"}));

    const clitest::RunResult fresh = Trimora({"--output-dir", P("new/deeper"), "x.jpg"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_TRUE(Exists(P("new/deeper/x.jpg")));
}

TEST_F(TrimoraCliTest, OutputDirHoldingTheOriginalIsRefused)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    const clitest::RunResult run = Trimora({"--output-dir", ".", "x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("x.jpg: the output folder is the file's own folder"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"x.jpg"});
}

TEST_F(TrimoraCliTest, ResultNameLinkedToTheOriginalIsRefused)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    ASSERT_EQ(::link(Work("x.jpg").c_str(), Work("x.trimmed.jpg").c_str()), 0);
    const clitest::RunResult run = Trimora({"x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("leads to the original itself"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
}

TEST_F(TrimoraCliTest, JsonReportParsesAndKeepsAnyPathLosslessly)
{
    const std::string photo = PhotoJpeg(320, 240);
    const std::string latin1 = "caf\xE9\".jpg";  // not UTF-8, and a quote to escape
    Put(latin1, photo);
    const clitest::RunResult run = Trimora({"--json", latin1, "missing.png"});
    EXPECT_EQ(run.exitCode, 1);
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out;
    ASSERT_EQ(report->kind, jsontest::Value::Kind::Array);
    ASSERT_EQ(report->items.size(), 2u);

    const jsontest::Value& done = report->items[0];
    ASSERT_TRUE(done.Member("path") && done.Member("type") && done.Member("status") && done.Member("result"));
    EXPECT_EQ(done.Member("path")->text, plat::FromFsBytes(latin1));
    EXPECT_NE(run.out.find("\\udce9"), std::string::npos);
    EXPECT_EQ(done.Member("type")->text, u"JPG");
    EXPECT_EQ(done.Member("originalSize")->number, static_cast<double>(photo.size()));
    EXPECT_GT(done.Member("reduction")->number, 0);
    EXPECT_EQ(done.Member("status")->text, u"処理完了");
    EXPECT_EQ(done.Member("result")->text.substr(0, 2), u"0x");
    const std::string output = P("work/caf\xE9\".trimmed.jpg");
    EXPECT_EQ(done.Member("output")->text, plat::FromFsBytes(output));
    EXPECT_EQ(done.Member("resultSize")->number, static_cast<double>(ReadBytes(output).size()));

    const jsontest::Value& missing = report->items[1];
    EXPECT_EQ(missing.Member("path")->text, u"missing.png");
    EXPECT_EQ(missing.Member("resultSize")->kind, jsontest::Value::Kind::Null);
    EXPECT_EQ(missing.Member("output")->kind, jsontest::Value::Kind::Null);
    EXPECT_EQ(missing.Member("status")->text, u"no such file");
}

TEST_F(TrimoraCliTest, QualityChangesTheResult)
{
    Put("x.jpg", PhotoJpeg(320, 240));
    const clitest::RunResult low = Trimora({"--quality", "10", "--output-dir", P("low"), "x.jpg"});
    const clitest::RunResult high = Trimora({"--quality=90", "--output-dir", P("high"), "x.jpg"});
    EXPECT_EQ(low.exitCode, 0) << low.err;
    EXPECT_EQ(high.exitCode, 0) << high.err;
    EXPECT_LT(ReadBytes(P("low/x.jpg")).size(), ReadBytes(P("high/x.jpg")).size());
}

TEST_F(TrimoraCliTest, MaxSizeShrinksALargeImage)
{
    Put("big.jpg", PhotoJpeg(800, 600));
    const clitest::RunResult run = Trimora({"--max-size", "200x200", "big.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const img::DecodedImage image = imagefiles::Decoded(imagefiles::AsBytes(ReadBytes(Work("big.trimmed.jpg"))));
    EXPECT_LE(image.raster.Width(), 200u);
    EXPECT_LE(image.raster.Height(), 200u);
    EXPECT_GT(image.raster.Width(), 0u);
}

TEST_F(TrimoraCliTest, SettingsFileGivesItsRecordsButNeverItsNamesOrItems)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    Put("y.jpg", photo);
    Put("stored.jpg", photo);
    // Quality 5 for JPEG, and a pair that would delete the original: the command's naming wins.
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\">"
        "<TrimoraParams ClassName=\"TrimoraParams\" IsReadOnly=\"false\"><Items>"
        "<TrimoraParam ClassName=\"TrimoraParamForImage\" Flags=\"00000000\" TargetDataType=\"00020001\" "
        "TrimoraMinRate=\"5\" NewQuality=\"5\"><ExtraForImage/></TrimoraParam>"
        "</Items></TrimoraParams>"
        "<FileNameChanges ClassName=\"TrimoraFileNameChanges\" IsExcludeOutputFileName=\"false\">"
        "<OriginalNameChange ClassName=\"TrimoraFileNameChange\" IsAlwaysChange=\"true\" IsOverwrite=\"true\" "
        "Path=\"filenamechange://delete\" NewExtNameType=\"0\"/>"
        "<OutputNameChange ClassName=\"TrimoraFileNameChange\" IsAlwaysChange=\"false\" IsOverwrite=\"true\" "
        "NewExtNameType=\"1\"/></FileNameChanges>"
        "<QueueItems><TrimoraItem ClassName=\"TrimoraItem\" Status=\"00000002\" OriginalFileName=\"" +
        Work("stored.jpg") + "\"/></QueueItems>"
        "</TrimoraQueue></TrimoraSettings>\n";
    WriteBytes(P("home/mine.xml"), settings);
    const clitest::RunResult run = Trimora({"--settings", P("home/mine.xml"), "x.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("stored.jpg")), photo);
    EXPECT_FALSE(Exists(Work("stored.trimmed.jpg")));
    const clitest::RunResult plain = Trimora({"y.jpg"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_LT(ReadBytes(Work("x.trimmed.jpg")).size(), ReadBytes(Work("y.trimmed.jpg")).size());

    WriteBytes(P("home/broken.xml"), "<TrimoraSettings><TrimoraQueue");
    const clitest::RunResult broken = Trimora({"--settings", P("home/broken.xml"), "y.jpg"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("cannot load settings file"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("nothing was processed"), std::string::npos);
}

TEST_F(TrimoraCliTest, MissingPathFailsAndTheOthersAreStillDone)
{
    Put("x.jpg", PhotoJpeg(320, 240));
    const clitest::RunResult run = Trimora({"missing.jpg", "x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("trimora: missing.jpg: no such file"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists(Work("x.trimmed.jpg")));
    EXPECT_NE(run.out.find("missing.jpg"), std::string::npos);
}

TEST_F(TrimoraCliTest, UnsupportedInputsAreRefusedByName)
{
    Put("notes.txt", "plain text");
    Put("bundle.zip", "PK\x03\x04");
    Put("letter.docx", "PK\x03\x04");
    ASSERT_EQ(::mkdir(Work("folder").c_str(), 0700), 0);
    const std::vector<std::string> before = WorkListing();
    const clitest::RunResult run = Trimora({"notes.txt", "bundle.zip", "letter.docx", "folder"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("notes.txt: unsupported file type"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bundle.zip: archives are not supported yet"), std::string::npos);
    EXPECT_NE(run.err.find("letter.docx: Office documents are not supported yet"), std::string::npos);
    EXPECT_NE(run.err.find("folder: folders are not supported yet"), std::string::npos);
    EXPECT_EQ(WorkListing(), before);
    EXPECT_EQ(ReadBytes(Work("notes.txt")), "plain text");
}

TEST_F(TrimoraCliTest, UnreadableFileIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    Put("x.jpg", PhotoJpeg(64, 48));
    ASSERT_EQ(::chmod(Work("x.jpg").c_str(), 0), 0);
    const clitest::RunResult run = Trimora({"x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("x.jpg: cannot be read"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(Work("x.trimmed.jpg")));
}

TEST_F(TrimoraCliTest, WriteWithoutRoomFailsAndLeavesNothing)
{
    const std::string photo = PhotoJpeg(320, 240);
    ASSERT_GT(photo.size(), 20000u);
    Put("x.jpg", photo);
    clitest::RunOptions options;
    options.fileSizeLimit = 4096;
    const clitest::RunResult run = Trimora({"x.jpg"}, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("x.jpg: the result could not be written: the file-size limit"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"x.jpg"});
    EXPECT_TRUE(TempListing().empty());
}

TEST_F(TrimoraCliTest, CtrlCStopsCleanly)
{
    // Big enough that the job still runs when the signal arrives after the first progress line.
    const std::string photo = PhotoJpeg(2400, 1800, 95);
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (const std::string& name : names)
        Put(name, photo);
    clitest::RunOptions options;
    options.interruptAfterFirstErrorLine = true;
    std::vector<std::string> args = {"--progress"};
    args.insert(args.end(), names.begin(), names.end());
    const clitest::RunResult run = Trimora(args, options);
    ASSERT_TRUE(run.interruptSent) << run.err;
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(Work(name)), photo) << name;
    // At most the results finished before the signal; never a partial one, never a temporary file.
    for (const std::string& name : WorkListing()) {
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        const img::DecodedImage image = imagefiles::Decoded(imagefiles::AsBytes(ReadBytes(Work(name))));
        EXPECT_EQ(image.raster.Width(), 2400u) << name;
    }
    EXPECT_LT(WorkListing().size(), 2 * names.size());
    EXPECT_TRUE(TempListing().empty());
}

}  // namespace
