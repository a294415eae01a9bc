// Substring search and prefix and extension tests over narrow (UTF-8) and UTF-16 text.
// Lengths of -1 (kWholeText) mean "up to the terminator". Case folding is ASCII only.
#pragma once

#include <cstddef>

#include "platform/types.h"

// The first match of pattern in text[0, textLength), or NULL; an empty pattern matches at the
// start. Candidates step one byte, the step of UTF-8 text, and never lie beyond textLength.
const char* FindSubstring(const char* text, UINT textLength, const char* pattern, UINT patternLength,
                          bool ignoreCase) noexcept;
// The first match ignoring the case of A-Z, one UTF-16 unit a step; pattern runs to its zero.
const char16_t* FindSubstringNoCaseW(const char16_t* text, UINT textLength, const char16_t* pattern) noexcept;

// text begins with prefix, case-sensitively; an empty (or NULL) prefix always matches.
bool HasPrefixW(const char16_t* text, const char16_t* prefix) noexcept;
// path's whole extension equals extension, ignoring ASCII case; extension may be given with
// or without its dot ("pdf" or ".pdf"). "a.doc" does not end with "docx" nor "a.docx" with "doc".
bool EndsWithExtensionW(const char16_t* path, const char16_t* extension) noexcept;

// The first n units compared ignoring ASCII case; like strnicmp, equal as soon as both hold a
// zero at the same place.
bool EqualsNoCaseAsciiN(const char* a, const char* b, size_t n) noexcept;
bool EqualsNoCaseAsciiN(const char16_t* a, const char16_t* b, size_t n) noexcept;
