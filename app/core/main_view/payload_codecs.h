// Drop and clipboard payloads without a toolkit: text/uri-list, GNOME's copied-files list, and
// a plain pasted path. Only absolute local paths come out; anything else is refused.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trimora_app {

// file:// URIs, one a line ending in CR LF; bytes outside the unreserved set are %XX.
std::string EncodeUriList(std::span<const std::u16string> paths);
// The local paths of a text/uri-list; comments, other schemes, remote hosts and relative or
// undecodable entries are left out.
std::vector<std::u16string> DecodeUriList(std::string_view payload);

// "copy\n" and the URIs, one a line.
std::string EncodeGnomeCopiedFiles(std::span<const std::u16string> paths);
// The paths of "copy" or "cut" followed by URIs; nothing for another first line.
std::vector<std::u16string> DecodeGnomeCopiedFiles(std::string_view payload);

// One absolute path on one line (a trailing line break is allowed); nothing otherwise.
std::optional<std::u16string> DecodePlainPath(std::string_view text);

// "file://" and the percent-encoded bytes of an absolute path; nothing for a relative path.
std::optional<std::string> FileUriOf(std::u16string_view path);
// The path of a file URI with an empty or "localhost" host.
std::optional<std::u16string> PathOfFileUri(std::string_view uri);

}  // namespace trimora_app
