/*
 * Checks decoding and encoding of PDF stream data as the /Filter and /DecodeParms entries of a
 * dictionary text direct. Decoding runs the filters in array order and reports the one it cannot
 * undo; encoding returns new data together with the entry texts that describe it. The last test
 * covers the size estimate taken from the dictionary alone.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "pdf/support/stream_text.h"
#include "support/case_name.h"

using pdftest::Deflated;
using pdftest::Hex;

namespace {

// Takes a string_view so that binary input from a std::string keeps its full length, zero bytes
// included.
ComPtr<IMemoryData> Data(std::string_view bytes)
{
    ComPtr<IMemoryData> data;
    NewMemoryData(data, bytes.data(), static_cast<UINT>(bytes.size()), static_cast<UINT>(bytes.size()));
    return data;
}

// Null data becomes a visible text, so a missing result fails the comparison instead of crashing
// the test.
std::string Bytes(IMemoryData* data)
{
    return data ? std::string(static_cast<const char*>(data->GetConstData()), data->GetSize()) : "<null>";
}

// Plays the document for indirect entries: it looks up the object number, ignores the second
// argument, and gives nullopt for a number not in the map.
class MapValues final : public PdfValueTextResolver {
public:
    std::map<int, std::string> values;
    std::optional<std::string> ResolveValueText(int number, int) noexcept override
    {
        const auto it = values.find(number);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
};

TEST(StreamCodec, NoFilterHandsBackTheStoredData)
{
    const ComPtr<IMemoryData> stored = Data("plain");
    DecodeReport report;
    ComPtr<IMemoryData> out;
    EXPECT_EQ(PdfDecodeStream(stored.Get(), "<</Length 5>>", report, out), S_OK);
    // The pointer itself must match: with no filter the stored object is passed on, not copied.
    EXPECT_EQ(out.Get(), stored.Get());
    EXPECT_TRUE(report.complete);
}

TEST(StreamCodec, ChainDecodesInArrayOrder)
{
    // Deflate is applied first and hex last, so decoding has to remove hex first, as the array
    // lists it.
    const std::string stored = Hex(Deflated("hello, world"));
    DecodeReport report;
    ComPtr<IMemoryData> out;
    EXPECT_EQ(PdfDecodeStream(Data(stored).Get(), "<</Filter [/ASCIIHexDecode /FlateDecode]>>", report, out), S_OK);
    EXPECT_EQ(Bytes(out.Get()), "hello, world");
}

// The /DecodeParms array is matched to /Filter by index: the predictor belongs to Flate.
TEST(StreamCodec, DecodeParmsArrayMatchedByIndex)
{
    // Two PNG rows of two bytes with row type 2 (Up).
    const std::string predicted("\x00\x01\x02\x02\x01\x01", 6);
    const std::string stored = Hex(Deflated(predicted));
    DecodeReport report;
    ComPtr<IMemoryData> out;
    // The null holds the place of /AHx, the short name of the hex filter; without it the predictor
    // would move to index 0.
    EXPECT_EQ(PdfDecodeStream(Data(stored).Get(),
                              "<</Filter [/AHx /FlateDecode] /DecodeParms [null <</Predictor 12 /Columns 2>>]>>",
                              report, out),
              S_OK);
    // The first row has type 0 and stays 01 02. The second has type 2 and adds the row above: 01 +
    // 01 = 02 and 01 + 02 = 03.
    EXPECT_EQ(Bytes(out.Get()), std::string("\x01\x02\x02\x03", 4));
}

TEST(StreamCodec, IndirectFilterAndParmsResolve)
{
    MapValues values;
    // The spaces around the name must be skipped when the resolved text is read.
    values.values[7] = " /FlateDecode ";
    const std::string stored = Deflated("abc");
    DecodeReport report;
    ComPtr<IMemoryData> out;
    EXPECT_EQ(PdfDecodeStream(Data(stored).Get(), "<</Filter 7 0 R>>", report, out, &values), S_OK);
    EXPECT_EQ(Bytes(out.Get()), "abc");
    // Unresolvable: no filter is known, the data passes as stored.
    EXPECT_EQ(PdfDecodeStream(Data(stored).Get(), "<</Filter 8 0 R>>", report, out, &values), S_OK);
    EXPECT_EQ(Bytes(out.Get()), stored);
}

TEST(StreamCodec, UndecodedFilterIsReported)
{
    DecodeReport report;
    ComPtr<IMemoryData> out;
    // S_FALSE is a success code, so a caller that needs decoded data must also look at the report;
    // the output holds the bytes as they stood before the unknown filter.
    EXPECT_EQ(PdfDecodeStream(Data("\xFF\xD8jpeg").Get(), "<</Filter /DCTDecode>>", report, out), S_FALSE);
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.undecodedName, "DCTDecode");
    EXPECT_EQ(Bytes(out.Get()), "\xFF\xD8jpeg");
}

TEST(StreamCodec, MalformedFilterEntriesFail)
{
    DecodeReport report;
    ComPtr<IMemoryData> out;
    // In turn: an array item that is not a name, a string in place of a name, and parameters that
    // are not a dictionary.
    for (const char* dict :
         {"<</Filter [/FlateDecode 5]>>", "<</Filter (FlateDecode)>>", "<</Filter /FlateDecode /DecodeParms /X>>"}) {
        EXPECT_EQ(PdfDecodeStream(Data("x").Get(), dict, report, out), E_FAIL) << dict;
        EXPECT_FALSE(out);
    }
    EXPECT_EQ(PdfDecodeStream(nullptr, "<<>>", report, out), E_INVALIDARG);
}

// One row of the encoding table; deflated selects whether the data is compared directly or after a
// Flate decode.
struct EncodeCase {
    const char* name;
    const char* dict;
    const char* filterText;
    const char* parmsText;
    bool deflated;
};

class StreamEncodeTable : public testing::TestWithParam<EncodeCase> {};

// /Filter says exactly what the stored bytes went through; no predictor stays on Flate.
TEST_P(StreamEncodeTable, FilterNamesWhatWasApplied)
{
    const EncodeCase& c = GetParam();
    PdfStreamEncoding encoding;
    ASSERT_EQ(PdfEncodeStream(Data("four").Get(), c.dict, encoding), S_OK);
    EXPECT_EQ(encoding.filterText, c.filterText);
    EXPECT_EQ(encoding.decodeParmsText, c.parmsText);
    // This also covers dct_kept: the bytes are taken as already DCT coded and pass through
    // unchanged.
    if (!c.deflated) {
        EXPECT_EQ(Bytes(encoding.data.Get()), "four");
        return;
    }
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    // Just the Flate step is undone, so in flate_then_dct the inner data comes back as it was
    // passed in.
    EXPECT_EQ(DecodeFilterChain(encoding.data.Get(), std::vector<FilterStep>{{"FlateDecode", {}}}, report, decoded),
              S_OK);
    EXPECT_EQ(Bytes(decoded.Get()), "four");
}

// ASCII filters drop out, and Flate loses its old predictor. In flate_then_dct the null keeps the
// ColorTransform parameters at index 1, beside /DCTDecode.
INSTANTIATE_TEST_SUITE_P(
    Chains, StreamEncodeTable,
    testing::Values(
        EncodeCase{"no_filter", "<</Length 9>>", "", "", false},
        EncodeCase{"flate_with_predictor", "<</Filter /FlateDecode /DecodeParms <</Predictor 15 /Columns 4>>>>",
                   "/FlateDecode", "", true},
        EncodeCase{"ascii85_then_flate", "<</Filter [/ASCII85Decode /FlateDecode]>>", "/FlateDecode", "", true},
        EncodeCase{"ascii_hex", "<</Filter /ASCIIHexDecode>>", "", "", false},
        EncodeCase{"dct_kept", "<</Filter /DCTDecode>>", "/DCTDecode", "", false},
        EncodeCase{"flate_then_dct", "<</Filter [/FlateDecode /DCTDecode] /DecodeParms [null <</ColorTransform 0>>]>>",
                   "[/FlateDecode /DCTDecode]", "[null <</ColorTransform 0>>]", true}),
    testsupport::NamedByField{});

TEST(StreamCodec, UnwritableOrderIsRefused)
{
    PdfStreamEncoding encoding;
    // Decoding would undo DCT first, so encoding would have to apply it last, over deflated bytes.
    // The call refuses and leaves no data.
    EXPECT_EQ(PdfEncodeStream(Data("x").Get(), "<</Filter [/DCTDecode /FlateDecode]>>", encoding), E_INVALIDARG);
    EXPECT_FALSE(encoding.data);
}

TEST(StreamCodec, SizeHints)
{
    // Three 8-bit samples a pixel make 10 * 3 = 30 bytes a row, and 4 rows give 120.
    EXPECT_EQ(PdfDecodedSizeHint("<</Subtype /Image /Width 10 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8>>"),
              120u);
    // Rows are padded to whole bytes: 9 bits take 2 bytes, and 2 rows give 4.
    EXPECT_EQ(PdfDecodedSizeHint("<</Subtype /Image /Width 9 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1>>"),
              4u);
    // The colour space is a reference and no resolver is passed, so the samples per pixel are
    // unknown and the hint is 0.
    EXPECT_EQ(PdfDecodedSizeHint("<</Subtype /Image /Width 9 /Height 2 /ColorSpace 5 0 R /BitsPerComponent 8>>"), 0u);
    // An entry is 1 + 2 + 1 = 4 bytes wide, and 10 entries give 40.
    EXPECT_EQ(PdfDecodedSizeHint("<</Type /XRef /W [1 2 1] /Size 10>>"), 40u);
    EXPECT_EQ(PdfDecodedSizeHint("<</Subtype /Image /Width -3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8>>"),
              0u);
    EXPECT_EQ(PdfDecodedSizeHint("<</Length 5>>"), 0u);
}

}  // namespace
