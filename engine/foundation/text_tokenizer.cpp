/*
 * Splits a range of text at delimiters on demand and looks up keys in lists of entries. No
 * position is kept between calls: each call scans from the place it is given, and a caller moves
 * on by adding the token's length and its delimiter's length. One helper recognises delimiters for
 * both the public query and the token scan. The key lookup nests two tokenizers, one walking the
 * entries and one splitting the first field off each entry. Results point into the source text,
 * which must outlive them.
 */
#include "engine/foundation/text_tokenizer.h"

#include <cstring>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"
#include "engine/foundation/text_search.h"

namespace {

const char* EndOf(const TextTokenizer& tokenizer) noexcept { return tokenizer.text + tokenizer.length; }

bool InRange(const TextTokenizer& tokenizer, const char* p) noexcept
{
    // The end itself is in range: a caller stepping past the last token may pass it and simply
    // gets no further token.
    return tokenizer.text && p >= tokenizer.text && p <= EndOf(tokenizer);
}

// Narrow text is UTF-8: one character step is one byte, and a step never passes the end.
const char* StepCharacter(const char* p, const char* end) noexcept { return p < end ? p + 1 : end; }

UINT DelimiterAt(const TextTokenizer& tokenizer, const char* p) noexcept
{
    const char* end = EndOf(tokenizer);
    if (p >= end)
        return 0;
    // The set's own terminator matches a zero byte, as strchr does.
    if (tokenizer.delimiterCharacters && (*p == 0 || std::strchr(tokenizer.delimiterCharacters, *p)))
        return 1;
    if (!tokenizer.delimiterStrings)
        return 0;
    const size_t left = static_cast<size_t>(end - p);
    for (int32_t i = 0; i < tokenizer.delimiterStringCount; ++i) {
        const char* delimiter = tokenizer.delimiterStrings[i];
        // An empty delimiter would match everywhere with length 0, which already stands for "no
        // delimiter", so it is skipped like a null entry.
        if (!delimiter || !*delimiter)
            continue;
        const size_t n = std::strlen(delimiter);
        // The length test keeps memcmp inside the range. The first match in array order wins, not
        // the longest: with "-" listed before "--", the text "--" counts as two delimiters.
        if (n <= left && std::memcmp(p, delimiter, n) == 0)
            return static_cast<UINT>(n);
    }
    return 0;
}

}  // namespace

void TokenizerInit(TextTokenizer* tokenizer, const char* text, UINT length, const char* delimiterCharacters) noexcept
{
    if (!tokenizer)
        return;
    tokenizer->text = text;
    tokenizer->length = !text ? 0 : length == kWholeText ? static_cast<UINT>(std::strlen(text)) : length;
    tokenizer->delimiterCharacters = delimiterCharacters;
    // Reset on each call, so delimiter strings have to be set after TokenizerInit, not before.
    tokenizer->delimiterStrings = nullptr;
    tokenizer->delimiterStringCount = 0;
}

UINT TokenizerDelimiterAt(const TextTokenizer* tokenizer, const char* position) noexcept
{
    if (!tokenizer || !tokenizer->text)
        return 0;
    const char* p = position ? position : tokenizer->text;
    return InRange(*tokenizer, p) ? DelimiterAt(*tokenizer, p) : 0;
}

const char* TokenizerGetToken(const TextTokenizer* tokenizer, const char* from, UINT index, UINT* tokenLength,
                              UINT* delimiterLength) noexcept
{
    if (tokenLength)
        *tokenLength = 0;
    if (delimiterLength)
        *delimiterLength = 0;
    if (!tokenizer || !tokenizer->text)
        return nullptr;
    const char* p = from ? from : tokenizer->text;
    if (!InRange(*tokenizer, p))
        return nullptr;
    const char* end = EndOf(*tokenizer);
    // In "a;;b" the first token ends at offset 1 and the next starts at 2, where a delimiter
    // stands at once, so index 1 gives a token of length 0 at offset 2.
    for (UINT passed = 0; p < end; ++passed) {
        const char* q = p;
        UINT delimiter = 0;
        // When the scan runs into the end, delimiter is left at 0, which tells the caller that
        // nothing closed the last token.
        while (q < end && (delimiter = DelimiterAt(*tokenizer, q)) == 0)
            q = StepCharacter(q, end);
        if (passed == index) {
            if (tokenLength)
                *tokenLength = static_cast<UINT>(q - p);
            if (delimiterLength)
                *delimiterLength = delimiter;
            return p;
        }
        // This always moves forward: either a delimiter of at least one byte was found, or q has
        // reached the end and the loop stops.
        p = q + delimiter;
    }
    return nullptr;
}

double TokenizerGetDouble(const TextTokenizer* tokenizer, UINT index, double defaultValue) noexcept
{
    UINT length = 0;
    const char* token = TokenizerGetToken(tokenizer, nullptr, index, &length, nullptr);
    // An empty token, or one that does not start like a number, also gives the default, because
    // ParseDouble then consumes nothing.
    return token ? ParseDouble(token, length, nullptr, defaultValue) : defaultValue;
}

const char* FindKeyValueA(const TextTokenizer* entries, const char* key, const TextTokenizer* pairTemplate,
                          UINT* entryLength, UINT* separatorLength) noexcept
{
    if (entryLength)
        *entryLength = 0;
    if (separatorLength)
        *separatorLength = 0;
    if (!entries || !key)
        return nullptr;
    const size_t keyLength = std::strlen(key);
    UINT length = 0;
    UINT delimiter = 0;
    for (const char* entry = TokenizerGetToken(entries, nullptr, 0, &length, &delimiter); entry;
         entry = TokenizerGetToken(entries, entry + length + delimiter, 0, &length, &delimiter)) {
        TextTokenizer pair{};
        // Only the delimiters matter here, as text and length are replaced below. Without a
        // template the pair has no delimiters, so the whole entry must equal the key.
        if (pairTemplate)
            pair = *pairTemplate;
        pair.text = entry;
        pair.length = length;
        UINT fieldLength = 0;
        UINT separator = 0;
        // An empty entry has no first field and is passed over, even for an empty key. Comparing
        // lengths first keeps the key "wid" from matching "width".
        if (!TokenizerGetToken(&pair, nullptr, 0, &fieldLength, &separator) || fieldLength != keyLength ||
            !EqualsNoCaseAsciiN(entry, key, keyLength))
            continue;
        if (entryLength)
            *entryLength = length;
        if (separatorLength)
            *separatorLength = separator;
        return entry;
    }
    return nullptr;
}

std::string FindKeyValue(const TextTokenizer* entries, const char* key, const TextTokenizer* pairTemplate)
{
    UINT entryLength = 0;
    UINT separatorLength = 0;
    const char* entry = FindKeyValueA(entries, key, pairTemplate, &entryLength, &separatorLength);
    if (!entry)
        return std::string();
    // For "width:100pt" and the key "width" this is 5 + 1 = 6, which leaves 11 - 6 = 5 bytes,
    // "100pt". The matched field is as long as the key and its separator lies inside the entry, so
    // the subtraction cannot wrap. A key without a value gives an empty string, just as an absent
    // key does.
    const size_t skip = std::strlen(key) + separatorLength;
    return std::string(entry + skip, entryLength - skip);
}
