/*
 * Tests reading, selecting from and rebuilding PDF object streams, which hold many small objects
 * behind a header of number and offset pairs. Pack and StreamObjectText build the text of such a
 * stream, StreamFixture parses it as object 5, and Read lists the members as pairs that compare
 * directly with the input. BuildFrom replaces the stored data, so rebuild tests usually read
 * twice: once from the changed object, and once through ReadWritten from the text it would be
 * saved as. Damaged or hostile input has to end in a result code, with no collection handed out on
 * failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pdf/pdf_filters.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_object_stream.h"
#include "engine/pdf/pdf_part_collection.h"
#include "pdf/support/fake_document.h"
#include "pdf/support/stream_text.h"
#include "trimora/result_codes.h"

using namespace pdftest;

namespace {

using Members = std::vector<std::pair<int, std::string>>;

// Decoded object-stream data: the header pairs, then each text and a line end.
struct Packed {
    std::string data;
    // Size of the header in bytes, which is the value /First needs.
    int first = 0;
};

// Offsets count from the start of the body, not of the data. For kThree the texts are 8, 11 and 6
// bytes plus a line end each, so the header is "10 0", "11 9", "12 21" on three lines. That is 5 +
// 5 + 6 = 16 bytes, so first is 16.
Packed Pack(const Members& members)
{
    std::string header;
    std::string body;
    for (const auto& [number, text] : members) {
        header += std::to_string(number) + " " + std::to_string(body.size()) + "\n";
        body += text + "\n";
    }
    return {header + body, static_cast<int>(header.size())};
}

// The text of object 5, an object stream whose dictionary entries (besides /Type, /Length
// and /Filter) are extra and whose stored bytes are stored.
std::string StreamObjectText(std::string_view extra, std::string_view filter, std::string_view stored)
{
    // /Length counts the stored bytes, after any compression, and an empty filter leaves /Filter
    // out altogether, which some tests rely on for uncompressed data.
    std::string dict = "<</Type /ObjStm " + std::string(extra);
    if (!filter.empty())
        dict += " /Filter " + std::string(filter);
    dict += " /Length " + std::to_string(stored.size()) + ">>";
    return "5 0 obj\r\n" + dict + "\r\nstream\r\n" + std::string(stored) + "\r\nendstream\r\nendobj\r\n";
}

std::string Counts(int n, int first) { return "/N " + std::to_string(n) + " /First " + std::to_string(first); }

std::string FlateStreamText(const Members& members)
{
    const Packed packed = Pack(members);
    return StreamObjectText(Counts(static_cast<int>(members.size()), packed.first), "/FlateDecode",
                            Deflated(packed.data));
}

// Keeps the text alive as long as the object.
struct StreamFixture {
    explicit StreamFixture(std::string source) : text(std::move(source))
    {
        document = MakeDocument();
        // The object refers to the bytes of the text member, not to those of the source argument,
        // which was moved from.
        ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
        ComPtr<IPdfObject> object;
        EXPECT_EQ(CreateObjectFromText(object.Put(), document.Get(), 0, text.begin(), text.size(), owner.Get(), 1),
                  S_OK);
        // Expectations don't end a constructor, so a failed creation is caught here before the
        // query, and a text that is not an object stream is reported by the check on stream.
        if (object)
            object->QueryInterface(IID_IPdfStreamObject, stream.PutVoid());
        EXPECT_TRUE(stream);
    }
    // Gives access to GetMember and IsDataDamaged on the class. The cast relies on the factory
    // making a CPdfStreamObject for this interface.
    CPdfStreamObject* Class() { return static_cast<CPdfStreamObject*>(stream.Get()); }

    // Members are destroyed in reverse order, so stream goes first and the bytes it refers to go
    // last. Keep text declared before stream.
    HeapText text;
    ComPtr<FakeDocument> document;
    ComPtr<IPdfStreamObject> stream;
};

std::string ValueText(IPdfObject* object) { return object ? TextOf(object->GetValuePart()) : "<none>"; }

// Number and value of every member, or the failure.
Members Read(IPdfStreamObject* stream, HRESULT expected = S_OK)
{
    ComPtr<IPdfPartCollection> objects;
    // The expected code can be S_FALSE, which still delivers the members of data that was damaged
    // but readable.
    EXPECT_EQ(stream->GetObjects(objects.Put()), expected);
    Members read;
    if (!objects)
        return read;
    for (int32_t i = 0; i < objects->GetCount(); ++i) {
        IPdfObject* member = objects->GetObjectAt(i);
        // 5 is the object number that StreamObjectText writes into the header. The index has to
        // match the position in the collection.
        EXPECT_EQ(member->GetObjectStreamNumber(), 5);
        EXPECT_EQ(member->GetObjectStreamIndex(), i);
        EXPECT_TRUE(member->IsInObjectStream());
        read.emplace_back(member->GetObjectNumber(), ValueText(member));
    }
    return read;
}

// The stream written out and read again from its new text, as a saved file would be.
Members ReadWritten(IPdfStreamObject* stream)
{
    ComPtr<IMemoryData> written;
    EXPECT_EQ(stream->GetTextData(written.Put()), S_OK);
    // The fixture parses the written text afresh, so a /Length, /First or /Filter that no longer
    // fits the new data shows up here, even if the changed object still reads well in memory.
    StreamFixture again(TextOf(written.Get()));
    return Read(again.stream.Get());
}

ComPtr<IPdfPartCollection> CollectionOf(std::vector<IPdfObject*> objects)
{
    ComPtr<IPdfPartCollection> collection = NewPdfPartCollection();
    // Objects go in the order given, which matters where two candidates share a number.
    for (IPdfObject* object : objects)
        collection->Insert(object, -1, 0, nullptr);
    return collection;
}

// The second value has a closing bracket inside a string, so a reader that ends the array at the
// first bracket gets a wrong value.
const Members kThree = {{10, "<</A 1>>"}, {11, "[1 2 (a]b)]"}, {12, "(text)"}};

TEST(PdfObjectStream, ReadsMembersFromFlateData)
{
    StreamFixture f(FlateStreamText(kThree));
    EXPECT_EQ(f.stream->GetObjectCount(), 3);
    EXPECT_EQ(Read(f.stream.Get()), kThree);
    EXPECT_FALSE(f.Class()->IsDataDamaged());
    // The out pointer is optional for GetObjects.
    EXPECT_EQ(f.stream->GetObjects(nullptr), S_OK);
    EXPECT_TRUE(f.stream->EncodesStreamOnWrite());
}

TEST(PdfObjectStream, MemberOfTheHeaderByIndexOrNumber)
{
    StreamFixture f(FlateStreamText(kThree));
    ComPtr<IPdfObject> member;
    ASSERT_EQ(f.Class()->GetMember(1, 11, member.Put()), S_OK);
    EXPECT_EQ(ValueText(member.Get()), "[1 2 (a]b)]");
    ASSERT_EQ(f.Class()->GetMember(0, 12, member.Put()), S_OK);  // the index is only a hint
    EXPECT_EQ(member->GetObjectStreamIndex(), 2);
    // With no member of that number the call also clears the pointer, which still held member 12.
    EXPECT_EQ(f.Class()->GetMember(-1, 99, member.Put()), TRIMORA_E_NOT_FOUND);
    EXPECT_FALSE(member);
}

TEST(PdfObjectStream, MemberLengthsFollowTheOffsets)
{
    // Pairs on lines of their own; members at 0, 12 and 40 after /First 20.
    std::string data = "1 0\n2 12\r\n3 40";
    data.resize(20, ' ');
    data += std::string(12, 'a') + std::string(28, 'b') + std::string(10, 'c');
    std::vector<PdfObjectStreamMember> members;
    ASSERT_EQ(PdfReadObjectStreamHeader(data, 3, 20, members), S_OK);
    ASSERT_EQ(members.size(), 3u);
    // A member ends where the next one begins, and the last ends with the data: 12 - 0, 40 - 12
    // and 50 - 40.
    EXPECT_EQ(members[0].end - members[0].begin, 12u);
    EXPECT_EQ(members[1].end - members[1].begin, 28u);
    EXPECT_EQ(members[2].end - members[2].begin, 10u);
    EXPECT_EQ(members[2].number, 3);
}

TEST(PdfObjectStream, RefusesHeadersThatDoNotFitTheData)
{
    // data "<header>" padded to /First 12, then 10 member bytes.
    struct Case {
        const char* header;
        INT64 count;
        INT64 first;
    };
    // The data is 12 + 10 = 22 bytes, so offsets 0 to 9 fall on a member byte and 10 is already
    // the end. The number 4294967297 is 2^32 + 1, which would turn into the valid number 1 if it
    // were cut to 32 bits.
    const Case cases[] = {
        {"1 5 2 3", 2, 12},  // offsets out of order
        {"1 3 2 3", 2, 12},  // equal offsets: an empty member
        {"1 0 2 10", 2, 12},  // the last member starts at the end of the data
        {"1 0 2 99", 2, 12},  // beyond the data
        {"1 0", 2, 12},  // fewer pairs than /N
        {"1 0", 1000000000, 12},  // a hostile /N
        {"1 0", 0, 12},  // no members
        {"1 0", 1, 0},  // no header
        {"1 0", 1, 40},  // /First beyond the data
        {"1 0", 1, -3},          {"1 x", 1, 12},  // not a number
        {"-1 0", 1, 12},  // a negative object number
        {"0 0", 1, 12},  // object number 0
        {"4294967297 0", 1, 12},  // beyond int32
        {"1 0 (2) 3", 2, 12},  // a string in the header
    };
    for (const Case& c : cases) {
        // resize pads the shorter headers with blanks. The longest, "4294967297 0", is exactly 12
        // characters and so stays whole.
        std::string data = c.header;
        data.resize(12, ' ');
        data += "0123456789";
        std::vector<PdfObjectStreamMember> members;
        EXPECT_EQ(PdfReadObjectStreamHeader(data, c.count, c.first, members), E_FAIL) << c.header << " /N " << c.count;
        // A refused header leaves no partial list, even where the first pair was good.
        EXPECT_TRUE(members.empty());
    }
}

TEST(PdfObjectStream, UnreadableStreamsHandOutNothing)
{
    const Packed packed = Pack(kThree);
    const std::string deflated = Deflated(packed.data);
    std::string corrupt = deflated;
    corrupt[3] = static_cast<char>(corrupt[3] ^ 0x5A);
    corrupt[4] = static_cast<char>(corrupt[4] ^ 0x5A);
    // Two kinds of failure are told apart: E_FAIL when /N, /First and the header don't fit
    // together, TRIMORA_E_UNKNOWN_FORMAT when the data can't be decoded. One filter that can't be
    // handled fails the chain, even if the data is good Flate.
    const struct {
        std::string text;
        HRESULT expected;
    } cases[] = {
        {StreamObjectText("/N 3 /First 5", "", packed.data), E_FAIL},  // /First inside a pair
        {StreamObjectText("/First " + std::to_string(packed.first), "", packed.data), E_FAIL},
        {StreamObjectText(Counts(3, packed.first), "/DCTDecode", packed.data), TRIMORA_E_UNKNOWN_FORMAT},
        {StreamObjectText(Counts(3, packed.first), "[/FlateDecode /Crypt]", deflated), TRIMORA_E_UNKNOWN_FORMAT},
        {StreamObjectText(Counts(3, packed.first), "/LZWDecode", packed.data), TRIMORA_E_UNKNOWN_FORMAT},
        {StreamObjectText(Counts(3, packed.first), "/FlateDecode", "not flate"), TRIMORA_E_UNKNOWN_FORMAT},
    };
    for (const auto& c : cases) {
        StreamFixture f(c.text);
        ComPtr<IPdfPartCollection> objects;
        EXPECT_EQ(f.stream->GetObjects(objects.Put()), c.expected) << c.text;
        EXPECT_FALSE(objects);
        // Without a readable header there are no numbers to select by, so the count is 0.
        EXPECT_EQ(f.stream->SelectObjects(nullptr, nullptr), 0);
    }
}

TEST(PdfObjectStream, TruncatedOrChecksumOnlyDataIsAcceptedAndReported)
{
    const Packed packed = Pack(kThree);
    const std::string deflated = Deflated(packed.data);
    std::string badChecksum = deflated;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
    // Flate data ends in a 4-byte checksum. The first variant lacks it and the second has one bit
    // of it flipped, so in both the compressed content is complete and the members can be read,
    // with S_FALSE as the warning.
    for (const std::string& stored : {deflated.substr(0, deflated.size() - 4), badChecksum}) {
        StreamFixture f(StreamObjectText(Counts(3, packed.first), "/FlateDecode", stored));
        EXPECT_EQ(Read(f.stream.Get(), S_FALSE), kThree);
        EXPECT_TRUE(f.Class()->IsDataDamaged());
    }
}

TEST(PdfObjectStream, RebuiltBareMembersStayApart)
{
    // Without a separator, a reader that parses from each offset would take "1234" and "true5".
    const Members bare = {{1, "12"}, {2, "34"}, {3, "true"}, {4, "5"}};
    StreamFixture f(FlateStreamText(bare));
    ComPtr<IPdfPartCollection> objects;
    ASSERT_EQ(f.stream->GetObjects(objects.Put()), S_OK);
    ASSERT_EQ(f.stream->BuildFrom(objects.Get()), S_OK);
    EXPECT_TRUE(f.stream->IsModified());
    ComPtr<IMemoryData> data;
    ASSERT_EQ(f.stream->CopyStreamData(data.Put(), nullptr), S_OK);
    // The rebuilt data uses one blank after each number and each value. "12 " and "34 " take 3
    // bytes each and "true " takes 5, so the offsets are 0, 3, 6 and 11.
    EXPECT_EQ(TextOf(data.Get()), "1 0 2 3 3 6 4 11 12 34 true 5 ");
    EXPECT_EQ(Read(f.stream.Get()), bare);
    EXPECT_EQ(ReadWritten(f.stream.Get()), bare);
}

TEST(PdfObjectStream, RebuildKeepsMembersThatWereNeverLoaded)
{
    StreamFixture f(FlateStreamText(kThree));
    ComPtr<IPdfPartCollection> objects;
    ASSERT_EQ(f.stream->GetObjects(objects.Put()), S_OK);
    // The pointer is borrowed from the collection, so objects has to stay alive until the rebuild
    // is done.
    IPdfObject* changed = objects->GetObjectAt(0);
    ASSERT_EQ(changed->GetDictionary()->SetInteger("A", 2, PDF_SEPARATOR_VALUE), S_FALSE);
    // Only member 10 is passed in. Members 11 and 12 must come from the old data, or a caller that
    // loaded one object would lose the others on saving.
    ASSERT_EQ(f.stream->BuildFrom(CollectionOf({changed}).Get()), S_OK);
    const Members expected = {{10, "<</A 2>>"}, kThree[1], kThree[2]};
    EXPECT_EQ(Read(f.stream.Get()), expected);
    EXPECT_EQ(ReadWritten(f.stream.Get()), expected);
    EXPECT_EQ(f.stream->GetObjectCount(), 3);
}

TEST(PdfObjectStream, ANewerDirectObjectOfTheSameNumberIsNotPackedIn)
{
    StreamFixture f(FlateStreamText(kThree));
    // This object has number 11 as well, but it was read from a text of its own and so does not
    // belong to stream 5.
    const HeapText directText("11 0 obj\r\n(newer)\r\nendobj\r\n");
    ComPtr<IPdfObject> direct;
    ASSERT_EQ(
        CreateObjectFromText(direct.Put(), f.document.Get(), 900, directText.begin(), directText.size(), nullptr, 0),
        S_OK);
    ComPtr<IPdfObject> member;
    ASSERT_EQ(f.Class()->GetMember(2, 12, member.Put()), S_OK);
    const auto candidates = CollectionOf({direct.Get(), member.Get()});

    ComPtr<IPdfPartCollection> selected;
    // Of the two candidates just the member of this stream counts. Number 11 matches the header,
    // yet the direct object is passed over.
    EXPECT_EQ(f.stream->SelectObjects(candidates.Get(), selected.Put()), 1);
    ASSERT_EQ(selected->GetCount(), 1);
    EXPECT_EQ(selected->GetObjectAt(0), member.Get());

    ASSERT_EQ(f.stream->BuildFrom(candidates.Get()), S_OK);
    // Member 11 keeps its old value from the stream instead of "(newer)".
    EXPECT_EQ(Read(f.stream.Get()), kThree);
}

TEST(PdfObjectStream, SelectionFollowsTheHeaderOncePerNumber)
{
    StreamFixture f(FlateStreamText(kThree));
    ComPtr<IPdfPartCollection> members;
    ASSERT_EQ(f.stream->GetObjects(members.Put()), S_OK);
    ComPtr<IPdfPartCollection> again;
    ASSERT_EQ(f.stream->GetObjects(again.Put()), S_OK);
    // Two candidates carry number 12, and they come before number 10. The selection must follow
    // the header, 10 before 12, and take the first candidate for a repeated number.
    const auto candidates = CollectionOf({members->GetObjectAt(2), again->GetObjectAt(2), members->GetObjectAt(0)});
    ComPtr<IPdfPartCollection> selected;
    ASSERT_EQ(f.stream->SelectObjects(candidates.Get(), selected.Put()), 2);
    EXPECT_EQ(selected->GetObjectAt(0), members->GetObjectAt(0));
    EXPECT_EQ(selected->GetObjectAt(1), members->GetObjectAt(2));  // the first of number 12
    EXPECT_EQ(f.stream->SelectObjects(candidates.Get(), nullptr), 2);
}

TEST(PdfObjectStream, RebuildStoresExactlyTheFilterApplied)
{
    const Packed packed = Pack(kThree);
    // The filters are applied in array order when reading, so the stored bytes are the hex form of
    // the Flate data.
    const std::string stored = Hex(Deflated(packed.data));
    StreamFixture f(StreamObjectText(Counts(3, packed.first) + " /DecodeParms [null null]",
                                     "[/ASCIIHexDecode /FlateDecode]", stored));
    ASSERT_EQ(Read(f.stream.Get()), kThree);
    // A null collection means that nothing was replaced: the stream is packed again from its own
    // members.
    ASSERT_EQ(f.stream->BuildFrom(nullptr), S_OK);
    IPdfDictionary* dictionary = f.stream->GetDictionary();
    // The new data is Flate alone, so the array has to become a single name and /DecodeParms has
    // to go. A leftover hex filter would make the new bytes unreadable.
    EXPECT_EQ(dictionary->IsNameValue("Filter", "FlateDecode", nullptr), S_OK);
    EXPECT_EQ(dictionary->HasKey("DecodeParms"), S_FALSE);
    EXPECT_EQ(dictionary->GetInteger("Length", -1, nullptr, nullptr, 0), f.stream->GetStreamLength());
    EXPECT_EQ(ReadWritten(f.stream.Get()), kThree);

    // Without a /Filter the data stays uncompressed.
    StreamFixture plain(StreamObjectText(Counts(3, packed.first), "", packed.data));
    ASSERT_EQ(plain.stream->BuildFrom(nullptr), S_OK);
    EXPECT_EQ(plain.stream->GetDictionary()->HasKey("Filter"), S_FALSE);
    EXPECT_EQ(ReadWritten(plain.stream.Get()), kThree);
}

TEST(PdfObjectStream, FailedRebuildLeavesTheStreamAsItWas)
{
    // The first 5 bytes are "10 0" and a line end, one pair where /N promises three, so the old
    // members can't be read and there is nothing to rebuild from.
    const std::string source = StreamObjectText("/N 3 /First 5", "", Pack(kThree).data);
    StreamFixture f(source);
    EXPECT_EQ(f.stream->BuildFrom(nullptr), E_FAIL);
    ComPtr<IMemoryData> text;
    ASSERT_EQ(f.stream->GetTextData(text.Put()), S_OK);
    // The failure must come before any change to the dictionary or data, so that saving still
    // writes the source bytes.
    EXPECT_EQ(TextOf(text.Get()), source);
    EXPECT_FALSE(f.stream->IsModified());
}

TEST(PdfObjectStream, NewStreamFromObjects)
{
    // This stream has no /N, /First or data yet, so the members can come from the collection
    // alone.
    StreamFixture f("5 0 obj\r\n<</Type /ObjStm>>\r\nendobj\r\n");
    const HeapText a("10 0 obj\r\n(abc)\r\nendobj\r\n");
    const HeapText b("11 0 obj\r\n[1 2 3]\r\nendobj\r\n");
    ComPtr<IPdfObject> first;
    ComPtr<IPdfObject> second;
    ASSERT_EQ(CreateObjectFromText(first.Put(), f.document.Get(), 0, a.begin(), a.size(), nullptr, 0), S_OK);
    ASSERT_EQ(CreateObjectFromText(second.Put(), f.document.Get(), 0, b.begin(), b.size(), nullptr, 0), S_OK);
    ASSERT_EQ(f.stream->BuildFrom(CollectionOf({first.Get(), second.Get()}).Get()), S_OK);
    ComPtr<IMemoryData> data;
    ASSERT_EQ(f.stream->CopyStreamData(data.Put(), nullptr), S_OK);
    // Only the values are packed, without "obj" and "endobj". "(abc) " takes 6 bytes, which is the
    // offset of object 11, and the header "10 0 11 6 " takes 10, which is /First.
    EXPECT_EQ(TextOf(data.Get()), "10 0 11 6 (abc) [1 2 3] ");
    EXPECT_EQ(f.stream->GetDictionary()->GetInteger("First", 0, nullptr, nullptr, 0), 10);
    EXPECT_EQ(f.stream->GetObjectCount(), 2);
    EXPECT_EQ(ReadWritten(f.stream.Get()), (Members{{10, "(abc)"}, {11, "[1 2 3]"}}));

    // Nothing to pack, or an object with stream data: refused.
    StreamFixture empty("5 0 obj\r\n<</Type /ObjStm>>\r\nendobj\r\n");
    EXPECT_EQ(empty.stream->BuildFrom(nullptr), E_INVALIDARG);
    // The PDF format does not allow a stream inside an object stream, so this object can't be
    // packed.
    const HeapText s("12 0 obj\r\n<</Length 3>>\r\nstream\r\nabc\r\nendstream\r\nendobj\r\n");
    ComPtr<IPdfObject> withStream;
    ASSERT_EQ(CreateObjectFromText(withStream.Put(), f.document.Get(), 0, s.begin(), s.size(), nullptr, 0), S_OK);
    EXPECT_EQ(empty.stream->BuildFrom(CollectionOf({withStream.Get()}).Get()), E_INVALIDARG);
}

TEST(PdfObjectStream, EveryPrefixEndsWithAResult)
{
    // Each prefix on the heap of its own, so that a read past its end is reported.
    const std::string source = FlateStreamText(kThree);
    // Runs from the empty text up to and including the whole one.
    for (size_t n = 0; n <= source.size(); ++n) {
        const HeapText text(std::string_view(source).substr(0, n));
        ComPtr<IPdfObject> object;
        // No owner is passed and the object uses the bytes of text directly, so text is declared
        // first and destroyed last.
        ASSERT_EQ(CreateObjectFromText(object.Put(), nullptr, 0, text.begin(), text.size(), nullptr, 1), S_OK);
        ComPtr<IPdfStreamObject> stream;
        // Prefixes that stop before the type can be read give a plain object, which has no members
        // to check.
        if (FAILED(object->QueryInterface(IID_IPdfStreamObject, stream.PutVoid())))
            continue;
        ComPtr<IPdfPartCollection> objects;
        const HRESULT hr = stream->GetObjects(objects.Put());
        EXPECT_EQ(SUCCEEDED(hr), objects.Get() != nullptr) << n;
        // When the members can't be read, objects is null and the rebuild has to fall back on the
        // same unreadable data, so both calls succeed or fail together.
        const HRESULT rebuilt = stream->BuildFrom(objects.Get());
        EXPECT_EQ(SUCCEEDED(rebuilt), SUCCEEDED(hr)) << n;
        // Checked after the rebuild, so this covers the new data as well. S_FALSE is left out
        // because damaged data need not give all three members.
        if (hr == S_OK) {
            EXPECT_EQ(Read(stream.Get()), kThree) << n;
        }
    }
}

}  // namespace
