// Files shaped as other writers make them, which qpdf checks clean: each loads, keeps its
// objects through a save (unchanged and changed), and what it writes passes qpdf --check. A
// load that fails leaves one trace line naming the step, the object and the offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "pdf/support/qpdf_check.h"
#include "support/temp_folder.h"
#include "support/trace_capture.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

using namespace pdftest;
using testsupport::ReadBytes;

constexpr std::string_view kLoadFailed = "CPdfDocument::Load failed at ";

// An office suite's writer: a comment line stands between the offset of object 8 and its header.
PdfText CommentBeforeObjectFile(const std::string& comment, int headerNumber = 8)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    for (int n = 4; n < 8; ++n)
        pdf.Object(n, "<</Value (" + std::to_string(n) + ")>>");
    const size_t commentAt = pdf.text.size();
    pdf.text += comment;
    pdf.Object(headerNumber, "<</Value (eight)>>");
    pdf.at[8] = commentAt;
    std::vector<Line> lines{{0, 0, 65535, 'f'}};
    for (int n = 1; n <= 8; ++n)
        lines.push_back({n, pdf.at[n], 0, 'n'});
    ClassicSection(pdf, lines, "/Size 9/Root 1 0 R");
    return pdf;
}

// Two revisions of cross-reference streams (the first with object stream 5), then an update
// that adds only a trailer: an empty classic table whose /XRefStm and /Prev both name the
// newest stream.
PdfText TrailerUpdateOverStreamsFile()
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(5, ObjectStreamBody({{2, "<</Type/Pages/Kids[4 0 R]/Count 1>>"}, {3, "<</Value (packed)>>"}}));
    pdf.Object(4, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    const size_t first = pdf.text.size();
    StreamSection(pdf, 8,
                  {{0, 0, 0, 65535},
                   {1, 1, pdf.at[1], 0},
                   {2, 2, 5, 0},
                   {3, 2, 5, 1},
                   {4, 1, pdf.at[4], 0},
                   {5, 1, pdf.at[5], 0},
                   {8, 1, first, 0}},
                  "/Size 9/Root 1 0 R", false, true);
    pdf.Object(3, "<</Value (updated)>>");
    pdf.Object(6, "<</Value (info)>>");
    const size_t second = pdf.text.size();
    StreamSection(pdf, 9, {{3, 1, pdf.at[3], 0}, {6, 1, pdf.at[6], 0}, {9, 1, second, 0}},
                  "/Size 10/Root 1 0 R/Prev " + std::to_string(first), false, true);
    const size_t table = pdf.text.size();
    pdf.text += "xref\n0 0\ntrailer\n<</Size 10/Root 1 0 R/Info 6 0 R/XRefStm " + std::to_string(second) + "/Prev " +
                std::to_string(second) + ">>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// Three updates of cross-reference streams, each listing objects 4 and 6 and itself in an
// /Index of one-entry runs. With blankLines, each object of an update follows a blank line
// and its entry points at that line.
PdfText StreamUpdatesFile(bool blankLines)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    for (int n = 4; n <= 6; ++n)
        pdf.Object(n, "<</Value (" + std::to_string(n) + ")>>");
    size_t previous = pdf.text.size();
    std::vector<Record> records{{0, 0, 0, 65535}};
    for (int n = 1; n <= 6; ++n)
        records.push_back({n, 1, pdf.at[n], 0});
    records.push_back({7, 1, previous, 0});
    StreamSection(pdf, 7, records, "/Size 8/Root 1 0 R", false, true);
    for (int update = 0; update < 3; ++update) {
        std::map<int, size_t> entry;
        for (int n : {4, 6}) {
            entry[n] = pdf.text.size();
            if (blankLines)
                pdf.text += "\n";
            pdf.Object(n, "<</Value (" + std::to_string(n) + " of update " + std::to_string(update) + ")>>");
        }
        const int number = 8 + update;
        const size_t at = pdf.text.size();
        StreamSection(pdf, number, {{4, 1, entry[4], 0}, {6, 1, entry[6], 0}, {number, 1, at, 0}},
                      "/Size " + std::to_string(number + 1) + "/Root 1 0 R/Prev " + std::to_string(previous), false,
                      true);
        previous = at;
    }
    return pdf;
}

// An update as office and form writers leave it: its table's trailer has no "startxref" and is
// followed at once by the update's last piece, an empty table naming it as /Prev, or an object
// that the last table lists.
PdfText UpdateTrailerWithoutStartXRefFile(bool objectFollows)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    pdf.Object(4, "<</Value (4)>>");
    const size_t base = ClassicSection(pdf,
                                       {{0, 0, 65535, 'f'},
                                        {1, pdf.at[1], 0, 'n'},
                                        {2, pdf.at[2], 0, 'n'},
                                        {3, pdf.at[3], 0, 'n'},
                                        {4, pdf.at[4], 0, 'n'}},
                                       "/Size 5/Root 1 0 R");
    pdf.Object(4, "<</Value (4 updated)>>");
    const size_t update =
        ClassicSection(pdf, {{4, pdf.at[4], 0, 'n'}}, "/Size 5/Root 1 0 R/Prev " + std::to_string(base), false);
    std::vector<Line> last;
    if (objectFollows) {
        pdf.Object(5, "<</Value (5)>>");
        last.push_back({5, pdf.at[5], 0, 'n'});
    }
    const size_t end = ClassicSection(
        pdf, last, (objectFollows ? "/Size 6" : "/Size 5") + std::string("/Root 1 0 R/Prev ") + std::to_string(update));
    if (!objectFollows)
        pdf.text.insert(end + 5, "0 0\n");
    return pdf;
}

struct Shape {
    const char* name;
    PdfText pdf;
    std::map<int, std::string> values;  // object number: its /Value
    int changed;  // the object a second save changes
    bool sameBytes;  // an unchanged save gives the source bytes
};

std::vector<Shape> Shapes()
{
    return {
        {"comment line before an object's header",
         CommentBeforeObjectFile("% a note on the next object\n"),
         {{4, "(4)"}, {7, "(7)"}, {8, "(eight)"}},
         8,
         true},
        {"comments and blank lines before an object's header",
         CommentBeforeObjectFile("\n% first note\r\n  % second note\n\n"),
         {{7, "(7)"}, {8, "(eight)"}},
         8,
         true},
        {"empty update table naming the newest stream as /XRefStm and /Prev",
         TrailerUpdateOverStreamsFile(),
         {{3, "(updated)"}, {6, "(info)"}},
         3,
         true},
        {"update trailer without startxref, then an empty table",
         UpdateTrailerWithoutStartXRefFile(false),
         {{4, "(4 updated)"}},
         4,
         true},
        {"update trailer without startxref, then an object",
         UpdateTrailerWithoutStartXRefFile(true),
         {{4, "(4 updated)"}, {5, "(5)"}},
         5,
         true},
        {"stream updates with one-entry runs",
         StreamUpdatesFile(false),
         {{4, "(4 of update 2)"}, {5, "(5)"}, {6, "(6 of update 2)"}},
         6,
         false},
        {"stream updates with one-entry runs, entries at blank lines",
         StreamUpdatesFile(true),
         {{4, "(4 of update 2)"}, {5, "(5)"}, {6, "(6 of update 2)"}},
         4,
         false},
    };
}

class PdfWriterShapesTest : public PdfFileTest {
protected:
    void ExpectQpdfClean(const std::string& name)
    {
        const auto verdict = QpdfCheck(P(name));
        if (!verdict)
            return;  // qpdf is not installed: the engine's own checks still run
        EXPECT_EQ(verdict->exitCode, kQpdfClean) << name << ": " << verdict->report;
    }

    static std::string Value(CPdfDocument* document, int number)
    {
        ComPtr<IPdfObject> object;
        if (!document || FAILED(document->GetObject(number, object.Put(), -1)) || !object)
            return "<none>";
        return ValueOf(object.Get(), "Value");
    }

    // Loads the shape, saves it unchanged and with one object changed; both outputs reload.
    void CheckRoundTrips(const Shape& shape)
    {
        testsupport::WriteBytes(P("in.pdf"), shape.pdf.text);
        ExpectQpdfClean("in.pdf");
        const testsupport::TraceCapture trace;
        auto document = LoadText(shape.pdf.text);
        ASSERT_TRUE(document);
        EXPECT_TRUE(trace.Starting(kLoadFailed).empty());
        ExpectValues(document.Get(), shape.values);

        ASSERT_EQ(document->SaveToFile(W("same.pdf").c_str(), 1), S_OK);
        ExpectQpdfClean("same.pdf");
        if (shape.sameBytes) {
            EXPECT_EQ(ReadBytes(P("same.pdf")), shape.pdf.text);
        }
        auto same = LoadText(ReadBytes(P("same.pdf")), S_FALSE, "same-again.pdf");
        ExpectValues(same.Get(), shape.values);

        ComPtr<IPdfObject> object;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(shape.changed, object.Put(), -1)));
        ASSERT_TRUE(SUCCEEDED(object->GetDictionary()->SetValueText("Value", "(changed)", -1, " ")));
        ASSERT_TRUE(SUCCEEDED(document->UpdateObject(object.Get())));
        ASSERT_EQ(document->SaveToFile(W("changed.pdf").c_str(), 1), S_OK);
        ExpectQpdfClean("changed.pdf");
        std::map<int, std::string> changed = shape.values;
        changed[shape.changed] = "(changed)";
        auto reread = LoadText(ReadBytes(P("changed.pdf")), S_FALSE, "changed-again.pdf");
        ExpectValues(reread.Get(), changed);
    }

    static void ExpectValues(CPdfDocument* document, const std::map<int, std::string>& values)
    {
        for (const auto& [number, value] : values)
            EXPECT_EQ(Value(document, number), value) << "object " << number;
        EXPECT_EQ(document->GetPageCountEx(), 1);
    }
};

TEST_F(PdfWriterShapesTest, EachShapeLoadsAndKeepsItsObjectsThroughSaves)
{
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        CheckRoundTrips(shape);
    }
}

// The piece of an object whose header follows a comment starts at the entry's offset: the
// comment is the object's, kept with it.
TEST_F(PdfWriterShapesTest, PieceOfAnObjectAfterACommentStartsAtItsOffset)
{
    const PdfText pdf = CommentBeforeObjectFile("% a note on the next object\n");
    auto document = LoadText(pdf.text);
    ASSERT_TRUE(document);
    IPdfXRefEntry* entry = document->GetEntries()->FindEntry(8, -1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetPosition(), static_cast<INT64>(pdf.at.at(8)));
    const size_t table = TableStart(pdf.text);
    EXPECT_EQ(entry->GetPosition() + entry->GetSize(), static_cast<INT64>(table));
}

struct Refusal {
    const char* name;
    std::string text;
    HRESULT result;
    std::string step;
    std::string object;  // "object N" or "no object"
    std::string offset;  // "offset N" or "no offset"
};

// A file with an update whose /Prev names the update itself.
std::string PrevLoopFile(size_t& update)
{
    PdfText pdf = ClassicFile();
    pdf.Object(3, "<</Value (second)>>");
    update = pdf.text.size();
    ClassicSection(pdf, {{3, pdf.at[3], 0, 'n'}}, "/Size 4/Root 1 0 R/Prev " + std::to_string(update));
    return pdf.text;
}

TEST_F(PdfWriterShapesTest, EveryRefusedLoadLeavesOneTraceLineWithStepObjectAndOffset)
{
    const PdfText wrongObject = CommentBeforeObjectFile("% a note on the next object\n", 9);
    size_t loopAt = 0;
    const std::string loop = PrevLoopFile(loopAt);
    PdfText hybrid = ClassicFile("/XRefStm 20");
    // Object 3's entry points into the table itself: no trailer layout can excuse that.
    PdfText intoTable = ClassicFile();
    const size_t table = TableStart(intoTable.text);
    char rightEntry[32];
    std::snprintf(rightEntry, sizeof rightEntry, "%010zu 00000 n", intoTable.at[3]);
    char wrongEntry[32];
    std::snprintf(wrongEntry, sizeof wrongEntry, "%010zu 00000 n", table + 5);
    intoTable.text.replace(intoTable.text.find(rightEntry), std::strlen(rightEntry), wrongEntry);
    const std::vector<Refusal> refusals = {
        {"not a PDF", "%!PS-Adobe-3.0\n%%EOF\n", TRIMORA_E_UNKNOWN_FORMAT, "header", "no object", "offset 0"},
        {"a comment before another object's header", wrongObject.text, TRIMORA_E_UNKNOWN_FORMAT, "object header",
         "object 8", "offset " + std::to_string(wrongObject.at.at(8))},
        {"a /Prev loop", loop, TRIMORA_E_UNKNOWN_FORMAT, "/Prev loop", "no object", "offset " + std::to_string(loopAt)},
        {"/XRefStm naming no stream", hybrid.text, TRIMORA_E_UNKNOWN_FORMAT, "stream named by /XRefStm", "no object",
         "offset 20"},
        {"an object's offset inside the table", intoTable.text, TRIMORA_E_UNKNOWN_FORMAT,
         "section overlapping the next piece", "no object", "offset " + std::to_string(table)},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const testsupport::TraceCapture trace;
        LoadText(refusal.text, refusal.result);
        const std::vector<std::string> lines = trace.Starting(kLoadFailed);
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines.front();
        EXPECT_NE(line.find(refusal.step), std::string::npos) << line;
        EXPECT_NE(line.find(", " + refusal.object + ","), std::string::npos) << line;
        EXPECT_NE(line.find(", " + refusal.offset + ":"), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("\n")) << line;
    }
}

}  // namespace
