// The data formats of file lists between programs on the desktop.
#pragma once

#include <wx/dataobj.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trimora_app {

inline const wxDataFormat& UriListFormat()
{
    static const wxDataFormat format("text/uri-list");
    return format;
}

inline const wxDataFormat& GnomeCopiedFilesFormat()
{
    static const wxDataFormat format("x-special/gnome-copied-files");
    return format;
}

// The paths of one payload in format (the uri list, GNOME's list, or text holding one path).
std::vector<std::u16string> PathsOfPayload(const wxDataFormat& format, std::string_view bytes);

}  // namespace trimora_app
