// Editing paths in a caller's buffer: separators, joins and "." / ".." resolution.
#include <algorithm>

#include "engine/foundation/path_core.h"

using namespace pathcore;

namespace {

// The longest joined path the rules allow, in units.
template <class C>
size_t JoinLimit(const BasicPathRules<C>& rules) noexcept
{
    // A zero maxLength is answered first because subtracting 1 from it would wrap to 4294967295.
    // The INT32_MAX cap keeps every accepted length within the int32_t that the join functions
    // return.
    if (rules.maxLength == 0)
        return 0;
    return std::min<size_t>(rules.maxLength - 1, INT32_MAX);
}

template <class C>
bool JoinFits(size_t destLength, size_t separator, size_t srcLength, const BasicPathRules<C>& rules) noexcept
{
    // Each comparison proves that the next subtraction cannot wrap, so the order of the tests
    // matters. With maxLength 1000 the limit is 999: dest 990, a separator and 8 more units fit
    // exactly, while 9 more units leave no room for the separator. The zero test is separate
    // because a limit of 0 alone would still admit an empty join.
    const size_t limit = JoinLimit(rules);
    return rules.maxLength != 0 && destLength <= limit && srcLength <= limit - destLength &&
           separator <= limit - destLength - srcLength;
}

// dest[0, destLength) += (separator) + src, or -1 with dest untouched when it does not fit.
template <class C>
int32_t AppendJoined(C* dest, size_t destLength, bool addSeparator, View<C> src,
                     const BasicPathRules<C>& rules) noexcept
{
    const size_t separator = addSeparator ? 1 : 0;
    // The check comes before the first write, which is what keeps dest untouched on failure. The
    // limit already leaves one unit for the terminator.
    if (!JoinFits(destLength, separator, src.size(), rules))
        return -1;
    size_t n = destLength;
    if (addSeparator)
        dest[n++] = InsertedSeparator(rules);
    std::memmove(dest + n, src.data(), src.size() * sizeof(C));
    n += src.size();
    dest[n] = 0;
    return static_cast<int32_t>(n);
}

template <class C>
bool NeedsSeparator(View<C> folder, const BasicPathRules<C>& rules) noexcept
{
    // An empty folder gets no separator, since "" and "a" must give "a" and not the rooted "/a".
    return !folder.empty() && !EndsWithSeparator(folder, rules);
}

// For a "..": dest cut back to the separator in front of its last component (which goes too),
// or to its root when no component is left to remove.
size_t CutToParent(const char16_t* dest, size_t length, const PathRules& rules) noexcept
{
    const View<char16_t> d(dest, length);
    const size_t parent = ParentSeparator(d, rules);
    // With "/" rules, "/a/b" is cut to "/a". A further ".." finds no parent separator past the
    // root and falls through to the root, leaving "/".
    if (parent != kNone)
        return parent;
    const size_t root = RootEnd(d, rules);
    // Without a usable root end the length is returned as it came, so the ".." removes nothing.
    // The min keeps the result from ever growing the text.
    return root == kNone ? length : std::min(root, length);
}

// Resolves "." and ".." in place; a terminator goes where the text got shorter.
template <class C>
UINT NormalizeAndTerminate(const BasicPathRules<C>& rules, C* text, UINT length) noexcept
{
    const size_t n = MakeView(text, length).size();
    const size_t kept = NormalizeInPlace(text, n, rules);
    // Unchanged text is not written to at all, so a caller may pass a length that ends inside a
    // longer text. When the text did get shorter, text[kept] still lies within the original
    // length.
    if (kept != n)
        text[kept] = 0;
    return static_cast<UINT>(kept);
}

}  // namespace

UINT TrimTrailingCharsW(const PathRules& rules, char16_t* text) noexcept
{
    const View<char16_t> t = MakeView(text, kWholeText);
    const size_t end = ContentEnd(t, rules);
    // A text made only of separators, such as "/", is cut to nothing, root included.
    if (end < t.size())
        text[end] = 0;
    return static_cast<UINT>(end);
}

UINT AppendSeparatorW(char16_t* text, UINT length, const PathRules& rules) noexcept
{
    const View<char16_t> t = MakeView(text, length);
    // This return writes no terminator, so whatever follows a length-limited text stays as it was.
    if (!NeedsSeparator(t, rules))
        return static_cast<UINT>(t.size());
    text[t.size()] = InsertedSeparator(rules);
    text[t.size() + 1] = 0;
    return static_cast<UINT>(t.size() + 1);
}

bool TruncateAtLastSeparatorW(char16_t* text, const PathRules& rules) noexcept
{
    const View<char16_t> t = MakeView(text, kWholeText);
    const size_t last = LastSeparator(t, rules);
    // "dir/a" becomes "dir", and "/a" becomes empty because the root separator is itself the cut
    // point.
    if (last == kNone || last + 1 == t.size())
        return false;
    text[last] = 0;
    return true;
}

void NormalizeSeparatorsW(char16_t* text, UINT length, const PathRules& rules) noexcept
{
    NormalizeSeparatorsInPlace(text, MakeView(text, length).size(), rules);
}

void NormalizeSeparatorsA(char* text, UINT length, const PathRulesA& rules) noexcept
{
    NormalizeSeparatorsInPlace(text, MakeView(text, length).size(), rules);
}

int32_t AppendPathW(char16_t* dest, const char16_t* src, const PathRules& rules) noexcept
{
    const size_t destLength = BoundedLength(dest, rules.maxLength);
    // No separator is ever added here: "dir" and "a" give "dira". AppendPathA differs by inserting
    // one.
    return AppendJoined(dest, destLength, false, MakeView(src, kWholeText), rules);
}

int32_t CopyWithSeparatorW(char16_t* dest, const char16_t* folder, const char16_t* name,
                           const PathRules& rules) noexcept
{
    const View<char16_t> f = MakeView(folder, kWholeText);
    const View<char16_t> n = MakeView(name, kWholeText);
    const bool separator = NeedsSeparator(f, rules);
    if (!JoinFits(f.size(), separator ? 1 : 0, n.size(), rules)) {
        // With a maxLength of 0 dest has no unit to write, so even the empty result is skipped.
        if (rules.maxLength != 0)
            dest[0] = 0;
        return -1;
    }
    // The folder goes in without a terminator. AppendJoined continues at f.size() and repeats the
    // fit test with the same lengths, so it cannot fail at this point.
    std::memmove(dest, f.data(), f.size() * sizeof(char16_t));
    return AppendJoined(dest, f.size(), separator, n, rules);
}

int32_t AppendPathA(char* dest, const char* src, const PathRulesA& rules) noexcept
{
    const size_t destLength = BoundedLength(dest, rules.maxLength);
    const bool separator = NeedsSeparator(View<char>(dest, destLength), rules);
    return AppendJoined(dest, destLength, separator, MakeView(src, kWholeText), rules);
}

UINT NormalizePathW(const PathRules& rules, char16_t* text, UINT length) noexcept
{
    return NormalizeAndTerminate(rules, text, length);
}

UINT NormalizePathA(const PathRulesA& rules, char* text, UINT length) noexcept
{
    return NormalizeAndTerminate(rules, text, length);
}

// Walks relative one component at a time, with n as the current length of dest. For dest "/a/b"
// and relative "../c", the ".." cuts n from 4 to 2, then "/" and "c" are copied to give "/a/c".
// Dest has no valid terminator during the loop, so helpers must be given n.
UINT AppendRelativePathW(const PathRules& rules, char16_t* dest, const char16_t* relative, UINT relativeLength) noexcept
{
    const View<char16_t> rel = MakeView(relative, relativeLength);
    size_t n = TerminatedLength(dest);
    size_t i = 0;
    while (i < rel.size()) {
        const size_t separatorsStart = i;
        i = SkipSeparators(rel, rules, i);
        const size_t start = i;
        while (i < rel.size() && !IsSeparator(rel[i], rules))
            ++i;
        const View<char16_t> component = rel.substr(start, i - start);
        // A component is empty only when separators run to the end of relative, so a trailing
        // separator is dropped: "a/" appends just "a".
        if (component.empty() || IsDot(component))
            continue;
        if (IsDotDot(component)) {
            n = CutToParent(dest, n, rules);
            continue;
        }
        // Leading separators in relative do not make it absolute: "a" and "/b" give "a/b". When
        // dest is empty or already ends with a separator, the run from relative is skipped.
        if (NeedsSeparator(View<char16_t>(dest, n), rules)) {
            // The run is copied as spelled, so "x//y" keeps both separators. Only a first
            // component with no separator before it can reach the other branch, which is why one
            // spare unit beyond relativeLength is enough.
            if (start > separatorsStart) {
                std::memmove(dest + n, rel.data() + separatorsStart, (start - separatorsStart) * sizeof(char16_t));
                n += start - separatorsStart;
            } else {
                dest[n++] = InsertedSeparator(rules);
            }
        }
        std::memmove(dest + n, component.data(), component.size() * sizeof(char16_t));
        n += component.size();
    }
    dest[n] = 0;
    return static_cast<UINT>(n);
}
