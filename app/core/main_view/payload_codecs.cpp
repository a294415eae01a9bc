#include "app/core/main_view/payload_codecs.h"

#include "app/core/percent_encoding.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lines split at LF with a CR before it dropped.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsAbsoluteLocal(std::u16string_view path) noexcept
{
    return !path.empty() && path.front() == u'/' && path.find(u'\0') == std::u16string_view::npos;
}

std::vector<std::u16string> PathsOfUriLines(std::span<const std::string_view> lines)
{
    std::vector<std::u16string> paths;
    for (std::string_view line : lines) {
        if (line.empty() || line.front() == '#')
            continue;
        if (std::optional<std::u16string> path = PathOfFileUri(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace

std::optional<std::string> FileUriOf(std::u16string_view path)
{
    std::string bytes;
    if (!IsAbsoluteLocal(path) || !trimora::TextToFsBytes(path, bytes))
        return std::nullopt;
    // A path keeps its separators.
    return "file://" + PercentEncode(bytes, "/");
}

std::optional<std::u16string> PathOfFileUri(std::string_view uri)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size())
        return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = uri[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i])
            return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    rest.remove_prefix(slash);
    std::string bytes;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            if (rest[i] == '?' || rest[i] == '#')
                return std::nullopt;  // a query or fragment is no part of a file name
            bytes.push_back(rest[i]);
            continue;
        }
        const int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    std::u16string path;
    if (bytes.find('\0') != std::string::npos || !trimora::TextFromFsBytes(bytes, path) || !IsAbsoluteLocal(path))
        return std::nullopt;
    return path;
}

std::string EncodeUriList(std::span<const std::u16string> paths)
{
    std::string payload;
    for (const std::u16string& path : paths)
        if (std::optional<std::string> uri = FileUriOf(path))
            payload += *uri + "\r\n";
    return payload;
}

std::vector<std::u16string> DecodeUriList(std::string_view payload)
{
    const std::vector<std::string_view> lines = Lines(payload);
    return PathsOfUriLines(lines);
}

std::string EncodeGnomeCopiedFiles(std::span<const std::u16string> paths)
{
    std::string payload = "copy";
    for (const std::u16string& path : paths)
        if (std::optional<std::string> uri = FileUriOf(path))
            payload += "\n" + *uri;
    return payload;
}

std::vector<std::u16string> DecodeGnomeCopiedFiles(std::string_view payload)
{
    std::vector<std::string_view> lines = Lines(payload);
    if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut"))
        return {};
    return PathsOfUriLines(std::span(lines).subspan(1));
}

std::optional<std::u16string> DecodePlainPath(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    if (text.empty() || text.front() != '/' ||
        text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::u16string path;
    if (!trimora::TextFromFsBytes(text, path))
        return std::nullopt;
    return path;
}

}  // namespace trimora_app
