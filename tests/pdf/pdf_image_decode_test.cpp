/*
 * Loads images from PDF image dictionaries through CPdfUtil and checks the result code, the pixels
 * and who keeps the pixel buffer alive. Most tests are tables that pair a dictionary text and its
 * data with an expected result; Load parses the text, makes the call and returns all that came
 * out. References inside a dictionary are resolved through a fake document filled by the test.
 * Expected pixels are computed again from the formulas that made the samples, with the channels in
 * BGR order. JPEG input is made on the spot with libjpeg, so that its size, components and markers
 * are known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_dictionary.h"
#include "engine/pdf/pdf_util.h"
#include "pdf/support/fake_document.h"
#include "platform/debug_output.h"
#include "platform/imaging/image.h"
#include "trimora/result_codes.h"

// libjpeg defines TRUE and FALSE as macros too, guarded as ours are.
#include <jpeglib.h>
#include <cstdio>

using pdftest::FakeDocument;
using pdftest::HeapText;
using pdftest::MakeDocument;
using pdftest::PartOver;

namespace {

// Compared as a whole, spelling and line break included. The tests expect it for an Indexed space
// with an unsupported base and for no other refusal.
constexpr std::string_view kBaseMessage = "CPdfUtil::LoadImage - NotSupport ColorSpace.\n";

// Every debug text written while it lives.
class DebugCapture {
public:
    // The sink refers to this object, so it must stay where it is while installed. Captures may be
    // nested if they end in reverse order, because each puts back the sink it found.
    DebugCapture()
    {
        m_previous = plat::SetDebugSink([this](std::string_view text) { texts.append(text); });
    }
    // Restoring the old sink here keeps later debug output from reaching a destroyed object.
    ~DebugCapture() { plat::SetDebugSink(m_previous); }
    std::string texts;

private:
    plat::DebugSink m_previous;
};

// hr starts as a failure, so a result that was not filled in cannot pass for S_OK. Members are
// destroyed in reverse order: keepAlive goes before image, which must not need it.
struct Loaded {
    HRESULT hr = E_UNEXPECTED;
    std::unique_ptr<img::Image> image;
    ComPtr<IMemoryData> keepAlive;
};

// The parsed dictionary and the data block are gone when this returns, so whatever the image and
// keepAlive refer to must be memory of their own. Without withKeepAlive a null out pointer is
// passed, which LoadImage has to accept.
Loaded Load(std::string_view dictText, std::string_view data, IPdfDocument* document = nullptr,
            bool withKeepAlive = true)
{
    const HeapText text(dictText);
    const auto dictionary = PartOver<CPdfDictionary>(text);
    EXPECT_TRUE(dictionary) << dictText;
    const HeapText bytes(data);  // on the heap alone, so that ASan sees any over-read
    Loaded loaded;
    loaded.hr = CPdfUtil::LoadImage(reinterpret_cast<const BYTE*>(bytes.begin()), static_cast<UINT>(bytes.size()),
                                    &loaded.image, document, dictionary.Get(),
                                    withKeepAlive ? loaded.keepAlive.Put() : nullptr);
    return loaded;
}

// The sizes are signed and go into the text unchecked, so tests can ask for zero or negative ones.
// The rest is appended as it stands.
std::string ImageDict(int width, int height, std::string_view rest)
{
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " " + std::string(rest) + " >>";
}

// RGB samples whose value at (x, y, c) is a small function of all three.
std::string RgbSamples(int width, int height)
{
    // Three bytes a pixel with no padding between rows. Values above 255 keep their low 8 bits: in
    // row 79 green is 79 × 5 + 1 = 396, stored as 140.
    std::string s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s += {char(x * 7 + y), char(y * 5 + 1), char(x + y * 3 + 2)};
    return s;
}

// Takes three bytes a pixel for granted and does not check the position. The result is in memory
// order, blue first.
std::vector<uint8_t> BgrPixel(const img::Image& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = image.GetRaster().Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// ---- The Part's results and the faults' refusals --------------------------------------------

struct Case {
    const char* name;
    std::string dict;
    std::string data;
    HRESULT expected;
};

// 20 × 20 is 400 pixels, the least with which raw samples load. 19 × 21 = 399 is skipped, and
// further down 5 × 80 loads, so the area counts and not the sides.
std::string Rgb20(std::string_view rest) { return ImageDict(20, 20, rest); }
// 1200 bytes, exactly what 20 × 20 RGB samples need at 8 bits; taking one byte away makes the data
// short.
const std::string kRgbData = RgbSamples(20, 20);
// One byte a sample at 8 bits, each naming palette entry 1. Read at 2 bits, every byte is the four
// indices 0, 0, 0, 1, still within a palette of two.
const std::string kIndexedData(400, '\1');
// Two entries, red and green, in 6 bytes. The brackets are left to the callers, which put it
// inside their own array.
constexpr const char* kPalette = "/Indexed /DeviceRGB 1 <FF000000FF00>";

// The codes separate three outcomes. Images that are too small, one bit deep or without a width
// are skipped; impossible sizes, such as width 0, are not loadable; a format that is not
// supported, or too little data for it, is an unknown format. The width 4294967316 is 2^32 + 20:
// cut to 32 bits it would be 20 and load.
TEST(PdfLoadImage, ResultsByDictionary)
{
    // The samples handed in are already decoded, which is why plain RGB bytes load under
    // /FlateDecode: the filter list just tells whether they can be samples at all. Cases refused
    // for their colour space or depth get at least as much data as they would need, for example
    // 2400 bytes for RGB at 16 bits, so that the length cannot be the reason.
    const Case cases[] = {
        {"19 x 21 is skipped", ImageDict(19, 21, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), RgbSamples(19, 21),
         TRIMORA_S_IMAGE_SKIPPED},
        {"20 x 20 loads", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData, S_OK},
        {"one bit deep is skipped", ImageDict(100, 100, "/BitsPerComponent 1 /ColorSpace /DeviceGray"), "",
         TRIMORA_S_IMAGE_SKIPPED},
        {"no width is skipped", "<< /Height 20 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", kRgbData,
         TRIMORA_S_IMAGE_SKIPPED},
        {"no colour space", Rgb20("/BitsPerComponent 8"), kRgbData, E_FAIL},
        {"DeviceGray", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceGray"), kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"DeviceCMYK", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceCMYK"), kRgbData + kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"RGB in a one-item array", Rgb20("/BitsPerComponent 8 /ColorSpace [/DeviceRGB]"), kRgbData, S_OK},
        // Only RGB spaces count as RGB, whatever /Colors says.
        {"CalRGB", Rgb20("/BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>]"), kRgbData, S_OK},
        {"CalGray", Rgb20("/BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"Lab", Rgb20("/BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [1 1 1] >>]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"Separation", Rgb20("/BitsPerComponent 8 /Colors 3 /ColorSpace [/Separation /Spot /DeviceCMYK 5 0 R]"),
         kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"DeviceN", Rgb20("/BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B /C] /DeviceRGB 5 0 R]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"Pattern", Rgb20("/BitsPerComponent 8 /ColorSpace /Pattern"), kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"unknown name", Rgb20("/BitsPerComponent 8 /ColorSpace /CS0"), kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        // Sizes are computed in 64 bits and the data's length is checked against them.
        {"width 0", ImageDict(0, 20, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData,
         TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"negative height", ImageDict(20, -20, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData,
         TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"over the pixel cap", ImageDict(70000, 70000, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData,
         TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"32-bit product wraps to 256", ImageDict(65536, 65536 + 1, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"),
         kRgbData, TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"width beyond 32 bits", "<< /Width 4294967316 /Height 20 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>",
         kRgbData, TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"data one byte short", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"),
         kRgbData.substr(0, kRgbData.size() - 1), TRIMORA_E_UNKNOWN_FORMAT},
        {"no data", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"), "", TRIMORA_E_UNKNOWN_FORMAT},
        {"hival 256", Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 256 <FF0000>]"), kIndexedData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"hival -1", Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB -1 <FF0000>]"), kIndexedData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"lookup short of hival + 1 entries", Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000>]"),
         kIndexedData, TRIMORA_E_UNKNOWN_FORMAT},
        {"lookup no string", Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 12]"), kIndexedData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"Indexed without lookup", Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1]"), kIndexedData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"indexed data short", Rgb20(std::string("/BitsPerComponent 8 /ColorSpace [") + kPalette + "]"),
         kIndexedData.substr(1), TRIMORA_E_UNKNOWN_FORMAT},
        // Samples are decoded only through filters of ours; JPEG only when DCTDecode is the last filter.
        {"Flate and ASCIIHex", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode /AHx]"),
         kRgbData, S_OK},
        {"ASCII85", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /ASCII85Decode"), kRgbData, S_OK},
        {"null filter", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter null"), kRgbData, S_OK},
        {"JPXDecode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"JBIG2Decode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/JBIG2Decode]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"CCITTFaxDecode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /CCITTFaxDecode"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"LZWDecode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /LZWDecode"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"RunLengthDecode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /RunLengthDecode"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"unknown filter", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /Foo"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"case matters", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /flatedecode"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"DCTDecode not last", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/DCTDecode /FlateDecode]"),
         kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"DCTDecode after LZW", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/LZWDecode /DCTDecode]"),
         kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"a filter entry that is no name", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [(FlateDecode)]"),
         kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        // RGB loads at 8 bits only; Indexed at 2, 4 and 8.
        {"RGB at 16 bits", Rgb20("/BitsPerComponent 16 /ColorSpace /DeviceRGB"), kRgbData + kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"RGB at 4 bits", Rgb20("/BitsPerComponent 4 /ColorSpace /DeviceRGB"), kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"RGB without depth", Rgb20("/ColorSpace /DeviceRGB"), kRgbData, TRIMORA_E_UNKNOWN_FORMAT},
        {"Indexed at 16 bits", Rgb20(std::string("/BitsPerComponent 16 /ColorSpace [") + kPalette + "]"),
         kIndexedData + kIndexedData, TRIMORA_E_UNKNOWN_FORMAT},
        {"Indexed at 2 bits", Rgb20(std::string("/BitsPerComponent 2 /ColorSpace [") + kPalette + "]"), kIndexedData,
         S_OK},
        // Only the default /Decode array is accepted.
        {"inverted RGB", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"default RGB decode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1 0 1.0 0 1]"), kRgbData,
         S_OK},
        {"short RGB decode", Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [0 1]"), kRgbData,
         TRIMORA_E_UNKNOWN_FORMAT},
        {"default Indexed decode",
         Rgb20(std::string("/BitsPerComponent 8 /Decode [0 255] /ColorSpace [") + kPalette + "]"), kIndexedData, S_OK},
        {"Indexed decode of 2 bits",
         Rgb20(std::string("/BitsPerComponent 2 /Decode [0 3] /ColorSpace [") + kPalette + "]"), kIndexedData, S_OK},
        {"inverted Indexed", Rgb20(std::string("/BitsPerComponent 8 /Decode [255 0] /ColorSpace [") + kPalette + "]"),
         kIndexedData, TRIMORA_E_UNKNOWN_FORMAT},
    };
    for (const Case& c : cases) {
        // Created anew for each case and before the load, so the text belongs to this case alone.
        DebugCapture debug;
        const Loaded loaded = Load(c.dict, c.data);
        EXPECT_EQ(loaded.hr, c.expected) << c.name;
        // Compared with S_OK and not with FAILED: a skipped image gives neither an image nor a
        // buffer.
        EXPECT_EQ(loaded.image != nullptr, loaded.hr == S_OK) << c.name;
        EXPECT_EQ(bool(loaded.keepAlive), loaded.hr == S_OK) << c.name;
        // Even the refused Indexed cases stay silent here, because their base is RGB and the fault
        // lies elsewhere.
        EXPECT_EQ(debug.texts, "") << c.name;
    }
}

TEST(PdfLoadImage, NoDictionaryIsAnInvalidArgument)
{
    // Both out values start non-null, so null afterwards shows that they are cleared even when the
    // arguments are rejected.
    std::unique_ptr<img::Image> image = img::Image::FromRaster(img::Raster());
    const ComPtr<IMemoryData> held = NewMemoryDataByRef(nullptr, 0);
    IMemoryData* raw = held.Get();  // an out pointer is cleared, never released
    EXPECT_EQ(CPdfUtil::LoadImage(nullptr, 0, &image, nullptr, nullptr, &raw), E_INVALIDARG);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(raw, nullptr);
}

// ---- Colour spaces reached through the document ---------------------------------------------

struct SpaceCase {
    const char* name;
    std::string colorSpace;
    HRESULT expected;
};

TEST(PdfLoadImage, IccProfilesAndIndirectSpaces)
{
    // The component count and the alternate space of a profile must both fit RGB where they are
    // present. N 3 alone is enough, and so is an RGB alternate without N. N 3 with a gray
    // alternate is refused, and so is N 1 with an RGB one; with neither entry nothing proves RGB.
    auto document = MakeDocument();
    document->Add(10, "<< /N 3 /Length 4 >>", "icc3");
    document->Add(11, "<< /N 3 /Alternate /DeviceGray >>", "iccg");
    document->Add(12, "<< /N 4 /Alternate /DeviceCMYK >>", "iccc");
    document->Add(13, "<< /N 1 >>", "icc1");
    document->Add(14, "<< /Alternate /DeviceRGB >>", "iccr");
    document->Add(15, "<< /N 3 /Alternate 16 0 R >>", "icci");
    document->Add(16, "/DeviceRGB");
    document->Add(17, "[/ICCBased 10 0 R]");
    document->Add(18, "<< /Length 4 >>", "icc?");
    document->Add(19, "<< /N 1 /Alternate /DeviceRGB >>", "icc!");
    // Objects 20 and 21 refer to each other, so following references needs a bound. The load must
    // come back with a refusal instead of looping.
    document->Add(20, "21 0 R");
    document->Add(21, "20 0 R");
    const SpaceCase cases[] = {
        {"ICCBased N 3", "[/ICCBased 10 0 R]", S_OK},
        {"ICCBased with a gray alternate", "[/ICCBased 11 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased with a CMYK alternate", "[/ICCBased 12 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased N 1", "[/ICCBased 13 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased with an RGB alternate, no N", "[/ICCBased 14 0 R]", S_OK},
        {"ICCBased with an indirect RGB alternate", "[/ICCBased 15 0 R]", S_OK},
        {"ICCBased without N or alternate", "[/ICCBased 18 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased N 1 with an RGB alternate", "[/ICCBased 19 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased without profile", "[/ICCBased]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased with a missing profile", "[/ICCBased 99 0 R]", TRIMORA_E_UNKNOWN_FORMAT},
        {"indirect name", "16 0 R", S_OK},
        {"indirect array", "17 0 R", S_OK},
        {"reference to nothing", "99 0 R", TRIMORA_E_UNKNOWN_FORMAT},
        {"reference cycle", "20 0 R", TRIMORA_E_UNKNOWN_FORMAT},
    };
    // Object 99 is never added, so a dangling reference is met both as the space itself and as the
    // profile of one. Both are refusals without debug text.
    for (const SpaceCase& c : cases) {
        DebugCapture debug;
        const Loaded loaded = Load(Rgb20("/BitsPerComponent 8 /ColorSpace " + c.colorSpace), kRgbData, document.Get());
        EXPECT_EQ(loaded.hr, c.expected) << c.name;
        EXPECT_EQ(debug.texts, "") << c.name;
    }
}

TEST(PdfLoadImage, IndexedBasesOtherThanRgbAreRefusedWithTheMessage)
{
    auto document = MakeDocument();
    document->Add(10, "<< /N 3 >>", "icc3");
    document->Add(11, "<< /N 1 >>", "icc1");
    document->Add(12, "<FF000000FF00>");
    // The lookup strings have the right length for their base, such as 2 bytes for two gray
    // entries and 8 for two CMYK ones, so the base is the one reason for a refusal. An Indexed
    // space is no valid base for another.
    const SpaceCase cases[] = {
        {"DeviceGray", "[/Indexed /DeviceGray 1 <FF00>]", TRIMORA_E_UNKNOWN_FORMAT},
        {"DeviceCMYK", "[/Indexed /DeviceCMYK 1 <FF000000FF000000>]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased N 1", "[/Indexed [/ICCBased 11 0 R] 1 <FF00>]", TRIMORA_E_UNKNOWN_FORMAT},
        {"Lab", "[/Indexed [/Lab << >>] 1 <FF000000FF00>]", TRIMORA_E_UNKNOWN_FORMAT},
        {"Indexed", "[/Indexed [/Indexed /DeviceRGB 1 <FF000000FF00>] 1 <FF000000FF00>]", TRIMORA_E_UNKNOWN_FORMAT},
        {"ICCBased N 3", "[/Indexed [/ICCBased 10 0 R] 1 <FF000000FF00>]", S_OK},
        {"CalRGB", "[/Indexed [/CalRGB << >>] 1 <FF000000FF00>]", S_OK},
        {"indirect lookup string", "[/Indexed /DeviceRGB 1 12 0 R]", S_OK},
    };
    for (const SpaceCase& c : cases) {
        DebugCapture debug;
        const Loaded loaded =
            Load(Rgb20("/BitsPerComponent 8 /ColorSpace " + c.colorSpace), kIndexedData, document.Get());
        EXPECT_EQ(loaded.hr, c.expected) << c.name;
        // Checked in both directions: the message for a refused base, and silence when the image
        // loads.
        EXPECT_EQ(debug.texts, c.expected == S_OK ? "" : std::string(kBaseMessage)) << c.name;
    }
}

TEST(PdfLoadImage, IndirectFilterNames)
{
    // References are followed both for the whole /Filter value and for single entries in its
    // array. A name that cannot be found refuses the image; it is not treated like an explicit
    // null, which counts as no filter.
    auto document = MakeDocument();
    document->Add(5, "[/FlateDecode 6 0 R]");
    document->Add(6, "/ASCIIHexDecode");
    document->Add(7, "/JPXDecode");
    EXPECT_EQ(Load(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter 5 0 R"), kRgbData, document.Get()).hr,
              S_OK);
    EXPECT_EQ(Load(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [7 0 R]"), kRgbData, document.Get()).hr,
              TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(Load(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [99 0 R]"), kRgbData, document.Get()).hr,
              TRIMORA_E_UNKNOWN_FORMAT);
}

// ---- Pixels ---------------------------------------------------------------------------------

TEST(PdfLoadImage, RgbRowsAreBgrWithTheStrideOfFourPixels)
{
    // 5 × 80 is exactly 400 pixels, so this narrow image is just large enough not to be skipped,
    // while its odd width forces padding.
    const std::string data = RgbSamples(5, 80);
    const Loaded loaded = Load(ImageDict(5, 80, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), data);
    ASSERT_EQ(loaded.hr, S_OK);
    const img::Raster& raster = loaded.image->GetRaster();
    // The width is rounded up to a multiple of four pixels: 5 becomes 8, and 8 × 3 = 24 bytes.
    // Rounding the 15 bytes of a row to a multiple of four bytes would give 16 instead.
    EXPECT_EQ(raster.Stride(), 24u);
    EXPECT_EQ(raster.GetLayout(), img::Layout::Bgr24);
    EXPECT_EQ(loaded.image->GetSize(), (img::Size{5, 80}));
    ASSERT_EQ(loaded.keepAlive->GetSize(), 24u * 80);
    // The returned buffer is the one the bitmap uses, with the top row first.
    EXPECT_EQ(raster.Row(0), loaded.keepAlive->GetConstData());
    for (uint32_t y : {0u, 1u, 79u})
        for (uint32_t x : {0u, 4u}) {
            // The source rows follow each other without padding, 15 bytes apart, so the offset is
            // counted in pixels of the original width.
            const auto* rgb = reinterpret_cast<const uint8_t*>(data.data()) + 3 * (y * 5 + x);
            EXPECT_EQ(BgrPixel(*loaded.image, x, y), (std::vector<uint8_t>{rgb[2], rgb[1], rgb[0]})) << x << "," << y;
        }
}

// Handed-over RGB samples become the bitmap's rows where they lie: the pixels of LoadImage's copy,
// no second buffer; indexed samples, which grow, and JPEG data load as from a copy.
TEST(PdfLoadImage, HandedOverSamplesAreTurnedIntoTheRowsWhereTheyLie)
{
    const struct {
        const char* name;
        std::string dict;
        std::string data;
        // Whether the bitmap uses the memory of the object handed over. If so, both its first row
        // and keepAlive must be that very object's.
        bool inPlace;
    } cases[] = {
        {"RGB", ImageDict(5, 80, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"), RgbSamples(5, 80), true},
        {"RGB, rows a multiple of four pixels", ImageDict(8, 60, "/BitsPerComponent 8 /ColorSpace /DeviceRGB"),
         RgbSamples(8, 60), true},
        {"indexed", Rgb20(std::string("/BitsPerComponent 8 /ColorSpace [") + kPalette + "]"), kIndexedData, false},
    };
    for (const auto& c : cases) {
        // The ordinary load serves as the reference. The pixels are compared through Row(), so the
        // two images need not have the same stride.
        const Loaded copied = Load(c.dict, c.data);
        ASSERT_EQ(copied.hr, S_OK) << c.name;
        ComPtr<IMemoryData> data;
        // A fresh object for each case, since the call may rewrite its contents: red and blue
        // change places in the same memory.
        NewMemoryData(data, c.data.data(), static_cast<UINT>(c.data.size()), static_cast<UINT>(c.data.size()));
        ASSERT_TRUE(data);
        const HeapText text(c.dict);
        const auto dictionary = PartOver<CPdfDictionary>(text);
        std::unique_ptr<img::Image> image;
        ComPtr<IMemoryData> keepAlive;
        ASSERT_EQ(CPdfUtil::LoadImageTakingData(data.Get(), &image, nullptr, dictionary.Get(), keepAlive.Put()), S_OK)
            << c.name;
        const img::Raster& raster = image->GetRaster();
        EXPECT_EQ(raster.GetSize(), copied.image->GetSize()) << c.name;
        // The addresses have to be compared before the references are dropped below.
        EXPECT_EQ(raster.Row(0) == data->GetConstData(), c.inPlace) << c.name;
        EXPECT_EQ(keepAlive.Get() == data.Get(), c.inPlace) << c.name;
        // The test lets go of its own reference too, so that nothing but the image holds the rows
        // when they are read.
        data.Reset();
        keepAlive.Reset();  // the bitmap holds its own reference
        for (uint32_t y = 0; y < raster.Height(); ++y)
            for (uint32_t x = 0; x < raster.Width(); ++x)
                ASSERT_EQ(BgrPixel(*image, x, y), BgrPixel(*copied.image, x, y)) << c.name << " " << x << "," << y;
    }
    // Without data there is nothing to take over, and the call is rejected before any image is
    // made.
    std::unique_ptr<img::Image> image;
    const HeapText text(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"));
    const auto dictionary = PartOver<CPdfDictionary>(text);
    EXPECT_EQ(CPdfUtil::LoadImageTakingData(nullptr, &image, nullptr, dictionary.Get(), nullptr), E_INVALIDARG);
    EXPECT_FALSE(image);
}

// Indexed samples of bits each, packed with rows starting on a byte.
std::string PackIndices(const std::vector<std::vector<int>>& rows, size_t bits)
{
    std::string packed;
    for (const auto& row : rows) {
        // A row is rounded up to whole bytes: 21 samples of 2 bits are 42 bits and take 6 bytes.
        // The unused low bits of the last byte stay 0.
        std::string bytes((row.size() * bits + 7) / 8, '\0');
        // The first sample of a byte sits in its highest bits. Sample 5 at 2 bits starts at bit
        // 10, that is byte 1, and is shifted left by 8 - 2 - 2 = 4. An index must fit its depth,
        // or it would spill into its neighbour's bits.
        for (size_t x = 0; x < row.size(); ++x)
            bytes[x * bits / 8] = char(bytes[x * bits / 8] | row[x] << (8 - bits - x * bits % 8));
        packed += bytes;
    }
    return packed;
}

TEST(PdfLoadImage, IndexedSamplesAtEachDepthMapThroughThePalette)
{
    // Palette: 0 red, 1 green, 2 blue, 3 white (hival 3); index 15 is clamped to 3.
    const std::string space = "/ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>]";
    // The same four colours in memory order, blue first: red is FF0000 in the palette and {0, 0,
    // 255} here.
    const std::vector<uint8_t> colors[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    struct DepthCase {
        size_t bits;
        int highest;  // the largest index the depth can hold
    };
    // Depth 1 is missing because images of one bit are skipped before their samples matter.
    for (const DepthCase d : {DepthCase{2, 3}, DepthCase{4, 15}, DepthCase{8, 255}}) {
        constexpr int kWidth = 21, kHeight = 20;  // an odd width: rows end inside a byte
        std::vector<std::vector<int>> rows(kHeight, std::vector<int>(kWidth));
        for (size_t y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kWidth; ++x)
                rows[y][x] = static_cast<int>((x + y) % 4);
        // At 4 and 8 bits this index, 15 or 255, lies beyond the palette and must show the last
        // entry. At 2 bits the highest index is 3, which the pattern has at this place anyway.
        // Being last in its row, the sample also lies in a partly used byte at 2 and 4 bits.
        rows[3][20] = d.highest;
        const Loaded loaded =
            Load(ImageDict(kWidth, kHeight, "/BitsPerComponent " + std::to_string(d.bits) + " " + space),
                 PackIndices(rows, d.bits));
        ASSERT_EQ(loaded.hr, S_OK) << d.bits;
        // The min repeats the clamping expected of the loader, so the odd index is compared with
        // white like any 3.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(BgrPixel(*loaded.image, x, y), colors[std::min(rows[y][x], 3)])
                    << d.bits << ": " << x << "," << y;
    }
}

// Both forms hold the bytes 10 20 30 40 50 60. In the literal string \020 is octal for 0x10 and
// \100 for 0x40, while the space, "0", "P" and the backquote stand for themselves. Every sample is
// 1, so each pixel is the second entry, 40 50 60, read back as 60 50 40.
TEST(PdfLoadImage, IndexedLookupFromAStreamOrALiteralString)
{
    auto document = MakeDocument();
    document->Add(9, "<< /Length 6 >>", std::string("\x10\x20\x30\x40\x50\x60", 6));
    const std::vector<uint8_t> second = {0x60, 0x50, 0x40};
    for (const std::string lookup : {"9 0 R", "(\\020 0\\100P`)"}) {
        const Loaded loaded = Load(Rgb20("/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 " + lookup + "]"),
                                   kIndexedData, document.Get());
        ASSERT_EQ(loaded.hr, S_OK) << lookup;
        EXPECT_EQ(BgrPixel(*loaded.image, 7, 9), second) << lookup;
    }
}

// The bitmap keeps its pixels alive on its own.
TEST(PdfLoadImage, TheBitmapOutlivesTheKeepAlive)
{
    // With no keepAlive asked for, the image is the sole owner from the start.
    Loaded withoutKeepAlive = Load(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData, nullptr, false);
    ASSERT_EQ(withoutKeepAlive.hr, S_OK);
    // The sample formulas at x = y = 19: blue is 19 + 57 + 2 = 78, green 95 + 1 = 96 and red 133 +
    // 19 = 152.
    EXPECT_EQ(BgrPixel(*withoutKeepAlive.image, 19, 19), (std::vector<uint8_t>{19 * 4 + 2, 19 * 5 + 1, 19 * 8}));

    Loaded loaded = Load(Rgb20("/BitsPerComponent 8 /ColorSpace /DeviceRGB"), kRgbData);
    ASSERT_EQ(loaded.hr, S_OK);
    ASSERT_TRUE(loaded.keepAlive);
    loaded.keepAlive.Reset();  // released before the image: its rows must stay valid
    img::Raster pixels;
    ASSERT_EQ(loaded.image->Pixels({}, pixels), img::Status::Ok);
    // Offset 3 × 19 is the blue byte of the last pixel in the last row, so the far end of the
    // buffer is read after the release.
    EXPECT_EQ(pixels.Row(19)[3 * 19], 19 * 4 + 2);
}

// ---- JPEG data --------------------------------------------------------------------------------

// A baseline JPEG of width × height; components 1 or 3 (rgb: stored without the YCbCr
// transform), from samples that are smooth enough to come back within a few levels.
std::string TestJpeg(int width, int height, int components, bool rgb = false)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    // Has to be in place before the compressor is created, since creation can already report
    // errors. The standard handler ends the process on an error, so no return values need checking
    // below.
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    // Null and 0 make libjpeg allocate the buffer itself and enlarge it as needed. It writes to
    // both variables, and they are final after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space, so that has to be set first. For RGB input it chooses YCbCr as the
    // stored form.
    jpeg_set_defaults(&c);
    // This has to come after the defaults, which would otherwise choose YCbCr again. Choosing RGB
    // turns the Adobe marker on and names the components "R", "G" and "B", so both are reset after
    // that call.
    if (rgb) {
        // Nothing in the file says RGB (no Adobe marker, plain component ids): only
        // /ColorTransform 0 can.
        jpeg_set_colorspace(&c, JCS_RGB);
        c.write_Adobe_marker = FALSE;
        for (int k = 0; k < 3; ++k)
            c.comp_info[k].component_id = k + 1;
    }
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * static_cast<size_t>(components));
    for (int y = 0; y < height; ++y) {
        // Each channel rises slowly and evenly, so the loss from compression stays small. At 32 ×
        // 32, the largest size used, the highest value is 40 + 120 + 62 + 31 = 253. A larger image
        // would wrap past 255 and gain sharp edges.
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                row[static_cast<size_t>(x * components + k)] = static_cast<JSAMPLE>(40 + 60 * k + 2 * x + y);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied after finishing, when the last bytes have been flushed and size is final.
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    // libjpeg got this memory from malloc, so it goes back through free and not through delete.
    std::free(buffer);
    return jpeg;
}

// 100 pixels are fewer than raw samples need, yet a JPEG of that size loads. The same bytes serve
// all three filter lists, since the filters before DCTDecode are taken as already undone. No
// keepAlive is given, as the pixels do not come from a sample buffer.
TEST(PdfLoadImage, JpegDataLoadsWithoutASizeCheckOrKeepAlive)
{
    const std::string jpeg = TestJpeg(10, 10, 3);
    for (const char* filter : {"/DCTDecode", "[/DCTDecode]", "[/FlateDecode /A85 /DCT]"}) {
        const Loaded loaded =
            Load(ImageDict(10, 10, std::string("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter ") + filter), jpeg);
        ASSERT_EQ(loaded.hr, S_OK) << filter;
        EXPECT_FALSE(loaded.keepAlive);
        EXPECT_EQ(loaded.image->GetSourceCodec(), img::Codec::Jpeg);
        EXPECT_EQ(loaded.image->GetSize(), (img::Size{10, 10}));
    }
    // No /ColorSpace: the JPEG's own three components decide.
    EXPECT_EQ(Load("<< /Filter /DCTDecode >>", jpeg).hr, S_OK);
}

// Data that cannot be read as JPEG is not loadable, while a sound JPEG of the wrong colour kind is
// an unknown format. The dictionary and the file must both say RGB: a gray JPEG fails under
// /DeviceRGB, and an RGB one fails under /DeviceGray. The cut after 40 bytes falls within the
// tables at the head, before any picture data.
TEST(PdfLoadImage, JpegRefusals)
{
    auto document = MakeDocument();
    document->Add(10, "<< /N 1 >>", "icc1");
    const std::string rgb = TestJpeg(24, 24, 3);
    const std::string gray = TestJpeg(24, 24, 1);
    const Case cases[] = {
        {"corrupt data", "<< /Filter /DCTDecode /ColorSpace /DeviceRGB >>", rgb.substr(0, 40) + "garbage",
         TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"no data", "<< /Filter /DCTDecode /ColorSpace /DeviceRGB >>", "", TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"not JPEG at all", "<< /Filter /DCTDecode /ColorSpace /DeviceRGB >>", std::string(400, 'x'),
         TRIMORA_E_IMAGE_NOT_LOADABLE},
        {"gray JPEG data", "<< /Filter /DCTDecode /ColorSpace /DeviceRGB >>", gray, TRIMORA_E_UNKNOWN_FORMAT},
        {"gray JPEG data without a space", "<< /Filter /DCTDecode >>", gray, TRIMORA_E_UNKNOWN_FORMAT},
        {"DeviceGray space", "<< /Filter /DCTDecode /ColorSpace /DeviceGray >>", rgb, TRIMORA_E_UNKNOWN_FORMAT},
        {"DeviceCMYK space", "<< /Filter /DCTDecode /ColorSpace /DeviceCMYK >>", rgb, TRIMORA_E_UNKNOWN_FORMAT},
        {"gray ICC profile", "<< /Filter /DCTDecode /ColorSpace [/ICCBased 10 0 R] >>", rgb, TRIMORA_E_UNKNOWN_FORMAT},
        {"Indexed space", "<< /Filter /DCTDecode /ColorSpace [/Indexed /DeviceRGB 0 <000000>] >>", rgb,
         TRIMORA_E_UNKNOWN_FORMAT},
    };
    for (const Case& c : cases) {
        const Loaded loaded = Load(c.dict, c.data, document.Get());
        EXPECT_EQ(loaded.hr, c.expected) << c.name;
        EXPECT_EQ(loaded.image, nullptr) << c.name;
        EXPECT_FALSE(loaded.keepAlive) << c.name;
    }
}

// Computes TestJpeg's formula again for each pixel and returns the worst deviation in any channel,
// 0 for an exact match. For a single component all three channels are expected to equal it.
int LargestDifference(const img::Raster& raster, int components)
{
    int largest = 0;
    for (uint32_t y = 0; y < raster.Height(); ++y)
        for (uint32_t x = 0; x < raster.Width(); ++x)
            for (int k = 0; k < 3; ++k) {
                const int expected =
                    40 + 60 * (components == 1 ? 0 : k) + 2 * static_cast<int>(x) + static_cast<int>(y);
                // k counts red, green, blue, while the bytes lie in the opposite order, so red is
                // at offset 2.
                const int got = raster.Row(y)[3 * x + static_cast<uint32_t>(2 - k)];  // BGR
                largest = std::max(largest, std::abs(got - expected));
            }
    return largest;
}

// The file stores RGB without saying so, which leaves the reading to the dictionary. Taken for
// YCbCr, the first pixel's 40, 100, 160 would give a red of 40 + 1.402 × (160 - 128), about 85
// instead of 40. The two bounds, at most 4 and more than 16, are far enough apart that compression
// loss cannot blur them.
TEST(PdfLoadImage, ColorTransformZeroReadsTheComponentsAsRgb)
{
    const std::string jpeg = TestJpeg(32, 32, 3, true);  // RGB, no Adobe marker, no transform
    struct ParmsCase {
        const char* parms;
        bool asRgb;
    };
    // A parameter array matches the filter array entry by entry, with null for a filter that has
    // none. A single dictionary beside two filters goes with the first and so does not reach the
    // JPEG step. An explicit 1 and a missing entry both keep the transform.
    const ParmsCase cases[] = {
        {"/Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>", true},
        {"/Filter [/FlateDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]", true},
        {"/Filter [/FlateDecode /DCTDecode] /DecodeParms << /ColorTransform 0 >>", false},  // the Flate entry's
        {"/Filter /DCTDecode /DecodeParms << /ColorTransform 1 >>", false},
        {"/Filter /DCTDecode", false},
    };
    for (const ParmsCase& c : cases) {
        const Loaded loaded = Load(std::string("<< /ColorSpace /DeviceRGB ") + c.parms + " >>", jpeg);
        ASSERT_EQ(loaded.hr, S_OK) << c.parms;
        img::Raster pixels;
        ASSERT_EQ(loaded.image->Pixels({}, pixels), img::Status::Ok);
        if (c.asRgb)
            EXPECT_LE(LargestDifference(pixels, 3), 4) << c.parms;
        else
            EXPECT_GT(LargestDifference(pixels, 3), 16) << c.parms;
    }
}

}  // namespace
