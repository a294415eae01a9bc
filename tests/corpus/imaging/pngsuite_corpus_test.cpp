// PngSuite: every valid file decodes to the pixels of its reference bitmap (32-bit BGRA, no gamma
// applied); every file whose name starts with "x" is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imaging/decoded_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(TRIMORA_IMAGE_CORPUS) / "pngsuite";

// A file that cannot be opened reads as empty, which ReadReference then rejects by its size check.
std::vector<uint8_t> ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Does no bounds check: the caller makes sure that at + 3 is inside the vector. Each byte is
// widened before its shift, so a high top byte never lands in the sign bit of an int.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// A reference: 32-bit BI_BITFIELDS, bottom-up or top-down, masks in the info header.
struct Reference {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;  // top to bottom, 0xAARRGGBB
};

// The number of zero bits below the mask's lowest set bit: 0x00FF0000 gives 16. A zero mask gives
// 0; without that test the loop would not end.
int MaskShift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::optional<Reference> ReadReference(const fs::path& path)
{
    const std::vector<uint8_t> bytes = ReadWhole(path);
    // The last header field read is the alpha mask at 66 to 69, so 70 bytes cover every fixed
    // offset below.
    if (bytes.size() < 14 + 56 || bytes[0] != 'B' || bytes[1] != 'M')
        return std::nullopt;
    const uint32_t dataOffset = Le32(bytes, 10);
    const int32_t width = static_cast<int32_t>(Le32(bytes, 18));
    // The sign carries the row order: positive is bottom-up, negative is top-down.
    const int32_t height = static_cast<int32_t>(Le32(bytes, 22));
    const uint32_t bitsAndPlanes = Le32(bytes, 26);
    const uint32_t compression = Le32(bytes, 30);
    // Two 16-bit fields are read as one number, with the planes (1) in the low half and the bits
    // per pixel (32) in the high half.
    if (bitsAndPlanes != (32u << 16 | 1u) || compression != 3 || width <= 0 || height == 0)
        return std::nullopt;
    const uint32_t masks[4] = {Le32(bytes, 54), Le32(bytes, 58), Le32(bytes, 62), Le32(bytes, 66)};  // R G B A
    for (const uint32_t mask : masks) {
        // Accepts only masks of eight adjacent bits, so each channel is a whole 0 to 255 value
        // without scaling. A five-bit mask such as 0xF800 shifts down to 0x1F and is refused.
        if (mask == 0 || (mask >> MaskShift(mask)) != 0xFF)
            return std::nullopt;
    }
    Reference reference;
    reference.width = static_cast<uint32_t>(width);
    // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
    // bits.
    reference.height = static_cast<uint32_t>(height < 0 ? -int64_t{height} : height);
    const size_t need = size_t{reference.width} * reference.height * 4;
    // The offset is compared first so that the subtraction cannot wrap. After this, every pixel
    // read in the loop is inside the file.
    if (dataOffset > bytes.size() || bytes.size() - dataOffset < need)
        return std::nullopt;
    reference.argb.resize(size_t{reference.width} * reference.height);
    for (uint32_t row = 0; row < reference.height; ++row) {
        // Row counts in file order and y from the top: in a bottom-up image 32 high, row 0 becomes
        // y 31.
        const uint32_t y = height > 0 ? reference.height - 1 - row : row;
        for (uint32_t x = 0; x < reference.width; ++x) {
            // Rows need no padding, as four-byte pixels already end on the four-byte boundary that
            // bitmap rows keep.
            const uint32_t pixel = Le32(bytes, dataOffset + (size_t{row} * reference.width + x) * 4);
            uint32_t argb = 0;
            for (int c = 0; c < 4; ++c) {
                const uint32_t value = (pixel & masks[c]) >> MaskShift(masks[c]);
                // Red, green and blue (c 0, 1, 2) go to bits 16, 8 and 0, and alpha to 24,
                // whatever order the file's masks had.
                argb |= value << (c == 3 ? 24 : 16 - 8 * c);
            }
            reference.argb[size_t{y} * reference.width + x] = argb;
        }
    }
    return reference;
}

// Packs a pixel the way Reference::argb does, so the two compare directly. A layout other than
// Bgra32 counts as opaque, and its first three bytes are taken as B, G, R.
uint32_t DecodedArgb(const img::Raster& raster, uint32_t x, uint32_t y)
{
    const uint8_t* pixel = raster.Row(y) + size_t{x} * img::BytesPerPixel(raster.GetLayout());
    const uint32_t alpha = raster.GetLayout() == img::Layout::Bgra32 ? pixel[3] : 0xFFu;
    return alpha << 24 | uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
}

std::vector<fs::path> SuiteFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSuite / "png")) {
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    }
    // Directory iteration has no set order; sorting makes runs visit the files alike.
    std::sort(files.begin(), files.end());
    return files;
}

// The references of the opaque 16-bit gray image (and its interlaced and re-chunked copies) were
// made by a rounding reduction, not the high byte the other 16-bit references (and the decoder)
// use; they are compared within 1.
bool HasRoundedReference(const fs::path& file)
{
    static constexpr std::string_view kRounded[] = {"basn0g16.png", "basi0g16.png", "oi1n0g16.png",
                                                    "oi2n0g16.png", "oi4n0g16.png", "oi9n0g16.png"};
    return std::find(std::begin(kRounded), std::end(kRounded), file.filename().string()) != std::end(kRounded);
}

// Compares alpha and colours byte by byte: with tolerance 1, 0xFF808080 matches 0xFF818181.
// Subtracting whole words would weigh a difference by its channel's position.
bool SameWithin(uint32_t expected, uint32_t actual, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int difference =
            static_cast<int>((expected >> shift) & 0xFF) - static_cast<int>((actual >> shift) & 0xFF);
        if (std::abs(difference) > tolerance)
            return false;
    }
    return true;
}

bool IsInvalidByName(const fs::path& file) { return file.filename().string().starts_with("x"); }

TEST(PngSuiteCorpus, ValidFilesDecodeToTheirReferences)
{
    size_t checked = 0;
    for (const fs::path& file : SuiteFiles()) {
        if (IsInvalidByName(file))
            continue;
        SCOPED_TRACE(file.filename().string());
        const fs::path referencePath = kSuite / "bmp" / file.filename().replace_extension(".bmp");
        const std::optional<Reference> reference = ReadReference(referencePath);
        // A failed assertion ends the whole test, so later files go unchecked; the EXPECT checks
        // let the loop continue.
        ASSERT_TRUE(reference.has_value()) << "unreadable reference " << referencePath;

        const std::vector<uint8_t> bytes = ReadWhole(file);
        img::DecodedImage image;
        ASSERT_EQ(img::DecodePng(bytes, {}, image), img::Status::Ok);
        ASSERT_EQ(image.raster.Width(), reference->width);
        ASSERT_EQ(image.raster.Height(), reference->height);
        const int tolerance = HasRoundedReference(file) ? 1 : 0;
        size_t mismatches = 0;
        bool anyTranslucent = false;
        for (uint32_t y = 0; y < reference->height; ++y) {
            for (uint32_t x = 0; x < reference->width; ++x) {
                const uint32_t expected = reference->argb[size_t{y} * reference->width + x];
                const uint32_t actual = DecodedArgb(image.raster, x, y);
                // Gathered from the decoded pixels, not the reference, so the transparent flag is
                // checked against what the decoder itself produced.
                anyTranslucent = anyTranslucent || (actual >> 24) != 0xFF;
                // Fully transparent pixels may carry any colour in the reference.
                const bool same =
                    SameWithin(expected, actual, tolerance) || ((expected >> 24) == 0 && (actual >> 24) == 0);
                // The counter advances only on a mismatch: the first three are printed, and the
                // rest are just counted.
                if (!same && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << actual << ", expected "
                                  << expected;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(image.transparent, anyTranslucent);
        // The fifth character of a suite name is the colour type, and 3 means palette:
        // "basn3p08.png" must be reported as indexed, "basn0g16.png" must not.
        EXPECT_EQ(image.indexed, file.filename().string().substr(4, 1) == "3");
        ++checked;
    }
    // Without a lower bound, an empty or partly unpacked folder would pass with little or nothing
    // compared.
    EXPECT_GT(checked, 150u);
}

TEST(PngSuiteCorpus, InvalidFilesAreRefused)
{
    size_t checked = 0;
    for (const fs::path& file : SuiteFiles()) {
        if (!IsInvalidByName(file))
            continue;
        SCOPED_TRACE(file.filename().string());
        const std::vector<uint8_t> bytes = ReadWhole(file);
        img::DecodedImage image;
        const img::Status status = img::DecodePng(bytes, {}, image);
        // Any failure status will do, but the raster must also be left empty, so no partly decoded
        // picture gets out.
        EXPECT_NE(status, img::Status::Ok);
        EXPECT_TRUE(image.raster.Empty());
        ++checked;
    }
    // Keeps the test from passing when the folder holds few or no invalid files.
    EXPECT_GT(checked, 10u);
}

}  // namespace
