// PdfImageLoader::LoadImage: an image XObject's decoded data as an image of the imaging layer.
//
// Only what the bitmap can hold faithfully is taken: JPEG data in an RGB space, and 8-bit RGB
// or Indexed-over-RGB samples with the default /Decode. Everything read from the dictionary is
// checked before it is used: references are followed a bounded number of hops, arrays are read
// up to a small item count, and every size is computed in 64 bits against the data's length.
#include "engine/pdf/pdf_image_loader.h"

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_filter_chain.h"
#include "engine/pdf/pdf_flate_rows.h"
#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_part_values.h"
#include "engine/pdf/pdf_util.h"
#include "platform/debug_output.h"
#include "platform/imaging/image.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_value.h"
#include "trimora/result_codes.h"

namespace {

constexpr int kMostReferenceHops = 8;
constexpr size_t kMostArrayItems = 32;  // colour spaces have four, filter chains a few
constexpr int kMostSpaceDepth = 2;  // Indexed over ICCBased over its alternate
constexpr std::string_view kUnsupportedBaseMessage = "CPdfUtil::LoadImage - NotSupport ColorSpace.\n";

// A value with any reference in its place followed to what it names; object is the object a
// reference named, for its stream data.
using Resolved = ResolvedItem;

// Follows references through the document; false when one does not resolve or the chain is
// too long (a cycle among them).
bool Resolve(ComPtr<IPdfPartBase> part, IPdfDocument* document, Resolved& out)
{
    out = {};
    for (int hop = 0; part; ++hop) {
        const UINT referenceLength = WholeReferenceLength(part.Get());
        if (referenceLength == 0) {
            out.value = std::move(part);
            return true;
        }
        if (!document || hop == kMostReferenceHops)
            return false;
        ComPtr<IPdfObject> object;
        if (FAILED(document->GetObjectByReference(part->GetConstText(), static_cast<int32_t>(referenceLength),
                                                  object.Put())) ||
            !object)
            return false;
        part = object->GetValuePart();
        out.object = std::move(object);
    }
    return false;
}

// The dictionary's value for key, resolved; false when absent or unresolvable (found tells
// which).
bool ValueOf(IPdfDictionary* dictionary, const char* key, IPdfDocument* document, Resolved& out, bool* found)
{
    ComPtr<IPdfPartBase> part;
    const HRESULT hr = dictionary->GetValue(key, part.Put(), nullptr, 0, false);
    *found = SUCCEEDED(hr) && part;
    return *found && Resolve(std::move(part), document, out);
}

// The items of an array with each reference ("n g R", three tokens) read as one item and
// resolved. False for an unresolvable reference or too many items.
bool ItemsOf(IPdfArray* array, IPdfDocument* document, std::vector<Resolved>& items)
{
    return ArrayItems(array, document, kMostArrayItems, items);
}

bool NameIs(const std::string& name, std::string_view expected) noexcept
{
    return !name.empty() && CPdfUtil::PdfNameEquals(name.data(), static_cast<UINT>(name.size()), expected.data(),
                                                    static_cast<UINT>(expected.size()));
}

// ---- Filters ------------------------------------------------------------------------------

enum class DataPath { Samples, Jpeg, Refused };

bool IsDecodedFilter(const std::string& name) noexcept
{
    const PdfFilter filter = FilterOfName(name);
    return filter == PdfFilter::Flate || filter == PdfFilter::Ascii85 || filter == PdfFilter::AsciiHex;
}

// The path the /Filter chain allows, and the index of the DCTDecode entry for JPEG data. The
// data given has been through the filters of ours, so only a last DCTDecode may remain.
DataPath PathOfFilters(IPdfDictionary* dictionary, IPdfDocument* document, size_t& dctIndex)
{
    Resolved filter;
    bool found = false;
    if (!ValueOf(dictionary, "Filter", document, filter, &found))
        return found ? DataPath::Refused : DataPath::Samples;
    std::vector<std::string> names;
    if (const ComPtr<IPdfArray> array = PartAs<IPdfArray>(filter.value.Get())) {
        std::vector<Resolved> items;
        if (!ItemsOf(array.Get(), document, items))
            return DataPath::Refused;
        for (const Resolved& item : items)
            names.push_back(NameOfPart(item.value.Get()));
    } else if (const std::string name = NameOfPart(filter.value.Get()); name != "null") {
        names.push_back(name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (IsDecodedFilter(names[i]))
            continue;
        if (i + 1 == names.size() && FullFilterName(names[i]) == "DCTDecode") {
            dctIndex = i;
            return DataPath::Jpeg;
        }
        return DataPath::Refused;
    }
    return DataPath::Samples;
}

// /ColorTransform 0 in the DCTDecode entry's parameters: the three components are RGB.
bool ComponentsAreRgb(IPdfDictionary* dictionary, IPdfDocument* document, size_t dctIndex)
{
    Resolved parms;
    bool found = false;
    if (!ValueOf(dictionary, "DecodeParms", document, parms, &found))
        return false;
    if (const ComPtr<IPdfArray> array = PartAs<IPdfArray>(parms.value.Get())) {
        std::vector<Resolved> items;
        if (!ItemsOf(array.Get(), document, items) || dctIndex >= items.size())
            return false;
        parms = std::move(items[dctIndex]);
    } else if (dctIndex != 0) {
        return false;
    }
    const ComPtr<IPdfDictionary> entry = PartAs<IPdfDictionary>(parms.value.Get());
    bool usedDefault = true;
    return entry && entry->GetInteger("ColorTransform", -1, &usedDefault, document, 0) == 0 && !usedDefault;
}

// ---- Colour spaces -------------------------------------------------------------------------

enum class SpaceKind { Rgb, Gray, Cmyk, Indexed, Other };

struct Space {
    SpaceKind kind = SpaceKind::Other;
    std::vector<Resolved> items;  // an Indexed space's array: family, base, hival, lookup
};

SpaceKind KindOfName(const std::string& name) noexcept
{
    if (NameIs(name, "DeviceRGB"))
        return SpaceKind::Rgb;
    if (NameIs(name, "DeviceGray"))
        return SpaceKind::Gray;
    if (NameIs(name, "DeviceCMYK"))
        return SpaceKind::Cmyk;
    return SpaceKind::Other;
}

Space Classify(const Resolved& space, IPdfDocument* document, int depth);

// The dictionary of an ICC profile stream (or of a value that is one).
ComPtr<IPdfDictionary> DictionaryOf(const Resolved& value)
{
    ComPtr<IPdfDictionary> dictionary;
    if (value.object && value.object->GetDictionary())
        dictionary = value.object->GetDictionary();
    if (!dictionary)
        dictionary = PartAs<IPdfDictionary>(value.value.Get());
    return dictionary;
}

// [/ICCBased stream]: /N gives the component count; an /Alternate that names gray or CMYK
// wins over it, and an RGB alternate stands for a missing /N.
SpaceKind KindOfProfile(const Resolved& profile, IPdfDocument* document, int depth)
{
    const ComPtr<IPdfDictionary> dictionary = DictionaryOf(profile);
    if (!dictionary)
        return SpaceKind::Other;
    bool noCount = true;
    const INT64 components = dictionary->GetInteger("N", 0, &noCount, document, 0);
    SpaceKind alternate = SpaceKind::Other;
    Resolved alternateSpace;
    bool found = false;
    if (ValueOf(dictionary.Get(), "Alternate", document, alternateSpace, &found))
        alternate = Classify(alternateSpace, document, depth + 1).kind;
    if (alternate == SpaceKind::Gray || alternate == SpaceKind::Cmyk)
        return alternate;
    if (!noCount && components != 3)
        return components == 1 ? SpaceKind::Gray : components == 4 ? SpaceKind::Cmyk : SpaceKind::Other;
    return !noCount || alternate == SpaceKind::Rgb ? SpaceKind::Rgb : SpaceKind::Other;
}

Space Classify(const Resolved& space, IPdfDocument* document, int depth)
{
    Space result;
    if (depth > kMostSpaceDepth)
        return result;
    const ComPtr<IPdfArray> array = PartAs<IPdfArray>(space.value.Get());
    if (!array) {
        result.kind = KindOfName(NameOfPart(space.value.Get()));
        return result;
    }
    std::vector<Resolved> items;
    if (!ItemsOf(array.Get(), document, items) || items.empty())
        return result;
    const std::string family = NameOfPart(items[0].value.Get());
    if (NameIs(family, "Indexed")) {
        result.kind = SpaceKind::Indexed;
        result.items = std::move(items);
    } else if (NameIs(family, "ICCBased")) {
        result.kind = items.size() >= 2 ? KindOfProfile(items[1], document, depth) : SpaceKind::Other;
    } else if (NameIs(family, "CalRGB")) {
        result.kind = SpaceKind::Rgb;
    } else if (NameIs(family, "CalGray")) {
        result.kind = SpaceKind::Gray;
    } else {
        result.kind = KindOfName(family);
    }
    return result;
}

// ---- Samples --------------------------------------------------------------------------------

struct Palette {
    int hival = 0;
    ComPtr<IMemoryData> bytes;  // red, green, blue per entry, at least 3 × (hival + 1)
};

// The Indexed space's base, hival and lookup; TRIMORA_E_UNKNOWN_FORMAT when any is unusable.
HRESULT PaletteOf(const Space& space, IPdfDocument* document, Palette& palette)
{
    if (space.items.size() < 4)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (Classify(space.items[1], document, 1).kind != SpaceKind::Rgb) {
        plat::DebugOutput(kUnsupportedBaseMessage);
        return TRIMORA_E_UNKNOWN_FORMAT;
    }
    const ComPtr<IPdfValue> hival = PartAs<IPdfValue>(space.items[2].value.Get());
    bool usedDefault = true;
    const INT64 value =
        hival && hival->GetValueKind() == PDF_VALUE_INTEGER ? hival->GetInteger64(-1, &usedDefault) : -1;
    if (usedDefault || value < 0 || value > 255)
        return TRIMORA_E_UNKNOWN_FORMAT;
    palette.hival = static_cast<int>(value);

    const Resolved& lookup = space.items[3];
    if (lookup.object && lookup.object->GetStreamSize() != 0) {
        if (FAILED(lookup.object->CopyStreamData(palette.bytes.Put(), nullptr)))
            return TRIMORA_E_UNKNOWN_FORMAT;
    } else if (const ComPtr<IPdfValue> text = PartAs<IPdfValue>(lookup.value.Get())) {
        if (text->GetStringBytes(palette.bytes.Put()) < 0)
            return TRIMORA_E_UNKNOWN_FORMAT;
    }
    if (!palette.bytes || palette.bytes->GetSize() < 3 * (UINT64(palette.hival) + 1))
        return TRIMORA_E_UNKNOWN_FORMAT;
    return S_OK;
}

// True when /Decode is absent or the default for components of depth bits: [0 max] each.
bool DefaultDecode(IPdfDictionary* dictionary, IPdfDocument* document, int components, bool indexed, int bits)
{
    Resolved decode;
    bool found = false;
    if (!ValueOf(dictionary, "Decode", document, decode, &found))
        return !found;
    if (NameOfPart(decode.value.Get()) == "null")
        return true;
    const ComPtr<IPdfArray> array = PartAs<IPdfArray>(decode.value.Get());
    std::vector<Resolved> items;
    if (!array || !ItemsOf(array.Get(), document, items) || items.size() != 2 * static_cast<size_t>(components))
        return false;
    const double high = indexed ? double((1 << bits) - 1) : 1.0;
    for (size_t i = 0; i < items.size(); ++i) {
        const ComPtr<IPdfValue> number = PartAs<IPdfValue>(items[i].value.Get());
        bool usedDefault = true;
        if (!number || number->GetReal(-1, &usedDefault) != (i % 2 == 0 ? 0.0 : high) || usedDefault)
            return false;
    }
    return true;
}

// One row of samples as BGR: RGB triples swapped, or palette indices of bits each (high bits
// first) clamped to hival and looked up.
void FillRow(const BYTE* samples, BYTE* row, UINT width, int bits, const Palette* palette) noexcept
{
    if (!palette) {
        for (UINT x = 0; x < width; ++x, samples += 3, row += 3) {
            row[0] = samples[2];
            row[1] = samples[1];
            row[2] = samples[0];
        }
        return;
    }
    const BYTE* colors = static_cast<const BYTE*>(palette->bytes->GetConstData());
    const unsigned mask = (1u << bits) - 1;
    const unsigned perByte = 8u / static_cast<unsigned>(bits);
    for (UINT x = 0; x < width; ++x, row += 3) {
        const unsigned shift = 8u - static_cast<unsigned>(bits) * (x % perByte + 1);
        unsigned index = (unsigned{samples[x / perByte]} >> shift) & mask;
        if (index > static_cast<unsigned>(palette->hival))
            index = static_cast<unsigned>(palette->hival);
        const BYTE* color = colors + 3 * index;
        row[0] = color[2];
        row[1] = color[1];
        row[2] = color[0];
    }
}

// The bitmap over rows (stride bytes apart) of buffer, which it holds a reference on.
HRESULT WrapRows(IMemoryData* buffer, BYTE* rows, UINT64 w, UINT64 h, UINT64 stride, std::unique_ptr<img::Image>* out,
                 IMemoryData** keepAlive)
{
    // The raster keeps its own reference on the buffer, whatever the caller does with keepAlive.
    buffer->AddRef();
    std::shared_ptr<void> owner(buffer, [](IMemoryData* p) { p->Release(); });
    img::Raster raster;
    if (img::Raster::Wrap({static_cast<uint32_t>(w), static_cast<uint32_t>(h)}, img::Layout::Bgr24, stride, rows,
                          std::move(owner), raster) != img::Status::Ok)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    std::unique_ptr<img::Image> image = img::Image::FromRaster(std::move(raster));
    if (!image || image->GetLastStatus() != img::Status::Ok)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    if (out)
        *out = std::move(image);
    if (keepAlive) {
        buffer->AddRef();
        *keepAlive = buffer;
    }
    return S_OK;
}

// RGB samples turned into BGR rows where they lie.
void SwapRedAndBlue(BYTE* rows, UINT64 w, UINT64 h, UINT64 rowBytes)
{
    for (UINT64 y = 0; y < h; ++y) {
        BYTE* pixel = rows + y * rowBytes;
        for (UINT64 x = 0; x < w; ++x, pixel += 3)
            std::swap(pixel[0], pixel[2]);
    }
}

// What the dictionary says of an image's samples, checked.
struct SampleFormat {
    UINT64 w = 0;
    UINT64 h = 0;
    int bits = 0;
    bool indexed = false;
    Palette palette;
};

HRESULT ReadSampleFormat(IPdfDocument* document, IPdfDictionary* dictionary, SampleFormat& format)
{
    bool noWidth = true, noHeight = true;
    const INT64 width = dictionary->GetInteger("Width", 0, &noWidth, nullptr, 0);
    const INT64 height = dictionary->GetInteger("Height", 0, &noHeight, nullptr, 0);
    const INT64 bits = dictionary->GetInteger("BitsPerComponent", 0, nullptr, nullptr, 0);
    if (bits == 1 || noWidth || noHeight)
        return TRIMORA_S_IMAGE_SKIPPED;
    if (width <= 0 || height <= 0 ||
        img::CheckDimensions(static_cast<uint64_t>(width), static_cast<uint64_t>(height)) != img::Status::Ok)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    // Both are at most 2^31 and their product within the pixel cap: no overflow from here on.
    format.w = static_cast<UINT64>(width);
    format.h = static_cast<UINT64>(height);
    if (format.w * format.h < 400)
        return TRIMORA_S_IMAGE_SKIPPED;

    Resolved spaceValue;
    bool found = false;
    if (!ValueOf(dictionary, "ColorSpace", document, spaceValue, &found))
        return found ? TRIMORA_E_UNKNOWN_FORMAT : E_FAIL;
    const Space space = Classify(spaceValue, document, 0);
    format.indexed = space.kind == SpaceKind::Indexed;
    if (format.indexed) {
        if (const HRESULT hr = PaletteOf(space, document, format.palette); FAILED(hr))
            return hr;
        if (bits != 2 && bits != 4 && bits != 8)
            return TRIMORA_E_UNKNOWN_FORMAT;
    } else if (space.kind != SpaceKind::Rgb || bits != 8) {
        return TRIMORA_E_UNKNOWN_FORMAT;
    }
    format.bits = static_cast<int>(bits);
    if (!DefaultDecode(dictionary, document, format.indexed ? 1 : 3, format.indexed, format.bits))
        return TRIMORA_E_UNKNOWN_FORMAT;
    return S_OK;
}

// own, when given, is the buffer data lies in, handed over by the caller.
HRESULT LoadSamples(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                    IPdfDictionary* dictionary, IMemoryData** keepAlive, IMemoryData* own)
{
    SampleFormat format;
    if (const HRESULT hr = ReadSampleFormat(document, dictionary, format); hr != S_OK)
        return hr;
    const UINT64 w = format.w, h = format.h;
    const INT64 bits = format.bits;
    const bool indexed = format.indexed;
    const Palette& palette = format.palette;
    const int components = indexed ? 1 : 3;

    const UINT64 rowBytes = (w * static_cast<UINT64>(bits) * static_cast<UINT64>(components) + 7) / 8;
    if (!data || size < rowBytes * h)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (own && !indexed) {
        auto* rows = static_cast<BYTE*>(own->GetData());
        SwapRedAndBlue(rows, w, h, rowBytes);
        return WrapRows(own, rows, w, h, rowBytes, out, keepAlive);
    }
    const UINT64 stride = 12 * ((w + 3) / 4);
    if (stride * h > 0xFFFFFFFFu)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    ComPtr<IMemoryData> pixels;
    NewMemoryData(pixels, nullptr, 0, static_cast<UINT>(stride * h));
    if (!pixels)
        return E_OUTOFMEMORY;
    auto* rows = static_cast<BYTE*>(pixels->GetData());
    for (UINT64 y = 0; y < h; ++y) {
        BYTE* row = rows + y * stride;
        FillRow(data + y * rowBytes, row, static_cast<UINT>(w), static_cast<int>(bits), indexed ? &palette : nullptr);
        std::memset(row + 3 * w, 0, stride - 3 * w);  // the padding is never read, but defined
    }

    return WrapRows(pixels.Get(), rows, w, h, stride, out, keepAlive);
}

// JPEG data in an RGB space (or none named): three components, decoded by the imaging layer.
HRESULT LoadJpeg(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                 IPdfDictionary* dictionary, size_t dctIndex)
{
    Resolved spaceValue;
    bool found = false;
    if (!ValueOf(dictionary, "ColorSpace", document, spaceValue, &found) && found)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (found && Classify(spaceValue, document, 0).kind != SpaceKind::Rgb)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (!data || size == 0)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    const std::span<const uint8_t> jpeg(data, size);
    img::JpegInfo info;
    if (img::ReadJpegInfo(jpeg, info) != img::Status::Ok)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    if (info.components != 3)
        return TRIMORA_E_UNKNOWN_FORMAT;
    img::JpegColorOptions color;
    color.componentsAreRgb = ComponentsAreRgb(dictionary, document, dctIndex);
    std::unique_ptr<img::Image> image = img::Image::FromJpeg(jpeg, color);
    if (!image || image->GetLastStatus() != img::Status::Ok)
        return TRIMORA_E_IMAGE_NOT_LOADABLE;
    if (out)
        *out = std::move(image);
    return S_OK;
}

}  // namespace

namespace {

HRESULT Load(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
             IPdfDictionary* dictionary, IMemoryData** keepAlive, IMemoryData* own) noexcept
{
    if (out)
        out->reset();
    if (keepAlive)
        *keepAlive = nullptr;
    if (!dictionary)
        return E_INVALIDARG;
    // The image is handed out only on success.
    const HRESULT result = GuardedCall([&] {
        size_t dctIndex = 0;
        switch (PathOfFilters(dictionary, document, dctIndex)) {
        case DataPath::Jpeg: return LoadJpeg(data, size, out, document, dictionary, dctIndex);
        case DataPath::Samples: return LoadSamples(data, size, out, document, dictionary, keepAlive, own);
        case DataPath::Refused: break;
        }
        return TRIMORA_E_UNKNOWN_FORMAT;
    });
    if (FAILED(result) && out)
        out->reset();
    return result;
}

// The one filter FlateDecode, without parameters: the stored bytes inflate to the samples.
bool IsPlainFlate(IPdfDictionary* dictionary, IPdfDocument* document)
{
    if (dictionary->HasKey("DecodeParms") == S_OK)
        return false;
    Resolved filter;
    bool found = false;
    if (!ValueOf(dictionary, "Filter", document, filter, &found))
        return false;
    std::string name;
    if (const ComPtr<IPdfArray> array = PartAs<IPdfArray>(filter.value.Get())) {
        std::vector<Resolved> items;
        if (!ItemsOf(array.Get(), document, items) || items.size() != 1)
            return false;
        name = NameOfPart(items[0].value.Get());
    } else {
        name = NameOfPart(filter.value.Get());
    }
    return FilterOfName(name) == PdfFilter::Flate;
}

HRESULT LoadRows(IPdfObject* object, std::unique_ptr<img::Image>* out, IPdfDocument* document)
{
    IPdfDictionary* dictionary = object->GetDictionary();
    if (!dictionary || !IsPlainFlate(dictionary, document))
        return S_FALSE;
    SampleFormat format;
    if (ReadSampleFormat(document, dictionary, format) != S_OK || format.indexed)
        return S_FALSE;
    const img::Size size{static_cast<uint32_t>(format.w), static_cast<uint32_t>(format.h)};
    // The rows hold a reference on the object, whose stream they read.
    object->AddRef();
    const std::shared_ptr<void> owner(object, [](IPdfObject* p) { p->Release(); });
    std::unique_ptr<img::Image> image;
    // Stream data left in the file is read from it as the rows need it, never whole.
    const auto* plain = dynamic_cast<CPdfObject*>(object);
    if (plain && plain->StreamInFile().file) {
        const PdfStreamInFile stored = plain->StreamInFile();
        if (stored.length == 0)
            return S_FALSE;
        image = img::Image::FromRows(size, [stored, size, owner](std::unique_ptr<img::DecodedRows>& rows) {
            rows = OpenFlateRgbRows(stored, size, owner);
            return rows ? img::Status::Ok : img::Status::OutOfMemory;
        });
    } else {
        const auto* stored = reinterpret_cast<const BYTE*>(object->GetConstStreamPointer());
        const UINT storedSize = object->GetStreamSize();
        if (!stored || storedSize == 0)
            return S_FALSE;
        const std::span<const BYTE> bytes(stored, storedSize);
        image = img::Image::FromRows(size, [bytes, size, owner](std::unique_ptr<img::DecodedRows>& rows) {
            rows = OpenFlateRgbRows(bytes, size, owner);
            return rows ? img::Status::Ok : img::Status::OutOfMemory;
        });
    }
    if (!image || image->GetLastStatus() != img::Status::Ok)
        return S_FALSE;
    if (out)
        *out = std::move(image);
    return S_OK;
}

}  // namespace

HRESULT PdfImageLoader::LoadImageRows(IPdfObject* object, std::unique_ptr<img::Image>* out,
                                      IPdfDocument* document) noexcept
{
    if (out)
        out->reset();
    if (!object)
        return E_INVALIDARG;
    const HRESULT result = GuardedCall([&] { return LoadRows(object, out, document); });
    if (result != S_OK && out)
        out->reset();
    return result;
}

HRESULT PdfImageLoader::LoadImage(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                                  IPdfDictionary* dictionary, IMemoryData** keepAlive) noexcept
{
    return Load(data, size, out, document, dictionary, keepAlive, nullptr);
}

HRESULT PdfImageLoader::LoadImageTakingData(IMemoryData* data, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                                            IPdfDictionary* dictionary, IMemoryData** keepAlive) noexcept
{
    if (!data) {
        if (out)
            out->reset();
        if (keepAlive)
            *keepAlive = nullptr;
        return E_INVALIDARG;
    }
    return Load(static_cast<const BYTE*>(data->GetConstData()), data->GetSize(), out, document, dictionary, keepAlive,
                data);
}
