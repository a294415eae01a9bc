/*
 * Converts between the core's texts and wxString: text for display goes through UTF-8, while paths
 * come back through file-system bytes and may yield nothing.
 */
#include "app/wx/wx_text.h"

#include "app/core/display_text.h"
#include "trimora/program_support.h"

namespace trimora_app {

wxString WxText(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

wxString WxText(std::u16string_view text) { return WxText(DisplayText(text)); }

std::optional<std::u16string> EnginePathOf(const wxString& path)
{
    if (path.empty())
        return std::nullopt;
    const wxCharBuffer bytes = path.fn_str();
    // A failed conversion leaves no bytes and is reported as nothing.
    if (!bytes.data() || bytes.length() == 0)
        return std::nullopt;
    std::u16string text;
    if (!trimora::TextFromFsBytes(std::string_view(bytes.data(), bytes.length()), text))
        return std::nullopt;
    return text;
}

}  // namespace trimora_app
