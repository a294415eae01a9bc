// Builders that return a path (or a GUID name) as new wide text data.
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/path_core.h"
#include "engine/foundation/text_format.h"
#include "platform/guid.h"

using namespace pathcore;

namespace {

// A wide text data with room for units characters and the terminator; the part is left empty.
ComPtr<IMemoryPartData> NewWideBuffer(size_t units) noexcept
{
    // The largest accepted value is 2147483646 units: 4294967292 bytes plus 2 for the terminator
    // still fit in a UINT.
    if (units > (kWholeText - 2) / 2)
        return nullptr;
    ComPtr<IMemoryPartData> data = NewMemoryPartData(static_cast<UINT>(units * 2), nullptr, 0, 2, true);
    if (data)
        data->SetSize(0);
    return data;
}

// Starts at the block itself, so the result does not depend on the part's current offset or size.
char16_t* Units(IMemoryPartData* data) noexcept { return static_cast<char16_t*>(data->GetBuffer()); }

// Sets the part to the first length units of the buffer, which already hold the terminator.
ComPtr<IMemoryPartData> WithLength(ComPtr<IMemoryPartData> data, size_t length) noexcept
{
    // The part counts bytes and leaves the terminator outside: 5 units give a size of 10, with the
    // zero at bytes 10 and 11.
    data->SetSize(static_cast<UINT>(length * 2));
    return data;
}

ComPtr<IMemoryPartData> WideData(std::u16string_view text) noexcept
{
    // Keeps 2 × length + 2 within a UINT. It also keeps the length from ever being kWholeText,
    // which would mean a search for a terminator; a view cut out of a longer path has none at its
    // end.
    if (text.size() >= kWholeText / 2)
        return nullptr;
    return MemoryPartDataFromWide(text.data(), static_cast<UINT>(text.size()));
}

// Counts runs of non-separators from the given index, so repeated or trailing separators add
// nothing: "a\\b\" holds two components.
size_t CountComponents(std::u16string_view t, const PathRules& rules, size_t from) noexcept
{
    size_t count = 0;
    for (size_t i = from; i < t.size();) {
        i = SkipSeparators(t, rules, i);
        if (i == t.size())
            break;
        ++count;
        while (i < t.size() && !IsSeparator(t[i], rules))
            ++i;
    }
    return count;
}

// Normalised, without trailing separators beyond the root.
std::u16string NormalizedForRelative(const char16_t* path, const PathRules& rules)
{
    std::u16string t(path);
    // Normalising never lengthens the text, so it can run inside the string, which is then cut to
    // the new length.
    t.resize(NormalizeInPlace(t.data(), t.size(), rules));
    const size_t root = RootEnd(View<char16_t>(t), rules);
    // Trimming stops at the root, so "C:\" keeps its separator while "C:\a\" becomes "C:\a".
    // Without a usable root the trimming may go back to the start.
    t.resize(ContentEnd(View<char16_t>(t), rules, root == kNone ? 0 : root));
    return t;
}

}  // namespace

ComPtr<IMemoryPartData> BuildPathData(const PathRules& rules, const char16_t* folder, const char16_t* name) noexcept
{
    if (!folder || !name)
        return nullptr;
    ComPtr<IMemoryPartData> data = NewWideBuffer(rules.maxLength);
    if (!data)
        return nullptr;
    // The buffer has a fixed room of maxLength units plus the terminator; a negative result means
    // failure, and the buffer is released on return.
    const int32_t length = CopyWithSeparatorW(Units(data.Get()), folder, name, rules);
    if (length < 0)
        return nullptr;
    return WithLength(std::move(data), static_cast<size_t>(length));
}

ComPtr<IMemoryPartData> ConcatPathW(const PathRules& rules, const char16_t* base, const char16_t* relative) noexcept
{
    if (!base || !relative)
        return nullptr;
    const size_t baseLength = TerminatedLength(base);
    const size_t relativeLength = TerminatedLength(relative);
    // These limits keep the sum below from wrapping, and relativeLength from being cut or read as
    // kWholeText when it is cast to UINT. NewWideBuffer applies the tighter limit on the total.
    if (relativeLength >= kWholeText || baseLength > SIZE_MAX / 4 || relativeLength > SIZE_MAX / 4)
        return nullptr;
    // Room for a separator in front of the first component when neither side has one.
    ComPtr<IMemoryPartData> data = NewWideBuffer(baseLength + 1 + relativeLength);
    if (!data)
        return nullptr;
    char16_t* units = Units(data.Get());
    std::memcpy(units, base, baseLength * sizeof(char16_t));
    // AppendRelativePathW gets no length for the base, so the base needs its terminator here;
    // NewWideBuffer asks for zeros only in the last unit.
    units[baseLength] = 0;
    const UINT length = AppendRelativePathW(rules, units, relative, static_cast<UINT>(relativeLength));
    // The limit applies to the finished path and leaves room for a terminator: a maxLength of 260
    // accepts 259 units. Zero is tested first so that the subtraction cannot go below it.
    if (rules.maxLength == 0 || length > rules.maxLength - 1)
        return nullptr;
    return WithLength(std::move(data), length);
}

ComPtr<IMemoryPartData> FolderOfPathData(const char16_t* path, const PathRules& rules) noexcept
{
    if (!path)
        return nullptr;
    const View<char16_t> t = MakeView(path, kWholeText);
    const size_t parent = ParentSeparator(t, rules);
    // The separator stays in the result, and trailing ones in the input are ignored: "C:\a\b" and
    // "C:\a\b\" both give "C:\a\".
    if (parent != kNone)
        return WideData(t.substr(0, parent + 1));
    // A name directly under a root that ends with a separator: the folder is the root.
    const size_t root = RootEnd(t, rules);
    // "C:\a" gets past this test and gives "C:\". Null is returned for the bare root "C:\", for a
    // name without a root, and for "C:a", whose root does not end with a separator.
    if (root == kNone || root == 0 || !IsSeparator(t[root - 1], rules) || ContentEnd(t, rules, root) == root)
        return nullptr;
    return WideData(t.substr(0, root));
}

ComPtr<IMemoryPartData> NormalizedPathData(const PathRules& rules, const char16_t* path) noexcept
{
    if (!path)
        return nullptr;
    // The path is copied first because the normalising below writes in place; the caller's text
    // stays unchanged.
    ComPtr<IMemoryPartData> data = WideData(MakeView(path, kWholeText));
    if (!data)
        return nullptr;
    char16_t* units = static_cast<char16_t*>(data->GetData());
    const UINT length = NormalizePathW(rules, units, data->GetSize() / 2);
    return WithLength(std::move(data), length);
}

ComPtr<IMemoryPartData> MakeRelativePathData(const PathRules& rules, const char16_t* fromPath,
                                             const char16_t* toPath) noexcept
{
    if (!fromPath || !toPath)
        return nullptr;
    // The strings below can throw when they allocate, and an exception that left this noexcept
    // function would end the program.
    return GuardedCall(nullptr, [&]() -> ComPtr<IMemoryPartData> {
        const std::u16string from = NormalizedForRelative(fromPath, rules);
        const std::u16string to = NormalizedForRelative(toPath, rules);
        const SharedPrefix shared = SharedComponents(rules, from, to);
        // The root is compared together with the first component, so "C:\a" and "C:\b\c" share
        // nothing and the result is the whole normalised target, even on the same drive.
        if (shared.inA == 0)
            return WideData(to);
        std::u16string relative;
        // Each component left in from costs one step up. From "C:\a\b" to "C:\a\c\d" the shared
        // part ends at index 5 in both, "b" gives one "..\", and the result is "..\c\d".
        const size_t up = CountComponents(from, rules, shared.inA);
        for (size_t i = 0; i < up; ++i) {
            relative += u"..";
            relative += InsertedSeparator(rules);
        }
        // inB is at most the length of to, so nothing is appended when the target is a parent of
        // from: "C:\a\b" to "C:\a" gives "..\". Equal paths give an empty text.
        relative.append(to, SkipSeparators(View<char16_t>(to), rules, shared.inB));
        return WideData(relative);
    });
}

ComPtr<IMemoryPartData> NewGuidName() noexcept
{
    GUID guid{};
    if (!plat::NewGuid(guid))
        return nullptr;
    return GuidToNameData(&guid);
}

ComPtr<IMemoryPartData> GuidToNameData(const GUID* guid) noexcept
{
    if (!guid)
        return nullptr;
    const BYTE* d = guid->Data4;
    // The widths add up to 8 + 4 + 4 + 8 × 2 = 32 lower-case hex digits, zero-padded, without
    // braces or hyphens.
    return FormatWideToData(u"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid->Data1, guid->Data2, guid->Data3,
                            d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}
