// A tokenizer over a range of narrow (UTF-8) text, and the lookup of a key in lists such as
// "width:100pt;height:50pt" or key=value lines built on it. Nothing is copied or owned.
#pragma once

#include <string>

#include "platform/types.h"

struct TextTokenizer {
    const char* text;
    UINT length;  // bytes of text to consider
    const char* delimiterCharacters;  // single-byte delimiters, zero-terminated; NULL for none
    const char* const* delimiterStrings;  // multi-byte delimiters; NULL for none
    int32_t delimiterStringCount;
    bool option;  // carried into the per-entry tokenizer of FindKeyValueA; read by no operation here
};

// Sets text, length (-1: up to the terminator; 0 for a NULL text) and the delimiter characters,
// with no delimiter strings; option is left as it is.
void TokenizerInit(TextTokenizer* tokenizer, const char* text, UINT length, const char* delimiterCharacters) noexcept;

// Length of the delimiter that begins at position (NULL: the text's start), 0 when none. A
// zero byte counts as a delimiter character whenever delimiter characters are set. Nothing
// outside the tokenizer's range is read.
UINT TokenizerDelimiterAt(const TextTokenizer* tokenizer, const char* position) noexcept;

// Start of the index-th token (0 = the first) counted from from (NULL: the text's start), or
// NULL. Each delimiter ends one token: "a;;b" holds "a", "" and "b"; a delimiter at the end
// gives no empty last token. A token never reaches past the range.
const char* TokenizerGetToken(const TextTokenizer* tokenizer, const char* from, UINT index, UINT* tokenLength,
                              UINT* delimiterLength) noexcept;

// ParseDouble of the index-th token, or defaultValue when there is no such token.
double TokenizerGetDouble(const TextTokenizer* tokenizer, UINT index, double defaultValue) noexcept;

// The first entry of entries whose first field (split by pairTemplate's delimiters) equals key
// in length and bytes, ignoring ASCII case; entryLength and separatorLength receive the entry's
// length and the length of the separator after the key (0 when the entry is the key alone).
// NULL, with both lengths 0, when no entry holds the key.
const char* FindKeyValueA(const TextTokenizer* entries, const char* key, const TextTokenizer* pairTemplate,
                          UINT* entryLength, UINT* separatorLength) noexcept;

// The value after key and its separator in the entry FindKeyValueA finds; empty when absent.
std::string FindKeyValue(const TextTokenizer* entries, const char* key, const TextTokenizer* pairTemplate);
