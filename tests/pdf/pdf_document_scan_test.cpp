/*
 * Builds small PDFs in memory, loads them through the fixture and checks what the document finds
 * when it walks the bytes for objects instead of relying on cross-reference tables. The PdfText
 * builder notes in "at" where each object begins, so entry positions and sizes can be compared
 * with the text itself. Some tests cover a full load and look at entries, values and the read-only
 * state. Others call ReadObjectAt for one piece, or ScanObjects to repeat the walk on a loaded
 * document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "support/temp_folder.h"
#include "trimora/result_codes.h"

namespace {

using testsupport::WriteBytes;
using namespace pdftest;

class PdfDocumentScanTest : public PdfFileTest {
protected:
    static std::string Value(CPdfDocument* document, int number, const char* key)
    {
        ComPtr<IPdfObject> object;
        EXPECT_TRUE(SUCCEEDED(document->GetObject(number, object.Put(), -1))) << number;
        return ValueOf(object.Get(), key);
    }
};

// Objects 1 to 3 of the classic test file, without any cross-reference data.
PdfText ThreeObjects()
{
    // The text ends with object 3's own line end, so text.size() minus at(3) is that object's full
    // size, and a test can append any tail directly behind it.
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(3, "<</Value (first)>>");
    return pdf;
}

TEST_F(PdfDocumentScanTest, BrokenCrossReferenceDataIsScannedAndTheDocumentIsReadOnly)
{
    const PdfText objects = ThreeObjects();
    // The entries are well formed, 20 bytes each with the line end; it is the startxref of 999999
    // in the first case that keeps the table from being reached.
    const std::string table =
        "xref\n0 4\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000060 00000 n\r\n"
        "0000000106 00000 n\r\n";
    struct Case {
        const char* name;
        std::string tail;
    };
    // The last case has a correct startxref: the tail begins at objects.text.size(), exactly where
    // "xref" stands. The table can be read but names no object in use, and that alone must lead to
    // the scan.
    for (const Case& c : {
             Case{"startxref past the end, trailer naming the same place",
                  table + "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n999999\n%%EOF\n"},
             Case{"startxref inside an object, no trailer", "startxref\n20\n%%EOF\n"},
             Case{"neither startxref nor trailer", ""},
             Case{"a table of free entries only", "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<</Size 1>>\nstartxref\n" +
                                                      std::to_string(objects.text.size()) + "\n%%EOF\n"},
         }) {
        SCOPED_TRACE(c.name);
        auto document = LoadText(objects.text + c.tail, S_FALSE);
        EXPECT_TRUE(document->IsReadOnly());
        EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Value(document.Get(), 3, "Value"), "(first)");
        // Each entry covers its object from the header through "endobj" and its line end.
        IPdfXRefEntryCollection* entries = document->GetEntries();
        ASSERT_EQ(entries->GetCount(), 3);
        EXPECT_EQ(entries->GetItem(0)->GetPosition(), static_cast<INT64>(objects.at.at(1)));
        EXPECT_EQ(entries->GetItem(0)->GetSize(), static_cast<INT64>(objects.at.at(2) - objects.at.at(1)));
        EXPECT_EQ(entries->GetItem(2)->GetSize(), static_cast<INT64>(objects.text.size() - objects.at.at(3)));
    }
    // An intact file gives the same S_FALSE from the load, so only IsReadOnly tells a scanned
    // document from an ordinary one.
    EXPECT_FALSE(LoadText(ClassicFile().text, S_FALSE)->IsReadOnly());
}

// The walk passes over tables, trailers and comments, and a later definition wins.
TEST_F(PdfDocumentScanTest, UpdatesAreWalkedAndTheLaterDefinitionWins)
{
    PdfText pdf = ClassicFile();
    pdf.text += "% an update follows\n";
    pdf.Object(3, "<</Value (second)>>");
    // Objects 4 to 6 are values other than dictionaries. The ">>" and "]" inside strings must not
    // close anything: object 5 is one array that ends at its last bracket.
    pdf.Object(4, "(a string >> with a bracket) ");
    pdf.Object(5, "[1 2 (]) 3]");
    pdf.Object(6, "12");
    pdf.text += "trailer\n<</Size 7/Root 1 0 R/Prev 99999>>\nstartxref\n99999\n%%EOF\n";
    auto document = LoadText(pdf.text, S_FALSE);
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Value(document.Get(), 3, "Value"), "(second)");
    // Adding object 3 again overwrote pdf.at[3], so this expects the offset of the second copy.
    IPdfXRefEntry* three = document->GetEntries()->FindEntry(3, 0);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetPosition(), static_cast<INT64>(pdf.at.at(3)));
}

// A stream whose data holds "endobj" is stepped over by its direct /Length.
TEST_F(PdfDocumentScanTest, StreamDataIsSteppedOverByItsDirectLength)
{
    PdfText pdf;
    // These 18 bytes hold both an "endobj" and the header of an object 9. A plain search for
    // "endobj" would cut object 1 short; the expected list of 1 and 2 shows that neither was taken
    // as real.
    const std::string data = "q endobj 9 0 obj Q";
    pdf.Object(1, "<</Length " + std::to_string(data.size()) + ">>stream\r\n" + data + "\r\nendstream");
    pdf.Object(2, "<</Value (after)>>");
    auto document = LoadText(pdf.text, S_FALSE);
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Value(document.Get(), 2, "Value"), "(after)");
}

// An object stream is expanded by its own class: its members get entries, and a later direct
// definition of a member replaces the packed one. The cross-reference stream lists only
// packed objects, which nothing could read.
TEST_F(PdfDocumentScanTest, ObjectStreamMembersFoundByTheScanAreReadable)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(5, ObjectStreamBody(
                      {{2, "<</Type/Pages/Kids[]/Count 0>>"}, {3, "<</Value (packed)>>"}, {4, "<</Value (old)>>"}}));
    // Each entry gives the object number, type 2 for a packed object, the containing stream 5 and
    // the index in it. Stream 5 has no entry of its own, so these three lead nowhere without the
    // scan.
    StreamSection(pdf, 8, {{2, 2, 5, 0}, {3, 2, 5, 1}, {4, 2, 5, 2}}, "/Size 9/Root 1 0 R", false, true);
    pdf.Object(4, "<</Value (direct)>>");
    auto document = LoadText(pdf.text, S_FALSE);
    EXPECT_TRUE(document->IsReadOnly());
    // Directly found objects come first in file order (1, 5, 8, 4), then the members of stream 5.
    // Member 4 is not listed again, because its direct definition already holds the number.
    EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1, 5, 8, 4, 2, 3}));

    ComPtr<IPdfObject> packed;
    EXPECT_EQ(document->GetObject(3, packed.Put(), -1), S_OK);  // listed by the scan
    ASSERT_TRUE(packed);
    EXPECT_TRUE(packed->IsInObjectStream());
    EXPECT_EQ(packed->GetObjectStreamNumber(), 5);
    EXPECT_EQ(ValueOf(packed.Get(), "Value"), "(packed)");

    ComPtr<IPdfObject> four;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(4, four.Put(), -1)));
    EXPECT_FALSE(four->IsInObjectStream());
    EXPECT_EQ(ValueOf(four.Get(), "Value"), "(direct)");
}

TEST_F(PdfDocumentScanTest, ObjOnlyAfterTheFirst4096BytesFindsNothing)
{
    for (const size_t padding : {size_t{3000}, size_t{5000}}) {
        SCOPED_TRACE(padding);
        PdfText pdf;
        pdf.text += "%" + std::string(padding, 'x') + "\n";
        pdf.Object(1, "<</Value (late)>>");
        // The first "obj" must begin within the leading 4096 bytes. With 3000 filler bytes it
        // does; with 5000 the load fails, leaving a document that is read-only and has no objects.
        const bool found = padding < 4096;
        auto document = LoadText(pdf.text, found ? S_FALSE : TRIMORA_E_UNKNOWN_FORMAT);
        EXPECT_TRUE(document->IsReadOnly());
        EXPECT_EQ(document->GetObjectCount(), found ? 1 : 0);
    }
}

// The walk ends at the first piece it cannot read; what came before stays readable.
TEST_F(PdfDocumentScanTest, AnUnreadableObjectEndsTheScan)
{
    const PdfText three = ThreeObjects();
    // head ends just before object 2 and third is an intact object 3. Except for the text cut
    // before "endobj", every case puts third behind the damage, so a walk that skipped ahead and
    // resumed would list 3 as well.
    const std::string head = three.text.substr(0, three.at.at(2));
    const std::string third = three.text.substr(three.at.at(3));
    struct Case {
        const char* name;
        std::string text;
    };
    // The /Length of 9223372036854775807 is the largest signed 64-bit value: adding it to a file
    // position would overflow, so it tests more than the 500 does. The 2000 blanks and the
    // 5000-byte string exceed the limits of 1024 and 4096 bytes.
    for (const Case& c : {
             Case{"cut inside a dictionary", three.text.substr(0, three.at.at(2) + 14) + third},
             Case{"cut before endobj", three.text.substr(0, three.at.at(3) - 4)},
             Case{"stream data past the end",
                  head + "2 0 obj\n<</Length 500>>stream\nabc\nendstream\nendobj\n" + third},
             Case{"a /Length far past the end",
                  head + "2 0 obj\n<</Length 9223372036854775807>>stream\nabc\nendstream\nendobj\n" + third},
             Case{"no endobj within 1024 bytes",
                  head + "2 0 obj\n<<>>\n" + std::string(2000, ' ') + "endobj\n" + third},
             Case{"a header without obj", head + "2 0 R\n<<>>\nendobj\n" + third},
             Case{"object number 0", head + "0 0 obj\n<<>>\nendobj\n" + third},
             Case{"a value longer than 4096 bytes",
                  head + "2 0 obj\n<</Value (" + std::string(5000, 'x') + ")>>\nendobj\n" + third},
         }) {
        SCOPED_TRACE(c.name);
        auto document = LoadText(c.text, S_FALSE);
        EXPECT_EQ(NumbersByIndex(document.Get()), (std::vector<int>{1}));
    }
}

TEST_F(PdfDocumentScanTest, ReadObjectAtNamesEachPiece)
{
    PdfText pdf = ClassicFile();
    // Taken before the extra lines are added, so that they lie behind the table's own "%%EOF"
    // line.
    const size_t table = TableStart(pdf.text);
    pdf.text += "\n\n% end\n";
    auto document = LoadText(pdf.text, S_FALSE);

    CPdfDocument::ScannedPiece piece;
    ASSERT_EQ(document->ReadObjectAt(static_cast<INT64>(pdf.at.at(2)), piece), S_OK);
    EXPECT_TRUE(piece.isObject);
    EXPECT_EQ(piece.number, 2);
    EXPECT_EQ(piece.start, static_cast<INT64>(pdf.at.at(2)));
    EXPECT_EQ(piece.size, static_cast<INT64>(pdf.at.at(3) - pdf.at.at(2)));

    // Blanks before a piece are skipped; a table runs through "%%EOF" and its line end.
    ASSERT_EQ(document->ReadObjectAt(static_cast<INT64>(table - 1), piece), S_OK);
    EXPECT_FALSE(piece.isObject);
    EXPECT_EQ(piece.start, static_cast<INT64>(table));
    EXPECT_EQ(piece.start + piece.size, static_cast<INT64>(pdf.text.rfind("%%EOF") + 6));

    // The added text is 8 bytes long, so 6 bytes from the end is the "%" of the comment. A comment
    // gives S_FALSE, being neither an object nor a table, while the offset just past the last byte
    // gives the end-of-file code.
    EXPECT_EQ(document->ReadObjectAt(static_cast<INT64>(pdf.text.size() - 6), piece), S_FALSE);
    EXPECT_EQ(document->ReadObjectAt(static_cast<INT64>(pdf.text.size()), piece), TRIMORA_S_END_OF_FILE);
    EXPECT_EQ(document->ReadObjectAt(static_cast<INT64>(pdf.at.at(2) + 2), piece), E_FAIL);  // mid-header
}

TEST_F(PdfDocumentScanTest, AbortIsPolledBetweenObjects)
{
    const std::string text = ThreeObjects().text;
    {
        // Done by hand instead of with LoadText, because the flag has to be set before Load
        // begins.
        WriteBytes(P("in.pdf"), text);
        auto document = NewPdfDocument();
        AbortFlag cancel{1};
        document->SetAbortFlag(&cancel);
        EXPECT_EQ(document->Load(W("in.pdf").c_str(), false, 1), E_ABORT);
    }
    auto document = LoadText(text, S_FALSE);
    AbortFlag cancel{1};
    document->SetAbortFlag(&cancel);
    EXPECT_EQ(document->ScanObjects(), E_ABORT);
    // The load had found three objects; an aborted rescan leaves none of them, rather than the old
    // list or part of a new one.
    EXPECT_EQ(document->GetObjectCount(), 0);
    cancel.store(0);
    // The document reads the same flag again, so clearing it is enough. The count returns to 3,
    // not 6: a rescan replaces the entries.
    EXPECT_EQ(document->ScanObjects(), S_OK);
    EXPECT_EQ(document->GetObjectCount(), 3);
}

}  // namespace
