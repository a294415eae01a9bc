#include "tools/trimora/in_place.h"

#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "tools/trimora/naming.h"
#include "tools/trimora/paths.h"
#include "tools/trimora/text.h"
#include "trimora/result_codes.h"
#include "trimora/util.h"

namespace trimora_cli {

namespace {

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Whether the file name ends in the extension the engine gives a result of type (as it
// compares them: ignoring ASCII case).
bool HasUsualExtension(const std::string& absolute, TrimoraDataType type)
{
    ITrimoraUtil* util = GetTrimoraUtil();
    const char16_t* usual = util ? util->GetDefaultExtension(type) : nullptr;
    if (!usual)
        return false;
    const std::u16string path = FromFsBytes(absolute);
    const std::u16string_view name = std::u16string_view(path).substr(path.rfind(u'/') + 1);
    const size_t dot = name.rfind(u'.');
    return dot != std::u16string_view::npos && EqualsIgnoringAsciiCase(name.substr(dot), usual);
}

// A copy of param whose record gives no new type: the result then has the source's own type.
HRESULT WithoutTypeChange(ITrimoraParam* param, ComPtr<ITrimoraParam>& copy)
{
    const TrimoraParam* record = param ? param->GetRecord(0) : nullptr;
    if (!record)
        return S_FALSE;
    if (record->NewDataType == 0 || record->NewDataType == DataTypeAny)
        return S_FALSE;
    // The largest record kind; cbSize says which kind this is.
    TrimoraParamForImage buffer;
    if (record->cbSize < sizeof(TrimoraParam) || record->cbSize > sizeof buffer)
        return E_UNEXPECTED;
    std::memset(static_cast<void*>(&buffer), 0, sizeof buffer);
    std::memcpy(static_cast<void*>(&buffer), record, record->cbSize);
    buffer.NewDataType = 0;
    return CreateTrimoraParam(copy.Put(), &buffer);
}

}  // namespace

bool MustKeepName(const std::string& absolute, TrimoraDataType type, bool throughLink)
{
    if (IsPdfDataType(type))  // a PDF stays a PDF under its own name
        return false;
    return throughLink || !HasUsualExtension(absolute, type);
}

HRESULT KeepNameSettings(ITrimoraQueue* queue, TrimoraDataType type, ItemSettings& settings)
{
    settings = {};
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    if (!list)
        return E_UNEXPECTED;
    // The parameter the item would get from the queue, as the engine looks it up.
    if (const HRESULT hr = WithoutTypeChange(list->FindByType(type, true), settings.param); FAILED(hr))
        return hr;
    settings.pair = KeepNamePair();
    return settings.pair ? S_OK : E_OUTOFMEMORY;
}

std::string LeftOriginal(const std::string& absolute, const std::u16string& output)
{
    if (output.empty() || output == FromFsBytes(absolute))
        return {};
    const std::string result = ToTerminalBytes(output);
    struct stat st;
    if (::lstat(absolute.c_str(), &st) != 0 || SameFile(absolute, result))
        return {};
    return "its result is " + result + ", but the original could not be removed and is still there";
}

}  // namespace trimora_cli
