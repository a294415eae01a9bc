// RGB rows inflated as they are read: the rows the whole decode gives (as BGR), and refused
// exactly where the whole decode is refused or holds too few bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "engine/pdf/pdf_flate.h"
#include "engine/pdf/pdf_flate_rows.h"
#include "pdf/support/deflate_bytes.h"

namespace {

using Bytes = std::vector<BYTE>;
using pdftest::Deflate;

constexpr img::Size kSize{37, 23};
constexpr size_t kRowBytes = 37 * 3;
constexpr size_t kSampleBytes = kRowBytes * 23;

Bytes RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(generator() % 7 * 31);  // some repetition, so that it deflates
    return bytes;
}

// The whole decode's rows as BGR; false when it fails or holds fewer bytes than the rows.
bool WholeRows(const Bytes& stored, Bytes& rows)
{
    ComPtr<IMemoryPartData> decoded;
    if (FAILED(PdfFlateDecode(stored, decoded)) || !decoded || decoded->GetSize() < kSampleBytes)
        return false;
    const auto* data = static_cast<const BYTE*>(decoded->GetConstData());
    rows.assign(data, data + kSampleBytes);
    for (size_t i = 0; i < rows.size(); i += 3)
        std::swap(rows[i], rows[i + 2]);
    return true;
}

// Every row read, five at a time, then the rest of the stream; false on any failure.
bool StreamedRows(const Bytes& stored, Bytes& rows)
{
    std::unique_ptr<img::DecodedRows> source = OpenFlateRgbRows(stored, kSize, nullptr);
    EXPECT_TRUE(source);
    if (!source)
        return false;
    EXPECT_EQ(source->GetSize(), kSize);
    EXPECT_EQ(source->GetLayout(), img::Layout::Bgr24);
    rows.assign(kSampleBytes, 0);
    for (uint32_t y = 0; y < kSize.height; y += 5) {
        std::vector<uint8_t*> pointers;
        for (uint32_t i = y; i < std::min(kSize.height, y + 5); ++i)
            pointers.push_back(rows.data() + i * kRowBytes);
        if (source->Read(pointers) != img::Status::Ok)
            return false;
    }
    return source->Finish() == img::Status::Ok;
}

TEST(PdfFlateRows, TheWholeDecodesRowsAndRefusals)
{
    const Bytes samples = RandomBytes(kSampleBytes, 1);
    Bytes longer = samples;
    longer.resize(kSampleBytes + 5000, 9);
    Bytes badChecksum = Deflate(samples, 15);
    badChecksum.back() ^= 0x01;
    Bytes cutInTheTail = Deflate(longer, 15);
    cutInTheTail.resize(cutInTheTail.size() - 20);
    Bytes cutInTheRows = Deflate(samples, 15);
    cutInTheRows.resize(cutInTheRows.size() / 2);
    // After every row, a block of the reserved type: a data error.
    Bytes damagedTail = Deflate(samples, 15, Z_SYNC_FLUSH);
    damagedTail.push_back(0x07);
    Bytes damagedStart = Deflate(samples, 15);
    damagedStart[2] ^= 0xFF;

    const struct {
        const char* name;
        Bytes stored;
        bool accepted;
    } cases[] = {
        {"zlib", Deflate(samples, 15), true},
        {"gzip", Deflate(samples, 31), true},
        {"raw deflate", Deflate(samples, -15), true},
        {"more samples than rows", Deflate(longer, 15), true},
        {"a bad checksum", badChecksum, true},
        {"unended", Deflate(samples, 15, Z_SYNC_FLUSH), true},
        {"cut after the rows", cutInTheTail, true},
        {"cut within the rows", cutInTheRows, false},
        {"fewer samples than rows", Deflate(Bytes(samples.begin(), samples.end() - 1), 15), false},
        {"damage after the rows", damagedTail, false},
        {"damage at the start", damagedStart, false},
        {"no deflate data", Bytes(300, 0xAB), false},
    };
    for (const auto& c : cases) {
        Bytes whole, streamed;
        const bool wholeAccepted = WholeRows(c.stored, whole);
        EXPECT_EQ(wholeAccepted, c.accepted) << c.name;
        EXPECT_EQ(StreamedRows(c.stored, streamed), wholeAccepted) << c.name;
        if (wholeAccepted) {
            EXPECT_EQ(streamed, whole) << c.name;
        }
    }
}

}  // namespace
