/*
 * Decides from its dictionary alone whether a PDF image object is a candidate for slimming; no
 * pixel data is decoded and nothing is changed. IsSlimmableImage rules out objects by subtype,
 * masks and filter first, then reads the colour space once and lets its family steer the JPEG and
 * /Decode checks. A /Decode, /Mask or /DecodeParms that is present but cannot be resolved rules
 * the image out.
 */
#include "engine/slimming/passes/pdf/pdf_image_candidates.h"

#include <string>
#include <vector>

#include "engine/foundation/debug_trace.h"
#include "engine/pdf/pdf_part_values.h"

namespace {

constexpr size_t kMostSpaceItems = 8;
// Well above what can pass: DecodeIsDefault accepts at most 6 numbers.
constexpr size_t kMostDecodeItems = 64;
constexpr size_t kMostFilterItems = 16;

// The family of a colour space (its name, or the first item of its array) and the array's items.
struct ColorSpace {
    std::string family;
    std::vector<ResolvedItem> items;
    bool isArray = false;
};

// For [/ICCBased 12 0 R] the family is ICCBased and items[1] is the profile; for a plain
// /DeviceRGB items stays empty. After false, space may be half filled and must not be used.
bool ReadColorSpace(IPdfDictionary* dictionary, IPdfDocument* document, ColorSpace& space)
{
    const ComPtr<IPdfPartBase> value = ResolvedValue(dictionary, "ColorSpace", document);
    if (!value)
        return false;
    if (const ComPtr<IPdfArray> array = PartAs<IPdfArray>(value.Get())) {
        space.isArray = true;
        if (!ArrayItems(array.Get(), document, kMostSpaceItems, space.items) || space.items.empty())
            return false;
        space.family = NameOfPart(space.items[0].value.Get());
    } else {
        space.family = NameOfPart(value.Get());
    }
    return !space.family.empty();
}

bool NameIs(const std::string& name, std::string_view expected)
{
    // Setting bit 0x20 folds ASCII case: D (0x44) and d (0x64) both give 0x64. The lengths are
    // compared first, so std::equal cannot read past expected.
    return name.size() == expected.size() && std::equal(name.begin(), name.end(), expected.begin(),
                                                        [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// JPEG data is taken only in DeviceRGB, or in an ICC profile whose /Alternate (when it names
// one) is DeviceRGB.
bool JpegSpaceAccepted(const ColorSpace& space, IPdfDocument* document)
{
    if (NameIs(space.family, "DeviceRGB"))
        return true;
    // The size test guards items[1] below.
    if (!NameIs(space.family, "ICCBased") || !space.isArray || space.items.size() < 2)
        return false;
    const ResolvedItem& profile = space.items[1];
    // A profile reached through an object brings that object's dictionary; otherwise the value
    // itself is tried as one.
    const ComPtr<IPdfDictionary> dictionary = profile.object ? ComPtr<IPdfDictionary>(profile.object->GetDictionary())
                                                             : DictionaryOfPart(profile.value.Get());
    // Without a dictionary there is no /Alternate to name another space, so the profile is
    // accepted.
    if (!dictionary)
        return true;
    const ComPtr<IPdfPartBase> alternate = ResolvedValue(dictionary.Get(), "Alternate", document);
    const std::string name = NameOfPart(alternate.Get());
    return name.empty() || NameIs(name, "DeviceRGB");
}

// /Decode absent, null, or [0 high] for each component (high 1, or 255 for palette indices).
bool DecodeIsDefault(IPdfDictionary* dictionary, IPdfDocument* document, bool indexed)
{
    if (dictionary->HasKey("Decode") != S_OK)
        return true;
    const ComPtr<IPdfPartBase> value = ResolvedValue(dictionary, "Decode", document);
    if (!value)
        return false;
    if (NameIs(NameOfPart(value.Get()), "null"))
        return true;
    std::vector<ResolvedItem> items;
    // Indexed takes one pair and other families three: [0 255] passes for Indexed, [0 1 0 1 0 1]
    // for DeviceRGB.
    if (!ArrayItems(PartAs<IPdfArray>(value.Get()).Get(), document, kMostDecodeItems, items) || items.empty() ||
        items.size() % 2 != 0 || items.size() != (indexed ? 2u : 6u))
        return false;
    const double high = indexed ? 255.0 : 1.0;
    for (size_t i = 0; i < items.size(); ++i) {
        double number = 0;
        // Even places must hold 0 and odd ones high, so an inverting [1 0 1 0 1 0] fails at its
        // first number.
        if (!PartNumber(items[i].value.Get(), number) || number != (i % 2 == 0 ? 0.0 : high))
            return false;
    }
    return true;
}

// A colour-key /Mask is an array of ranges; a stencil mask (a stream) is fine.
bool HasColorKeyMask(IPdfDictionary* dictionary, IPdfDocument* document)
{
    if (dictionary->HasKey("Mask") != S_OK)
        return false;
    const ComPtr<IPdfPartBase> value = ResolvedValue(dictionary, "Mask", document);
    // A colour key compares exact sample values, which lossy re-encoding may shift, so an
    // unresolvable mask is treated as one too.
    return !value || PartAs<IPdfArray>(value.Get());
}

// /ColorTransform 0 in any /DecodeParms entry: the JPEG's components would need a decoding
// that the data itself does not announce.
bool HasColorTransformZero(IPdfDictionary* dictionary, IPdfDocument* document)
{
    if (dictionary->HasKey("DecodeParms") != S_OK)
        return false;
    const ComPtr<IPdfPartBase> value = ResolvedValue(dictionary, "DecodeParms", document);
    if (!value)
        return true;  // unreadable parameters: nothing can be said about them
    std::vector<ComPtr<IPdfDictionary>> entries;
    if (const ComPtr<IPdfArray> array = PartAs<IPdfArray>(value.Get())) {
        std::vector<ResolvedItem> items;
        if (!ArrayItems(array.Get(), document, kMostFilterItems, items))
            return true;
        // Places that hold no dictionary, as for a filter without parameters, become null entries
        // and are skipped below.
        for (const ResolvedItem& item : items)
            entries.push_back(DictionaryOfPart(item.value.Get()));
    } else {
        entries.push_back(DictionaryOfPart(value.Get()));
    }
    for (const ComPtr<IPdfDictionary>& entry : entries) {
        bool usedDefault = true;
        // An absent key yields the default 1, and usedDefault confirms that a 0 was really stored.
        if (entry && entry->GetInteger("ColorTransform", 1, &usedDefault, document, 0) == 0 && !usedDefault)
            return true;
    }
    return false;
}

bool BoolIsTrue(IPdfDictionary* dictionary, const char* key, IPdfDocument* document)
{
    // Relies on NameOfPart giving a keyword such as true as text, as DecodeIsDefault does for
    // null.
    return NameIs(NameOfPart(ResolvedValue(dictionary, key, document).Get()), "true");
}

}  // namespace

bool IsSlimmableImage(IPdfDocument* document, IPdfObject* object)
{
    IPdfDictionary* dictionary = object ? object->GetDictionary() : nullptr;
    if (!dictionary)
        return false;
    ComPtr<IPdfPartBase> subtype;
    // Searching from position 0 can match only at the start, so this is a prefix test, and
    // case-sensitive unlike NameIs.
    if (FAILED(dictionary->GetValue("Subtype", subtype.Put(), nullptr, 0, false)) || !subtype ||
        NameOfPart(subtype.Get()).rfind("Image", 0) != 0)
        return false;
    const int32_t number = object->GetObjectNumber();
    // An image with its own soft mask, without any filter, or serving as a stencil is left alone.
    if (dictionary->HasKey("SMask") == S_OK || dictionary->HasKey("Filter") != S_OK ||
        BoolIsTrue(dictionary, "ImageMask", document))
        return false;
    bool usedDefault = true;
    // A nonzero value says that the soft mask is stored inside the image data, where no /SMask key
    // would show it.
    if (dictionary->GetInteger("SMaskInData", 0, &usedDefault, document, 0) != 0)
        return false;

    ColorSpace space;
    if (!ReadColorSpace(dictionary, document, space))
        return false;
    // Only JPEG data is held to the RGB rule; with another filter, any colour space whose family
    // could be read goes on to the later checks.
    const bool jpeg = dictionary->ContainsName("Filter", "DCTDecode", document) == S_OK;
    if (jpeg) {
        DebugPrintA("Image(DCT)[%d] ColorSpace:%s\n", number, space.family.c_str());
        if (!JpegSpaceAccepted(space, document))
            return false;
    } else {
        DebugPrintA(space.isArray ? "Image[%d] ColorSpace[0]:%s\n" : "Image[%d] ColorSpace:%s\n", number,
                    space.family.c_str());
    }

    const INT64 width = dictionary->GetInteger("Width", 0, nullptr, nullptr, 0);
    const INT64 height = dictionary->GetInteger("Height", 0, nullptr, nullptr, 0);
    // Only the low 32 bits count, so a width of 4294967296 is refused like 0.
    if (static_cast<uint32_t>(width) == 0 || static_cast<uint32_t>(height) == 0)
        return false;
    // An absent depth reads as 0 and is refused along with 1, 2, 4 and 16 bits.
    if (dictionary->GetInteger("BitsPerComponent", 0, nullptr, nullptr, 0) != 8)
        return false;

    // Palette indices run to 255 at the 8 bits required above, which sets the upper bound that
    // /Decode is compared with.
    const bool indexed = NameIs(space.family, "Indexed");
    return DecodeIsDefault(dictionary, document, indexed) && !HasColorKeyMask(dictionary, document) &&
           !HasColorTransformZero(dictionary, document);
}
