/*
 * Tests a single PDF object: how its text is cut into header, value, stream data and closing
 * words, and how it is written back. ObjectOver parses a text at offset 100, Written gives the
 * text the object would be saved as, and Decoded gives its stream data after the filters. An
 * unchanged object returns its source bytes, while a modified one is written anew with a uniform
 * layout, so tests mark an object as modified to reach the second path. The object refers to the
 * bytes of its HeapText, which therefore has to outlive it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/pdf/pdf_object.h"
#include "pdf/support/fake_document.h"
#include "pdf/support/stream_text.h"

using namespace pdftest;

namespace {

// A document whose line end can be chosen (also an empty one).
class LineEndDocument final : public FakeDocument {
public:
    // Tests set this before the object is written. The pointer from GetLineEnd stays valid only
    // until the string changes.
    std::string lineEnd = "\r\n";
    const char* GetLineEnd() override { return lineEnd.c_str(); }
    UINT GetLineEndLength() override { return static_cast<UINT>(lineEnd.size()); }
};

// Adopt takes over the reference that NewObject returns, so no further one is added.
ComPtr<LineEndDocument> MakeLineEndDocument() { return ComPtr<LineEndDocument>::Adopt(NewObject<LineEndDocument>()); }

ComPtr<IPdfObject> ObjectOver(const HeapText& text, IPdfDocument* document)
{
    ComPtr<IPdfObject> object;
    EXPECT_EQ(NewPdfObject(document, object), S_OK);
    // The owner holds a reference to the bytes and no copy, so the caller's text must live as long
    // as the returned object.
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    EXPECT_EQ(object->SetText(100, text.begin(), text.size(), owner.Get(), true), S_OK);
    return object;
}

std::string Written(IPdfObject* object)
{
    ComPtr<IMemoryData> data;
    EXPECT_EQ(object->GetTextData(data.Put()), S_OK);
    return TextOf(data.Get());
}

std::string Decoded(IPdfObject* object)
{
    ComPtr<IMemoryData> data;
    // Gives a fixed word on failure, so that ExpectStableRewrite can compare objects before and
    // after even when they have no stream to decode.
    if (FAILED(object->CopyStreamData(data.Put(), nullptr)))
        return "<failed>";
    return TextOf(data.Get());
}

std::string Value(IPdfObject* object) { return TextOf(object->GetValuePart()); }

// Forces a re-serialisation and cuts the result again: same number, generation, value (with
// /Length brought in line with the data) and decoded stream.
void ExpectStableRewrite(std::string_view source, IPdfDocument* document)
{
    const HeapText text(source);
    ComPtr<IPdfObject> object = ObjectOver(text, document);
    const int number = object->GetObjectNumber();
    const int generation = object->GetGeneration();
    // Taken before the rewrite, because the data must survive it unchanged.
    const std::string decoded = Decoded(object.Get());
    // A null buffer with size 0 makes the object rebuild its text without copying it out.
    ASSERT_EQ(object->WriteText(nullptr, 0), S_OK) << source;
    EXPECT_EQ(object->GetObjectNumber(), number) << source;
    EXPECT_EQ(Decoded(object.Get()), decoded) << source;
    // Taken after the rewrite, since a wrong /Length is corrected there: the sample with /Length
    // 100 holds just the 5 bytes of "hello".
    const std::string value = Value(object.Get());
    // Declared before again, which reads these bytes.
    const HeapText rewritten(Written(object.Get()));
    ComPtr<IPdfObject> again = ObjectOver(rewritten, document);
    EXPECT_EQ(again->GetObjectNumber(), number) << source;
    EXPECT_EQ(again->GetGeneration(), generation) << source;
    EXPECT_EQ(Value(again.Get()), value) << source;
    EXPECT_EQ(Decoded(again.Get()), decoded) << source;
}

// Covers values without a stream, an empty stream, a /Length that is too large, one given by
// reference, delimiters inside strings, and different line ends. In the sample with 9 0 R the word
// endstream occurs twice, so where the data ends depends on the length.
const char* const kSamples[] = {
    "5 0 obj 1234 endobj",
    "7 0 obj /DeviceRGB endobj\r\n",
    "1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\r\n\r\n",
    "12 3 obj\r\n<</Length 5>>\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n",
    "3 0 obj <</Length 0>>\nstream\nendstream\nendobj\n",
    "4 0 obj <</Length 100>>\nstream\nhello\nendstream\nendobj\n",
    "6 0 obj <</Length 9 0 R>>\nstream\nab\nendstream\ncd\nendstream\nendobj\n",
    "8 0 obj (a>>b[\\)) endobj",
    "9 0 obj [1 2 (x]) <</A 1>>]\rendobj\r",
};

TEST(PdfObject, UnmodifiedObjectsWriteTheirSourceBytes)
{
    auto document = MakeLineEndDocument();
    // Differs from the line ends in several samples, so an object that was rewritten without need
    // would not match its source.
    document->lineEnd = "\n";
    for (const char* sample : kSamples) {
        const HeapText text(sample);
        ComPtr<IPdfObject> object = ObjectOver(text, document.Get());
        EXPECT_FALSE(object->IsModified());
        EXPECT_EQ(Written(object.Get()), sample);
        EXPECT_EQ(object->GetTextLength(), text.bytes.size());
    }
}

TEST(PdfObject, ForcedRewriteCutsAgainToTheSamePieces)
{
    auto document = MakeLineEndDocument();
    // Resolves the /Length 9 0 R of object 6 to 2, so its data is "ab" and ends at the first
    // endstream.
    document->Add(9, "2");
    for (const char* sample : kSamples)
        ExpectStableRewrite(sample, document.Get());
}

TEST(PdfObject, PiecesOfAStream)
{
    const HeapText text("12 3 obj\r\n<</Length 5>>\r\nstream\r\nhello\r\nendstream\r\nendobj\r\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    EXPECT_EQ(object->GetObjectNumber(), 12);
    EXPECT_EQ(object->GetGeneration(), 3);
    EXPECT_STREQ(object->GetHeaderKeyword(), "obj");
    EXPECT_STREQ(object->GetKeyword(), "stream");
    EXPECT_EQ(object->GetStreamSize(), 5u);
    // The tail starts at the word endstream; the line end between the data and that word belongs
    // to neither.
    EXPECT_STREQ(object->GetTailText(), "endstream\r\nendobj\r\n");
    EXPECT_EQ(object->GetTrailingData(), nullptr);
    ASSERT_NE(object->GetDictionary(), nullptr);
    // The value starts after "12 3 obj" and its line end, 8 + 2 = 10 bytes into a text that lies
    // at offset 100.
    EXPECT_EQ(object->GetValuePart()->GetOffset(), 100 + 10);
    ComPtr<IMemoryData> reference;
    ASSERT_EQ(object->GetReferenceText(reference.Put()), S_OK);
    EXPECT_EQ(TextOf(reference.Get()), "12 3 R");
}

// A modified object keeps its generation in the header.
TEST(PdfObject, ModifiedHeaderKeepsTheGeneration)
{
    const HeapText text("12 3 obj <</A 1>> endobj\r\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    ASSERT_EQ(object->GetDictionary()->SetInteger("A", 2, " "), S_FALSE);
    EXPECT_TRUE(object->IsModified());
    // The parts are now separated by CR LF, which is used when there is no document, where the
    // source had blanks. The line end after endobj is carried over from the source.
    EXPECT_EQ(Written(object.Get()), "12 3 obj\r\n<</A 2>>\r\nendobj\r\n");
}

// A dictionary object gets no /Length, and loses none (an encryption dictionary's /Length).
TEST(PdfObject, LengthOnlyForStreams)
{
    const HeapText text("2 0 obj <</Filter /Standard /Length 128>> endobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    object->SetModified(true);
    ASSERT_EQ(object->WriteText(nullptr, 0), S_OK);
    EXPECT_EQ(Value(object.Get()), "<</Filter /Standard /Length 128>>");
    // No stream keyword was added either, which is what keeps /Length out of the rewrite.
    EXPECT_EQ(object->GetKeyword(), nullptr);
}

TEST(PdfObject, EmptyStreamKeepsLengthZeroAndItsClosingWords)
{
    const HeapText text("3 0 obj <</Length 0>>\r\nstream\r\nendstream\r\nendobj\r\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    object->SetModified(true);
    const std::string written = Written(object.Get());
    // Empty data gets no line end of its own, so endstream follows directly on the line after
    // stream. An extra one would read as data that /Length 0 does not count.
    EXPECT_EQ(written, "3 0 obj\r\n<</Length 0>>\r\nstream\r\nendstream\r\nendobj\r\n");
}

// An empty document line end is never used: objects would glue their tokens together.
TEST(PdfObject, EmptyLineEndFallsBackToCrLf)
{
    auto document = MakeLineEndDocument();
    document->lineEnd = "";
    const HeapText text("5 0 obj 1234 endobj");
    ComPtr<IPdfObject> object = ObjectOver(text, document.Get());
    object->SetModified(true);
    // With an empty separator the header and the value would run together as "obj1234". The source
    // had no line end after endobj, and none is added.
    EXPECT_EQ(Written(object.Get()), "5 0 obj\r\n1234\r\nendobj");
}

TEST(PdfObject, HeaderWithoutKeywordIsWrittenWithObj)
{
    // The number and generation are read although the word obj is missing, and the value still
    // starts at the dictionary.
    const HeapText text("6 0 <</A 1>> endobj");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    EXPECT_EQ(object->GetHeaderKeyword(), nullptr);
    object->SetModified(true);
    EXPECT_EQ(Written(object.Get()), "6 0 obj\r\n<</A 1>>\r\nendobj");
}

// CopyText never writes past the size it is given.
TEST(PdfObject, CopyTextIsBoundedBySize)
{
    const HeapText text("12 0 obj <</Length 5>>\nstream\nhello\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    object->SetModified(true);
    // Measured after SetModified, so this is the length of the rewritten text, not of the source.
    const UINT full = object->GetTextLength();
    for (UINT size = 0; size <= full; ++size) {
        // The extra byte gives data() a real address for size 0 too.
        std::vector<char> buffer(size + 1);
        // Starts at a value that the call has to overwrite, also when it copies nothing.
        UINT written = 99;
        // A text cut short by the size is still S_OK, so a caller has to compare the size with
        // GetTextLength to notice it.
        EXPECT_EQ(object->CopyText(buffer.data(), size, &written), S_OK);
        EXPECT_EQ(written, size);
    }
}

TEST(PdfObject, InitEmpty)
{
    ComPtr<IPdfObject> object;
    ASSERT_EQ(NewPdfObject(nullptr, object), S_OK);
    ASSERT_EQ(object->InitEmpty(), S_OK);
    EXPECT_EQ(object->GetObjectNumber(), 0);
    // A fresh object counts as unmodified although it was not read from a text.
    EXPECT_FALSE(object->IsModified());
    // The closing "endobj" with its line end makes up 8 of these 23 bytes.
    EXPECT_EQ(object->GetTextLength(), 23u);
    EXPECT_STREQ(object->GetTailText(), "endobj\r\n");
}

TEST(PdfObject, DecodesFlateAndCopiesRawData)
{
    const std::string deflated = Deflated("decoded bytes");
    const HeapText text("4 0 obj <</Filter /FlateDecode /Length " + std::to_string(deflated.size()) + ">>\nstream\n" +
                        deflated + "\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    EXPECT_EQ(Decoded(object.Get()), "decoded bytes");
    char small[4] = {};
    UINT decodedSize = 0;
    // Copies what fits, 4 bytes, but reports the full decoded size of 13, so a caller can allocate
    // and ask again. This differs from CopyText, which reports the bytes written.
    EXPECT_EQ(object->GetStreamData(small, sizeof small, &decodedSize), S_OK);
    EXPECT_EQ(decodedSize, 13u);
    EXPECT_EQ(std::string(small, 4), "deco");

    const HeapText plain("5 0 obj <</Length 3>>\nstream\nabc\nendstream\nendobj\n");
    ComPtr<IPdfObject> raw = ObjectOver(plain, nullptr);
    ComPtr<IMemoryData> copy;
    ASSERT_EQ(raw->CopyStreamData(copy.Put(), nullptr), S_OK);
    // Even without a filter the result is a separate copy, not a view of the object's own bytes.
    EXPECT_NE(copy->GetConstData(), static_cast<const void*>(raw->GetStreamPointer()));
    EXPECT_EQ(TextOf(copy.Get()), "abc");
}

TEST(PdfObject, UndecodableStreamIsUnknownFormat)
{
    const HeapText text("4 0 obj <</Filter /FlateDecode /Length 4>>\nstream\nnope\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    ComPtr<IMemoryData> out;
    // Set to a value other than 0 so that the check below proves the reset on failure.
    UINT size = 7;
    EXPECT_EQ(object->CopyStreamData(out.Put(), &size), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_FALSE(out);
    EXPECT_EQ(size, 0u);
}

TEST(PdfObject, SetStreamDataUnderFlateDropsThePredictor)
{
    const HeapText text(
        "7 0 obj <</Filter /FlateDecode /DecodeParms <</Predictor 15 /Columns 3>> /Length 3>>\n"
        "stream\nxyz\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    // The new data is compressed without a predictor, so the old parameters have to go. With
    // /Predictor 15 and /Columns 3 a reader would take rows of 1 + 3 bytes and treat the "f" of
    // "four" as a row tag.
    ASSERT_EQ(object->SetStreamData("four", 4, "stream"), S_OK);
    EXPECT_TRUE(object->IsModified());
    IPdfDictionary* dictionary = object->GetDictionary();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->HasKey("DecodeParms"), S_FALSE);
    // /Length has to follow the compressed size, not the 4 bytes passed in.
    EXPECT_EQ(dictionary->GetInteger("Length", -1, nullptr, nullptr, 0), object->GetStreamSize());
    EXPECT_EQ(Decoded(object.Get()), "four");
    const std::string written = Written(object.Get());
    EXPECT_NE(written.find("\r\nendstream\r\nendobj\r\n"), std::string::npos);
    // The written text cuts again to the same data.
    const HeapText again(written);
    EXPECT_EQ(Decoded(ObjectOver(again, nullptr).Get()), "four");
}

TEST(PdfObject, SetStreamDataUnderAscii85AndFlateStoresFlateOnly)
{
    const HeapText text(
        "7 0 obj <</Filter [/ASCII85Decode /FlateDecode] /Length 3>>\nstream\nxyz\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    // A size of -1 takes the text up to its terminating zero. The ASCII85 step is not applied
    // again, so the filter array has to shrink to the one name, or decoding would fail.
    ASSERT_EQ(object->SetStreamData("new data", -1, "stream"), S_OK);
    EXPECT_EQ(object->GetDictionary()->IsNameValue("Filter", "FlateDecode", nullptr), S_OK);
    EXPECT_EQ(Decoded(object.Get()), "new data");
}

TEST(PdfObject, SetStreamDataUnderDctStoresTheBytes)
{
    const HeapText text("7 0 obj <</Filter /DCTDecode /Length 3>>\nstream\nxyz\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    // The bytes are stored as given, since the caller passes data that is already in the format of
    // the filter. ReadStreamBytes then returns them without decoding.
    ASSERT_EQ(object->SetStreamData("\xFF\xD8\xFF\xD9", 4, "stream"), S_OK);
    char raw[4];
    UINT read = 0;
    EXPECT_EQ(object->ReadStreamBytes(raw, 4, &read), S_OK);
    EXPECT_EQ(std::string(raw, read), "\xFF\xD8\xFF\xD9");
    EXPECT_EQ(object->GetDictionary()->GetInteger("Length", -1, nullptr, nullptr, 0), 4);
}

TEST(PdfObject, SetStreamDataNeedsADictionary)
{
    const HeapText text("7 0 obj [1 2] endobj");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    // There is no dictionary to hold /Length, so the call is refused before anything changes, and
    // the object still writes its source bytes.
    EXPECT_EQ(object->SetStreamData("x", 1, "stream"), E_FAIL);
    EXPECT_FALSE(object->IsModified());
    EXPECT_EQ(Written(object.Get()), "7 0 obj [1 2] endobj");
}

TEST(PdfObject, IntegerValues)
{
    const HeapText text("trailer\r\n<</Size 5>>\r\nstartxref\r\n1234\r\n%%EOF\r\n");
    ComPtr<IPdfObject> trailer = ObjectOver(text, nullptr);
    int32_t consumed = 0;
    // The number is the one after startxref, not the /Size in the dictionary. The -1 is the
    // default for a missing number, and consumed counts the 4 digits.
    EXPECT_EQ(trailer->GetIntegerValue(-1, &consumed), 1234);
    EXPECT_EQ(consumed, 4);

    const HeapText text2("7 0 obj <</Length 3>>\nstream\nxyz\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text2, nullptr);
    ASSERT_EQ(object->SetIntegerValue(255, 16, "stream"), S_OK);
    // Base 16 is written in lower case and without a prefix.
    EXPECT_EQ(Decoded(object.Get()), "ff");
    ASSERT_EQ(object->SetIntegerValue(-5, 10, "stream"), S_OK);
    EXPECT_EQ(Decoded(object.Get()), "-5");
    // The value is read back from the stream data. The default of 0 differs from -5, so a failed
    // read can't pass.
    EXPECT_EQ(object->GetIntegerValue(0, nullptr), -5);
}

// A /Length that refers to the object itself, or into a cycle, ends in the "endstream" search.
TEST(PdfObject, SelfReferencingLengthIsSearched)
{
    auto document = MakeLineEndDocument();
    const HeapText text("6 0 obj <</Length 6 0 R>>\nstream\nhello\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, document.Get());
    // The whole text was taken in, so the search found the end of the data and the closing words
    // after it.
    EXPECT_EQ(object->GetTextLength(), text.bytes.size());
    char raw[8];
    UINT read = 0;
    // The buffer is larger than the data, so the count in read has to come from the search: 5
    // bytes, without the line end before endstream.
    object->ReadStreamBytes(raw, sizeof raw, &read);
    EXPECT_EQ(std::string(raw, read), "hello");
}

TEST(PdfObject, SetStreamDataFromFileFailsForAMissingFile)
{
    const HeapText text("7 0 obj <</Length 3>>\nstream\nxyz\nendstream\nendobj\n");
    ComPtr<IPdfObject> object = ObjectOver(text, nullptr);
    EXPECT_EQ(object->SetStreamDataFromFile("/nonexistent/dir/file.bin", "stream"), TRIMORA_E_FILE_WRITE);
    // The file is tried before the object is touched, so a failure leaves the old data in place.
    EXPECT_FALSE(object->IsModified());
}

}  // namespace
