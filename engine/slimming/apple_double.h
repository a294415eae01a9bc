// AppleDouble files: what a Mac writes beside a file for its extended attributes and resource
// fork ("._NAME", in a Finder zip "__MACOSX/DIR/._NAME"), under the file's own extension. They
// hold no picture or document, so they are left as they are, as files that are not targets.
#pragma once

#include <string_view>

// Whether the regular file at path (a link followed, as the slimming reads it) begins with the
// AppleDouble signature 00 05 16 07. False for a shorter or unreadable file and for anything that
// is not a regular file.
bool HoldsAppleDoubleData(std::u16string_view path) noexcept;
