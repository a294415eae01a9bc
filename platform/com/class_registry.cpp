/*
 * Builds key paths below the classes root, writes and removes class and type library keys in the
 * current user's hive, and resolves ProgIDs and class identifiers to what is registered. The
 * registering and unregistering functions go through a Writer, whose first failure turns later
 * steps into no-ops and decides the returned code; nothing is rolled back, so a failed call can
 * leave part of its changes behind. Removal runs from sub-keys to parents, because DeleteKey
 * refuses a key that still has sub-keys. Look-ups go through QueryClassesText, where a value of
 * the user hides the machine's.
 */
#include "platform/com/class_registry.h"

#include <initializer_list>

#include "platform/digit_value.h"

namespace plat::com {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

void AppendHex(std::u16string& text, uint64_t value, int digits)
{
    // Takes the highest nibble first, which keeps leading zeros: 0x1A with 4 digits goes through
    // shifts 12, 8, 4 and 0 and gives 001A.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// Does not check the length of text: the caller must make sure that at + digits lies within it. On
// false, value holds only the digits read so far.
bool ReadHex(std::u16string_view text, size_t at, int digits, uint64_t& value) noexcept
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = plat::HexDigitValue(text[at + static_cast<size_t>(i)]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up a nibble: "1F" gives 1, then 0x1F.
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}

bool IsNullGuid(const GUID& guid) noexcept { return guid == GUID{}; }

// A ProgID is one key name: not empty, no path separator.
bool IsKeyName(std::u16string_view name) noexcept { return !name.empty() && name.find(u'\\') == name.npos; }

// An empty path gives the root without a trailing separator; "TypeLib" gives
// "Software\Classes\TypeLib".
std::u16string Classes(std::u16string_view path)
{
    std::u16string full(kClassesRoot);
    if (!path.empty()) {
        full += u'\\';
        full += path;
    }
    return full;
}

std::u16string ClassKey(const CLSID& clsid) { return Classes(u"CLSID\\" + GuidText(clsid)); }
std::u16string LibraryKey(const GUID& libid) { return Classes(u"TypeLib\\" + GuidText(libid)); }

// Writes the changes of one registration; the first failure stops them.
class Writer {
public:
    explicit Writer(IRegistry& registry) : m_registry(registry) {}

    void Key(const std::u16string& path)
    {
        if (m_ok)
            m_ok = m_registry.CreateKey(RegHive::CurrentUser, path) == RegResult::Ok;
    }
    // Creates the key before setting the value in it; an empty name sets the key's default value.
    void Text(const std::u16string& path, std::u16string_view name, std::u16string_view text)
    {
        Key(path);
        if (m_ok) {
            const std::vector<uint8_t> bytes = RegStringBytes(text);
            m_ok = m_registry.SetValue(RegHive::CurrentUser, path, name, REG_SZ, bytes) == RegResult::Ok;
        }
    }
    // Removes a key; one that is absent, or that holds sub-keys of someone else's, is fine.
    void Remove(const std::u16string& path)
    {
        // After a failed step nothing more is deleted, so a later success cannot overwrite m_ok
        // and hide the failure.
        if (!m_ok)
            return;
        const RegResult result = m_registry.DeleteKey(RegHive::CurrentUser, path);
        m_ok = result == RegResult::Ok || result == RegResult::NotFound || result == RegResult::HasSubKeys;
    }
    HRESULT Result() const noexcept { return m_ok ? S_OK : REGDB_E_WRITEREGDB; }

private:
    IRegistry& m_registry;
    // Starts true and is assigned only while still true, so once false it stays false.
    bool m_ok = true;
};

// A text value of the classes root, the user's before the machine's. NotFound when neither
// has it; another failure of the user's hive is reported as it is.
RegResult QueryClassesText(IRegistry& registry, const std::u16string& path, std::u16string& text)
{
    text.clear();
    for (const RegHive hive : {RegHive::CurrentUser, RegHive::LocalMachine}) {
        RegValue value;
        const RegResult result = registry.QueryValue(hive, path, u"", value);
        // Only a missing value leads on to the machine's hive.
        if (result == RegResult::NotFound)
            continue;
        if (result != RegResult::Ok)
            return result;
        // A user's value that is not text ends the search as InvalidArgument, even if the
        // machine's hive has a good one.
        return RegValueText(value, text) ? RegResult::Ok : RegResult::InvalidArgument;
    }
    return RegResult::NotFound;
}

// The CLSID sub-key of a ProgID, as a class identifier.
HRESULT ClassOfProgId(IRegistry& registry, std::u16string_view progId, CLSID& clsid)
{
    std::u16string text;
    switch (QueryClassesText(registry, Classes(std::u16string(progId) + u"\\CLSID"), text)) {
    // The value was found, but it must also have the braced form that ParseGuidText accepts.
    case RegResult::Ok: return ParseGuidText(text, clsid) ? S_OK : CO_E_CLASSSTRING;
    case RegResult::NotFound: return REGDB_E_CLASSNOTREG;
    case RegResult::InvalidArgument: return CO_E_CLASSSTRING;
    default: return REGDB_E_READREGDB;
    }
}

// Whether the ProgID's key names this class (or names none): only then is it ours to remove.
bool ProgIdIsOurs(IRegistry& registry, std::u16string_view progId, const CLSID& clsid)
{
    RegValue value;
    // Asks the current user's hive alone, since Writer deletes only there. Any failed read, not
    // just a missing value, counts as ours.
    if (registry.QueryValue(RegHive::CurrentUser, Classes(std::u16string(progId) + u"\\CLSID"), u"", value) !=
        RegResult::Ok)
        return true;
    std::u16string text;
    GUID named{};
    // A value that is no text or no GUID names no class, so it does not keep the key from being
    // removed.
    return !RegValueText(value, text) || !ParseGuidText(text, named) || named == clsid;
}

void RemoveProgId(Writer& writer, const std::u16string& progId)
{
    const std::u16string key = Classes(progId);
    // Both sub-keys go before their parent; a ProgID key with some other sub-key stays, and Writer
    // accepts that.
    writer.Remove(key + u"\\CLSID");
    writer.Remove(key + u"\\CurVer");
    writer.Remove(key);
}

// The class key with the sub-keys RegisterInprocServer writes, which go before the key itself.
void RemoveClassKey(Writer& writer, const std::u16string& classKey)
{
    for (const std::u16string_view sub :
         {u"ProgID", u"VersionIndependentProgID", u"Programmable", u"InprocServer32", u"TypeLib"})
        writer.Remove(classKey + u"\\" + std::u16string(sub));
    // A sub-key with a name outside the list above keeps this key in place, and the removal still
    // counts as done.
    writer.Remove(classKey);
}

}  // namespace

std::u16string GuidText(const GUID& guid)
{
    std::u16string text;
    // 32 digits, 4 hyphens and 2 braces make 38 characters, the length ParseGuidText demands.
    text.reserve(38);
    text += u'{';
    AppendHex(text, guid.Data1, 8);
    text += u'-';
    AppendHex(text, guid.Data2, 4);
    text += u'-';
    AppendHex(text, guid.Data3, 4);
    text += u'-';
    for (size_t i = 0; i < 8; ++i) {
        // The last hyphen falls after the second byte of Data4: BC 00 DD 33 66 A7 A0 0B becomes
        // "BC00-DD3366A7A00B".
        if (i == 2)
            text += u'-';
        AppendHex(text, guid.Data4[i], 2);
    }
    text += u'}';
    return text;
}

bool ParseGuidText(std::u16string_view text, GUID& guid)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-')
        return false;
    // Filled in place of guid, so that text failing at a late digit leaves the caller's value
    // untouched.
    GUID parsed{};
    uint64_t value = 0;
    if (!ReadHex(text, 1, 8, value))
        return false;
    parsed.Data1 = static_cast<uint32_t>(value);
    if (!ReadHex(text, 10, 4, value))
        return false;
    parsed.Data2 = static_cast<uint16_t>(value);
    if (!ReadHex(text, 15, 4, value))
        return false;
    parsed.Data3 = static_cast<uint16_t>(value);
    // Positions of the digit pairs of Data4. They step by 2 except from 22 to 25, which skips the
    // hyphen at 24. The length check above keeps the last pair, 35 and 36, within the text.
    constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kByteAt[i], 2, value))
            return false;
        parsed.Data4[i] = static_cast<uint8_t>(value);
    }
    guid = parsed;
    return true;
}

HRESULT RegisterInprocServer(IRegistry& registry, const ClassRegistration& entry)
{
    // Names are checked before the first write, so E_INVALIDARG means that the registry was not
    // changed. A separator in a ProgID would place its keys at another depth.
    if (!IsKeyName(entry.progId) ||
        (!entry.versionIndependentProgId.empty() && !IsKeyName(entry.versionIndependentProgId)) ||
        entry.modulePath.empty())
        return E_INVALIDARG;
    const std::u16string clsidText = GuidText(entry.clsid);
    Writer writer(registry);

    const std::u16string progIdKey = Classes(entry.progId);
    writer.Text(progIdKey, u"", entry.description);
    writer.Text(progIdKey + u"\\CLSID", u"", clsidText);
    if (!entry.versionIndependentProgId.empty()) {
        const std::u16string independentKey = Classes(entry.versionIndependentProgId);
        writer.Text(independentKey, u"", entry.description);
        writer.Text(independentKey + u"\\CLSID", u"", clsidText);
        // Leads ClassIdFromProgId from the independent name to the versioned one; the CLSID
        // written beside it serves when that way fails.
        writer.Text(independentKey + u"\\CurVer", u"", entry.progId);
    }

    // The class key is replaced whole: what an earlier registration left under it goes first.
    const std::u16string classKey = ClassKey(entry.clsid);
    // Needed for the optional parts: without it a ThreadingModel or TypeLib of an earlier
    // registration would survive an entry that has none.
    RemoveClassKey(writer, classKey);
    writer.Text(classKey, u"", entry.description);
    writer.Text(classKey + u"\\ProgID", u"", entry.progId);
    if (!entry.versionIndependentProgId.empty())
        writer.Text(classKey + u"\\VersionIndependentProgID", u"", entry.versionIndependentProgId);
    writer.Key(classKey + u"\\Programmable");
    writer.Text(classKey + u"\\InprocServer32", u"", entry.modulePath);
    if (!entry.threadingModel.empty())
        writer.Text(classKey + u"\\InprocServer32", u"ThreadingModel", entry.threadingModel);
    // An entry whose typeLib was left at its default gets no TypeLib sub-key.
    if (!IsNullGuid(entry.typeLib))
        writer.Text(classKey + u"\\TypeLib", u"", GuidText(entry.typeLib));
    return writer.Result();
}

HRESULT UnregisterInprocServer(IRegistry& registry, const ClassRegistration& entry)
{
    // The module path is not checked, because removal does not use it.
    if (!IsKeyName(entry.progId) ||
        (!entry.versionIndependentProgId.empty() && !IsKeyName(entry.versionIndependentProgId)))
        return E_INVALIDARG;
    Writer writer(registry);
    // A ProgID that another class has taken over since is left to that class.
    if (ProgIdIsOurs(registry, entry.progId, entry.clsid))
        RemoveProgId(writer, entry.progId);
    if (!entry.versionIndependentProgId.empty() && ProgIdIsOurs(registry, entry.versionIndependentProgId, entry.clsid))
        RemoveProgId(writer, entry.versionIndependentProgId);
    const std::u16string classKey = ClassKey(entry.clsid);
    // No ownership check is made here, unlike for the ProgIDs: the key's name is the class
    // identifier itself.
    RemoveClassKey(writer, classKey);
    return writer.Result();
}

HRESULT RegisterTypeLibrary(IRegistry& registry, const TypeLibRegistration& entry)
{
    if (!IsKeyName(entry.version) || entry.modulePath.empty())
        return E_INVALIDARG;
    Writer writer(registry);
    // The version is a key of its own below the library, so several versions can be registered
    // side by side.
    const std::u16string versionKey = LibraryKey(entry.libid) + u"\\" + entry.version;
    writer.Text(versionKey, u"", entry.helpText);
    writer.Text(versionKey + u"\\0\\linux", u"", entry.modulePath);
    writer.Text(versionKey + u"\\FLAGS", u"", u"0");
    return writer.Result();
}

HRESULT UnregisterTypeLibrary(IRegistry& registry, const TypeLibRegistration& entry)
{
    if (!IsKeyName(entry.version))
        return E_INVALIDARG;
    Writer writer(registry);
    const std::u16string libraryKey = LibraryKey(entry.libid);
    const std::u16string versionKey = libraryKey + u"\\" + entry.version;
    // Deepest key first. "0" gets its own removal after "linux", because removing a key does not
    // remove its parent.
    writer.Remove(versionKey + u"\\0\\linux");
    writer.Remove(versionKey + u"\\0");
    writer.Remove(versionKey + u"\\FLAGS");
    writer.Remove(versionKey);
    // Another version still registered keeps the library's key (DeleteKey refuses it).
    writer.Remove(libraryKey);
    return writer.Result();
}

HRESULT ClassIdFromProgId(IRegistry& registry, std::u16string_view progId, CLSID& clsid)
{
    // ParseGuidText writes only on success, so clsid stays zero whenever this function fails.
    clsid = CLSID{};
    if (!IsKeyName(progId))
        return CO_E_CLASSSTRING;
    std::u16string current;
    // A missing or unreadable CurVer is no error, since the ProgID's own CLSID can still answer;
    // other registry failures end the look-up.
    switch (QueryClassesText(registry, Classes(std::u16string(progId) + u"\\CurVer"), current)) {
    case RegResult::Ok:
    case RegResult::NotFound:
    case RegResult::InvalidArgument: break;
    default: return REGDB_E_READREGDB;
    }
    // The current version's class when it names a registered one, else the ProgID's own.
    if (IsKeyName(current) && current != progId && SUCCEEDED(ClassOfProgId(registry, current, clsid)))
        return S_OK;
    // Also reached when the current version's look-up failed: if "Vendor.Class" has CurVer
    // "Vendor.Class.2" and that one has no CLSID, the class of "Vendor.Class" is returned. CurVer
    // is followed one step only.
    return ClassOfProgId(registry, progId, clsid);
}

HRESULT InprocServerPath(IRegistry& registry, const CLSID& clsid, std::u16string& path)
{
    path.clear();
    switch (QueryClassesText(registry, ClassKey(clsid) + u"\\InprocServer32", path)) {
    // A module path that is present but empty counts as not registered, so S_OK comes with a
    // non-empty path.
    case RegResult::Ok: return path.empty() ? REGDB_E_CLASSNOTREG : S_OK;
    case RegResult::NotFound:
    // Clearing again leaves path empty on failure, whatever the failed conversion put there.
    case RegResult::InvalidArgument: path.clear(); return REGDB_E_CLASSNOTREG;
    default: path.clear(); return REGDB_E_READREGDB;
    }
}

}  // namespace plat::com
