// trimora on folders and zip archives: a folder's files slim beside themselves, in place or
// mirrored into the output folder; an archive is packed again, with --recursive at every level of
// archives inside it; the report has a row for each file inside; a Mac's AppleDouble files are
// left as they are; hostile archives, a full disk and a kill leave every original whole.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

#include "slimming/support/office_package.h"
#include "slimming/support/zip_fixture.h"
#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

// python3 with a script and its arguments; its exit status.
int Python(const std::string& script, const std::vector<std::string>& args = {})
{
    // With -c, Python puts "-c" itself in sys.argv[0], so the first of args is sys.argv[1] in the
    // script. What the script prints is dropped; a failed assert or an uncaught exception shows as
    // a status other than 0, which callers compare with 0.
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return clitest::Run("/usr/bin/python3", all).exitCode;
}

// The names and bytes of every entry, as Python's zipfile reads them ("name\tsize\tcrc" lines),
// after testzip() found every entry whole; empty when it did not.
std::string ZipListing(const std::string& zip)
{
    // Sorting by name makes the text independent of the order of the entries. The tab after a name
    // lets a caller search for "a.jpg\t" without meeting a longer name that merely begins so, and
    // the CRC as eight hex digits lets it compare contents without unpacking.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
        "    print('%s\\t%d\\t%08x' % (i.filename, i.file_size, i.CRC))\n";
    const clitest::RunResult run = clitest::Run("/usr/bin/python3", {"-c", script, zip});
    // An archive without entries also gives an empty string, so callers look for the names they
    // expect rather than for a text that is not empty.
    return run.exitCode == 0 ? run.out : std::string();
}

// Adds archives and a photo folder to the command-line fixture. Paths given to its helpers are
// relative to the work folder, where trimora is run with the same relative names. Python builds
// and reads most of the archives, so an independent zip implementation judges what trimora wrote.
class TrimoraContainerTest : public TrimoraCliTest {
protected:
    void SetUp() override
    {
        // The base class sets up first. A skip in SetUp() keeps the test body from running, while
        // googletest still calls TearDown().
        TrimoraCliTest::SetUp();
        if (::access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
    }

    // photos/ with a photo PNG, a photo JPEG, a text file and sub/ with another photo.
    void MakePhotos()
    {
        // A failed ASSERT returns from this helper and not from the test that called it, and it
        // needs a function returning void. The parent folder has to exist before photos/sub.
        ASSERT_EQ(::mkdir(Work("photos").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(Work("photos/sub").c_str(), 0755), 0);
        // Each kind of file has a part to play: the PNG comes out as a JPEG and so changes its
        // name, the JPEG keeps its name, and the text has no result. sub/c.png shows whether a run
        // went below the top level.
        Put("photos/a.png", PhotoPng(200, 150));
        Put("photos/b.jpg", PhotoJpeg(200, 150));
        // Five bytes, which the zip tests look for as "notes.txt\t5\t".
        Put("photos/notes.txt", "notes");
        Put("photos/sub/c.png", PhotoPng(120, 90));
    }

    // album.zip made by Python's zipfile from photos/ (deflated).
    void MakeAlbum()
    {
        // The photos folder stays in the work folder beside album.zip, so a test that lists the
        // whole work folder after this call sees both.
        MakePhotos();
        ZipFolder("album.zip", "photos");
    }

    // zip (below the work folder) made by Python's zipfile from the files of folder, deflated.
    void ZipFolder(const std::string& zip, const std::string& folder)
    {
        // Entry names are relative to folder: photos/a.png becomes a.png and photos/sub/c.png
        // becomes sub/c.png. The folder's own name is not in the archive, so a file directly in it
        // lies at the archive's top level. Folders get no entries of their own.
        ASSERT_EQ(Python("import os, sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                         "for d, _, files in sorted(os.walk(sys.argv[2])):\n"
                         "    for f in sorted(files):\n"
                         "        p = os.path.join(d, f)\n"
                         "        z.write(p, os.path.relpath(p, sys.argv[2]))\n",
                         {Work(zip), Work(folder)}),
                  0);
    }

    std::optional<jsontest::Value> JsonRows(const clitest::RunResult& run)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
        // result may therefore be empty, and callers need ASSERT_TRUE on it before they
        // dereference it.
        std::optional<jsontest::Value> report = jsontest::Parse(run.out);
        EXPECT_TRUE(report) << run.out;
        return report;
    }
};

// Finds a row by its "path" member and returns the first match, or nullptr if there is none. The
// pointer leads into report, which has to outlive it; a temporary passed here would leave it
// dangling.
const jsontest::Value* RowNamed(const jsontest::Value& report, const std::u16string& path)
{
    for (const jsontest::Value& row : report.items)
        if (const jsontest::Value* name = row.Member("path"); name && name->text == path)
            return &row;
    return nullptr;
}

// Without --recursive a run slims the files directly in the folder, and each result takes its
// place beside its original.
TEST_F(TrimoraContainerTest, FolderFilesGetResultsBesideThem)
{
    MakePhotos();
    const std::string png = ReadBytes(Work("photos/a.png"));
    const clitest::RunResult run = Trimora({"--json", "photos"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A result's name is the original's stem, ".trimmed" and the extension of the result's type,
    // so a.png gives a.trimmed.jpg. notes.txt gets nothing beside it.
    EXPECT_EQ(Listing(Work("photos")),
              (std::vector<std::string>{"a.png", "a.trimmed.jpg", "b.jpg", "b.trimmed.jpg", "notes.txt", "sub"}));
    EXPECT_EQ(Listing(Work("photos/sub")), std::vector<std::string>{"c.png"});  // its own files only
    EXPECT_EQ(ReadBytes(Work("photos/a.png")), png);

    const std::optional<jsontest::Value> report = JsonRows(run);
    ASSERT_TRUE(report);
    // One row for the folder and one each for a.png and b.jpg. Neither notes.txt nor sub/c.png,
    // which lies below the depth slimmed, has a row.
    ASSERT_EQ(report->items.size(), 3u);
    EXPECT_EQ(report->items[0].Member("type")->text, u"Folder");
    // The folder was named on the command line and so has no parent; the files in it name it as
    // theirs.
    EXPECT_EQ(report->items[0].Member("parent")->kind, jsontest::Value::Kind::Null);
    const jsontest::Value* a = RowNamed(*report, u"photos/a.png");
    ASSERT_NE(a, nullptr) << run.out;
    EXPECT_EQ(a->Member("parent")->text, u"photos");
    // "path" begins with the argument as it was typed, while "output" is compared with the path
    // Work() builds. FromFsBytes() turns that path into the report's kind of string.
    EXPECT_EQ(a->Member("output")->text, plat::FromFsBytes(Work("photos/a.trimmed.jpg")));
    EXPECT_NE(RowNamed(*report, u"photos/b.jpg"), nullptr);
}

// Runs three times into one output folder: first to fill it, then to meet the names already taken,
// then with --overwrite to replace them.
TEST_F(TrimoraContainerTest, RecursiveOutputDirMirrorsTheTreeAndNeverReplacesWithoutOverwrite)
{
    MakePhotos();
    const clitest::RunResult run = Trimora({"--recursive", "--output-dir", "out", "photos"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // In an output folder the results need no ".trimmed", since they do not share a folder with
    // the originals. The tree begins with the name of the folder given, and notes.txt is not
    // copied into it.
    EXPECT_EQ(Listing(Work("out/photos")), (std::vector<std::string>{"a.jpg", "b.jpg", "sub"}));
    EXPECT_EQ(Listing(Work("out/photos/sub")), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(Listing(Work("photos")), (std::vector<std::string>{"a.png", "b.jpg", "notes.txt", "sub"}));
    EXPECT_NE(run.out.find("photos/sub/c.png"), std::string::npos) << run.out;

    const std::string first = ReadBytes(Work("out/photos/a.jpg"));
    // The other quality matters: with the settings of the first run a replaced a.jpg could hold
    // the same bytes, and the comparison below could not tell it from one left alone.
    const clitest::RunResult again = Trimora({"--recursive", "--quality", "80", "--output-dir", "out", "photos"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("photos/a.png: the result's name is taken"), std::string::npos) << again.err;
    EXPECT_EQ(ReadBytes(Work("out/photos/a.jpg")), first);
    EXPECT_EQ(Trimora({"--recursive", "--overwrite", "--quality", "80", "--output-dir", "out", "photos"}).exitCode, 0);
    // This also proves the refusal above: quality 80 does give other bytes, so equal bytes there
    // mean that the file was not written again.
    EXPECT_NE(ReadBytes(Work("out/photos/a.jpg")), first);
}

// An output folder the run made and left empty goes again, whether a stop or failures left it so;
// one that held something before stays with what it held.
TEST_F(TrimoraContainerTest, AnOutputFolderTheRunLeftEmptyIsRemoved)
{
    // One way for a run to end without a result. The files are written below photos/, interrupt
    // selects whether SIGINT is sent, and reason is a piece of text that standard error must
    // contain.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below photos/
        bool interrupt;
        int exitCode;
        const char* reason;  // on standard error
    };
    // 4800 by 3600 is about 17 million pixels, enough work that the signal arrives before the
    // first result is finished.
    const std::string large = PhotoJpeg(4800, 3600, 95);
    // An interrupted run ends with 128 plus the signal's number, as a shell reports it: SIGINT is
    // 2, so 130. The second case puts one file in sub/ so that the count of 2 in the message
    // covers both levels.
    const Case cases[] = {
        {"stopped before a result",
         {{"a.jpg", large}, {"b.jpg", PhotoJpeg(2400, 1800, 95)}},
         true,
         128 + SIGINT,
         "interrupted by SIGINT"},
        {"every file failed",
         {{"a.png", "no image"}, {"sub/b.png", "no image either"}},
         false,
         1,
         "photos: none of its 2 files could be slimmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, which works because the end of the loop removes it; mkdir()
        // fails on a folder that is still there.
        ASSERT_EQ(::mkdir(Work("photos").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(Work("photos/sub").c_str(), 0755), 0);
        for (const auto& [name, bytes] : c.files)
            Put("photos/" + name, bytes);
        clitest::RunOptions options;
        // Zero sends no signal. --progress below makes the run write lines to standard error while
        // it works, and the first of them sets off the signal.
        options.signalAfterFirstErrorLine = c.interrupt ? SIGINT : 0;
        const clitest::RunResult run =
            Trimora({"--progress", "--recursive", "--output-dir", "made/out", "photos"}, options);
        // A run that ended before the signal could be sent fails here, instead of passing as an
        // interrupted one.
        EXPECT_EQ(run.signalSent, c.interrupt);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Neither made/out nor its parent made, both created for this run, may remain.
        EXPECT_EQ(WorkListing(), std::vector<std::string>{"photos"}) << run.err;
        for (const auto& [name, bytes] : c.files)
            EXPECT_EQ(ReadBytes(Work("photos/" + name)), bytes) << name;

        // Into a folder of the user's, which stays as it was.
        ASSERT_EQ(::mkdir(Work("mine").c_str(), 0755), 0);
        // One file in the folder beforehand is what sets this run apart from the one above: the
        // folder existed and was not empty, so the clean-up has to leave it.
        Put("mine/kept.txt", "kept");
        const clitest::RunResult into =
            Trimora({"--progress", "--recursive", "--output-dir", "mine", "photos"}, options);
        EXPECT_EQ(into.exitCode, c.exitCode) << into.err;
        EXPECT_EQ(Listing(Work("mine")), std::vector<std::string>{"kept.txt"}) << into.err;
        EXPECT_TRUE(TempListing().empty());
        // The next case starts from an empty work folder, which its WorkListing() check relies on.
        std::filesystem::remove_all(Work("photos"));
        std::filesystem::remove_all(Work("mine"));
    }
}

TEST_F(TrimoraContainerTest, OutputDirInsideTheFolderIsRefused)
{
    // Results written inside the folder being slimmed would mix with its originals, so the
    // argument is refused with status 1 before any result is made.
    MakePhotos();
    const clitest::RunResult run = Trimora({"--output-dir", "photos/out", "photos"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("photos: the output folder lies inside the folder"), std::string::npos) << run.err;
    // The folder made for the refused run does not stay behind, nor do the parents it made.
    EXPECT_FALSE(Exists(Work("photos/out")));
    // photos/out is gone after the first run, so this one meets two missing levels, out and
    // deeper, and has to take both away again. It also shows that the refusal holds with -r.
    EXPECT_EQ(Trimora({"--output-dir", "photos/out/deeper", "-r", "photos"}).exitCode, 1);
    EXPECT_FALSE(Exists(Work("photos/out")));
}

TEST_F(TrimoraContainerTest, InPlaceFolderLeavesOneFilePerPhoto)
{
    MakePhotos();
    // b.jpg keeps its name when slimmed, so a listing cannot show that it was replaced; its
    // smaller size does.
    const std::string jpeg = ReadBytes(Work("photos/b.jpg"));
    const clitest::RunResult run = Trimora({"--in-place", "photos"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // a.png has given way to a.jpg, leaving one file for that photo, and no name carries
    // ".trimmed".
    EXPECT_EQ(Listing(Work("photos")), (std::vector<std::string>{"a.jpg", "b.jpg", "notes.txt", "sub"}));
    EXPECT_LT(ReadBytes(Work("photos/b.jpg")).size(), jpeg.size());
}

// A folder's symbolic links are left alone in place: neither replaced by a regular file nor
// removed in favour of a result of another type; their targets, outside the folder, stay as
// they were, while the folder's own photo is slimmed.
TEST_F(TrimoraContainerTest, InPlaceFolderLeavesItsLinksAlone)
{
    MakePhotos();
    // Made beside the work folder and not in it, so the targets lie outside everything the run was
    // told to slim.
    ASSERT_EQ(::mkdir(P("pictures").c_str(), 0700), 0);
    const std::string jpeg = PhotoJpeg(320, 240);
    const std::string png = PhotoPng(320, 240);
    WriteBytes(P("pictures/photo.jpg"), jpeg);
    WriteBytes(P("pictures/shot.png"), png);
    // A relative link is resolved from the folder that holds it. From work/photos/sub the three
    // ".." lead to photos, to work and to the folder above work, where pictures lies.
    ASSERT_EQ(::symlink("../../../pictures/photo.jpg", Work("photos/sub/photo.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("../../../pictures/shot.png", Work("photos/sub/shot.png").c_str()), 0);
    const std::string photo = ReadBytes(Work("photos/b.jpg"));

    const clitest::RunResult run = Trimora({"--in-place", "--recursive", "photos"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* link : {"photos/sub/photo.jpg", "photos/sub/shot.png"}) {
        struct stat st;
        // lstat() looks at the link itself. stat() would follow it and report a regular file even
        // where the link is intact.
        ASSERT_EQ(::lstat(Work(link).c_str(), &st), 0) << link;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    // The text is compared too, because a link made again with another target would still pass as
    // a link.
    EXPECT_EQ(LinkText(Work("photos/sub/photo.jpg")), "../../../pictures/photo.jpg");
    EXPECT_EQ(LinkText(Work("photos/sub/shot.png")), "../../../pictures/shot.png");
    // c.png became c.jpg, which proves that the run did reach this folder, while no shot.jpg
    // appeared for the linked PNG.
    EXPECT_EQ(Listing(Work("photos/sub")), (std::vector<std::string>{"c.jpg", "photo.jpg", "shot.png"}));
    EXPECT_EQ(ReadBytes(P("pictures/photo.jpg")), jpeg);
    EXPECT_EQ(ReadBytes(P("pictures/shot.png")), png);
    EXPECT_EQ(Listing(P("pictures")), (std::vector<std::string>{"photo.jpg", "shot.png"}));
    // Guards against an empty success: a run that did nothing would leave the links alone as well.
    EXPECT_LT(ReadBytes(Work("photos/b.jpg")).size(), photo.size());
}

// Two runs on one archive: the first writes a new archive beside it, the second replaces it and
// goes into its folders.
TEST_F(TrimoraContainerTest, ZipIsPackedAgainBesideOrInPlace)
{
    MakeAlbum();
    const std::string original = ReadBytes(Work("album.zip"));
    const clitest::RunResult run = Trimora({"--json", "album.zip"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(Work("album.zip")), original);
    // ZipListing() also checks the CRC of each entry, so a damaged archive gives an empty text and
    // the searches below fail.
    const std::string listing = ZipListing(Work("album.trimmed.zip"));
    EXPECT_NE(listing.find("a.jpg\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("b.jpg\t"), std::string::npos);
    EXPECT_NE(listing.find("notes.txt\t5\t"), std::string::npos);
    EXPECT_NE(listing.find("sub/c.png\t"), std::string::npos);  // below the top level: unchanged
    // The JPEG takes the PNG's place in the archive and is not added beside it.
    EXPECT_EQ(listing.find("a.png"), std::string::npos);
    const std::optional<jsontest::Value> report = JsonRows(run);
    ASSERT_TRUE(report);
    // "!/" parts the archive's path from the name of the entry inside it. The row keeps the name
    // the entry had before, a.png, although the new archive holds a.jpg.
    const jsontest::Value* a = RowNamed(*report, u"album.zip!/a.png");
    ASSERT_NE(a, nullptr) << run.out;
    EXPECT_EQ(a->Member("parent")->text, u"album.zip");
    // A file inside an archive has no output path of its own, since its result exists only as an
    // entry of the new archive.
    EXPECT_EQ(a->Member("output")->kind, jsontest::Value::Kind::Null);
    EXPECT_TRUE(TempListing().empty());

    // The first run left album.zip as it was, so this one starts from the same bytes. With
    // --recursive it reaches sub/c.png, which the first one passed over.
    const clitest::RunResult inPlace = Trimora({"--in-place", "--recursive", "album.zip"});
    ASSERT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_LT(ReadBytes(Work("album.zip")).size(), original.size());
    EXPECT_NE(ZipListing(Work("album.zip")).find("sub/c.jpg\t"), std::string::npos);
    EXPECT_TRUE(TempListing().empty());
}

// --recursive reaches every level: a folder's sub-folder, the folders of an archive in it, and
// those of an archive inside that one.
TEST_F(TrimoraContainerTest, RecursiveReachesThroughAFolderIntoAnArchiveIntoAnArchive)
{
    // Built from the inside out, because an archive has to be complete before it can be packed
    // into the next.
    ASSERT_EQ(::mkdir(Work("inner").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Work("inner/d").c_str(), 0755), 0);
    Put("inner/d/p.png", PhotoPng(200, 150));
    ZipFolder("inner.zip", "inner");
    ASSERT_EQ(::mkdir(Work("outer").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Work("outer/x").c_str(), 0755), 0);
    // Moved rather than copied, so no second inner.zip is left in the work folder.
    ASSERT_EQ(::rename(Work("inner.zip").c_str(), Work("outer/x/inner.zip").c_str()), 0);
    ASSERT_EQ(::mkdir(Work("top").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Work("top/sub").c_str(), 0755), 0);
    ZipFolder("top/sub/outer.zip", "outer");

    const clitest::RunResult run = Trimora({"--json", "--in-place", "--recursive", "top"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::optional<jsontest::Value> report = JsonRows(run);
    ASSERT_TRUE(report);
    // The path is read from left to right: outer.zip in top/sub, the entry x/inner.zip in it, and
    // d/p.png in that one. Each "!/" enters one more archive.
    const jsontest::Value* picture = RowNamed(*report, u"top/sub/outer.zip!/x/inner.zip!/d/p.png");
    ASSERT_NE(picture, nullptr) << run.out;
    // A row alone shows that the picture was found; a result size shows that it was slimmed.
    EXPECT_NE(picture->Member("resultSize")->kind, jsontest::Value::Kind::Null) << run.out;
    // The inner archive is opened from memory and both levels are tested, since the CRC check of
    // the outer one sees inner.zip as plain bytes. The list must hold d/p.jpg and nothing else, so
    // the PNG is not left beside it.
    ASSERT_EQ(Python("import io, sys, zipfile\n"
                     "outer = zipfile.ZipFile(sys.argv[1])\n"
                     "inner = zipfile.ZipFile(io.BytesIO(outer.read('x/inner.zip')))\n"
                     "assert outer.testzip() is None and inner.testzip() is None\n"
                     "assert inner.namelist() == ['d/p.jpg'], inner.namelist()\n",
                     {Work("top/sub/outer.zip")}),
              0);
    EXPECT_TRUE(TempListing().empty());
}

// Without --recursive an archive whose files all lie in folders is left as it is, also one inside a
// folder, and the command line says why and what reaches them.
TEST_F(TrimoraContainerTest, ArchiveWithFilesOnlyInFoldersNamesRecursive)
{
    ASSERT_EQ(::mkdir(Work("tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Work("tree/pics").c_str(), 0755), 0);
    Put("tree/pics/p.png", PhotoPng(200, 150));
    // ZipFolder() drops the name tree, so the single entry is pics/p.png and nothing lies at the
    // archive's top level.
    ZipFolder("album.zip", "tree");
    const std::string original = ReadBytes(Work("album.zip"));

    const clitest::RunResult run = Trimora({"--in-place", "album.zip"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("album.zip: its files lie in folders below the depth slimmed; --recursive reaches them"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("album.zip")), original);
    ASSERT_EQ(::mkdir(Work("box").c_str(), 0755), 0);
    // The same bytes one level down: the message has to name box/album.zip, and the run still
    // succeeds.
    Put("box/album.zip", original);
    const clitest::RunResult inFolder = Trimora({"--in-place", "box"});
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.err;
    EXPECT_NE(inFolder.err.find("box/album.zip: its files lie in folders below the depth slimmed; --recursive reaches"),
              std::string::npos)
        << inFolder.err;

    // album.zip still holds its first bytes here. Now its photo is reached, so the hint has to be
    // gone and the archive has to shrink.
    const clitest::RunResult recursive = Trimora({"--in-place", "--recursive", "album.zip"});
    ASSERT_EQ(recursive.exitCode, 0) << recursive.err;
    EXPECT_EQ(recursive.err.find("--recursive reaches them"), std::string::npos) << recursive.err;
    EXPECT_LT(ReadBytes(Work("album.zip")).size(), original.size());
}

// The picture lies in word/media inside the package and is slimmed without --recursive, unlike a
// file in a folder of a plain archive.
TEST_F(TrimoraContainerTest, OfficeDocumentSlimsItsPicturesAndReportsThem)
{
    // The highest quality leaves the most to save, so the small limit on the result's size below
    // cannot be met by a copy of the picture.
    img::JpegEncodeOptions best;
    best.quality = 100;
    const std::string photo = imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({1200, 900}), best));
    // The relationship rId7 ties the picture shown in the document to its part media/image1.jpeg.
    // It is shown at 2 by 1.5, the same 4:3 shape as its 1200 by 900 pixels.
    WriteBytes(Work("plan.docm"),
               officetest::Zip(officetest::WordPackage(officetest::WordPicture("rId7", 2, 1.5),
                                                       {{"rId7", officetest::kImageType, "media/image1.jpeg"}},
                                                       {{"word/media/image1.jpeg", photo}})));
    const clitest::RunResult run = Trimora({"--json", "plan.docm"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Exists(Work("plan.trimmed.docm")));
    EXPECT_LT(ReadBytes(Work("plan.trimmed.docm")).size(), 20000u);
    const std::optional<jsontest::Value> report = JsonRows(run);
    ASSERT_TRUE(report);
    // A document with macros, .docm, is reported under the same type as a .docx, while its result
    // keeps the extension .docm.
    EXPECT_EQ(report->items[0].Member("type")->text, u"DOCX");
    const jsontest::Value* picture = RowNamed(*report, u"plan.docm!/word/media/image1.jpeg");
    ASSERT_NE(picture, nullptr) << run.out;
    EXPECT_EQ(picture->Member("parent")->text, u"plan.docm");
    EXPECT_TRUE(TempListing().empty());
}

// What a Mac writes beside a file with extended attributes (a downloaded photo): the AppleDouble
// header, its filler, and one entry of Finder information.
std::string AppleDouble()
{
    // The length is given because the text contains zero bytes, at which a string built from the
    // literal alone would end: 4 + 4 + 16 + 2 makes 26.
    std::string bytes("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x01", 26);
    bytes += std::string("\x00\x00\x00\x09\x00\x00\x00\x32\x00\x00\x0e\xb0", 12);
    // The 38 bytes so far are filled up with zeros to 4096, the size that the parameterised test
    // expects for these entries in a listing.
    bytes.resize(4096, '\0');
    return bytes;
}

// Builds the archive in memory, without Python or a work folder: the test parameters that use it
// are made before any test has been set up.
std::string DeflatedZip(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<zipfixture::Entry> entries;
    for (const auto& [name, data] : files)
        entries.push_back({.name = name, .data = data});
    return zipfixture::BuildZip(entries);
}

// A Word document showing two pictures: a photo, and one that holds AppleDouble data.
std::string DocumentWithAppleDoublePicture()
{
    using namespace officetest;
    // Both pictures are declared and shown alike and both are named .png, so nothing but the bytes
    // of image2.png tells that it is no picture.
    return Zip(WordPackage(WordPicture("rId7", 2, 1.5) + WordPicture("rId8", 2, 1.5),
                           {{"rId7", kImageType, "media/image1.png"}, {"rId8", kImageType, "media/image2.png"}},
                           {{"word/media/image1.png", PhotoPng(400, 300)}, {"word/media/image2.png", AppleDouble()}}));
}

// One run with its expected report. An empty result marks the case of a folder, and the test then
// checks the files on disk instead of the entries of an archive.
struct AppleDoubleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // made in the work folder
    std::string argument;
    std::string picture;  // the row of the photo, which is slimmed
    std::vector<std::string> companions;  // the rows of the AppleDouble files
    // The archive or package written and the entries of the AppleDouble files in it; none: a folder,
    // whose AppleDouble files stay without a result beside them.
    std::string result{};
    // Names as they stand in the written archive, without the "album.zip!/" that the rows in
    // companions carry.
    std::vector<std::string> kept{};
};

// googletest finds this by the parameter's type and uses it in messages; without it the struct
// would be printed as raw bytes. It has to stay in the namespace of the type.
void PrintTo(const AppleDoubleCase& c, std::ostream* out) { *out << c.name; }

class TrimoraAppleDoubleTest : public TrimoraContainerTest, public ::testing::WithParamInterface<AppleDoubleCase> {};

// A Finder-made zip, a document with such a part and a folder copied from a Mac to a FAT stick:
// the AppleDouble files (with a picture's extension) are no pictures and are left as they are,
// excluded, while the photos are slimmed; the run succeeds.
TEST_P(TrimoraAppleDoubleTest, AreLeftAsTheyAreAndTheRunSucceeds)
{
    const AppleDoubleCase& c = GetParam();
    PutAll(c.files);
    const clitest::RunResult run = Trimora({"--json", "--recursive", c.argument});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Excluded files must not cause as much as a warning.
    EXPECT_EQ(run.err, "");
    const std::optional<jsontest::Value> report = JsonRows(run);
    ASSERT_TRUE(report);
    // The container and the photo in it both have to be reported as done, so an excluded neighbour
    // does not spoil the status of either.
    for (const std::string& path : {c.argument, c.picture}) {
        const jsontest::Value* row = RowOf(*report, path);
        ASSERT_NE(row, nullptr) << path << "\n" << run.out;
        EXPECT_EQ(row->Member("status")->text, u"処理完了") << path;
    }
    for (const std::string& path : c.companions) {
        const jsontest::Value* row = RowOf(*report, path);
        ASSERT_NE(row, nullptr) << path << "\n" << run.out;
        EXPECT_EQ(row->Member("status")->text, u"データ除外") << path;
        EXPECT_EQ(row->Member("result")->text, u"0x000407da") << path;
        // An excluded file is no failure, and so no reason is given for it.
        EXPECT_EQ(row->Member("reason")->kind, jsontest::Value::Kind::Null) << path;
    }
    if (c.result.empty()) {
        for (const std::string& path : c.companions)
            EXPECT_EQ(ReadBytes(Work(path)), AppleDouble()) << path;
        // The names are those of the one case with a folder. a.png alone has a result beside it,
        // and none of the files beginning with "._" has.
        EXPECT_EQ(Listing(Work("photos")),
                  (std::vector<std::string>{"._a.png", "._album.zip", "._report.docx", "a.png", "a.trimmed.jpg"}));
    } else {
        const std::string listing = ZipListing(Work(c.result));
        char kept[32];
        // Forms the rest of a ZipListing() line after the name: tab, size, tab, CRC and line end,
        // 15 characters, which fit the 32. Size and CRC together show that the entry's contents
        // came through unchanged.
        std::snprintf(kept, sizeof kept, "\t4096\t%08x\n", zipfixture::Crc32(AppleDouble()));
        for (const std::string& entry : c.kept)
            EXPECT_NE(listing.find(entry + kept), std::string::npos) << entry << "\n" << listing;
    }
    EXPECT_TRUE(TempListing().empty());
}

// The last argument names each test after its case, so a name has to be unique and made of
// letters, digits and underscores. In finder_zip one AppleDouble file lies below __MACOSX and one
// beside the photo, so neither place may matter.
INSTANTIATE_TEST_SUITE_P(
    Companions, TrimoraAppleDoubleTest,
    ::testing::Values(AppleDoubleCase{"finder_zip",
                                      {{"album.zip", DeflatedZip({{"photos/a.png", PhotoPng(400, 300)},
                                                                  {"__MACOSX/photos/._a.png", AppleDouble()},
                                                                  {"photos/._b.png", AppleDouble()}})}},
                                      "album.zip",
                                      "album.zip!/photos/a.png",
                                      {"album.zip!/__MACOSX/photos/._a.png", "album.zip!/photos/._b.png"},
                                      "album.trimmed.zip",
                                      {"__MACOSX/photos/._a.png", "photos/._b.png"}},
                      AppleDoubleCase{"word_document",
                                      {{"doc.docx", DocumentWithAppleDoublePicture()}},
                                      "doc.docx",
                                      "doc.docx!/word/media/image1.png",
                                      {"doc.docx!/word/media/image2.png"},
                                      "doc.trimmed.docx",
                                      {"word/media/image2.png"}},
                      // Beside an archive and a document too.
                      AppleDoubleCase{"folder_from_a_fat_stick",
                                      {{"photos/a.png", PhotoPng(400, 300)},
                                       {"photos/._a.png", AppleDouble()},
                                       {"photos/._album.zip", AppleDouble()},
                                       {"photos/._report.docx", AppleDouble()}},
                                      "photos",
                                      "photos/a.png",
                                      {"photos/._a.png", "photos/._album.zip", "photos/._report.docx"}}),
    [](const auto& test) { return std::string(test.param.name); });

// An archive that has to be refused. The test puts the import of sys and zipfile before script,
// and message is what follows "hostile.zip: " on standard error.
struct HostileZip {
    const char* name;
    const char* script;  // writes the archive at sys.argv[1]
    const char* message;
};

void PrintTo(const HostileZip& c, std::ostream* out) { *out << c.name; }

class TrimoraHostileZipTest : public TrimoraContainerTest, public ::testing::WithParamInterface<HostileZip> {};

TEST_P(TrimoraHostileZipTest, FailsAndLeavesEverythingAsItWas)
{
    // Scripts that check their own work end with an assert, so an archive that did not turn out as
    // intended fails here and not as a puzzling result of trimora.
    ASSERT_EQ(Python(std::string("import sys, zipfile\n") + GetParam().script, {Work("hostile.zip")}), 0);
    const std::string before = ReadBytes(Work("hostile.zip"));
    const clitest::RunResult run = Trimora({"--in-place", "hostile.zip"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(std::string("hostile.zip: ") + GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(Work("hostile.zip")), before);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"hostile.zip"});
    EXPECT_TRUE(TempListing().empty());
    // Looks at the folder above the work folder as well, where an entry such as ../up.txt would
    // land if it were unpacked by its name.
    EXPECT_EQ(Listing(P("")), (std::vector<std::string>{"home", "tmp", "work"}));
}

// wrapped_entry_count cuts the file at its Zip64 end record and adds a plain one: 65540 - 65536 =
// 4, as a 16-bit count would wrap. directory_cut_short lowers the directory size by one; that
// field lies 12 bytes into the 22-byte end record, hence 10 from the end. In
// names_meeting_once_normalised the backslash counts as a slash and "./" and the doubled slash
// fall away, so both names become sub/a.txt. In climbing_names ok.txt passes, so the message names
// the second entry.
INSTANTIATE_TEST_SUITE_P(
    Archives, TrimoraHostileZipTest,
    ::testing::Values(HostileZip{"seventy_thousand_entries",
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "for i in range(70000): z.writestr('e%d' % i, '')\n",
                                 "the archive exceeds"},
                      HostileZip{"link_entry",
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "i = zipfile.ZipInfo('link'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                                 "z.writestr(i, '/etc/passwd')\n",
                                 "entry link is a symbolic link"},
                      HostileZip{"climbing_names",
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "for n in ['ok.txt', '../up.txt', '/abs.txt', 'C:drive.txt']: z.writestr(n, 'x')\n",
                                 "entry ../up.txt climbs out of the archive"},
                      // What a writer without Zip64 leaves: 65,540 entries counted as 4.
                      HostileZip{"wrapped_entry_count",
                                 "import io, struct\n"
                                 "b = io.BytesIO()\n"
                                 "with zipfile.ZipFile(b, 'w') as z:\n"
                                 "    for i in range(65540): z.writestr('e%d' % i, '')\n"
                                 "d = b.getvalue()\n"
                                 "r = d.rfind(b'PK\\x06\\x06')\n"
                                 "size, offset = struct.unpack_from('<QQ', d, r + 40)\n"
                                 "end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 4, 4, size, offset, 0)\n"
                                 "open(sys.argv[1], 'wb').write(d[:r] + end)\n"
                                 "assert len(zipfile.ZipFile(sys.argv[1]).infolist()) == 65540\n",
                                 "the archive exceeds"},
                      HostileZip{"one_name_twice",
                                 "import warnings; warnings.simplefilter('ignore')\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "z.writestr('a.txt', 'first'); z.writestr('a.txt', 'second')\n",
                                 "entry a.txt lands where an earlier entry does"},
                      HostileZip{"names_meeting_once_normalised",
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "z.writestr('sub\\\\a.txt', 'first'); z.writestr('./sub//a.txt', 'second')\n",
                                 "entry ./sub//a.txt lands where an earlier entry does"},
                      HostileZip{"folders_too_deep",
                                 "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                 "z.writestr('d/' * 257 + 'x.txt', 'deep')\n",
                                 "the archive exceeds"},
                      HostileZip{
                          "directory_cut_short",
                          "import io, struct\n"
                          "b = io.BytesIO()\n"
                          "with zipfile.ZipFile(b, 'w') as z:\n"
                          "    for n in 'abc': z.writestr(n + '.txt', n * 100)\n"
                          "d = bytearray(b.getvalue())\n"
                          "struct.pack_into('<I', d, len(d) - 10, struct.unpack_from('<I', d, len(d) - 10)[0] - 1)\n"
                          "open(sys.argv[1], 'wb').write(d)\n",
                          "the archive is damaged"},
                      HostileZip{"cut_short",
                                 "import io\n"
                                 "b = io.BytesIO()\n"
                                 "with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                 "    z.writestr('a.txt', 'a' * 5000); z.writestr('b.txt', 'b' * 5000)\n"
                                 "open(sys.argv[1], 'wb').write(b.getvalue()[:60])\n",
                                 "the archive's central directory is missing"},
                      HostileZip{"text_named_zip", "open(sys.argv[1], 'w').write('no archive at all')\n",
                                 "the file is no zip archive"}),
    [](const auto& test) { return std::string(test.param.name); });

// The output folder a run made (with its parents) goes again when no result came into it: here an
// archive refused; one that holds a result stays.
TEST_F(TrimoraContainerTest, AnOutputFolderMadeForResultsThatNeverCameIsRemoved)
{
    Put("broken.zip", "no archive at all");
    const clitest::RunResult run = Trimora({"--output-dir", "out/slim", "broken.zip"});
    EXPECT_EQ(run.exitCode, 1);
    // The whole line is compared, up to its line end, because it also has to tell the user that
    // the original is untouched.
    EXPECT_NE(run.err.find("trimora: broken.zip: the file is no zip archive; the original is untouched\n"),
              std::string::npos)
        << run.err;
    // Both levels, out and out/slim, have to be gone, not just the inner one.
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"broken.zip"});

    MakeAlbum();
    // The refused archive comes first: it must neither stop the run before album.zip nor take the
    // output folder away from it. The status is still 1 because one argument failed.
    const clitest::RunResult second = Trimora({"--output-dir", "out/slim", "broken.zip", "album.zip"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(Listing(Work("out/slim")), std::vector<std::string>{"album.zip"});
    EXPECT_TRUE(TempListing().empty());
}

// An end record that counts one entry of three (Python and the directory say three): slimmed
// in place, the archive keeps all three.
TEST_F(TrimoraContainerTest, UnderCountedArchiveKeepsEveryEntryInPlace)
{
    MakeAlbum();
    // Without a comment the end record is the last 22 bytes of the file. Eight bytes into it stand
    // two 16-bit counts, the entries on this disk and in total; both are set to 1 and the
    // directory itself stays as it was.
    ASSERT_EQ(Python("import struct, sys\n"
                     "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                     "struct.pack_into('<HH', d, len(d) - 22 + 8, 1, 1)\n"
                     "open(sys.argv[1], 'wb').write(d)\n",
                     {Work("album.zip")}),
              0);
    const std::string before = ZipListing(Work("album.zip"));
    // The four files of photos/ are still listed, because Python goes by the size of the directory
    // and not by the count. Without this check the test could start from an archive that had
    // already lost entries.
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 4) << before;

    const clitest::RunResult run = Trimora({"--in-place", "--recursive", "album.zip"});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string after = ZipListing(Work("album.zip"));
    // The photos appear under their new extension and the text with its 5 bytes; an archive
    // rebuilt from the count would hold a single entry.
    for (const char* name : {"a.jpg\t", "b.jpg\t", "notes.txt\t5\t", "sub/c.jpg\t"})
        EXPECT_NE(after.find(name), std::string::npos) << name << "\n" << after;
    EXPECT_TRUE(TempListing().empty());
}

// A big archive whose repack is cut short by the file-size limit (a full disk for the writer):
// the original stays whole and nothing is left behind.
TEST_F(TrimoraContainerTest, FullDiskDuringTheRepackKeepsTheOriginal)
{
    Put("a.png", PhotoPng(300, 200));
    // Random bytes, stored without compression, so random.bin takes its full 3,145,728 bytes both
    // unpacked and in an archive, and the limits below can be set around that size.
    ASSERT_EQ(Python("import os, sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                     "z.writestr('random.bin', os.urandom(3 << 20))\n"
                     "z.write(sys.argv[2], 'a.png')\n",
                     {Work("big.zip"), Work("a.png")}),
              0);
    ::unlink(Work("a.png").c_str());
    const std::string before = ReadBytes(Work("big.zip"));
    clitest::RunOptions limited;
    // 2,097,152 bytes. The limit is passed to the trimora run alone, so big.zip, already larger
    // than that, could be made without it.
    limited.fileSizeLimit = 2 << 20;  // the unpacked random.bin (3 MiB) cannot be written
    const clitest::RunResult extract = Trimora({"--in-place", "big.zip"}, limited);
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(ReadBytes(Work("big.zip")), before);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"big.zip"});
    EXPECT_TRUE(TempListing().empty());

    // random.bin unpacks (exactly at the limit), but the repack holds it and a photo: cut short.
    limited.fileSizeLimit = (3 << 20) + 4096;
    // The failed run before left big.zip whole, so it serves again without being rebuilt.
    const clitest::RunResult repack = Trimora({"--in-place", "big.zip"}, limited);
    EXPECT_EQ(repack.exitCode, 1) << repack.err;
    EXPECT_EQ(ReadBytes(Work("big.zip")), before);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"big.zip"});
    EXPECT_TRUE(TempListing().empty());
}

// SIGKILL while the archive is being packed again: no step of the run ever wrote the original.
TEST_F(TrimoraContainerTest, KillDuringAnInPlaceRepackLeavesTheOriginalWhole)
{
    Put("a.png", PhotoPng(300, 200));
    // 100,663,296 random bytes that cannot be compressed keep the repack busy long enough for the
    // signal to arrive while it runs. The photo goes in first and the big entry after it.
    ASSERT_EQ(Python("import os, sys, zipfile\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                     "z.write(sys.argv[2], 'a.png')\n"
                     "z.writestr('random.bin', os.urandom(96 << 20))\n",
                     {Work("big.zip"), Work("a.png")}),
              0);
    ::unlink(Work("a.png").c_str());
    const std::string before = ReadBytes(Work("big.zip"));
    clitest::RunOptions killed;
    killed.signalAfterFirstErrorLine = SIGKILL;
    // Holds the signal back until this text appears in the progress lines; the first line alone
    // could come before the photo is done.
    killed.signalWhenErrorHas = "big.zip!/a.png: ";  // its last file is done: the repack runs
    const clitest::RunResult run = Trimora({"--in-place", "--progress", "big.zip"}, killed);
    // The signal itself is checked, so a run that finished before it was killed fails here and
    // does not count as proof.
    EXPECT_EQ(run.signal, SIGKILL) << run.err;
    // SIGKILL cannot be caught, so the run has no chance to clean up. The test therefore compares
    // the original and makes no demand on temporary files.
    EXPECT_EQ(ReadBytes(Work("big.zip")), before);
}

}  // namespace
