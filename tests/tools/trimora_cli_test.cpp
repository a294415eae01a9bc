// The trimora command, run as a child process on files made here: its options and usage errors,
// its naming modes, its report, refusals, a full disk and stop signals.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

// Runs the trimora command in a child process on files laid out in a work folder, then judges it
// from outside by exit code, output streams, and the names and bytes left on disk. Exit code 0
// stands for success, 1 for a file, settings file or report that failed, 2 for a usage error and
// 128 plus the number for a stop signal. The recurring checks are that originals stay byte for
// byte unless --in-place is given, that other files survive, and that no temporary file stays
// behind. Tests that run the command several times rely on what the earlier runs left.
TEST_F(TrimoraCliTest, UsageErrorsExitTwoAndTouchNothing)
{
    Put("a.jpg", PhotoJpeg(64, 48));
    // In order: no path at all, twice; an unknown option; --in-place against the two options that
    // place results elsewhere or over files; a value on a flag that takes none; a quality above
    // the range and one with trailing text; a size without its height and one with zero width; an
    // option missing its value; a flag with a value again; and an empty path. The picture a.jpg
    // exists, so a missing file cannot be what fails these runs.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--json"},
        {"--bogus", "a.jpg"},
        {"--in-place", "--output-dir", "out", "a.jpg"},
        {"--in-place", "--overwrite", "a.jpg"},
        {"--overwrite=yes", "a.jpg"},
        {"--quality", "101", "a.jpg"},
        {"--quality", "7x", "a.jpg"},
        {"--max-size", "640", "a.jpg"},
        {"--max-size", "0x480", "a.jpg"},
        {"a.jpg", "--output-dir"},
        {"--progress=yes", "a.jpg"},
        {"", "a.jpg"},
    };
    // Taken once, after a.jpg is in place, so a file or folder made by an earlier case also shows
    // up in the later ones.
    const std::vector<std::string> before = WorkListing();
    for (const auto& args : cases) {
        const clitest::RunResult run = Trimora(args);
        std::string line;
        // Brackets keep the arguments apart in a failure message and make an empty one visible as
        // [].
        for (const std::string& a : args)
            line += "[" + a + "]";
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        EXPECT_NE(run.err.find("trimora: "), std::string::npos) << line;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << line;
        // Usage errors belong on standard error alone, so a caller reading the report from
        // standard output gets nothing to misread.
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(WorkListing(), before) << line;
    }
}

// Help that was asked for goes to standard output with exit code 0, while a usage error only
// points to --help on standard error.
TEST_F(TrimoraCliTest, HelpDescribesTheOptions)
{
    const clitest::RunResult run = Trimora({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* text : {"usage: trimora", "--output-dir", "--in-place", "--overwrite", "--settings", "--quality",
                             "--max-size", "--json", "--progress"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Without naming options the result takes ".trimmed" before the extension: x.jpg gives
// x.trimmed.jpg in the same folder.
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
    // These two stop the test, so a result that was never written is reported as missing and not
    // as a puzzling size.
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
    // The full listing is compared, which also rules out an x.trimmed.jpg or a leftover beside the
    // replaced file.
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"x.jpg"});
}

// Three runs on the same folder: the first must keep the file that holds the result's name, the
// second may replace it because of --overwrite, and the third does the same in an output folder.
TEST_F(TrimoraCliTest, ImplicitResultNameNeverReplacesAFileWithoutOverwrite)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    // This text is not a picture, so reading a width of 320 from the same name later proves that
    // the file was really replaced.
    Put("x.trimmed.jpg", "someone else's file");
    const clitest::RunResult kept = Trimora({"x.jpg"});
    EXPECT_EQ(kept.exitCode, 1) << kept.err;
    EXPECT_NE(kept.err.find("x.jpg: the result's name is taken by an existing file, which is kept"), std::string::npos)
        << kept.err;
    // The refusal shows twice: as a message on standard error and as the item's status in the
    // table.
    EXPECT_NE(kept.out.find("ファイルの上書きを行いません"), std::string::npos) << kept.out;
    EXPECT_EQ(ReadBytes(Work("x.trimmed.jpg")), "someone else's file");
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);

    const clitest::RunResult replaced = Trimora({"--overwrite", "x.jpg"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(SizeOf(Work("x.trimmed.jpg")).width, 320u);
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);

    // --overwrite applies to --output-dir too.
    ASSERT_EQ(::mkdir(P("out").c_str(), 0700), 0);
    WriteBytes(P("out/x.jpg"), "older result");
    // The original is in the work folder, so out/x.jpg is only an older result and --overwrite may
    // replace it.
    const clitest::RunResult intoFolder = Trimora({"--overwrite", "--output-dir", P("out"), "x.jpg"});
    EXPECT_EQ(intoFolder.exitCode, 0) << intoFolder.err;
    EXPECT_EQ(SizeOf(P("out/x.jpg")).width, 320u);
}

// --overwrite covers existing results, not inputs. The test tries three ways for a result to land
// on an original: the output folder is the file's own, the result name is a hard link to the
// original, and the result name is another input.
TEST_F(TrimoraCliTest, OverwriteNeverReplacesAnOriginal)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("a.jpg", photo);
    Put("b.jpg", photo);
    // A hard link makes both names one file. Comparing names would not reveal that b.trimmed.jpg
    // is b.jpg, and writing into it would destroy the original.
    ASSERT_EQ(::link(Work("b.jpg").c_str(), Work("b.trimmed.jpg").c_str()), 0);
    Put("c.jpg", photo);
    // Another path of the same command line: c.jpg's result would replace it.
    Put("c.trimmed.jpg", "named too");
    // With the output folder set to the work folder, the result of b.jpg would be named b.jpg,
    // which is the input itself.
    const clitest::RunResult run = Trimora({"--overwrite", "b.jpg", "c.jpg", "c.trimmed.jpg", "--output-dir", "."});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("b.jpg: the output folder is the file's own folder"), std::string::npos) << run.err;
    // Without an output folder the names become b.trimmed.jpg and c.trimmed.jpg, so the other two
    // refusals come up.
    const clitest::RunResult beside = Trimora({"--overwrite", "b.jpg", "c.jpg", "c.trimmed.jpg"});
    EXPECT_EQ(beside.exitCode, 1);
    EXPECT_NE(beside.err.find("b.jpg: its result name leads to the original itself"), std::string::npos) << beside.err;
    EXPECT_NE(beside.err.find("c.jpg: its result name leads to another file named on the command line"),
              std::string::npos)
        << beside.err;
    EXPECT_EQ(ReadBytes(Work("b.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("c.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("c.trimmed.jpg")), "named too");
    // No run names a.jpg, so it stands for the files in the folder that the command has no
    // business with.
    EXPECT_EQ(ReadBytes(Work("a.jpg")), photo);
}

// In place, a change of type also changes the extension: the flat BMP becomes a PNG and the
// photographic PNG a JPEG. Three inputs must leave three files.
TEST_F(TrimoraCliTest, InPlaceTypeChangeLeavesOneFilePerInput)
{
    Put("flat.bmp", FlatBmp(200, 150));
    Put("shot.png", PhotoPng(320, 240));
    const std::string jpeg = PhotoJpeg(320, 240);
    Put("photo.jpeg", jpeg);
    const clitest::RunResult run = Trimora({"--in-place", "--json", "flat.bmp", "shot.png", "photo.jpeg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each result under its type's name, the original gone; a JPEG keeps its own extension.
    EXPECT_EQ(WorkListing(), (std::vector<std::string>{"flat.png", "photo.jpeg", "shot.jpg"}));
    EXPECT_EQ(SizeOf(Work("flat.png")).width, 200u);
    EXPECT_EQ(SizeOf(Work("shot.jpg")).width, 320u);
    EXPECT_LT(ReadBytes(Work("photo.jpeg")).size(), jpeg.size());
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    // The parse result is tested first in the same condition, so items is looked at only when
    // there is a report.
    ASSERT_TRUE(report && report->items.size() == 3) << run.out;
    // Report entries follow the order of the command line, so entry 0 belongs to flat.bmp although
    // its output is named flat.png.
    EXPECT_EQ(report->items[0].Member("output")->text, plat::FromFsBytes(Work("flat.png")));

    // A second run finds only the results, which are slim already.
    const clitest::RunResult again = Trimora({"--in-place", "flat.png", "shot.jpg"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(WorkListing(), (std::vector<std::string>{"flat.png", "photo.jpeg", "shot.jpg"}));
    EXPECT_TRUE(TempListing().empty());
}

// Here --in-place would turn flat.bmp into flat.png, a name that belongs to an unrelated file.
// Permission to replace the original does not extend to that file, so the run fails and both stay
// as they were.
TEST_F(TrimoraCliTest, InPlaceTypeChangeOntoATakenNameKeepsBoth)
{
    const std::string bmp = FlatBmp(200, 150);
    Put("flat.bmp", bmp);
    Put("flat.png", "another picture");
    const clitest::RunResult run = Trimora({"--in-place", "flat.bmp"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("flat.bmp: the result's name is taken by an existing file, which is kept"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("flat.bmp")), bmp);
    EXPECT_EQ(ReadBytes(Work("flat.png")), "another picture");
    EXPECT_EQ(WorkListing(), (std::vector<std::string>{"flat.bmp", "flat.png"}));
}

// When an input is a symbolic link, the file it leads to is slimmed and the link stays a link. The
// target also keeps its name and type, because a renamed shot.jpg would leave the link pointing at
// nothing.
TEST_F(TrimoraCliTest, InPlaceThroughALinkSlimsItsTargetAndKeepsTheLink)
{
    ASSERT_EQ(::mkdir(P("pictures").c_str(), 0700), 0);
    const std::string jpeg = PhotoJpeg(320, 240);
    const std::string png = PhotoPng(320, 240);
    WriteBytes(P("pictures/photo.jpg"), jpeg);
    WriteBytes(P("pictures/shot.png"), png);  // would become a JPEG without the link
    // Link text is resolved from the folder that holds the link, here the work folder, hence the
    // step up before "pictures".
    ASSERT_EQ(::symlink("../pictures/photo.jpg", Work("photo.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("../pictures/shot.png", Work("shot.png").c_str()), 0);
    const clitest::RunResult run = Trimora({"--in-place", "--json", "photo.jpg", "shot.png"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(IsLink(Work("photo.jpg")));
    EXPECT_TRUE(IsLink(Work("shot.png")));
    // The text itself is compared, since a link rewritten to an absolute path would still open the
    // same file.
    EXPECT_EQ(LinkText(Work("photo.jpg")), "../pictures/photo.jpg");
    EXPECT_EQ(LinkText(Work("shot.png")), "../pictures/shot.png");
    EXPECT_EQ(Listing(P("pictures")), (std::vector<std::string>{"photo.jpg", "shot.png"}));
    EXPECT_LT(ReadBytes(P("pictures/photo.jpg")).size(), jpeg.size());
    // The link still opens a PNG, slimmed or as it was.
    const std::string shot = ReadBytes(Work("shot.png"));
    EXPECT_LE(shot.size(), png.size());
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the three characters
    // after the first identify the type.
    EXPECT_EQ(shot.substr(1, 3), "PNG");
    EXPECT_EQ(SizeOf(Work("shot.png")).width, 320u);

    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report && report->items.size() == 2) << run.out;
    EXPECT_EQ(report->items[0].Member("path")->text, u"photo.jpg");
    // The path is reported as it was typed, while the output names the real file behind the link.
    EXPECT_EQ(report->items[0].Member("output")->text, plat::FromFsBytes(P("pictures/photo.jpg")));
}

// One input can be written to the folder and the other meets a file of its name there. The refusal
// of keep.jpg makes the exit code 1 but does not hold back x.jpg.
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
    // With an output folder nothing new may appear beside the originals, not even an
    // x.trimmed.jpg.
    EXPECT_EQ(WorkListing(), (std::vector<std::string>{"keep.jpg", "x.jpg"}));

    // The test creates neither "new" nor "deeper", so the command has to make both levels.
    const clitest::RunResult fresh = Trimora({"--output-dir", P("new/deeper"), "x.jpg"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_TRUE(Exists(P("new/deeper/x.jpg")));
}

// In its own folder the result would be named x.jpg, like the original. The message has to name
// the folder as the cause, not merely a name that is taken, and it comes without --overwrite being
// given.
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
    // The result name exists already, so a plain check would call it taken. The expected message
    // is the more exact one, that it is the original under a second name.
    ASSERT_EQ(::link(Work("x.jpg").c_str(), Work("x.trimmed.jpg").c_str()), 0);
    const clitest::RunResult run = Trimora({"x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("leads to the original itself"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
}

// One good and one missing file in a single report, the good one with a name that is hard to write
// in JSON. The report must parse, and its paths must lead back to the exact bytes of the file
// name.
TEST_F(TrimoraCliTest, JsonReportParsesAndKeepsAnyPathLosslessly)
{
    const std::string photo = PhotoJpeg(320, 240);
    const std::string latin1 = "caf\xE9\".jpg";  // not UTF-8, and a quote to escape
    Put(latin1, photo);
    const clitest::RunResult run = Trimora({"--json", latin1, "missing.png"});
    // The missing file sets the exit code, yet the report is still complete on standard output.
    EXPECT_EQ(run.exitCode, 1);
    const std::optional<jsontest::Value> report = jsontest::Parse(run.out);
    ASSERT_TRUE(report) << run.out;
    ASSERT_EQ(report->kind, jsontest::Value::Kind::Array);
    ASSERT_EQ(report->items.size(), 2u);

    const jsontest::Value& done = report->items[0];
    // Member gives null for an absent key, so the keys are confirmed before their values are read
    // below.
    ASSERT_TRUE(done.Member("path") && done.Member("type") && done.Member("status") && done.Member("result"));
    EXPECT_EQ(done.Member("path")->text, plat::FromFsBytes(latin1));
    // The raw output is searched as well, to pin the spelling: the byte 0xE9 stands as the lone
    // surrogate 0xDC00 + 0xE9 = 0xDCE9, written as an escape in lower-case hex.
    EXPECT_NE(run.out.find("\\udce9"), std::string::npos);
    EXPECT_EQ(done.Member("type")->text, u"JPG");
    // The reader keeps numbers as double, which holds file sizes of this order exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(done.Member("originalSize")->number, static_cast<double>(photo.size()));
    EXPECT_GT(done.Member("reduction")->number, 0);
    EXPECT_EQ(done.Member("status")->text, u"処理完了");
    EXPECT_EQ(done.Member("result")->text.substr(0, 2), u"0x");
    const std::string output = P("work/caf\xE9\".trimmed.jpg");
    EXPECT_EQ(done.Member("output")->text, plat::FromFsBytes(output));
    EXPECT_EQ(done.Member("resultSize")->number, static_cast<double>(ReadBytes(output).size()));

    const jsontest::Value& missing = report->items[1];
    EXPECT_EQ(missing.Member("path")->text, u"missing.png");
    // For a file without a result the keys are still present and hold null, so each entry can be
    // read in the same way.
    EXPECT_EQ(missing.Member("resultSize")->kind, jsontest::Value::Kind::Null);
    EXPECT_EQ(missing.Member("output")->kind, jsontest::Value::Kind::Null);
    EXPECT_EQ(missing.Member("status")->text, u"no such file");
    EXPECT_EQ(missing.Member("reason")->text, u"no such file");
}

// Both spellings of an option's value are used, as a separate argument and after an equals sign.
// Each run has its own output folder, so the two results can share a name and be compared, and
// both start from the same untouched original.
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
    // The limit is a box to fit into. An 800 by 600 picture that keeps its shape would come out as
    // 200 by 150, but the test asks only that neither side exceeds 200 and that the picture is not
    // empty.
    EXPECT_LE(image.raster.Width(), 200u);
    EXPECT_LE(image.raster.Height(), 200u);
    EXPECT_GT(image.raster.Width(), 0u);
}

// A settings file may carry a stored queue and naming rules besides its compression records. Only
// the records may take effect here: x.jpg has to survive the stored delete rule, and stored.jpg,
// which is listed in the file but not on the command line, must stay unprocessed.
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
        Work("stored.jpg") +
        "\"/></QueueItems>"
        "</TrimoraQueue></TrimoraSettings>\n";
    WriteBytes(P("home/mine.xml"), settings);
    const clitest::RunResult run = Trimora({"--settings", P("home/mine.xml"), "x.jpg"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(ReadBytes(Work("stored.jpg")), photo);
    // A queue item taken over from the settings file would have left this result.
    EXPECT_FALSE(Exists(Work("stored.trimmed.jpg")));
    const clitest::RunResult plain = Trimora({"y.jpg"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    // Both inputs have the same bytes, so the smaller result for x.jpg comes from the settings
    // file's quality of 5.
    EXPECT_LT(ReadBytes(Work("x.trimmed.jpg")).size(), ReadBytes(Work("y.trimmed.jpg")).size());

    // The text breaks off inside a tag. Settings that cannot be loaded stop the run, since going
    // on without them would give results the user did not ask for.
    WriteBytes(P("home/broken.xml"), "<TrimoraSettings><TrimoraQueue");
    const clitest::RunResult broken = Trimora({"--settings", P("home/broken.xml"), "y.jpg"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("cannot load settings file"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("nothing was processed"), std::string::npos);
}

// The missing path comes first, so a command that gave up at the first failure would never reach
// x.jpg.
TEST_F(TrimoraCliTest, MissingPathFailsAndTheOthersAreStillDone)
{
    Put("x.jpg", PhotoJpeg(320, 240));
    const clitest::RunResult run = Trimora({"missing.jpg", "x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("trimora: missing.jpg: no such file"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists(Work("x.trimmed.jpg")));
    // The failed path still gets its row in the table.
    EXPECT_NE(run.out.find("missing.jpg"), std::string::npos);
}

TEST_F(TrimoraCliTest, UnsupportedInputsAreRefusedByName)
{
    Put("notes.txt", "plain text");
    // Four bytes are enough here: a cabinet file starts with the letters MSCF. Archives of this
    // kind get a message of their own, apart from the general one for unknown types.
    Put("old.cab", "MSCF");
    const std::vector<std::string> before = WorkListing();
    const clitest::RunResult run = Trimora({"notes.txt", "old.cab"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("notes.txt: unsupported file type"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("old.cab: CAB and LZH archives are not supported yet"), std::string::npos);
    EXPECT_EQ(WorkListing(), before);
    EXPECT_EQ(ReadBytes(Work("notes.txt")), "plain text");
}

TEST_F(TrimoraCliTest, UnreadableFileIsRefused)
{
    // Root reads files whatever their permission bits say, so taking the bits away would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    Put("x.jpg", PhotoJpeg(64, 48));
    ASSERT_EQ(::chmod(Work("x.jpg").c_str(), 0), 0);
    const clitest::RunResult run = Trimora({"x.jpg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("x.jpg: cannot be read"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(Work("x.trimmed.jpg")));
}

// Stands in for a full disk by limiting the size of files the child may write. The result is cut
// off at 4096 bytes, and neither a partial result nor a temporary file may remain.
TEST_F(TrimoraCliTest, WriteWithoutRoomFailsAndLeavesNothing)
{
    const std::string photo = PhotoJpeg(320, 240);
    // A small photo could give a result that fits under the limit, and then no write would fail.
    ASSERT_GT(photo.size(), 20000u);
    Put("x.jpg", photo);
    clitest::RunOptions options;
    options.fileSizeLimit = 4096;
    const clitest::RunResult run = Trimora({"x.jpg"}, options);
    // Passing the limit raises SIGXFSZ, which ends a process by default, and the child starts with
    // default handling. Exit code 1 therefore shows that the command turned the signal into an
    // ordinary write error.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("x.jpg: the result could not be written: the file-size limit"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"x.jpg"});
    EXPECT_TRUE(TempListing().empty());
}

// A stop signal in the middle of the queue has to end the run in order: a message naming the
// signal, a report, untouched originals and whole results only.
TEST_F(TrimoraCliTest, StopSignalsStopTheQueueCleanly)
{
    // The first photo is big enough that the job still runs when the signal arrives after the
    // first progress line: the files after it may be slimmed ahead, but are reported and placed
    // only after it.
    const std::string large = PhotoJpeg(4800, 3600, 95);
    const std::string photo = PhotoJpeg(2400, 1800, 95);
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (const std::string& name : names)
        Put(name, name == "a.jpg" ? large : photo);
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        clitest::RunOptions options;
        options.signalAfterFirstErrorLine = c.signal;
        // The signal is triggered by the first full line on standard error, and --progress
        // provides that line early in the run.
        std::vector<std::string> args = {"--progress"};
        args.insert(args.end(), names.begin(), names.end());
        const clitest::RunResult run = Trimora(args, options);
        // If the run ended before the signal was sent, the checks below would say nothing about
        // stopping.
        ASSERT_TRUE(run.signalSent) << run.err;
        EXPECT_EQ(run.signal, 0);
        // The command exits by itself with the code a shell would show for the signal: 130 for
        // SIGINT, 143 for SIGTERM and 129 for SIGHUP. That is why no terminating signal is seen
        // above.
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
        EXPECT_NE(run.err.find(std::string("interrupted by ") + c.name), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("PATH"), std::string::npos) << run.out;
        for (const std::string& name : names)
            EXPECT_EQ(ReadBytes(Work(name)), name == "a.jpg" ? large : photo) << name;
        // At most the results finished before the signal; never a partial one, never a temporary file.
        for (const std::string& name : WorkListing()) {
            if (std::find(names.begin(), names.end(), name) != names.end())
                continue;
            // Decoding shows that the file is a readable picture, and the width ties it to its
            // source: 4800 for a.jpg and 2400 for the other three.
            EXPECT_EQ(SizeOf(Work(name)).width, name.starts_with("a.") ? 4800u : 2400u) << name;
            // The next signal's run uses the same names without --overwrite, so a result left here
            // would be refused as taken.
            std::filesystem::remove(Work(name));
        }
        EXPECT_TRUE(TempListing().empty());
    }
}

// A report that gets lost must not look like success, even though the pictures were processed. The
// files are finished before the report fails, so they are kept and only the exit code and the
// message tell of the loss.
TEST_F(TrimoraCliTest, ReportThatCannotBeWrittenFailsTheRun)
{
    const std::string photo = PhotoJpeg(320, 240);
    Put("x.jpg", photo);
    struct Case {
        const char* what;
        bool json;
        std::string file;
        bool pipeClosed;
    };
    // Writing to /dev/full fails as on a disk without room. Writing to a pipe without a reader
    // fails too, but also raises SIGPIPE, which ends a process by default.
    const Case cases[] = {
        {"json to a full device", true, "/dev/full", false},
        {"table to a full device", false, "/dev/full", false},
        {"json into a pipe nobody reads", true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clitest::RunOptions options;
        options.outputFile = c.file;
        options.outputPipeClosed = c.pipeClosed;
        std::vector<std::string> args = {"x.jpg"};
        if (c.json)
            args.push_back("--json");
        const clitest::RunResult run = Trimora(args, options);
        // Zero means that the command outlived SIGPIPE and could still print its message.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("trimora: cannot write the report to standard output"), std::string::npos) << run.err;
        // The work itself is done and kept.
        EXPECT_EQ(SizeOf(Work("x.trimmed.jpg")).width, 320u);
        EXPECT_EQ(ReadBytes(Work("x.jpg")), photo);
        // Each case has to create the result afresh; a file left by the one before would be
        // refused as taken.
        std::filesystem::remove(Work("x.trimmed.jpg"));
    }
    clitest::RunOptions full;
    full.outputFile = "/dev/full";
    // The same rule holds for the help text: it is what the user asked for, so failing to print it
    // is a failure.
    EXPECT_EQ(Trimora({"--help"}, full).exitCode, 1);
}

}  // namespace
