// Conversions between the core's texts (UTF-8, engine UTF-16) and wxString.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>
#include <string_view>

namespace trimora_app {

wxString WxText(std::string_view utf8);
// Engine text for display; bytes of a name that are not UTF-8 show as U+FFFD.
wxString WxText(std::u16string_view text);
// The engine text of a path the toolkit gives (a dialog's choice, an argument): its file-system
// bytes, so names that are not UTF-8 survive. Nothing for an empty path.
std::optional<std::u16string> EnginePathOf(const wxString& path);

}  // namespace trimora_app
