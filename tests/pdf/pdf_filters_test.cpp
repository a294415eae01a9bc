/*
 * Checks the PDF stream filters in both directions: Flate, ASCII85, ASCIIHex, the PNG and TIFF
 * predictors, and chains of these. Stored bytes come from zlib or from small encoders written
 * here, so a decoder is judged against an independent writer rather than against its own
 * counterpart. Small helpers call the code under test, check that data is returned exactly when
 * the result is no failure, and hand back plain byte vectors. S_OK means whole data and S_FALSE
 * means data with a reservation that a status or report explains. The tests share no state; the
 * chain tests at the end combine the steps that the earlier ones check singly.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_filters.h"
#include "pdf/support/deflate_bytes.h"

namespace {

using Bytes = std::vector<BYTE>;
using pdftest::Deflate;

// The length comes from the view, so zero bytes inside it survive. A bare literal would end at its
// first zero byte, which is why text with zeros has to be passed as a view with an explicit
// length.
Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Copies the contents, so the result stays valid after the object is released or changed. The
// pointer is dereferenced at once; callers that may hold null test it first.
Bytes ToBytes(IMemoryData* data)
{
    const auto* p = static_cast<const BYTE*>(data->GetConstData());
    return Bytes(p, p + data->GetSize());
}

// Callers pass temporaries, as in Wrap(ToBytes("plain")), and read the object in later statements,
// so it must not depend on the vector once this returns.
ComPtr<IMemoryData> Wrap(const Bytes& bytes)
{
    ComPtr<IMemoryData> data;
    NewMemoryData(data, bytes.data(), static_cast<UINT>(bytes.size()), static_cast<UINT>(bytes.size()));
    return data;
}

// The standard fixes the output of mt19937 for a given seed, so a failing case can be repeated on
// any platform. The low 8 bits of each number are kept. Such data hardly compresses, and several
// tests rely on that.
Bytes RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(generator());
    return bytes;
}

// Makes a zlib stream with zlib itself, so that the decoder tests do not depend on PdfFlateEncode.
Bytes Compress(const Bytes& plain)
{
    // compressBound gives the worst case, so compress2 cannot run out of room. The variable goes
    // in as the capacity and comes back as the length written.
    uLongf size = compressBound(plain.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), Z_BEST_COMPRESSION), Z_OK);
    // The unused tail has to go: tests flip back() to damage the checksum and halve size() to cut
    // the stream, and both would hit padding instead.
    out.resize(size);
    return out;
}

// What a strict reader makes of a zlib stream: the data only when the stream is complete.
bool StrictInflate(const Bytes& compressed, size_t plainSize, Bytes& plain)
{
    uLongf size = plainSize;
    // The buffer has one byte more than zlib is told of, so data() points at real storage even
    // when plainSize is 0. A stream that holds more than plainSize bytes ends in an error and so
    // counts as not complete.
    plain.assign(plainSize + 1, 0);
    if (uncompress(plain.data(), &size, compressed.data(), compressed.size()) != Z_OK)
        return false;
    plain.resize(size);
    return true;
}

// Runs the decoder and checks on behalf of its callers that an object comes back exactly when the
// result is no failure. On failure plain is emptied, so a test cannot mistake bytes from an
// earlier call for a result.
HRESULT Inflate(const Bytes& compressed, Bytes& plain, FlateDecodeStatus* status = nullptr,
                const FlateDecodeOptions& options = {})
{
    ComPtr<IMemoryPartData> out;
    const HRESULT hr = PdfFlateDecode(compressed, out, status, options);
    EXPECT_EQ(FAILED(hr), !out);
    plain = out ? ToBytes(out.Get()) : Bytes{};
    return hr;
}

// The classic sample's opening sentence, and its base-85 form.
constexpr std::string_view kSample =
    "Man is distinguished, not only by his reason, but by this singular passion from other animals";
// The sentence has 93 characters, 23 groups of 4 and one over, so its encoded form is 23 groups of
// 5 digits and a last group of 2. The doubled backslash is one character, itself a base-85 digit.
constexpr std::string_view kSample85 =
    "9jqo^BlbD-BleB1DJ+*+F(f,q/0JhKF<GL>Cj@.4Gp$d7F!,L7@<6@)/0JDEF<G%<+EV:2F!,O<DJ+*.@<*K0@<6L(Df-\\0Ec5e;"
    "DffZ(EZee.Bl.9pEr";

}  // namespace

// ---- Flate -------------------------------------------------------------------------------

TEST(PdfFlate, EncodeDecodeRoundTripsAndWritesCompleteStreams)
{
    struct Case {
        const char* what;
        Bytes plain;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", ToBytes(kSample)},
        {"zeros that inflate far past the first buffer", Bytes(5 * 1024 * 1024, 0)},
        // Incompressible data needs stored blocks beyond the input size.
        {"incompressible, several MB", RandomBytes(6 * 1024 * 1024 + 17, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IMemoryPartData> encoded;
        // An ASSERT, because the next statement dereferences the encoded object.
        ASSERT_EQ(PdfFlateEncode(c.plain, encoded), S_OK);
        const Bytes compressed = ToBytes(encoded.Get());

        Bytes strict;
        // zlib judges the encoder's output first. A round trip through our own decoder would also
        // pass if both sides shared a mistake, or if the stream lacked its end and the decoder
        // forgave it.
        ASSERT_TRUE(StrictInflate(compressed, c.plain.size(), strict));
        EXPECT_TRUE(strict == c.plain);

        Bytes decoded;
        FlateDecodeStatus status;
        EXPECT_EQ(Inflate(compressed, decoded, &status), S_OK);
        EXPECT_FALSE(status.truncated || status.checksumOnly);
        EXPECT_TRUE(decoded == c.plain);
    }
}

// The numbers follow zlib's window-bits convention: 15 writes a zlib header, 15 + 16 = 31 a gzip
// header and -15 no header at all. The status flag has to be set for the last kind alone.
TEST(PdfFlate, DecodesZlibGzipAndRawDeflate)
{
    const Bytes plain = ToBytes(kSample);
    struct Case {
        const char* what;
        Bytes compressed;
        bool raw;
    };
    const Case cases[] = {
        {"zlib", Compress(plain), false},
        {"gzip", Deflate(plain, 31, Z_FINISH), false},
        {"raw deflate", Deflate(plain, -15, Z_FINISH), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes decoded;
        FlateDecodeStatus status;
        EXPECT_EQ(Inflate(c.compressed, decoded, &status), S_OK);
        EXPECT_EQ(status.rawDeflate, c.raw);
        EXPECT_TRUE(decoded == plain);
    }

    // Data without a header is accepted through a second attempt. With that attempt switched off
    // the same bytes are a plain failure, and the null status shows that a caller may do without
    // one.
    FlateDecodeOptions noRetry;
    noRetry.rawDeflateRetry = false;
    Bytes decoded;
    EXPECT_EQ(Inflate(Deflate(plain, -15, Z_FINISH), decoded, nullptr, noRetry), E_FAIL);
}

// Random bytes are stored almost as they are, so half the stream holds roughly half of the 20000
// bytes. The exact number is left open; what is fixed is that some data comes back and that it is
// a true beginning of the original.
TEST(PdfFlate, TruncatedDataKeepsWhatInflatedAndSaysSo)
{
    const Bytes plain = RandomBytes(20000, 3);
    Bytes cut = Compress(plain);
    cut.resize(cut.size() / 2);

    Bytes decoded;
    FlateDecodeStatus status;
    EXPECT_EQ(Inflate(cut, decoded, &status), S_FALSE);
    EXPECT_TRUE(status.truncated);
    EXPECT_FALSE(status.checksumOnly);
    ASSERT_GT(decoded.size(), 0u);
    // Needed before the comparison below: std::equal reads as many bytes of plain as decoded has,
    // and would run past its end if decoded were longer.
    ASSERT_LT(decoded.size(), plain.size());
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), plain.begin()));
}

// A sync flush writes out all the data up to a byte boundary but neither a final block nor the
// checksum. All of the text can therefore be recovered although the end of the stream is never
// seen, which is why complete data goes together with the truncated flag.
TEST(PdfFlate, UnterminatedSyncFlushStreamIsAccepted)
{
    const Bytes plain = ToBytes(kSample);
    Bytes decoded;
    FlateDecodeStatus status;
    EXPECT_EQ(Inflate(Deflate(plain, 15, Z_SYNC_FLUSH), decoded, &status), S_FALSE);
    EXPECT_TRUE(status.truncated);
    EXPECT_TRUE(decoded == plain);
}

// The checksum is compared after the last block, when all the data has already been inflated. Its
// failure is kept apart from truncation: here nothing is missing, and the two flags exclude each
// other.
TEST(PdfFlate, BadChecksumKeepsTheWholeDataAndSaysSo)
{
    const Bytes plain = ToBytes(kSample);
    Bytes compressed = Compress(plain);
    compressed.back() ^= 0x01;  // the last byte of the Adler-32 trailer

    Bytes decoded;
    FlateDecodeStatus status;
    EXPECT_EQ(Inflate(compressed, decoded, &status), S_FALSE);
    EXPECT_TRUE(status.checksumOnly);
    EXPECT_FALSE(status.truncated);
    EXPECT_TRUE(decoded == plain);
}

TEST(PdfFlate, FailuresGiveNoData)
{
    Bytes corrupt = Compress(RandomBytes(1000, 5));
    // Bytes 0 and 1 are the zlib header and stay valid, so the fault lies in the first block: the
    // low three bits of 0xFF mark a final block of the reserved type 3, and decoding stops before
    // any output.
    for (size_t i = 2; i < 12; ++i)
        corrupt[i] = 0xFF;
    // Unlike a cut stream with some output, these give nothing to keep and must fail. In the last
    // one 0x78BB = 30907 = 31 × 997 passes the header check, and bit 0x20 of the second byte asks
    // for a dictionary that the decoder does not have.
    const Bytes cases[] = {
        {0x78, 0x9C},  // header only: nothing inflated
        corrupt,  // bad block data
        {0x78, 0xBB, 0, 0, 0, 1, 0, 0, 0},  // a preset dictionary is asked for
    };
    for (const Bytes& c : cases) {
        Bytes decoded;
        EXPECT_EQ(Inflate(c, decoded), E_FAIL);
    }
}

// Writers store empty streams as /Length 0 under /FlateDecode: no bytes decode to no data.
TEST(PdfFlate, NoStoredBytesGiveNoData)
{
    // Starts with one byte, so that an empty vector afterwards is a result and no leftover. As the
    // call succeeds, Inflate also demands an object here: an empty stream gives an object of size
    // 0, not null.
    Bytes decoded{1};
    EXPECT_EQ(Inflate({}, decoded), S_OK);
    EXPECT_TRUE(decoded.empty());
}

// Going over the cap is a failure with no data, unlike truncation, which keeps what was inflated;
// overCap tells the caller why. The limit is inclusive, so output of exactly that size has to be
// told apart from output that would go on.
TEST(PdfFlate, OutputBeyondTheCapFails)
{
    const Bytes bomb = Compress(Bytes(4 * 1024 * 1024, 0));
    FlateDecodeOptions options;
    options.maxOutput = 1024 * 1024;
    Bytes decoded;
    FlateDecodeStatus status;
    EXPECT_EQ(Inflate(bomb, decoded, &status, options), E_FAIL);
    EXPECT_TRUE(status.overCap);

    // Exactly at the cap is still fine.
    options.maxOutput = 4 * 1024 * 1024;
    EXPECT_EQ(Inflate(bomb, decoded, &status, options), S_OK);
    EXPECT_EQ(decoded.size(), 4u * 1024 * 1024);
}

// The cap is the smallest of three values: 1024 times the encoded size plus 1 MiB, the configured
// limit, and 0xFFFFFFFE. For 10 encoded bytes the first decides: 10240 + 1048576 = 1058816.
TEST(PdfFlate, DecodeCapFollowsTheSettingAndTheEncodedSize)
{
    EXPECT_EQ(DecodeCapFor(10, DecodeLimits{}), 10u * 1024 + 1024 * 1024);
    // 4 MiB × 1024 is 2^32, which would wrap to 0 in 32 bits and leave a cap of 1 MiB. Computed in
    // 64 bits it exceeds the default limit of 1 GiB, which is then the answer.
    EXPECT_EQ(DecodeCapFor(4u * 1024 * 1024, DecodeLimits{}), 1024u * 1024 * 1024);
    EXPECT_EQ(DecodeCapFor(100, DecodeLimits{5000}), 5000u);
    // Both the ratio, about 2^42, and the setting, 2^40, are beyond a 32-bit size here, so the
    // last bound applies.
    EXPECT_EQ(DecodeCapFor(0xFFFFFFFF, DecodeLimits{UINT64{1} << 40}), 0xFFFFFFFEu);
}

// The hint is exact, far too small and 50 times too large in turn. It may guide how memory is
// reserved but must neither cut the output nor pad it.
TEST(PdfFlate, SizeHintRightOrWrongDecodesTheSame)
{
    const Bytes plain = RandomBytes(100000, 9);
    const Bytes compressed = Compress(plain);
    for (const UINT hint : {UINT{100000}, UINT{10}, UINT{5000000}}) {
        FlateDecodeOptions options;
        options.sizeHint = hint;
        Bytes decoded;
        EXPECT_EQ(Inflate(compressed, decoded, nullptr, options), S_OK);
        EXPECT_TRUE(decoded == plain) << hint;
    }
}

// ---- ASCII85 and ASCIIHex ----------------------------------------------------------------

namespace {

// Demands S_OK for every text it is given, including those without the "~>" marker: a missing end
// is not reported the way a cut Flate stream is.
Bytes Ascii85(std::string_view text)
{
    ComPtr<IMemoryPartData> out;
    EXPECT_EQ(PdfAscii85Decode(ToBytes(text), out), S_OK);
    return out ? ToBytes(out.Get()) : Bytes{};
}

// As with base-85, a missing end marker still has to give S_OK, since several texts below have no
// ">".
Bytes AsciiHex(std::string_view text)
{
    ComPtr<IMemoryPartData> out;
    EXPECT_EQ(PdfAsciiHexDecode(ToBytes(text), out), S_OK);
    return out ? ToBytes(out.Get()) : Bytes{};
}

// The standard base-85 encoding, with "z" for zero groups.
std::string EncodeAscii85(const Bytes& data)
{
    std::string text;
    // Each pass takes up to 4 bytes as one big-endian number, with zeros in place of bytes beyond
    // the end.
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? data[i + k] : 0);
        // The short form stands for four bytes, so a last group of fewer zero bytes must be
        // spelled out. Two zero bytes become "!!!"; a "z" would decode to four.
        if (n == 4 && v == 0) {
            text += 'z';
            continue;
        }
        char digits[5];
        // Division yields the last digit first, so the array is filled from the back.
        for (int k = 4; k >= 0; --k, v /= 85)
            digits[k] = static_cast<char>('!' + v % 85);
        // n bytes need n + 1 digits. "M" alone is 0x4D000000, whose first two digits are 24 and
        // 63, written "9`"; the remaining three are dropped.
        text.append(digits, n + 1);
    }
    return text + "~>";
}

}  // namespace

TEST(PdfAscii85, DecodesGroups)
{
    struct Case {
        std::string_view text;
        Bytes expected;
    };
    // A short last group has to be rounded up when decoded. The digits 24 and 63 of "9`" filled up
    // with zeros give 1291504875, whose top byte is 0x4C, one too low; filled up with the highest
    // digit, 84, they give 1292118999 with the top byte 0x4D, "M".
    const Case cases[] = {
        {kSample85, ToBytes(kSample)},
        {"9jqo^", ToBytes("Man ")},
        {"9j\r\n qo^", ToBytes("Man ")},  // white space between digits
        {"z", {0, 0, 0, 0}},
        {"9jqo^z9jqo^", ToBytes(std::string_view("Man \0\0\0\0Man ", 12))},
        {"9jn", ToBytes("Ma")},  // last group of 3 digits: 2 bytes
        {"9`", ToBytes("M")},  // last group of 2 digits: 1 byte
        {"9jqo^9", ToBytes("Man ")},  // a lone last digit gives nothing
        {"9jqo^~>", ToBytes("Man ")},
        {"9jqo^~>9jqo^", ToBytes("Man ")},  // nothing after the end marker
        {"9`~>BlbD-", ToBytes("M")},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Ascii85(c.text) == c.expected) << c.text;
}

TEST(PdfAscii85, RoundTripsEveryLastGroupLength)
{
    Bytes data = RandomBytes(40, 11);
    // Offset 8 is a multiple of 4, so the zeros fill the groups at 8 and 12 exactly and are
    // written as "zz". The lengths 9 to 11 cut into the first of them and test short groups of
    // zeros.
    data.insert(data.begin() + 8, 8, 0);  // two zero groups
    for (size_t size = 0; size <= data.size(); ++size) {
        const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(Ascii85(EncodeAscii85(part)) == part) << size;
    }
}

// Two digits make a byte whatever lies between them, so the first half has to be held over white
// space and skipped letters: "4g1zZ" is a 4 and a 1, hence 0x41, with nothing left over.
TEST(PdfAsciiHex, DecodesPairs)
{
    struct Case {
        std::string_view text;
        Bytes expected;
    };
    const Case cases[] = {
        {"48656C6C6F>", ToBytes("Hello")},
        {"48 65\n6c\t6C 6f", ToBytes("Hello")},
        {"414>", {0x41, 0x40}},  // odd last digit: low half zero
        {"41>42", {0x41}},  // nothing after ">"
        {"4g1zZ", {0x41}},  // letters beyond f are skipped
        {">", {}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(AsciiHex(c.text) == c.expected) << c.text;
}

// Four characters "z" stand for 16 bytes, one more than the cap of 15, so a cap derived from the
// text's length would not do. The 8 hex digits make 4 bytes against a cap of 3.
TEST(PdfAsciiFilters, OutputBeyondTheCapFails)
{
    ComPtr<IMemoryPartData> out;
    EXPECT_EQ(PdfAscii85Decode(ToBytes("zzzz"), out, 15), E_FAIL);
    EXPECT_FALSE(out);
    EXPECT_EQ(PdfAsciiHexDecode(ToBytes("00112233"), out, 3), E_FAIL);
    EXPECT_FALSE(out);
}

// ---- Predictors --------------------------------------------------------------------------

namespace {

// The arguments are 64 bits wide so that tests can pass negative values and sizes far beyond 32
// bits. One component of 8 bits is also what PDF assumes when the entries are absent.
PredictorParams Params(INT64 predictor, INT64 columns, INT64 colors = 1, INT64 bits = 8)
{
    return PredictorParams{predictor, columns, colors, bits};
}

// Keeps the same rule as Inflate: an object exactly when the result is no failure. S_FALSE, given
// for a partial last row, therefore still has to come with data.
HRESULT PngUnpredict(const Bytes& data, const PredictorParams& params, Bytes& result)
{
    ComPtr<IMemoryPartData> out;
    const HRESULT hr = PdfPngUnpredict(data, params, out);
    EXPECT_EQ(FAILED(hr), !out);
    result = out ? ToBytes(out.Get()) : Bytes{};
    return hr;
}

// Picks the neighbour closest to a + b - c, where a is left, b above and c above left. Ties go to
// a, then b, and both sides must keep that order. For a = 10, b = 20, c = 15 the estimate is 15,
// the distances are 5, 5 and 0, and c is chosen. Working in int keeps the estimate from wrapping.
BYTE PaethOf(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<BYTE>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters rows the way a PNG writer does, row r with type types[r % types.size()].
Bytes PngFilter(const Bytes& plain, UINT rowBytes, UINT pixelBytes, const std::vector<BYTE>& types)
{
    Bytes out;
    // The plain data must be a whole number of rows, since each pass reads rowBytes bytes.
    for (size_t r = 0; r * rowBytes < plain.size(); ++r) {
        const BYTE type = types[r % types.size()];
        const BYTE* row = plain.data() + r * rowBytes;
        const BYTE* prev = r == 0 ? nullptr : row - rowBytes;
        out.push_back(type);
        for (UINT i = 0; i < rowBytes; ++i) {
            // The three neighbours are read from the unfiltered data, and count as 0 left of the
            // row and above the first one. A decoder gets the same values from bytes it has
            // already restored, so it must work from left to right and from the top down.
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = prev && i >= pixelBytes ? prev[i - pixelBytes] : 0;
            // For type 3 the sum is taken in int, so it can reach 510 before it is halved.
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? PaethOf(a, b, c)
                                              : 0;
            // The difference is kept modulo 256: 10 predicted as 15 is stored as 251, and adding
            // 15 again wraps back to 10.
            out.push_back(static_cast<BYTE>(row[i] - predicted));
        }
    }
    return out;
}

}  // namespace

TEST(PdfPredictors, PngRowTypes)
{
    // Columns 3, one 8-bit component: the first row (type 0) is 15 20 30 (10 10 10 for the
    // left-choosing Paeth row), the second row's bytes are given.
    struct Case {
        const char* what;
        Bytes first;
        Bytes second;
        Bytes expected;
    };
    // Two rows traced: in "Up" the last byte is 30 + 250 = 280, stored as 24. In "Average" the
    // bytes are 1 + (0 + 15) / 2 = 8, then 2 + (8 + 20) / 2 = 16, then 3 + (16 + 30) / 2 = 26,
    // each built on the byte just restored.
    const Case cases[] = {
        {"None", {15, 20, 30}, {0, 1, 2, 3}, {1, 2, 3}},
        {"Sub", {15, 20, 30}, {1, 1, 2, 3}, {1, 3, 6}},
        {"Up", {15, 20, 30}, {2, 1, 2, 250}, {16, 22, 24}},
        {"Average", {15, 20, 30}, {3, 1, 2, 3}, {8, 16, 26}},
        {"Paeth (up, upper left, up)", {15, 20, 30}, {4, 251, 1, 0}, {10, 16, 30}},
        {"Paeth (left)", {10, 10, 10}, {4, 50, 0, 0}, {60, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data{0};
        data.insert(data.end(), c.first.begin(), c.first.end());
        data.insert(data.end(), c.second.begin(), c.second.end());
        Bytes result;
        // Predictor 12 is named after Up, yet all five row types decode under it: the byte at the
        // head of each row decides, not the parameter.
        ASSERT_EQ(PngUnpredict(data, Params(12, 3), result), S_OK);
        Bytes expected = c.first;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_TRUE(result == expected);
    }
}

TEST(PdfPredictors, PngRoundTripsMultiBytePixels)
{
    struct Case {
        PredictorParams params;
        UINT rowBytes;
        UINT pixelBytes;
    };
    // Row bytes are columns × colors × bits rounded up to whole bytes: 7 × 3 × 8 bits are 21
    // bytes, and 9 single bits take 2. The distance to the left neighbour is the size of a whole
    // pixel but at least 1.
    const Case cases[] = {
        {Params(15, 7, 3, 8), 21, 3},
        {Params(15, 5, 1, 16), 10, 2},
        {Params(15, 9, 1, 1), 2, 1},  // sub-byte samples work on bytes, one byte a pixel
        {Params(15, 3, 4, 8), 12, 4},
    };
    for (const Case& c : cases) {
        UINT rowBytes = 0, pixelBytes = 0;
        ASSERT_TRUE(BytesPerRow(c.params, rowBytes));
        ASSERT_TRUE(BytesPerPixel(c.params, pixelBytes));
        EXPECT_EQ(rowBytes, c.rowBytes);
        EXPECT_EQ(pixelBytes, c.pixelBytes);
        // Ten rows run through the five types twice, so every type also meets a row above it.
        const Bytes plain = RandomBytes(rowBytes * 10, rowBytes);
        Bytes result;
        ASSERT_EQ(PngUnpredict(PngFilter(plain, rowBytes, pixelBytes, {0, 1, 2, 3, 4}), c.params, result), S_OK);
        EXPECT_TRUE(result == plain) << rowBytes;
    }
}

// The whole rows are kept; the partial one is reported as data cut short.
TEST(PdfPredictors, PngReportsAPartialLastRow)
{
    Bytes result;
    // With two columns a stored row takes three bytes. The Up rows give 1 2 and then 1 + 1, 1 + 2,
    // that is 2 3; the last row has its type and just one of its two bytes.
    ASSERT_EQ(PngUnpredict({2, 1, 2, 2, 1, 1, 0, 9}, Params(10, 2), result), S_FALSE);
    EXPECT_TRUE(result == (Bytes{1, 2, 2, 3}));
}

TEST(PdfPredictors, UnsupportedRowTypesAndParametersFail)
{
    struct Case {
        const char* what;
        Bytes data;
        PredictorParams params;
    };
    // In the first case a sound row comes before the bad one, and the call must still fail without
    // data. In the last the row takes 6 × 2^40 bytes, which fits in 64 bits but would become 0 if
    // cut to 32.
    const Case cases[] = {
        {"row type 5", {0, 1, 2, 5, 1, 2}, Params(15, 2)},
        {"3 bits per component", {0, 1, 2}, Params(15, 2, 1, 3)},
        {"no columns", {0, 1, 2}, Params(15, 0)},
        {"negative colors", {0, 1, 2}, Params(15, 2, -1)},
        {"row size beyond any buffer", {0, 1, 2}, Params(15, INT64{1} << 40, 3, 16)},
    };
    for (const Case& c : cases) {
        Bytes result;
        EXPECT_EQ(PngUnpredict(c.data, c.params, result), E_FAIL) << c.what;
    }
}

TEST(PdfPredictors, Tiff8BitAndRefusedDepths)
{
    // Two rows of two RGB pixels; each row starts afresh.
    const Bytes data{1, 2, 3, 1, 1, 1, 10, 20, 30, 255, 0, 1};
    ComPtr<IMemoryPartData> out;
    // Each sample adds the same component of the pixel to its left, modulo 256: the second row
    // gives 10 + 255 = 9, 20 + 0 = 20 and 30 + 1 = 31. TIFF rows carry no type byte.
    ASSERT_EQ(PdfTiffUnpredict(data, Params(2, 2, 3), out), S_OK);
    EXPECT_TRUE(ToBytes(out.Get()) == (Bytes{1, 2, 3, 2, 3, 4, 10, 20, 30, 9, 20, 31}));

    // The object from the successful call above is still in out, so the null check also proves
    // that a refusal clears it.
    for (const INT64 bits : {1, 4, 16}) {
        EXPECT_EQ(PdfTiffUnpredict(data, Params(2, 2, 1, bits), out), E_FAIL) << bits;
        EXPECT_FALSE(out);
    }
}

TEST(PdfPredictors, PredictorValues)
{
    EXPECT_EQ(KindOfPredictor(Params(0, 1)), PredictorKind::None);
    EXPECT_EQ(KindOfPredictor(Params(1, 1)), PredictorKind::None);
    EXPECT_EQ(KindOfPredictor(Params(2, 1)), PredictorKind::Tiff);
    EXPECT_EQ(KindOfPredictor(Params(10, 1)), PredictorKind::Png);
    EXPECT_EQ(KindOfPredictor(Params(15, 1)), PredictorKind::Png);
    // The values just outside the accepted ones, 0 to 2 and 10 to 15. They are told apart from
    // None, so that a caller can fail instead of passing on data that is still predicted.
    for (const INT64 value : {-1, 3, 9, 16})
        EXPECT_EQ(KindOfPredictor(Params(value, 1)), PredictorKind::Unsupported) << value;
}

// ---- Filter names and chains -------------------------------------------------------------

TEST(PdfFilterChain, NamesMatchExactly)
{
    struct Case {
        std::string_view name;
        PdfFilter filter;
        std::string_view full;
    };
    // A leading slash and the short names are accepted, but case and length must match exactly.
    // Other covers known image codecs as well as unknown names: "DCT" still gets its full name,
    // while an unknown one comes back as it was given.
    const Case cases[] = {
        {"FlateDecode", PdfFilter::Flate, "FlateDecode"},
        {"/FlateDecode", PdfFilter::Flate, "FlateDecode"},
        {"Fl", PdfFilter::Flate, "FlateDecode"},
        {"A85", PdfFilter::Ascii85, "ASCII85Decode"},
        {"AHx", PdfFilter::AsciiHex, "ASCIIHexDecode"},
        {"LZWDecode", PdfFilter::Lzw, "LZWDecode"},
        {"RL", PdfFilter::RunLength, "RunLengthDecode"},
        {"CCITTFaxDecode", PdfFilter::CcittFax, "CCITTFaxDecode"},
        {"DCT", PdfFilter::Other, "DCTDecode"},
        {"JPXDecode", PdfFilter::Other, "JPXDecode"},
        {"", PdfFilter::Other, ""},
        {"F", PdfFilter::Other, "F"},
        {"Flate", PdfFilter::Other, "Flate"},
        {"flatedecode", PdfFilter::Other, "flatedecode"},
        {"FlateDecodeX", PdfFilter::Other, "FlateDecodeX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterOfName(c.name), c.filter) << c.name;
        EXPECT_EQ(FullFilterName(c.name), c.full) << c.name;
    }
}

namespace {

// Does for chains what Inflate does for one filter. The check that the input is unchanged also
// runs after failures.
HRESULT DecodeChain(const Bytes& stored, const std::vector<FilterStep>& steps, DecodeReport& report, Bytes& result,
                    const DecodeOptions& options = {})
{
    const ComPtr<IMemoryData> input = Wrap(stored);
    ComPtr<IMemoryData> out;
    const HRESULT hr = DecodeFilterChain(input.Get(), steps, report, out, options);
    EXPECT_EQ(FAILED(hr), !out);
    EXPECT_TRUE(ToBytes(input.Get()) == stored);  // the input is left as it was
    result = out ? ToBytes(out.Get()) : Bytes{};
    return hr;
}

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(PdfFilterChain, DecodesInArrayOrderWithEachStepsPredictor)
{
    // Cross-reference-stream-like records: 3 bytes a row, PNG Up rows.
    const Bytes records = RandomBytes(3 * 50, 21);
    // The writer's order is the reverse of the filter array: predict, deflate, then base-85. The
    // predictor parameters therefore belong to the Flate step and not to the chain as a whole.
    const Bytes predicted = PngFilter(records, 3, 1, {2});
    const Bytes stored = ToBytes(EncodeAscii85(Compress(predicted)));

    DecodeReport report;
    Bytes result;
    EXPECT_EQ(DecodeChain(stored, {{"ASCII85Decode", {}}, {"FlateDecode", Params(12, 3)}}, report, result), S_OK);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.firstUndecoded, -1);
    EXPECT_TRUE(result == records);

    // The hint is the final size, 150 bytes. The Flate step itself yields 200, a type byte more
    // for each of the 50 rows, so the hint is short for that step and must not change the result.
    DecodeOptions hinted;
    hinted.sizeHint = static_cast<UINT>(records.size());
    EXPECT_EQ(DecodeChain(stored, {{"A85", {}}, {"Fl", Params(12, 3)}}, report, result, hinted), S_OK);
    EXPECT_TRUE(result == records);
}

TEST(PdfFilterChain, AFilterNotOursStopsAndIsReported)
{
    const Bytes jpeg = ToBytes("\xFF\xD8 not really a JPEG \xFF\xD9");
    DecodeReport report;
    Bytes result;
    // S_FALSE with data: step 0 has been undone, and the caller gets the bytes that filter 1 still
    // covers. The name is reported in its full form although the chain used the short one.
    EXPECT_EQ(DecodeChain(Compress(jpeg), {{"FlateDecode", {}}, {"DCT", {}}}, report, result), S_FALSE);
    EXPECT_FALSE(report.complete);
    EXPECT_EQ(report.firstUndecoded, 1);
    EXPECT_EQ(report.undecodedName, "DCTDecode");
    EXPECT_TRUE(result == jpeg);

    // A single unknown filter hands back the input itself.
    const ComPtr<IMemoryData> input = Wrap(jpeg);
    ComPtr<IMemoryData> out;
    EXPECT_EQ(PdfDecodeFilter("JBIG2Decode", input.Get(), out, &report), S_FALSE);
    EXPECT_EQ(out.Get(), input.Get());
    EXPECT_EQ(report.undecodedName, "JBIG2Decode");
}

TEST(PdfFilterChain, EmptyChainGivesTheStoredData)
{
    const ComPtr<IMemoryData> input = Wrap(ToBytes("plain"));
    DecodeReport report;
    ComPtr<IMemoryData> out;
    EXPECT_EQ(DecodeFilterChain(input.Get(), {}, report, out), S_OK);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(out.Get(), input.Get());
}

// These filters are recognised but not supported, and unlike an image codec they fail the chain
// with a code of their own instead of handing back half-decoded data. "CCF" shows that short names
// are refused alike. The hex step before them puts the refused one at index 1.
TEST(PdfFilterChain, RefusedFiltersGiveNoData)
{
    for (const char* name : {"LZWDecode", "RunLengthDecode", "CCITTFaxDecode", "CCF"}) {
        DecodeReport report;
        Bytes result;
        EXPECT_EQ(DecodeChain(ToBytes("data"), {{"ASCIIHexDecode", {}}, {name, {}}}, report, result), E_NOTIMPL)
            << name;
        EXPECT_TRUE(report.refused);
        EXPECT_EQ(report.failedStep, 1);
    }
}

TEST(PdfFilterChain, TruncatedAndChecksumOnlyAreReportedWithTheData)
{
    const Bytes plain = ToBytes(kSample);
    Bytes badChecksum = Compress(plain);
    badChecksum.back() ^= 0x10;

    DecodeReport report;
    Bytes result;
    // complete speaks of the filters, all of which were applied, and not of the data. A bad
    // checksum or a missing end is told by its own flag and by S_FALSE.
    EXPECT_EQ(DecodeChain(badChecksum, {{"FlateDecode", {}}}, report, result), S_FALSE);
    EXPECT_TRUE(report.complete);
    EXPECT_TRUE(report.checksumOnly);
    EXPECT_TRUE(result == plain);

    EXPECT_EQ(DecodeChain(Deflate(plain, 15, Z_SYNC_FLUSH), {{"FlateDecode", {}}}, report, result), S_FALSE);
    EXPECT_TRUE(report.complete);
    EXPECT_TRUE(report.truncated);
    EXPECT_TRUE(result == plain);
}

TEST(PdfFilterChain, StepFailuresGiveNoData)
{
    const Bytes rows = Compress({0, 1, 2, 7, 1, 2});  // the second row has type 7
    struct Case {
        const char* what;
        Bytes stored;
        std::vector<FilterStep> steps;
    };
    // A predictor counts as part of its Flate step, so its failure has index 0 as well. The text
    // in the first case starts with 0x6E, which is no zlib header, and its low bits 110 name the
    // reserved block type 3, so reading it as raw deflate fails too. The 8 bytes under the TIFF
    // predictor are two whole rows of 4: the depth is refused, not the length.
    const Case cases[] = {
        {"corrupt Flate data", ToBytes("not zlib at all, nor deflate"), {{"FlateDecode", {}}}},
        {"unknown PNG row type", rows, {{"FlateDecode", Params(12, 2)}}},
        {"TIFF predictor at 16 bits", Compress(Bytes(8, 1)), {{"FlateDecode", Params(2, 2, 1, 16)}}},
        {"unsupported predictor value", Compress(Bytes(8, 1)), {{"FlateDecode", Params(3, 2)}}},
    };
    for (const Case& c : cases) {
        DecodeReport report;
        Bytes result;
        EXPECT_EQ(DecodeChain(c.stored, c.steps, report, result), E_FAIL) << c.what;
        EXPECT_EQ(report.failedStep, 0) << c.what;
    }
}

TEST(PdfFilterChain, CapStopsBombs)
{
    const Bytes bomb = Compress(Bytes(2 * 1024 * 1024, 'A'));
    DecodeOptions small;
    small.limits.maxDecodedBytes = 1024 * 1024;
    DecodeReport report;
    Bytes result;
    EXPECT_EQ(DecodeChain(bomb, {{"FlateDecode", {}}}, report, result, small), E_FAIL);
    EXPECT_TRUE(report.overCap);
    EXPECT_EQ(report.failedStep, 0);

    // The ratio cap is taken from the stored size, so a second Flate layer gains nothing.
    const Bytes nested = Compress(bomb);
    // Makes sure the case tests what it claims. The inner stream is about 2 KB, so a cap computed
    // afresh for the second step would be about 3 MiB and let the 2 MiB through; from the outer
    // stream, under 1024 bytes, it stays below 2 MiB.
    ASSERT_LT(nested.size() * 1024 + 1024 * 1024, 2u * 1024 * 1024);
    EXPECT_EQ(DecodeChain(nested, {{"FlateDecode", {}}, {"FlateDecode", {}}}, report, result), E_FAIL);
    EXPECT_TRUE(report.overCap);
    EXPECT_EQ(report.failedStep, 1);

    // 1 MiB is always within the cap.
    const Bytes fine = Compress(Compress(Bytes(1024 * 1024, 'A')));
    EXPECT_EQ(DecodeChain(fine, {{"FlateDecode", {}}, {"FlateDecode", {}}}, report, result), S_OK);
    EXPECT_EQ(result.size(), 1024u * 1024);
}

// ---- Encoding ----------------------------------------------------------------------------

TEST(PdfFilterChain, EncodeFilterDeflatesOnlyForFlate)
{
    const ComPtr<IMemoryData> input = Wrap(ToBytes(kSample));
    ComPtr<IMemoryData> out;
    bool encoded = false;
    EXPECT_EQ(PdfEncodeFilter("FlateDecode", input.Get(), out, &encoded), S_OK);
    EXPECT_TRUE(encoded);
    Bytes strict;
    EXPECT_TRUE(StrictInflate(ToBytes(out.Get()), kSample.size(), strict));
    EXPECT_EQ(ToText(strict), kSample);

    // Not an error: the input object itself comes back, and encoded tells the caller that the
    // filter was not applied.
    EXPECT_EQ(PdfEncodeFilter("ASCII85Decode", input.Get(), out, &encoded), S_FALSE);
    EXPECT_FALSE(encoded);
    EXPECT_EQ(out.Get(), input.Get());
}

TEST(PdfFilterChain, EncodeReportsExactlyWhatWasApplied)
{
    struct Case {
        const char* what;
        std::vector<FilterStep> requested;
        bool flate;
        size_t keptFrom;
    };
    // keptFrom is the index of the first filter that the data is still under. Leading filters of
    // ours are dropped, and a single Flate takes their place if they include one; an image codec
    // and what follows stay, because the bytes given are already in that form.
    const Case cases[] = {
        {"no filter", {}, false, 0},
        {"Flate", {{"FlateDecode", Params(12, 5)}}, true, 1},
        {"ASCII85 over Flate", {{"ASCII85Decode", {}}, {"FlateDecode", {}}}, true, 2},
        {"ASCIIHex alone", {{"ASCIIHexDecode", {}}}, false, 1},
        {"LZW alone", {{"LZWDecode", {}}}, false, 1},
        {"Flate over JPEG", {{"FlateDecode", {}}, {"DCTDecode", {}}}, true, 1},
        {"JPEG alone", {{"DCTDecode", {}}}, false, 0},
        {"CCITT alone", {{"CCITTFaxDecode", {}}}, false, 0},
    };
    const Bytes plain = RandomBytes(5000, 33);
    const ComPtr<IMemoryData> input = Wrap(plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncodeReport report;
        ComPtr<IMemoryData> out;
        ASSERT_EQ(EncodeFilterChain(input.Get(), c.requested, report, out), S_OK);
        EXPECT_EQ(report.flateApplied, c.flate);
        EXPECT_EQ(report.keptFrom, c.keptFrom);
        EXPECT_TRUE(ToBytes(input.Get()) == plain);

        if (!report.flateApplied) {
            EXPECT_EQ(out.Get(), input.Get());
            continue;
        }
        // Plain zlib gives back the input directly, so neither the requested base-85 layer nor the
        // PNG predictor of the "Flate" case was applied.
        Bytes strict;
        ASSERT_TRUE(StrictInflate(ToBytes(out.Get()), plain.size(), strict));
        EXPECT_TRUE(strict == plain);
    }
}

// Filters are undone in array order, so this list would mean deflated bytes inside a JPEG, which
// the encoder cannot produce. It refuses the request instead of dropping the entry.
TEST(PdfFilterChain, EncodeRefusesOurFilterAfterAnImageCodec)
{
    const ComPtr<IMemoryData> input = Wrap(ToBytes("data"));
    EncodeReport report;
    ComPtr<IMemoryData> out;
    const std::vector<FilterStep> requested{{"DCTDecode", {}}, {"FlateDecode", {}}};
    EXPECT_EQ(EncodeFilterChain(input.Get(), requested, report, out), E_INVALIDARG);
    EXPECT_FALSE(out);
}
