/*
 * Translates between data-type codes, names and file extensions by scanning one constant table
 * from the top. Extensions are compared with ASCII case folding, names with the platform's
 * upper-casing of single units. Only the optional folder check in DataTypeOfPath asks the file
 * system; the other lookups depend on the table alone. Returned pointers and spans refer to static
 * storage, so they stay valid and are not the caller's to free.
 */
#include "engine/slimming/data_type_table.h"

#include <array>

#include "engine/foundation/guarded_call.h"
#include "platform/case_fold.h"
#include "platform/fs.h"

namespace {

// A new row needs the array's count raised too. The preferred extension goes first, since
// DefaultExtensionOf returns place 0, and extensions are written with their dot because
// DataTypeOfPath compares from the dot on.
constexpr std::array<DataTypeEntry, 13> kEntries{{
    {DataTypeJpeg, u"JPG", u"JPEG画像", {u".jpg", u".jpeg", u".jpe"}},
    {DataTypeBmp, u"BMP", u"BMP画像", {u".bmp", nullptr, nullptr}},
    {DataTypePng, u"PNG", u"PNG画像", {u".png", nullptr, nullptr}},
    {DataTypeGif, u"GIF", u"GIF画像", {u".gif", nullptr, nullptr}},
    {DataTypeEmf, u"EMF", u"EMF画像", {u".emf", nullptr, nullptr}},
    {DataTypePdf, u"PDF", u"PDFドキュメント", {u".pdf", nullptr, nullptr}},
    {DataTypeFolder, u"Folder", u"フォルダ", {nullptr, nullptr, nullptr}},
    {DataTypeZip, u"ZIP", u"ZIP圧縮フォルダ", {u".zip", nullptr, nullptr}},
    {DataTypeCab, u"CAB", u"CAB圧縮フォルダ", {u".cab", nullptr, nullptr}},
    {DataTypeLzh, u"LZH", u"LZH圧縮フォルダ", {u".lzh", nullptr, nullptr}},
    {DataTypeDocx, u"DOCX", u"DOCXドキュメント", {u".docx", u".docm", nullptr}},
    {DataTypeXlsx, u"XLSX", u"XLSXドキュメント", {u".xlsx", u".xlsm", nullptr}},
    {DataTypePptx, u"PPTX", u"PPTXドキュメント", {u".pptx", u".pptm", nullptr}},
}};

// Only A to Z change: u'J' (0x4A) plus 0x20 gives u'j' (0x6A).
constexpr char16_t AsciiLower(char16_t c) noexcept { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

// Extensions are ASCII: other units must match exactly.
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Folds one unit at a time, so texts of different length never match, even where full case mapping
// would make them equal.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (plat::UpperCaseUnit(a[i]) != plat::UpperCaseUnit(b[i]))
            return false;
    return true;
}

// A failed Stat counts as no folder, so DataTypeOfPath then goes on to the extension.
bool IsExistingFolder(std::u16string_view path) noexcept
{
    return GuardedCall(false, [&] {
        plat::FileInfo info;
        return plat::Stat(path, info, true) == plat::FsError::Ok && info.kind == plat::FileKind::Directory;
    });
}

// nameOf picks the name field to compare, which lets the short-name and display-name lookups share
// one scan. No entry has an empty name, so an empty text gives DataTypeUnsupported.
template <class NameOf>
TrimoraDataType FindByName(std::u16string_view name, NameOf nameOf) noexcept
{
    for (const DataTypeEntry& entry : kEntries)
        if (EqualsNoCase(name, nameOf(entry)))
            return entry.code;
    return DataTypeUnsupported;
}

}  // namespace

std::span<const DataTypeEntry> DataTypeEntries() noexcept { return kEntries; }

const DataTypeEntry* FindDataTypeEntry(TrimoraDataType code) noexcept
{
    for (const DataTypeEntry& entry : kEntries)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

TrimoraDataType DataTypeOfPath(std::u16string_view path, bool checkFolder) noexcept
{
    if (path.empty())
        return DataTypeUnsupported;
    // Tested before the extension, so an existing folder named "a.zip" is DataTypeFolder; without
    // checkFolder it would be DataTypeZip.
    if (checkFolder && IsExistingFolder(path))
        return DataTypeFolder;
    // The last dot decides: "a.tar.zip" gives ".zip", while "x.d/file" gives ".d/file", which the
    // separator test below rejects.
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return DataTypeUnsupported;
    const std::u16string_view extension = path.substr(dot);
    // A separator after the dot: the dot belongs to a folder's name.
    if (extension.find(u'/') != std::u16string_view::npos)
        return DataTypeUnsupported;
    for (const DataTypeEntry& entry : kEntries)
        for (const char16_t* known : entry.extensions)
            if (known && EqualsAsciiNoCase(extension, known))
                return entry.code;
    return DataTypeUnsupported;
}

const char16_t* DefaultExtensionOf(TrimoraDataType code) noexcept
{
    const DataTypeEntry* entry = FindDataTypeEntry(code);
    return entry ? entry->extensions[0] : nullptr;
}

const char16_t* ShortNameOf(TrimoraDataType code) noexcept
{
    const DataTypeEntry* entry = FindDataTypeEntry(code);
    return entry ? entry->shortName : nullptr;
}

const char16_t* DisplayNameOf(TrimoraDataType code) noexcept
{
    const DataTypeEntry* entry = FindDataTypeEntry(code);
    return entry ? entry->displayName : nullptr;
}

TrimoraDataType DataTypeByShortName(std::u16string_view name) noexcept
{
    return FindByName(name, [](const DataTypeEntry& e) { return std::u16string_view(e.shortName); });
}

TrimoraDataType DataTypeByDisplayName(std::u16string_view name) noexcept
{
    return FindByName(name, [](const DataTypeEntry& e) { return std::u16string_view(e.displayName); });
}
