#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "support/temp_folder.h"
#include "support/trace_capture.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

using namespace pdftest;
using testsupport::Exists;
using testsupport::ReadBytes;

// A classic file with an update: object 3 redefined, object 4 freed, and object 5 (generation 2)
// added by the update.
PdfText UpdatedFile(const std::string& eofEnd = "\n")
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(3, "<</Value (old)>>");
    pdf.Object(4, "<</Value (deleted later)>>");
    const size_t first = ClassicSection(pdf,
                                        {{0, 0, 65535, 'f'},
                                         {1, pdf.at[1], 0, 'n'},
                                         {2, pdf.at[2], 0, 'n'},
                                         {3, pdf.at[3], 0, 'n'},
                                         {4, pdf.at[4], 0, 'n'}},
                                        "/Size 5/Root 1 0 R");
    pdf.text.resize(pdf.text.size() - 1);  // the "%%EOF" line end, as asked
    pdf.text += eofEnd;
    pdf.Object(3, "<</Value (new)>>");
    pdf.Object(5, "<</Value (five)>>", 2);
    ClassicSection(pdf, {{3, pdf.at[3], 0, 'n'}, {4, 0, 1, 'f'}, {5, pdf.at[5], 2, 'n'}},
                   "/Size 6/Root 1 0 R/Prev " + std::to_string(first));
    return pdf;
}

class PdfDocumentSaveTest : public PdfFileTest {
protected:
    ComPtr<CPdfDocument> Load(const std::string& name)
    {
        ComPtr<CPdfDocument> document = NewPdfDocument();
        EXPECT_TRUE(document);
        const HRESULT hr = document->Load(W(name).c_str(), false, 1);
        EXPECT_EQ(hr, S_FALSE) << name;
        return SUCCEEDED(hr) ? document : nullptr;
    }

    static std::string Value(CPdfDocument* document, int number, int generation = -1)
    {
        ComPtr<IPdfObject> object;
        if (!document || document->GetObject(number, object.Put(), generation) != S_FALSE || !object)
            return "<none>";
        return ValueOf(object.Get(), "Value");
    }

    static void SetValue(CPdfDocument* document, int number, const std::string& value)
    {
        ComPtr<IPdfObject> object;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(number, object.Put(), -1)));
        ASSERT_TRUE(SUCCEEDED(
            object->GetDictionary()->SetValueText("Value", value.c_str(), static_cast<int32_t>(value.size()), " ")));
        ASSERT_TRUE(SUCCEEDED(document->UpdateObject(object.Get())));
    }

    static void LoadEveryObject(CPdfDocument* document)
    {
        for (int32_t i = 0; i < document->GetObjectCount(); ++i) {
            ComPtr<IPdfObject> object;
            ASSERT_TRUE(SUCCEEDED(document->GetObjectByIndex(i, object.Put()))) << i;
        }
    }
};

// Unchanged pieces are their source bytes, also when every object was loaded (as the image
// pass does), so an untouched file comes out as it went in.
TEST_F(PdfDocumentSaveTest, UnchangedFileComesOutByteForByte)
{
    struct Case {
        const char* name;
        std::string text;
        bool loadAll;
    };
    for (const Case& c :
         {Case{"classic", ClassicFile().text, false}, Case{"classic, all loaded", ClassicFile().text, true},
          Case{"update", UpdatedFile().text, true}, Case{"object stream", ObjectStreamFile(true, true).text, true}}) {
        SCOPED_TRACE(c.name);
        auto document = LoadText(c.text);
        ASSERT_TRUE(document);
        if (c.loadAll)
            LoadEveryObject(document.Get());
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        EXPECT_EQ(ReadBytes(P("out.pdf")), c.text);
    }
}

// A changed object that grows moves every later piece; tables, /Prev and startxref follow,
// free entries stay free, and a generation above 0 keeps its header.
TEST_F(PdfDocumentSaveTest, GrownObjectMovesTablesPrevAndStartxref)
{
    const PdfText pdf = UpdatedFile();
    auto document = LoadText(pdf.text);
    ASSERT_TRUE(document);
    LoadEveryObject(document.Get());
    SetValue(document.Get(), 1, "(" + std::string(40, 'x') + ")");
    ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);

    const std::string out = ReadBytes(P("out.pdf"));
    EXPECT_NE(out.find("5 2 obj\n<</Value (five)>>"), std::string::npos);
    auto reread = Load("out.pdf");
    ASSERT_TRUE(reread);
    EXPECT_EQ(Value(reread.Get(), 1), "(" + std::string(40, 'x') + ")");
    EXPECT_EQ(Value(reread.Get(), 3), "(new)");
    EXPECT_EQ(Value(reread.Get(), 4), "<none>");
    EXPECT_EQ(Value(reread.Get(), 5, 2), "(five)");
    // Both tables were read again through the moved /Prev; /Size still covers every number.
    EXPECT_EQ(reread->Sections().size(), 2u);
    EXPECT_NE(out.find("/Size 6"), std::string::npos);
    EXPECT_NE(out.find("/Size 5"), std::string::npos);

    // A second save describes the same file.
    ASSERT_EQ(document->SaveToFile(W("again.pdf").c_str(), 1), S_OK);
    EXPECT_EQ(ReadBytes(P("again.pdf")), out);
}

// An older table still names the first copy of object 3, which lies inside the piece of object
// 2 (copied, or serialised with those bytes as its trailing text): that entry follows the bytes.
TEST_F(PdfDocumentSaveTest, OlderRevisionEntriesFollowTheBytesTheyName)
{
    for (const int changed : {1, 2}) {
        SCOPED_TRACE(changed);
        auto document = LoadText(UpdatedFile().text);
        ASSERT_TRUE(document);
        SetValue(document.Get(), changed, "(" + std::string(30, 'z') + ")");
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        const std::string out = ReadBytes(P("out.pdf"));
        auto reread = Load("out.pdf");
        ASSERT_TRUE(reread);
        ASSERT_EQ(reread->Sections().size(), 2u);
        IPdfXRefEntry* old = reread->Sections()[1]->GetEntries()->FindEntry(3, 0);
        ASSERT_TRUE(old);
        EXPECT_EQ(out.substr(static_cast<size_t>(old->GetPosition()), 24), "3 0 obj\n<</Value (old)>>");
    }
}

// Bytes the trailer model cannot place stand before "startxref": when the table has to move,
// its start cannot be rewritten, and the save fails instead of naming the wrong place.
TEST_F(PdfDocumentSaveTest, UnrewritableStartxrefFailsTheSave)
{
    PdfText pdf = ClassicFile();
    const size_t at = pdf.text.rfind("startxref");
    pdf.text.insert(at, std::string("\n% Null characters\n\0\0s\0\n\n", 25));
    auto document = LoadText(pdf.text);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->SaveToFile(W("same.pdf").c_str(), 1), S_OK);
    EXPECT_EQ(ReadBytes(P("same.pdf")), pdf.text);
    SetValue(document.Get(), 3, "(longer than before)");
    const testsupport::TraceCapture trace;
    EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), E_FAIL);
    const std::vector<std::string> lines = trace.Starting("CPdfDocument::SaveToFile failed at ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), "CPdfDocument::SaveToFile failed at checking the written file: 0x80004005\n");
    // The document still describes its source: a later save without the change works again.
    EXPECT_EQ(document->GetEntries()->FindEntry(3, 0)->GetPosition(), static_cast<INT64>(pdf.at[3]));
}

// A section whose "%%EOF" runs straight into the next object gets a line end.
TEST_F(PdfDocumentSaveTest, SectionFollowedByMoreBytesEndsItsLine)
{
    auto document = LoadText(UpdatedFile("").text);
    ASSERT_TRUE(document);
    SetValue(document.Get(), 2, "(changed)");
    ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
    const std::string out = ReadBytes(P("out.pdf"));
    EXPECT_NE(out.find("%%EOF\n3 0 obj"), std::string::npos);
    auto reread = Load("out.pdf");
    EXPECT_EQ(Value(reread.Get(), 2), "(changed)");
}

// The layout settles when a change makes positions cross a power of ten, up or down.
TEST_F(PdfDocumentSaveTest, PositionsCrossingADigitBoundarySettle)
{
    for (const int change : {+40, -40}) {
        SCOPED_TRACE(change);
        PdfText pdf;
        const std::string start(60, 'a');
        pdf.Object(1, "<</Type/Catalog/Pages 2 0 R/Value (" + start + ")>>");
        pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
        // Filler that puts the table just below or above 10000.
        const size_t fill = (change > 0 ? 9990 : 10010) - pdf.text.size() - 30;
        pdf.Object(3, "<</Value (" + std::string(fill, 'f') + ")>>");
        ClassicSection(pdf,
                       {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                       "/Size 4/Root 1 0 R");
        auto document = LoadText(pdf.text);
        ASSERT_TRUE(document);
        const std::string value = "(" + std::string(static_cast<size_t>(60 + change), 'b') + ")";
        SetValue(document.Get(), 1, value);
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        auto reread = Load("out.pdf");
        EXPECT_EQ(Value(reread.Get(), 1), value);
        EXPECT_EQ(Value(reread.Get(), 3).size(), fill + 2);
    }
}

// A changed member re-packs its object stream; a cross-reference stream that does not list
// itself is still written and found through startxref.
TEST_F(PdfDocumentSaveTest, ObjectStreamIsRepackedAndStreamSectionsAreAlwaysWritten)
{
    for (const bool listsItself : {true, false}) {
        SCOPED_TRACE(listsItself);
        auto document = LoadText(ObjectStreamFile(listsItself, true).text);
        ASSERT_TRUE(document);
        SetValue(document.Get(), 3, "(repacked and longer)");
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        auto reread = Load("out.pdf");
        ASSERT_TRUE(reread);
        EXPECT_EQ(Value(reread.Get(), 3), "(repacked and longer)");
        EXPECT_EQ(Value(reread.Get(), 6), "(direct)");
        ComPtr<IPdfObject> pages;
        ASSERT_TRUE(SUCCEEDED(reread->GetObject(2, pages.Put(), -1)));
        EXPECT_TRUE(pages->IsInObjectStream());
    }
}

// The linearization dictionary describes the old layout: it is left out, with the bytes up to
// its object copied as the header, also when its header is split over two lines.
TEST_F(PdfDocumentSaveTest, LinearizationDictionaryIsLeftOut)
{
    for (const char* headerBreak : {" ", "\n"}) {
        SCOPED_TRACE(*headerBreak == ' ' ? "one line" : "split header");
        PdfText pdf;
        const size_t header = pdf.text.size();
        pdf.at[4] = header;
        pdf.text += std::string("4 0") + headerBreak + "obj\n<</Linearized 1/L 999/O 1/E 1/N 1/T 1>>\nendobj\n";
        pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
        pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
        pdf.Object(3, "<</Value (x)>>");
        ClassicSection(pdf,
                       {{0, 0, 65535, 'f'},
                        {1, pdf.at[1], 0, 'n'},
                        {2, pdf.at[2], 0, 'n'},
                        {3, pdf.at[3], 0, 'n'},
                        {4, pdf.at[4], 0, 'n'}},
                       "/Size 5/Root 1 0 R");
        auto document = LoadText(pdf.text);
        ASSERT_TRUE(document);
        ASSERT_TRUE(document->GetLinearization());
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        const std::string out = ReadBytes(P("out.pdf"));
        EXPECT_EQ(out.substr(0, header + 7), pdf.text.substr(0, header) + "1 0 obj");
        EXPECT_EQ(out.find("Linearized"), std::string::npos);
        auto reread = Load("out.pdf");
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->GetObjectCount(), 3);
        EXPECT_EQ(reread->Sections().size(), 1u);
        EXPECT_EQ(Value(reread.Get(), 3), "(x)");
    }
}

// A hybrid file: the classic table's /XRefStm follows its stream to the new place.
TEST_F(PdfDocumentSaveTest, HybridStreamMovesWithXRefStm)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(5, ObjectStreamBody({{3, "<</Value (hidden)>>"}}));
    const size_t stream = StreamSection(pdf, 6, {{3, 2, 5, 0}}, "/Size 7", true, false);
    ClassicSection(pdf,
                   {{0, 0, 65535, 'f'},
                    {1, pdf.at[1], 0, 'n'},
                    {2, pdf.at[2], 0, 'n'},
                    {5, pdf.at[5], 0, 'n'},
                    {6, stream, 0, 'n'}},
                   "/Size 7/Root 1 0 R/XRefStm " + std::to_string(stream));
    auto document = LoadText(pdf.text);
    ASSERT_TRUE(document);
    SetValue(document.Get(), 1, "(" + std::string(25, 'y') + ")");
    ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
    auto reread = Load("out.pdf");
    ASSERT_TRUE(reread);
    EXPECT_EQ(Value(reread.Get(), 3), "(hidden)");
}

// Objects made in front of a section, in the file's own table or in a new section added at its
// end, are written and listed where they land.
TEST_F(PdfDocumentSaveTest, CreatedObjectsAndANewSectionAreWritten)
{
    for (const bool newSection : {false, true}) {
        SCOPED_TRACE(newSection ? "new section" : "file's own table");
        auto document = LoadText(ClassicFile().text);
        ASSERT_TRUE(document);
        ComPtr<IPdfXRef> section(document->Sections().front().Get());
        if (newSection) {
            ASSERT_EQ(document->AddXRefSection(section.Put()), S_OK);
        }
        ComPtr<IPdfObject> made;
        ASSERT_EQ(document->CreateObject(section.Get(), made.Put()), S_OK);
        ASSERT_TRUE(SUCCEEDED(made->GetDictionary()->SetValueText("Value", "(made)", 6, " ")));
        ASSERT_TRUE(SUCCEEDED(document->UpdateObject(made.Get())));
        ASSERT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), S_OK);
        auto reread = Load("out.pdf");
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->Sections().size(), newSection ? 2u : 1u);
        EXPECT_EQ(Value(reread.Get(), made->GetObjectNumber()), "(made)");
        EXPECT_EQ(Value(reread.Get(), 3), "(first)");
    }
}

TEST_F(PdfDocumentSaveTest, RefusalsWriteNothingAndKeepTheSource)
{
    const std::string source = ClassicFile().text;
    {
        SCOPED_TRACE("encrypted");
        auto document = LoadText(ClassicFile("/Encrypt<</Filter/Standard/V 1>>").text);
        EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), TRIMORA_E_PASSWORD_PROTECTED);
        EXPECT_FALSE(Exists(P("out.pdf")));
    }
    {
        SCOPED_TRACE("found by the recovery scan");
        auto document = LoadText("%PDF-1.4\n1 0 obj\n<</Type/Catalog>>\nendobj\nstartxref\n9999\n%%EOF\n");
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->IsReadOnly());
        EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), TRIMORA_E_UNKNOWN_FORMAT);
        EXPECT_FALSE(Exists(P("out.pdf")));
    }
    {
        // An update whose /Prev names itself fails the load; what was read is no document.
        SCOPED_TRACE("after a failed load");
        PdfText pdf = ClassicFile();
        pdf.Object(3, "<</Value (second)>>");
        const size_t update = pdf.text.size();
        ClassicSection(pdf, {{3, pdf.at[3], 0, 'n'}}, "/Size 4/Root 1 0 R/Prev " + std::to_string(update));
        auto document = LoadText(pdf.text, TRIMORA_E_UNKNOWN_FORMAT);
        EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), E_UNEXPECTED);
        EXPECT_FALSE(Exists(P("out.pdf")));
    }
    {
        SCOPED_TRACE("aborted");
        auto document = LoadText(source);
        AbortFlag cancel{1};
        document->SetAbortFlag(&cancel);
        EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), E_ABORT);
        EXPECT_FALSE(Exists(P("out.pdf")));
    }
    {
        SCOPED_TRACE("the source itself, by its name, a link and a hard link");
        auto document = LoadText(source);
        ASSERT_EQ(::symlink(P("in.pdf").c_str(), P("sym.pdf").c_str()), 0);
        ASSERT_EQ(::link(P("in.pdf").c_str(), P("hard.pdf").c_str()), 0);
        for (const char* name : {"in.pdf", "sym.pdf", "hard.pdf"})
            EXPECT_EQ(document->SaveToFile(W(name).c_str(), 1), E_INVALIDARG) << name;
        EXPECT_EQ(ReadBytes(P("in.pdf")), source);
    }
    {
        SCOPED_TRACE("unwritable place");
        auto document = LoadText(source);
        EXPECT_EQ(document->SaveToFile(W("missing/out.pdf").c_str(), 1), TRIMORA_E_FILE_WRITE);
        EXPECT_EQ(document->SaveToFile(nullptr, 1), E_INVALIDARG);
    }
}

}  // namespace
