// Office documents as queue items: their pictures slim to the size they are shown at, every
// reference to a picture that changed its name follows it (also from parts that are not visited),
// and the package still opens; hostile, signed and encrypted packages leave everything as it was.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/slimming/archives/zip/zip_reader_test_hooks.h"
#include "engine/slimming/archives/zip/zip_writer_test_hooks.h"
#include "engine/slimming/slim_step.h"
#include "platform/utf.h"
#include "slimming/folder_fixture.h"
#include "slimming/support/event_recorder.h"
#include "slimming/support/office_package.h"
#include "slimming/support/xml_support.h"
#include "slimming/support/zip_validators.h"
#include "support/hang_deadline.h"
#include "support/trace_capture.h"
#include "trimora/office_document.h"

namespace foldertest {
namespace {

using officetest::Part;
using officetest::Rel;

// Quality 100 keeps the input JPEG large, so that encoding it again at a lower setting or size has
// something to save. The result is the file's raw bytes held in a string, the form in which
// package parts are passed around here.
std::string PhotoJpeg(uint32_t width, uint32_t height)
{
    img::JpegEncodeOptions best;
    best.quality = 100;
    return imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({width, height}), best));
}

// Decodes the whole picture and reads the raster's dimensions, so a result that cannot be decoded
// does not pass on the strength of its header alone.
img::Size SizeOf(const std::string& bytes)
{
    const img::DecodedImage image = imagefiles::Decoded(imagefiles::AsBytes(bytes));
    return {image.raster.Width(), image.raster.Height()};
}

const std::string kImage = officetest::kImageType;

// Drives a document through the queue: a test writes a package below the fixture's root, sets the
// naming rules and conversion records it needs, obtains the item from Document() and then calls
// Process itself. The results are read back as zip entries.
class OfficeDocumentTest : public FolderTest {
protected:
    // Creates the item from its path, puts it into queue_ and returns it through its document
    // interface. The checks are non-fatal, so a failed creation is recorded and gives back an
    // empty pointer.
    ComPtr<ITrimoraOfficeDocument> Document(const std::string& name)
    {
        ComPtr<ITrimoraItem> item;
        EXPECT_EQ(queue_->CreateItemForPath(item.Put(), W(name).c_str(), nullptr, -1), S_OK);
        EXPECT_GE(queue_->Insert(item.Get(), -1, 0, nullptr), 0);
        ComPtr<ITrimoraOfficeDocument> document;
        if (item) {
            // The path alone decided which class was created, so this cast also checks that the
            // file was taken for an office document and not for some other kind of item.
            EXPECT_EQ(item.As(document), S_OK);
        }
        return document;
    }

    // Results beside the originals with "_s"; originals kept.
    void OutputBeside(bool overwrite = false)
    {
        // The suffix goes before the extension: "report.docx" gives "report_s.docx".
        RuleFields output = RuleFields().Suffix(u"_s").Ext(1);
        if (overwrite)
            output.Overwrite();
        // The first half of the pair is the rule for the original and the second the rule for the
        // result. An empty first half leaves the original under its own name.
        queue_->SetFileNameChanges(MakePair({}, output).Get());
    }

    void PngBecomesJpeg(bool othersKeepTheirType = false) { DocumentPngBecomesJpeg(othersKeepTheirType); }

    // The package is accepted by an independent check of its Targets and content types.
    void ExpectValidPackage(const std::string& name)
    {
        // Without a configured Python the check is skipped silently, so a run on such a machine
        // says nothing about Targets and content types beyond what the tests compare themselves.
        if (ziptest::kPython.empty())
            return;
        // The script runs as a separate process on the finished file and shares no code with the
        // engine. The time limit of 60 seconds keeps a stuck interpreter from blocking the suite.
        const corpus::ToolRun run = corpus::RunTool(
            {ziptest::kPython, std::string(TRIMORA_SOURCE_DIR) + "/tests/slimming/support/check_package.py", P(name)},
            std::chrono::seconds(60));
        EXPECT_TRUE(run.ExitedWith(0)) << name << ": " << run.out << run.Describe();
    }
};

// word/document.xml shows word/media/image1.jpeg at 2 x 1.5 inches.
std::vector<Part> WordWithPhoto(const std::string& jpeg)
{
    // The picture in the document and the relationship are tied together by "rId7" alone. Tests
    // index the returned parts: 0 is [Content_Types].xml, 1 the package's _rels/.rels, 2
    // word/document.xml, 3 its relationships, and the parts passed in here follow from 4.
    return officetest::WordPackage(officetest::WordPicture("rId7", 2, 1.5), {{"rId7", kImage, "media/image1.jpeg"}},
                                   {{"word/media/image1.jpeg", jpeg}});
}

TEST_F(OfficeDocumentTest, PhotoShrinksToItsShownSizeAndKeepsItsName)
{
    // 1200 x 900 pixels shown at 2 x 1.5 inches is 600 pixels per inch, far more than the result
    // is expected to keep.
    const std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    WriteBytes(P("report.docx"), officetest::Zip(parts));
    const std::string original = ReadBytes(P("report.docx"));
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("report.docx");

    ASSERT_EQ(document->Process(nullptr), S_FALSE);  // the original's rule keeps it

    EXPECT_EQ(document->GetStatus(), StatusDone);
    EXPECT_EQ(ReadBytes(P("report.docx")), original);
    // The list is compared whole, so an added, lost or renamed entry fails. EntryBytes takes no
    // package name: it reads from the package that EntriesOf listed last, which is why EntriesOf
    // has to come first.
    EXPECT_EQ(EntriesOf("report_s.docx"),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/", "_rels/.rels", "word/", "word/_rels/",
                                        "word/_rels/document.xml.rels", "word/document.xml", "word/media/",
                                        "word/media/image1.jpeg"}));
    // The expected size is the shown size at 96 pixels per inch: 2 x 96 = 192 and 1.5 x 96 = 144.
    const img::Size shown = SizeOf(EntryBytes("word/media/image1.jpeg"));
    EXPECT_EQ(shown.width, 192u);
    EXPECT_EQ(shown.height, 144u);
    // The picture kept its name, so nothing that refers to it needs rewriting, and both parts must
    // come through byte for byte.
    EXPECT_EQ(EntryBytes("word/document.xml"), parts[2].data);
    EXPECT_EQ(EntryBytes("word/_rels/document.xml.rels"), parts[3].data);
    ExpectValidPackage("report_s.docx");
    EXPECT_TRUE(TemporaryFolderEntries().empty());
    ITrimoraQueue* inner = document->GetInnerQueue();
    // The inner queue holds the document's pictures as items of their own. It can still be
    // inspected after Process, with the final status of its one picture.
    ASSERT_EQ(inner->GetCount(), 1);
    EXPECT_EQ(inner->GetItem(0)->GetStatus(), StatusDone);
}

// ppt/media/image1.png: drawn on a slide at 4 x 3 inches, and on a layout, which is not visited.
std::vector<Part> DeckWithSharedPicture(const std::string& png)
{
    const std::string pml = "http://schemas.openxmlformats.org/presentationml/2006/main";
    // The extent is in EMU, 914400 to the inch: 3657600 / 914400 = 4 inches and 2743200 / 914400 =
    // 3 inches. The slide names its picture by "rId2", which its relationships part resolves.
    const std::string slide =
        "<p:sld xmlns:p=\"" + pml +
        "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:cSld><p:spTree>"
        "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr><a:xfrm><a:ext cx=\"3657600\" "
        "cy=\"2743200\"/></a:xfrm></p:spPr></p:pic></p:spTree></p:cSld></p:sld>";
    // Other tests change these parts by index, so their order matters: 2 is the presentation, 4
    // the slide, 5 its relationships, 6 and 7 the layout with its relationships, 8 the picture.
    // The slide's Target is relative ("../media/image1.png") while the layout's starts at the
    // package root ("/ppt/media/image1.png"), so both forms have to be resolved to the same part.
    return {
        {"[Content_Types].xml", officetest::ContentTypes({{"ppt/presentation.xml",
                                                           "application/vnd.openxmlformats-officedocument."
                                                           "presentationml.presentation.main+xml"},
                                                          {"ppt/slides/slide1.xml",
                                                           "application/vnd.openxmlformats-officedocument."
                                                           "presentationml.slide+xml"}})},
        {"_rels/.rels", officetest::Relationships({{"rId1", std::string(officetest::kDocRelNs) + "/officeDocument",
                                                    "ppt/presentation.xml"}})},
        {"ppt/presentation.xml", "<p:presentation xmlns:p=\"" + pml + "\"/>"},
        {"ppt/_rels/presentation.xml.rels",
         officetest::Relationships({{"rId2", officetest::kSlideType, "slides/slide1.xml"}})},
        {"ppt/slides/slide1.xml", slide},
        {"ppt/slides/_rels/slide1.xml.rels",
         officetest::Relationships({{"rId1", officetest::kLayoutType, "../slideLayouts/slideLayout1.xml"},
                                    {"rId2", kImage, "../media/image1.png"}})},
        {"ppt/slideLayouts/slideLayout1.xml", "<p:sldLayout xmlns:p=\"" + pml + "\"/>"},
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         officetest::Relationships({{"rId9", kImage, "/ppt/media/image1.png"}})},
        {"ppt/media/image1.png", png},
    };
}

TEST_F(OfficeDocumentTest, RenamedPictureIsFollowedByEveryReference)
{
    WriteBytes(P("deck.pptx"), officetest::Zip(DeckWithSharedPicture(PhotoPng(800, 600))));
    PngBecomesJpeg();
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("deck.pptx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    EXPECT_EQ(document->GetStatus(), StatusDone);
    const std::vector<std::string> entries = EntriesOf("deck_s.pptx");
    // Both directions are checked: the new name is there and the old one is gone, so the picture
    // was renamed and not merely copied.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "ppt/media/image1.jpg"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "ppt/media/image1.png"), entries.end());
    // The rewritten Target keeps the form it had: relative here, starting at the root in the
    // layout below. Changing the form could break readers that resolve the one differently from
    // the other.
    EXPECT_NE(EntryBytes("ppt/slides/_rels/slide1.xml.rels").find("Target=\"../media/image1.jpg\""), std::string::npos);
    EXPECT_NE(EntryBytes("ppt/slideLayouts/_rels/slideLayout1.xml.rels").find("Target=\"/ppt/media/image1.jpg\""),
              std::string::npos);
    // A package has to declare a content type for the extensions of its parts. The renamed picture
    // brings in "jpg", and without this entry the package would not open correctly.
    EXPECT_NE(EntryBytes("[Content_Types].xml").find("Extension=\"jpg\" ContentType=\"image/jpeg\""),
              std::string::npos);
    // The layout shows it too, at a size nobody measured: it keeps its own.
    EXPECT_EQ(SizeOf(EntryBytes("ppt/media/image1.jpg")).width, 800u);
    ExpectValidPackage("deck_s.pptx");
}

// One slide shows ppt/media/image1.png as a small picture and as its background's fill, which
// no measure gives a size: the picture keeps its own.
TEST_F(OfficeDocumentTest, PictureAlsoShownAsAFillKeepsItsSize)
{
    // With the layout still in place, the full size could be explained by the layout's use of the
    // picture. This test removes the layout, so that the fill is the one remaining reason.
    std::vector<Part> parts = DeckWithSharedPicture(PhotoPng(800, 600));
    std::string& slide = parts[4].data;
    // The 8 characters replaced are the tag "<p:cSld>" itself, which the new text repeats before
    // adding the background. The background uses the same "rId2" as the picture, so one
    // relationship serves a measured and an unmeasured use.
    slide.replace(slide.find("<p:cSld>"), 8,
                  "<p:cSld><p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"rId2\"/></a:blipFill></p:bgPr></p:bg>");
    // The relationship to the layout has to go together with its parts, or the slide would point
    // at a part the package lacks and the package check at the end would fail.
    parts[5].data = officetest::Relationships({{"rId2", kImage, "../media/image1.png"}});
    parts.erase(parts.begin() + 6, parts.begin() + 8);  // no layout
    WriteBytes(P("deck.pptx"), officetest::Zip(parts));
    PngBecomesJpeg();
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("deck.pptx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    EXPECT_EQ(document->GetStatus(), StatusDone);
    EntriesOf("deck_s.pptx");
    // The 4 x 3 inch picture alone would allow 384 x 288 pixels at 96 per inch. A single use
    // without a known size is enough to rule out shrinking, while the change of type still takes
    // place.
    const img::Size size = SizeOf(EntryBytes("ppt/media/image1.jpg"));
    EXPECT_EQ(size.width, 800u);
    EXPECT_EQ(size.height, 600u);
    ExpectValidPackage("deck_s.pptx");
}

TEST_F(OfficeDocumentTest, NewNameTakenByAnotherPartGetsAFreshOne)
{
    const std::string other = PhotoJpeg(300, 200);
    // Turning media/logo.png into a JPEG would call for the name media/logo.jpg, which the second
    // picture already holds.
    WriteBytes(P("logo.docx"), officetest::Zip(officetest::WordPackage(
                                   officetest::WordPicture("rId1", 4, 3) + officetest::WordPicture("rId2", 1, 1),
                                   {{"rId1", kImage, "media/logo.png"}, {"rId2", kImage, "media/logo.jpg"}},
                                   {{"word/media/logo.png", PhotoPng(800, 600)}, {"word/media/logo.jpg", other}})));
    PngBecomesJpeg();
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("logo.docx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    EXPECT_EQ(document->GetStatus(), StatusDone);
    EntriesOf("logo_s.docx");
    // The part that held the name first keeps both its name and its exact bytes; it is the
    // converted picture that has to give way.
    EXPECT_EQ(EntryBytes("word/media/logo.jpg"), other);
    EXPECT_TRUE(DecodesAsJpeg(EntryBytes("word/media/logo_1.jpg")));
    // The relationship must follow the name that was finally chosen. A Target of "media/logo.jpg"
    // would be a valid reference too, but to the wrong picture.
    EXPECT_NE(EntryBytes("word/_rels/document.xml.rels").find("Target=\"media/logo_1.jpg\""), std::string::npos);
    ExpectValidPackage("logo_s.docx");
}

TEST_F(OfficeDocumentTest, MacroDocumentKeepsItsExtension)
{
    WriteBytes(P("plan.docm"), officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900))));
    // The suffix contains a dot of its own, so ".trimmed" must not be mistaken for the extension:
    // "plan" + ".trimmed" + ".docm".
    queue_->SetFileNameChanges(MakePair({}, RuleFields().Suffix(u".trimmed").Ext(1)).Get());
    const ComPtr<ITrimoraOfficeDocument> document = Document("plan.docm");

    // The output name is known before Process runs and is the one the file is later written under,
    // as the Exists check below confirms.
    EXPECT_EQ(document->GetOutputFileName(), W("plan.trimmed.docm"));
    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));
    EXPECT_EQ(document->GetStatus(), StatusDone);
    EXPECT_TRUE(Exists(P("plan.trimmed.docm")));
}

// A workbook of two sheets whose drawings show xl/media/image1.png at 150 and 120 pixels square;
// a third sheet's drawing part is missing, and a vector EMF and a GIF are shown on the first.
std::vector<Part> WorkbookSharingAPicture(const std::string& png)
{
    const std::string sml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
    const std::string rel = officetest::kDocRelNs;
    // Wraps a body in the root element of a drawing part and declares the prefixes that picture()
    // relies on. Both lambdas capture locals by reference and are used up before the function
    // returns.
    const auto drawing = [&](const std::string& body) {
        return "<xdr:wsDr xmlns:xdr=\"" + xdr +
               "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:r=\"" +
               rel + "\">" + body + "</xdr:wsDr>";
    };
    // A pixel at 96 per inch is 914400 / 96 = 9525 EMU, so 150 pixels become an extent of 1428750.
    // Width and height are equal.
    const auto picture = [&](const std::string& id, int pixels) {
        const std::string emu = std::to_string(pixels * 9525);
        return "<xdr:pic><xdr:blipFill><a:blip r:embed=\"" + id + "\"/></xdr:blipFill><xdr:spPr><a:xfrm><a:ext cx=\"" +
               emu + "\" cy=\"" + emu + "\"/></a:xfrm></xdr:spPr></xdr:pic>";
    };
    const std::string sheet = "<worksheet xmlns=\"" + sml + "\"/>";
    const std::string drawingType = rel + "/drawing";
    const std::string sheetType = rel + "/worksheet";
    // The picture is reached over several steps: workbook, sheet, drawing, media, with a
    // relationships part at each step. Drawings 1 and 2 both lead to image1.png, and sheet 3 leads
    // to a drawing that is not in the list.
    return {
        {"[Content_Types].xml",
         officetest::ContentTypes({}, "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>")},
        {"_rels/.rels", officetest::Relationships({{"rId1", rel + "/officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", "<workbook xmlns=\"" + sml + "\"/>"},
        {"xl/_rels/workbook.xml.rels", officetest::Relationships({{"rId1", sheetType, "worksheets/sheet1.xml"},
                                                                  {"rId2", sheetType, "worksheets/sheet2.xml"},
                                                                  {"rId3", sheetType, "worksheets/sheet3.xml"}})},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/sheet2.xml", sheet},
        {"xl/worksheets/sheet3.xml", sheet},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         officetest::Relationships({{"rId1", drawingType, "../drawings/drawing1.xml"}})},
        {"xl/worksheets/_rels/sheet2.xml.rels",
         officetest::Relationships({{"rId1", drawingType, "../drawings/drawing2.xml"}})},
        {"xl/worksheets/_rels/sheet3.xml.rels",
         officetest::Relationships({{"rId1", drawingType, "../drawings/missing.xml"}})},
        {"xl/drawings/drawing1.xml", drawing(picture("rId1", 150) + picture("rId2", 100) + picture("rId3", 40))},
        {"xl/drawings/drawing2.xml", drawing(picture("rId1", 120))},
        {"xl/drawings/_rels/drawing1.xml.rels", officetest::Relationships({{"rId1", kImage, "../media/image1.png"},
                                                                           {"rId2", kImage, "../media/chart.emf"},
                                                                           {"rId3", kImage, "../media/anim.gif"}})},
        {"xl/drawings/_rels/drawing2.xml.rels", officetest::Relationships({{"rId1", kImage, "../media/image1.png"}})},
        {"xl/media/image1.png", png},
        {"xl/media/chart.emf", "a vector picture, left alone"},
        {"xl/media/anim.gif", "kept as it is: no record here writes a GIF"},
    };
}

TEST_F(OfficeDocumentTest, WorkbookPictureTakesItsLargestUse)
{
    WriteBytes(P("book.xlsx"), officetest::Zip(WorkbookSharingAPicture(PhotoPng(600, 600))));
    // The argument makes types other than PNG keep theirs, which leaves the GIF without any work
    // to do.
    PngBecomesJpeg(true);
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("book.xlsx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    // The third sheet's missing drawing does not fail the package: that use is passed over and the
    // rest is slimmed.
    EXPECT_EQ(document->GetStatus(), StatusDone);
    // One item for the shared picture; none for the EMF or the GIF, whose record keeps their type.
    EXPECT_EQ(document->GetInnerQueue()->GetCount(), 1);
    EntriesOf("book_s.xlsx");
    // The uses are 150 and 120 pixels square, and the larger one decides. At 120 the picture on
    // the first sheet would be shown with fewer pixels than it has room for.
    const img::Size size = SizeOf(EntryBytes("xl/media/image1.jpg"));
    EXPECT_EQ(size.width, 150u);
    EXPECT_EQ(size.height, 150u);
    EXPECT_EQ(EntryBytes("xl/media/chart.emf"), "a vector picture, left alone");
    EXPECT_EQ(EntryBytes("xl/media/anim.gif"), "kept as it is: no record here writes a GIF");
    // The second drawing refers to the same picture through a relationships part of its own, so
    // that part has to be rewritten as well, although the picture was processed once.
    EXPECT_NE(EntryBytes("xl/drawings/_rels/drawing2.xml.rels").find("../media/image1.jpg"), std::string::npos);
    // (The input itself names a drawing part it lacks, so no package check here.)
}

// A part may be stored in UTF-16; it is read, measured and kept as it is.
TEST_F(OfficeDocumentTest, PartInUtf16IsReadToo)
{
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    std::u16string text;
    ASSERT_TRUE(plat::Utf8ToUtf16(parts[2].data, text));
    // The part starts with a declaration for its old encoding. Everything up to and including "?>"
    // is replaced, hence the + 2, because a declaration that contradicts the bytes would make the
    // XML unreadable.
    const size_t declaration = text.find(u"?>");
    text = u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>" + text.substr(declaration + 2);
    // FF FE is the byte order mark for little-endian UTF-16, so the loop writes the low byte of
    // each unit first: '<' (0x003C) becomes 3C 00.
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : text) {
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>(unit >> 8));
    }
    parts[2].data = utf16;
    WriteBytes(P("report.docx"), officetest::Zip(parts));
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("report.docx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    EntriesOf("report_s.docx");
    // A width of 192 shows that the extent was really read from the UTF-16 text; had it not been
    // measured, the picture would still be 1200 pixels wide.
    EXPECT_EQ(SizeOf(EntryBytes("word/media/image1.jpeg")).width, 192u);
    EXPECT_EQ(EntryBytes("word/document.xml"), utf16);
}

// One package and the outcome expected of it. A null reason marks a quiet outcome, with no trace
// line and no text in the event. Where reason is set, step must be set too, since the test builds
// a string from it.
struct UntouchedCase {
    const char* name;
    std::string (*file)();  // built in the test, not when the cases are registered
    DWORD status;
    HRESULT result;
    // For a refused package: what its trace line and its end event's text say, and the step.
    const char* reason = nullptr;
    const char* step = nullptr;
    // The extension decides what kind of document the item is created as, so a presentation has to
    // bring its own name.
    const char* fileName = "doc.docx";
};

// GoogleTest finds this through the namespace of the argument and prints the case's name in
// failure messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const UntouchedCase& c, std::ostream* out) { *out << c.name; }

class OfficeUntouchedTest : public OfficeDocumentTest, public ::testing::WithParamInterface<UntouchedCase> {};

// The folder below the temporary folder that holds relative; empty when none does.
std::string WorkFolderHolding(const std::string& tmp, const std::string& relative)
{
    // With an error code the directory calls report trouble without throwing. A temporary folder
    // that does not exist gives an empty walk, and an entry that vanishes during the walk counts
    // as not matching.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(tmp, ignored))
        if (entry.is_directory(ignored) && std::filesystem::exists(entry.path() / relative, ignored))
            return entry.path().string();
    return {};
}

// A clean-up of old files takes a part from the work folder right after the unpack, or while
// the package is packed again: the package is never packed without it.
TEST_F(OfficeDocumentTest, APartTakenFromTheWorkFolderFailsThePackage)
{
    // No relationship leads to word/styles.xml, so reading the visited parts would not miss it.
    // The comparison of the work folder with the package's entries has to notice the loss. In the
    // zip it is entry 4 and the picture is entry 5.
    const std::string document = officetest::Zip(officetest::WordPackage(
        officetest::WordPicture("rId7", 2, 1.5), {{"rId7", kImage, "media/image1.jpeg"}},
        {{"word/styles.xml", "<w:styles/>"}, {"word/media/image1.jpeg", PhotoJpeg(1200, 900)}}));
    const std::string tmp = P("tmp");
    bool taken = false;
    // The hooks call this many times. It does nothing until the unpacked file exists, removes it
    // once, and then stays idle because taken is set. Success of the unlink is what sets taken, so
    // a test in which nothing was removed cannot pass.
    const auto take = [&] {
        const std::string work = WorkFolderHolding(tmp, "word/styles.xml");
        if (!taken && !work.empty())
            taken = ::unlink((work + "/word/styles.xml").c_str()) == 0;
    };
    for (const bool whilePacking : {false, true}) {
        SCOPED_TRACE(whilePacking ? "while packing" : "after the unpack");
        WriteBytes(P("plan.docx"), document);
        OutputBeside();
        const ComPtr<ITrimoraOfficeDocument> item = Document("plan.docx");
        testsupport::EventRecorder events;
        queue_->SetNotifyWindow(events.Handle());
        const testsupport::TraceCapture trace;
        taken = false;
        // The hooks are global and capture locals of this test by reference. They are installed
        // right before Process and cleared right after it, before the first check that could leave
        // the function.
        if (whilePacking)
            SetZipWriterBlockHookForTests([&](std::u16string_view, uint64_t) { take(); });
        else
            SetZipReaderEntryHookForTests([&](uint32_t index) {
                // Entries are counted from 0 in the order of the package: types, package
                // relationships, document, its relationships, styles, picture. Taking the file at
                // an earlier index could come before it has been written.
                if (index == 5)  // the picture, the last entry: the others are written
                    take();
            });
        const HRESULT result = item->Process(nullptr);
        SetZipWriterBlockHookForTests({});
        SetZipReaderEntryHookForTests({});

        EXPECT_TRUE(taken);
        EXPECT_EQ(result, TRIMORA_E_NOT_FOUND);
        EXPECT_EQ(item->GetStatus(), StatusFailed);
        EXPECT_EQ(ReadBytes(P("plan.docx")), document);
        // The original and the temporary folder are what remains: no output file, not even a
        // partial one, and no work folder left behind.
        EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{"plan.docx", "tmp/"}));
        const std::vector<std::string> refusals = trace.Starting("Office package refused at ");
        ASSERT_EQ(refusals.size(), 1u);
        // The step shows where the loss was noticed: a file gone after the unpack is missed when
        // the parts are listed, before any picture work, and one gone later when the package is
        // written.
        EXPECT_TRUE(refusals[0].starts_with(std::string("Office package refused at ") +
                                            (whilePacking ? "pack" : "list the parts") +
                                            ": entry word/styles.xml is missing from the work folder"))
            << refusals[0];
        // The event has to arrive before its text can be read. The last recorded event is then the
        // end event, whose message holds the bare reason without the step or the path.
        ASSERT_TRUE(events.WaitForCode(EventItemDone));
        EXPECT_EQ(events.Recorded().back()->message, u"entry word/styles.xml is missing from the work folder");
    }
}

// Whatever happens to such a package, nothing is written and the original stays; a refusal
// leaves one trace line naming its step, part and reason, and its end event says why.
TEST_P(OfficeUntouchedTest, LeavesEverythingAsItWas)
{
    const UntouchedCase& c = GetParam();
    WriteBytes(P(c.fileName), c.file());
    const std::string original = ReadBytes(P(c.fileName));
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document(c.fileName);
    // The recorder is attached after the item was inserted, so it sees what Process causes and not
    // the insertion.
    testsupport::EventRecorder events;
    queue_->SetNotifyWindow(events.Handle());
    const testsupport::TraceCapture trace;

    EXPECT_EQ(document->Process(nullptr), c.result);

    EXPECT_EQ(document->GetStatus(), c.status);
    EXPECT_EQ(ReadBytes(P(c.fileName)), original);
    // The same comparison serves refused, excluded and already slim packages: none of them may
    // leave a file beside the original or inside the temporary folder.
    EXPECT_EQ(TreeOf(root_), (std::vector<std::string>{c.fileName, "tmp/"}));
    ASSERT_TRUE(events.WaitForCode(EventItemDone));
    const std::vector<std::string> refusals = trace.Starting("Office package refused at ");
    const std::u16string text = events.Recorded().back()->message;
    // Packages without a reason were not refused, merely left alone. They must stay silent in both
    // the trace and the event.
    if (!c.reason) {
        EXPECT_TRUE(refusals.empty());
        EXPECT_TRUE(text.empty());
        return;
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].starts_with("Office package refused at " + std::string(c.step) + ": ")) << refusals[0];
    EXPECT_NE(refusals[0].find(c.reason), std::string::npos) << refusals[0];
    // The trace line also names the file's full path, because a log covers many files. The event
    // belongs to one item, so its text is checked for the reason alone.
    EXPECT_NE(refusals[0].find(P(c.fileName)), std::string::npos) << refusals[0];
    EXPECT_NE(text.find(plat::FromFsBytes(c.reason)), std::u16string::npos);
}

// Replaces the main document's relationships (part 3) with the given text. The document still
// refers to "rId7", so whether a picture is found depends entirely on that text and the extra
// parts.
std::string WithRels(const std::string& rels, std::vector<Part> extra = {})
{
    std::vector<Part> parts = officetest::WordPackage(officetest::WordPicture("rId7", 2, 1.5), {}, std::move(extra));
    parts[3].data = rels;
    return officetest::Zip(parts);
}

// The photo package with one part's text replaced.
std::string WithPart(size_t index, std::string text)
{
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    parts[index].data = std::move(text);
    return officetest::Zip(parts);
}

// The document type gives Target a default value, so a parser that honoured it could supply a link
// that no element shows. The root element holds no relationship at all, which leaves the
// declaration itself as the one ground for refusal.
const std::string kDoctype =
    "<?xml version=\"1.0\"?><!DOCTYPE Relationships [<!ATTLIST Relationship Target CDATA "
    "\"media/evil.png\">]><Relationships xmlns=\"" +
    std::string(officetest::kRelsNs) + "\"/>";

// A signature is recognised by the package relationship to its origin part; the part itself may be
// empty. The rest is the ordinary photo package that would otherwise be slimmed. Changing a signed
// part would invalidate the signature, so the document is excluded, which is not a failure.
std::string Signed()
{
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    parts[1].data = officetest::Relationships(
        {{"rId1", std::string(officetest::kDocRelNs) + "/officeDocument", "word/document.xml"},
         {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin",
          "_xmlsignatures/origin.sigs"}});
    parts.push_back({"_xmlsignatures/origin.sigs", ""});
    return officetest::Zip(parts);
}

// Part names are compared without regard to case, and on a file system that does the same the
// second entry would overwrite the first when unpacked.
std::string CaseTwins()
{
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    parts.push_back({"word/media/IMAGE1.JPEG", "a second name for the same part"});
    return officetest::Zip(parts);
}

// A footer's relationships of 17 MiB, more than such a part may hold.
std::string HugeRelationships()
{
    // Counts about 170 bytes for a link: 17 MiB is 17825792 bytes, so the loop ends at 104858
    // links, safely past the limit of 16 MiB that the refusal names. The links are external and
    // lead to no picture, so size alone decides.
    std::vector<Rel> links;
    for (int i = 0; links.size() * 170 < (size_t{17} << 20); ++i)
        links.push_back({"rId" + std::to_string(i), std::string(officetest::kDocRelNs) + "/hyperlink",
                         "https://example.com/a/long/enough/address/" + std::to_string(i), true});
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    parts.push_back({"word/_rels/footer1.xml.rels", officetest::Relationships(links)});
    return officetest::Zip(parts);
}

// The photo package's local entries alone: its central directory and end record are gone.
std::string WithoutCentralDirectory()
{
    const std::string zip = officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900)));
    // PK 01 02 opens a header of the central directory, which stands behind the local entries.
    // Cutting at the first one leaves the entries intact but takes away the index that a reader
    // starts from.
    const size_t central = zip.find("PK\x01\x02");
    return central == std::string::npos ? zip : zip.substr(0, central);
}

// The rest of the package is in order, so a single entry that would land outside the work folder
// is enough to refuse the whole package, not just to skip that entry.
std::string WithAClimbingEntry()
{
    std::vector<Part> parts = WordWithPhoto(PhotoJpeg(1200, 900));
    parts.push_back({"../escaped.xml", "<x/>"});
    return officetest::Zip(parts);
}

// The presentation whose main part is cut short.
std::string DeckWithABrokenMainPart()
{
    // The root element is opened and not closed. The slides and the picture stay intact, which
    // shows that a damaged main part stops the package even though no picture is placed in it.
    std::vector<Part> parts = DeckWithSharedPicture(PhotoPng(800, 600));
    parts[2].data = "<p:presentation xmlns:p=\"urn:x\">";
    return officetest::Zip(parts);
}

// The fields are name, builder, status, result, reason, step and file name, the last three
// optional. The step names follow the run: unpack or examine the compound file, list the parts,
// then content types, relationships, main part, visited parts. The names become test names, so
// they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Packages, OfficeUntouchedTest,
    ::testing::Values(
        UntouchedCase{"no_pictures", [] { return officetest::Zip(officetest::WordPackage("<w:p/>", {})); },
                      StatusAlreadySlimmed, TRIMORA_S_NOT_PROCESSED},
        UntouchedCase{"target_above_the_package",
                      [] {
                          // The relationships belong to a part in word/, one level below the root,
                          // so four steps up leave the package. The target is ignored and the
                          // document then has no picture to slim.
                          return WithRels(officetest::Relationships({{"rId7", kImage, "../../../../etc/x.png"}}));
                      },
                      StatusAlreadySlimmed, TRIMORA_S_NOT_PROCESSED},
        UntouchedCase{"external_target",
                      [] {
                          // The target matches a part that exists, but the last field marks it as
                          // external. It is therefore a link to something outside, and the part of
                          // that name is not touched through it.
                          return WithRels(officetest::Relationships({{"rId7", kImage, "media/image1.jpeg", true}}),
                                          {{"word/media/image1.jpeg", PhotoJpeg(1200, 900)}});
                      },
                      StatusAlreadySlimmed, TRIMORA_S_NOT_PROCESSED},
        UntouchedCase{"signed", Signed, StatusExcluded, TRIMORA_S_EXCLUDED},
        UntouchedCase{"relationships_with_a_doctype", [] { return WithRels(kDoctype); }, StatusFailed,
                      TRIMORA_E_UNKNOWN_FORMAT, "part word/_rels/document.xml.rels declares a DTD",
                      "read the relationships"},
        UntouchedCase{"relationships_too_large", HugeRelationships, StatusFailed, TRIMORA_E_UNKNOWN_FORMAT,
                      "part word/_rels/footer1.xml.rels is larger than 16 MiB", "read the relationships"},
        UntouchedCase{"content_types_with_a_doctype",
                      [] {
                          return WithPart(0,
                                          "<?xml version=\"1.0\"?><!DOCTYPE Types [<!ENTITY e \"x\">]><Types "
                                          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
                      },
                      StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, "part [Content_Types].xml declares a DTD",
                      "read the content types"},
        UntouchedCase{"main_part_with_a_doctype",
                      [] {
                          std::string document = officetest::WordDocument(officetest::WordPicture("rId7", 2, 1.5));
                          // A document type may stand only after the XML declaration, so the text
                          // goes in 2 characters past the start of "?>". The part remains
                          // well-formed and is refused for the DTD, not for a syntax error.
                          document.insert(document.find("?>") + 2, "<!DOCTYPE w:document [<!ENTITY e \"x\">]>");
                          return WithPart(2, document);
                      },
                      StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, "part word/document.xml declares a DTD",
                      "read the visited parts"},
        UntouchedCase{"main_part_not_well_formed", [] { return WithPart(2, "<w:document><w:body>"); }, StatusFailed,
                      TRIMORA_E_UNKNOWN_FORMAT, "part word/document.xml is not well-formed XML",
                      "read the visited parts"},
        UntouchedCase{"presentation_main_part_not_well_formed", DeckWithABrokenMainPart, StatusFailed,
                      TRIMORA_E_UNKNOWN_FORMAT, "part ppt/presentation.xml is not well-formed XML",
                      "read the visited parts", "deck.pptx"},
        UntouchedCase{"part_names_differing_in_case", CaseTwins, StatusFailed, TRIMORA_E_UNKNOWN_FORMAT,
                      "differ only in letter case", "list the parts"},
        UntouchedCase{"no_main_part",
                      [] {
                          // There is no _rels/.rels here. The main part is found through the
                          // package's relationships, so a part at the usual path word/document.xml
                          // is not accepted in its place.
                          return officetest::Zip(
                              {{"[Content_Types].xml", officetest::ContentTypes({})}, {"word/document.xml", "<x/>"}});
                      },
                      StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, "the package has no main part", "find the main part"},
        UntouchedCase{"encrypted", [] { return officetest::CompoundFile(u"EncryptedPackage"); }, StatusFailed,
                      TRIMORA_E_PASSWORD_PROTECTED, "an encrypted (password-protected) document",
                      "examine the compound file"},
        UntouchedCase{"text_file_named_docx", [] { return std::string("Dear reader,\nthis is plain text.\n"); },
                      StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, "the file is no zip archive", "unpack"},
        UntouchedCase{"no_central_directory", WithoutCentralDirectory, StatusFailed, TRIMORA_E_ARCHIVE_DAMAGED,
                      "the archive's central directory is missing", "unpack"},
        UntouchedCase{"truncated",
                      [] {
                          // The central directory stands at the end of a zip, so half of the file
                          // has lost it. The outcome is the same as for a package that was cut
                          // exactly in front of it.
                          const std::string zip = officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900)));
                          return zip.substr(0, zip.size() / 2);
                      },
                      StatusFailed, TRIMORA_E_ARCHIVE_DAMAGED, "the archive's central directory is missing", "unpack"},
        UntouchedCase{"climbing_entry", WithAClimbingEntry, StatusFailed, TRIMORA_E_UNSAFE_ENTRY,
                      "entry ../escaped.xml climbs out of the archive", "unpack"},
        UntouchedCase{"looping_compound_file", [] { return officetest::CompoundFile(u"WordDocument", true); },
                      StatusFailed, TRIMORA_E_UNKNOWN_FORMAT, "directory chain loops", "examine the compound file"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OfficeDocumentTest, NotSmallEnoughKeepsAnotherFileAtTheOutputName)
{
    WriteBytes(P("report.docx"), officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900))));
    WriteBytes(P("report_s.docx"), "someone else's file");
    // Overwriting is allowed here, so the naming rules would not protect the other file. It
    // survives because a result that is not small enough is dropped before it takes the output
    // name.
    OutputBeside(true);
    SetRecord(DataTypeDocx, 101, 0);  // no package is ever small enough
    const ComPtr<ITrimoraOfficeDocument> document = Document("report.docx");

    EXPECT_TRUE(SUCCEEDED(document->Process(nullptr)));

    EXPECT_EQ(document->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(ReadBytes(P("report_s.docx")), "someone else's file");
}

TEST_F(OfficeDocumentTest, CancelDuringThePicturesEndsTheRun)
{
    WriteBytes(P("report.docx"), officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900))));
    const std::string original = ReadBytes(P("report.docx"));
    // Set by the replaced step once a picture is being worked on. The cancelling thread waits for
    // it, so that Cancel arrives in the middle of the pictures and not before Process has begun.
    std::atomic<bool> entered{false};
    // Stands in for the real slimming and waits for the cancel flag, which must therefore reach
    // from the document down to the step of an inner item. The deadline ends the wait if it does
    // not: the step then returns S_OK and the check for E_ABORT fails, where the test would
    // otherwise hang.
    const SlimStep previous = SetSlimStepForTests(
        [&](const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType*, const CancelFlag* cancel) {
            entered = true;
            const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
            while (!cancel->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return cancel->load() ? E_ABORT : S_OK;
        });
    const ComPtr<ITrimoraOfficeDocument> document = Document("report.docx");
    std::thread canceller([&] {
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        document->Cancel();
    });

    EXPECT_EQ(document->Process(nullptr), E_ABORT);
    // The thread uses entered and document by reference, so it has to end before they go out of
    // scope. The replaced step captures entered too, and is put back right afterwards.
    canceller.join();
    SetSlimStepForTests(previous);

    EXPECT_EQ(document->GetStatus(), StatusFailed);
    EXPECT_EQ(ReadBytes(P("report.docx")), original);
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

// A document inside a folder takes its pictures' records from the folder's owner, quality
// included.
TEST_F(OfficeDocumentTest, DocumentInAFolderTakesTheOwnersDocumentList)
{
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    WriteBytes(P("in/report.docx"), officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900))));
    // The quality is set on the queue, the folder's owner, before the folder item exists. The list
    // fetched below is the one the document must end up with.
    ASSERT_EQ(ApplyTrimoraQuality(queue_.Get(), 5), S_OK);
    ComPtr<ITrimoraParams> documents;
    queue_->GetDocumentParams(documents.Put(), false);
    ASSERT_TRUE(documents);
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    ASSERT_TRUE(SUCCEEDED(folder->Process(nullptr)));

    ComPtr<ITrimoraOfficeDocument> document;
    // The document's item was created by the folder while it was processed, so it is looked up
    // among the folder's children and not in the queue.
    ASSERT_EQ(ComPtr<ITrimoraItem>(Child(folder.Get(), "report.docx")).As(document), S_OK);
    // Compares the pointers, not the contents: the document has to use the owner's very list, and
    // a copy with equal records would fail.
    EXPECT_EQ(document->GetDocumentTrimoraParams().Get(), documents.Get());
}

TEST_F(OfficeDocumentTest, EventsAndTheSavedForm)
{
    WriteBytes(P("report.docx"), officetest::Zip(WordWithPhoto(PhotoJpeg(1200, 900))));
    OutputBeside();
    const ComPtr<ITrimoraOfficeDocument> document = Document("report.docx");

    ASSERT_TRUE(SUCCEEDED(document->Process(nullptr)));

    // The whole sequence is compared, so an additional, missing or reordered event fails as well.
    // It starts with the insertion by Document() and ends when the item is done.
    EXPECT_EQ(Codes(), (std::vector<DWORD>{EventItemAdded, EventItemStatus, EventItemsCleared, EventItemAdded, 0x10A0,
                                           0x10A1, EventItemDone}));
    const testsupport::SavedDocument saved = testsupport::SaveAndReparse(queue_.Get());
    ASSERT_EQ(saved.result, S_OK);
    // The class name in the saved text is what lets a load create the same kind of item again; the
    // cast on the loaded item below depends on it.
    EXPECT_NE(saved.text.find("<TrimoraItem ClassName=\"TrimoraOfficeDocument\""), std::string::npos) << saved.text;
    ComPtr<ITrimoraQueue> loaded;
    ASSERT_EQ(CreateTrimoraQueue(loaded.Put()), S_OK);
    // Loads into a fresh queue from the first element below the saved root, so what is found there
    // can come from the saved text alone.
    ASSERT_EQ(testsupport::XmlOf(loaded.Get())->LoadFromNode(xmlFirstElementChild(saved.Root()), 0), S_OK);
    ASSERT_EQ(loaded->GetCount(), 1);
    ComPtr<ITrimoraOfficeDocument> back;
    EXPECT_EQ(ComPtr<ITrimoraItem>(loaded->GetItem(0)).As(back), S_OK);
    EXPECT_EQ(back->GetOriginalFileName(), W("report.docx"));
}

}  // namespace
}  // namespace foldertest
