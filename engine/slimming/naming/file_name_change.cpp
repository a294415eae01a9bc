// One file-name rule: computing a new name, applying it, and comparing rules.
#include "engine/slimming/naming/file_name_change.h"

#include <string_view>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/path_core.h"
#include "engine/slimming/data_type_table.h"
#include "platform/utf.h"
#include "trimora/collection_flags.h"
#include "trimora/util.h"

namespace {

using std::u16string_view;

constexpr char16_t kSeparator = u'/';

u16string_view TextView(const char16_t* text) noexcept
{
    return text ? u16string_view(text, plat::Length16(text)) : u16string_view();
}

bool IsAbsolutePath(u16string_view path) noexcept { return !path.empty() && path.front() == kSeparator; }

// Trailing separators removed, the root "/" kept.
u16string_view WithoutTrailingSeparators(u16string_view path) noexcept
{
    while (path.size() > 1 && path.back() == kSeparator)
        path.remove_suffix(1);
    return path;
}

char16_t AsciiLower(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(u16string_view a, u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// The extension a name takes for a new type: the source's own when it already is one of the
// type's extensions (".jpeg" stays ".jpeg", ".docm" stays ".docm"), else the type's first.
u16string_view NewTypeExtension(TrimoraDataType type, u16string_view sourceExtension) noexcept
{
    if (const DataTypeEntry* entry = FindDataTypeEntry(type)) {
        for (const char16_t* extension : entry->extensions)
            if (extension && EqualsIgnoringAsciiCase(TextView(extension), sourceExtension))
                return sourceExtension;
    }
    return TextView(DefaultExtensionOf(type));
}

// The parts of the source that a new name is made of.
struct SourceParts {
    u16string_view path;  // the source, for a folder without trailing separators
    u16string_view folder;  // up to and including the last separator
    u16string_view fileName;  // after it
    u16string_view stem;
    u16string_view extension;  // from the file name's last ".", none for a folder
};

// False when the source is not an absolute path with a name after its last separator.
bool SplitSource(u16string_view source, bool isFolder, SourceParts& parts) noexcept
{
    if (!IsAbsolutePath(source))
        return false;
    parts.path = isFolder ? WithoutTrailingSeparators(source) : source;
    const size_t last = parts.path.rfind(kSeparator);
    parts.folder = parts.path.substr(0, last + 1);
    parts.fileName = parts.path.substr(last + 1);
    if (parts.fileName.empty())
        return false;
    const size_t dot = isFolder ? u16string_view::npos : parts.fileName.rfind(u'.');
    parts.stem = parts.fileName.substr(0, dot);
    parts.extension = dot == u16string_view::npos ? u16string_view() : parts.fileName.substr(dot);
    return true;
}

// prefix + stem + suffix with the extension the rule asks for; the file name itself when the
// rule changes nothing.
std::u16string ComposeName(const FileNameChangeFields& rule, const SourceParts& parts, u16string_view newExtension)
{
    if (rule.prefix.empty() && rule.suffix.empty() && newExtension.empty())
        return std::u16string(parts.fileName);
    std::u16string name = rule.prefix;
    name.append(parts.stem).append(rule.suffix);
    if (newExtension.empty())
        name.append(parts.extension);
    else if (rule.newExtNameType == 2)
        name.append(parts.extension).append(newExtension);
    else  // "A.PDF" stays "A.PDF" rather than becoming a second file "A.pdf"
        name.append(EqualsIgnoringAsciiCase(newExtension, parts.extension) ? parts.extension : newExtension);
    return name;
}

}  // namespace

HRESULT CTrimoraFileNameChange::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (AnswerPersistence(iid, out))
        return S_OK;
    if (iid == IID_IUnknown || iid == IID_ITrimoraFileNameChange)
        *out = static_cast<ITrimoraFileNameChange*>(this);
    else if (iid == IID_ICompareObject)
        *out = static_cast<ICompareObject*>(this);
    else
        return E_NOTIMPL;
    AddRef();
    return S_OK;
}

bool CTrimoraFileNameChange::HasChange()
{
    return !m_fields.path.empty() || !m_fields.prefix.empty() || !m_fields.suffix.empty();
}

bool CTrimoraFileNameChange::IsPathAbsolute() { return IsAbsolutePath(m_fields.path); }

int32_t CTrimoraFileNameChange::MakeNewName(const char16_t* source, DWORD, const char16_t* folder,
                                            IMemoryData** newName, TrimoraDataType dataType, bool isFolder)
{
    if (newName)
        *newName = nullptr;
    SourceParts parts;
    if (!SplitSource(TextView(source), isFolder, parts))
        return NameDispositionUnusable;
    // The special paths are exact texts, recognised before any path rule applies.
    if (m_fields.path == FileNameChangeDeleteUrl)
        return NameDispositionDelete;
    if (m_fields.path == FileNameChangeRecycleUrl)
        return NameDispositionRecycle;
    // A relative folder would depend on the working directory: such a rule names nothing.
    const u16string_view folderArgument = TextView(folder);
    if (!m_fields.path.empty() && !IsPathAbsolute())
        return NameDispositionUnusable;
    if (!folderArgument.empty() && !IsAbsolutePath(folderArgument))
        return NameDispositionUnusable;

    return GuardedCall(NameDispositionUnusable, [&] {
        const u16string_view newExtension = m_fields.newExtNameType == 1   ? NewTypeExtension(dataType, parts.extension)
                                            : m_fields.newExtNameType != 0 ? TextView(DefaultExtensionOf(dataType))
                                                                           : u16string_view();
        u16string_view location = parts.folder;
        if (!m_fields.path.empty() && !folder)
            location = m_fields.path;
        else if (!folderArgument.empty())
            location = folderArgument;
        std::u16string result(location);
        if (!result.empty() && result.back() != kSeparator)
            result += kSeparator;
        result += ComposeName(m_fields, parts, newExtension);
        // A cut path would name another file: a name beyond the limit is no name.
        if (result.size() > kFileSystemPathRules.maxLength - 1)
            return NameDispositionUnusable;

        if (newName) {
            ComPtr<IMemoryPartData> data = MemoryPartDataFromWide(result.data(), static_cast<UINT>(result.size()));
            if (!data)
                return NameDispositionUnusable;
            *newName = data.Detach();
        }
        const bool same = isFolder ? WithoutTrailingSeparators(result) == parts.path : result == parts.path;
        return same ? NameDispositionSame : NameDispositionNew;
    });
}

HRESULT CTrimoraFileNameChange::Apply(const char16_t* source, DWORD reserved, const char16_t* folder,
                                      IMemoryData** newName, TrimoraDataType dataType, bool isFolder,
                                      int32_t* disposition)
{
    if (disposition)
        *disposition = NameDispositionUnusable;
    if (newName)
        *newName = nullptr;
    ComPtr<IMemoryData> name;
    const int32_t d = MakeNewName(source, reserved, folder, name.Put(), dataType, isFolder);
    if (disposition)
        *disposition = d;
    if (newName)
        name.CopyTo(newName);

    switch (d) {
    case NameDispositionSame: return S_FALSE;
    case NameDispositionNew: {
        // Replacing a different existing file needs the overwrite flag on a rule that changes
        // the name; without a change the flag only ever concerns the source itself.
        const bool mayReplace = IsOverwrite() && HasChange();
        return MoveFileHr(source, static_cast<const char16_t*>(name->GetConstData()), !mayReplace);
    }
    case NameDispositionDelete: return DeleteExistingPath(source, false);
    case NameDispositionRecycle: return DeletePath(source, true);
    case NameDispositionUnusable: return E_FAIL;
    default: return E_UNEXPECTED;
    }
}

namespace {

int Sign(int value) noexcept { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Empty texts are equal; an empty one sorts before a set one; set texts compare ignoring case.
int CompareRuleText(u16string_view mine, u16string_view theirs) noexcept
{
    if (mine.empty() || theirs.empty())
        return mine.empty() == theirs.empty() ? 0 : (mine.empty() ? -1 : 1);
    return Sign(pathcore::CompareFolded(mine, 0, theirs, 0));
}

}  // namespace

int32_t CTrimoraFileNameChange::Compare(IUnknown* other, DWORD flags)
{
    if ((flags & COLLECTION_FIND_COMPARE) == 0)
        return 0;
    ComPtr<ITrimoraFileNameChange> rule;
    if (!other || FAILED(other->QueryInterface(IID_ITrimoraFileNameChange, rule.PutVoid())) || !rule)
        return 1;
    if (rule.Get() == static_cast<ITrimoraFileNameChange*>(this))
        return 0;
    if (rule->HasChange() != HasChange() || rule->IsAlwaysChange() != IsAlwaysChange() ||
        rule->IsOverwrite() != IsOverwrite() || rule->GetNewExtNameType() != GetNewExtNameType())
        return -1;
    if (const int c = CompareRuleText(m_fields.path, TextView(rule->GetPath())); c != 0)
        return c;
    if (const int c = CompareRuleText(m_fields.prefix, TextView(rule->GetPrefix())); c != 0)
        return c;
    return CompareRuleText(m_fields.suffix, TextView(rule->GetSuffix()));
}

ComPtr<ITrimoraFileNameChange> NewFileNameChange(FileNameChangeFields fields) noexcept
{
    return ComPtr<ITrimoraFileNameChange>::Adopt(NewObject<CTrimoraFileNameChange>(std::move(fields)));
}

ComPtr<ITrimoraFileNameChange> NewDefaultFileNameChange(int32_t newExtNameType) noexcept
{
    FileNameChangeFields fields;
    fields.newExtNameType = newExtNameType;
    return NewFileNameChange(std::move(fields));
}

// The exported creator and what it needs.
namespace {

// Only the low byte of a BOOL counts, as callers may leave other bits set.
bool LowByte(BOOL value) noexcept { return (value & 0xFF) != 0; }

std::u16string TextOrEmpty(const char16_t* text)
{
    return text ? std::u16string(text, plat::Length16(text)) : std::u16string();
}

}  // namespace

// Memory exhaustion answers E_OUTOFMEMORY with *out NULL, as every creator of the library does.
TRIMORA_API HRESULT CreateTrimoraFileNameChange(ITrimoraFileNameChange** out, DWORD /*reserved*/, BOOL isAlwaysChange,
                                                BOOL isOverwrite, const char16_t* path, const char16_t* prefix,
                                                const char16_t* suffix, int32_t newExtNameType)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        FileNameChangeFields fields;
        fields.isAlwaysChange = LowByte(isAlwaysChange);
        fields.isOverwrite = LowByte(isOverwrite);
        fields.path = TextOrEmpty(path);
        fields.prefix = TextOrEmpty(prefix);
        fields.suffix = TextOrEmpty(suffix);
        fields.newExtNameType = newExtNameType;
        ComPtr<ITrimoraFileNameChange> rule = NewFileNameChange(std::move(fields));
        if (!rule)
            return E_OUTOFMEMORY;
        *out = rule.Detach();
        return S_OK;
    });
}
