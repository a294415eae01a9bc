/*
 * Searches and compares narrow and UTF-16 text in place, without copying it. One bounded
 * comparison with optional ASCII case folding serves the substring search, the extension test and
 * the exported no-case comparison, while the prefix test relies on string views. The search
 * functions turn a whole-text length into a real one before they scan.
 */
#include "engine/foundation/text_search.h"

#include <cstring>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "platform/utf.h"

namespace {

template <class Ch>
Ch FoldAscii(Ch c) noexcept
{
    // Bytes of a multi-byte UTF-8 character lie outside A-Z and pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<Ch>(c - 'A' + 'a') : c;
}

template <class Ch>
bool EqualsN(const Ch* a, const Ch* b, size_t n, bool ignoreCase) noexcept
{
    for (size_t i = 0; i < n; ++i) {
        const Ch x = ignoreCase ? FoldAscii(a[i]) : a[i];
        const Ch y = ignoreCase ? FoldAscii(b[i]) : b[i];
        if (x != y)
            return false;
        // x equals y here, so both texts end at this place; going on could read past their
        // terminators when n is larger.
        if (x == 0)
            return true;
    }
    return true;
}

template <class Ch>
const Ch* Find(std::basic_string_view<Ch> text, std::basic_string_view<Ch> pattern, bool ignoreCase) noexcept
{
    // Must precede the loop, whose unsigned subtraction would wrap for a pattern longer than the
    // text. With sizes 5 and 2 the candidates are 0 to 3.
    if (text.size() < pattern.size())
        return nullptr;
    for (size_t at = 0; at <= text.size() - pattern.size(); ++at) {
        if (EqualsN(text.data() + at, pattern.data(), pattern.size(), ignoreCase))
            return text.data() + at;
    }
    return nullptr;
}

std::u16string_view ViewOf(const char16_t* text) noexcept
{
    // Null becomes an empty view, so HasPrefixW and EndsWithExtensionW need no null tests.
    return text ? std::u16string_view(text, plat::Length16(text)) : std::u16string_view();
}

}  // namespace

bool EqualsNoCaseAsciiN(const char* a, const char* b, size_t n) noexcept { return EqualsN(a, b, n, true); }
bool EqualsNoCaseAsciiN(const char16_t* a, const char16_t* b, size_t n) noexcept { return EqualsN(a, b, n, true); }

const char* FindSubstring(const char* text, UINT textLength, const char* pattern, UINT patternLength,
                          bool ignoreCase) noexcept
{
    if (!text || !pattern)
        return nullptr;
    const size_t t = textLength == kWholeText ? std::strlen(text) : textLength;
    const size_t p = patternLength == kWholeText ? std::strlen(pattern) : patternLength;
    return Find(std::string_view(text, t), std::string_view(pattern, p), ignoreCase);
}

const char16_t* FindSubstringNoCaseW(const char16_t* text, UINT textLength, const char16_t* pattern) noexcept
{
    if (!text || !pattern)
        return nullptr;
    const size_t t = textLength == kWholeText ? plat::Length16(text) : textLength;
    return Find(std::u16string_view(text, t), ViewOf(pattern), true);
}

bool HasPrefixW(const char16_t* text, const char16_t* prefix) noexcept
{
    return ViewOf(text).starts_with(ViewOf(prefix));
}

bool EndsWithExtensionW(const char16_t* path, const char16_t* extension) noexcept
{
    std::u16string_view ext = ViewOf(extension);
    if (ext.starts_with(u'.'))
        ext.remove_prefix(1);
    const std::u16string_view whole = ViewOf(path);
    // The path needs a name before the dot: ".pdf" alone and "dir/.pdf" have no extension.
    if (ext.empty() || whole.size() < ext.size() + 2)
        return false;
    // For "dir/a.pdf" and "pdf" this is 9 - 3 - 1 = 5, and the unit before it is 'a'. The size
    // test above keeps dot at 1 or more, so dot - 1 cannot wrap.
    const size_t dot = whole.size() - ext.size() - 1;
    const char16_t before = whole[dot - 1];
    if (whole[dot] != u'.' || before == u'/' || before == u'\\')
        return false;
    return EqualsN(whole.data() + dot + 1, ext.data(), ext.size(), true);
}
