/*
 * Turns a payload's bytes into paths with the decoder its format calls for; any other format is
 * read as text holding one path, and undecodable text gives an empty list.
 */
#include "app/wx/payload_formats.h"

#include "app/core/main_view/payload_codecs.h"

namespace trimora_app {

std::vector<std::u16string> PathsOfPayload(const wxDataFormat& format, std::string_view bytes)
{
    if (format == UriListFormat())
        return DecodeUriList(bytes);
    if (format == GnomeCopiedFilesFormat())
        return DecodeGnomeCopiedFiles(bytes);
    if (std::optional<std::u16string> path = DecodePlainPath(bytes))
        return {std::move(*path)};
    return {};
}

}  // namespace trimora_app
