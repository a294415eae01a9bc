// Searching paths for separators, roots and components.
#include "engine/foundation/path_core.h"

using namespace pathcore;

namespace {

// Turns a search index into a pointer into the caller's text. Searches that can answer kNone must
// go through here, as adding kNone to the pointer would give a meaningless address.
template <class C>
const C* At(const C* text, size_t index) noexcept
{
    return index == kNone ? nullptr : text + index;
}

}  // namespace

const char16_t* FindLastSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    return At(text, LastSeparator(MakeView(text, length), rules));
}

const char16_t* FindFirstSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    return At(text, FirstSeparator(MakeView(text, length), rules));
}

const char16_t* SkipSeparatorsW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    // No kNone test is needed, because a text of only separators gives its end: "//" yields text +
    // 2.
    return text + SkipSeparators(MakeView(text, length), rules);
}

const char16_t* FindContentEndW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    // For "a/b//" this is text + 3, just past the "b". The result can be used directly as the end
    // of a range.
    return text + ContentEnd(MakeView(text, length), rules);
}

bool EndsWithSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    return EndsWithSeparator(MakeView(text, length), rules);
}

const char16_t* SkipRootW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    return At(text, RootEnd(MakeView(text, length), rules));
}

const char16_t* SkipFirstComponentW(const char16_t* text, UINT length, const PathRules& rules,
                                    bool skipSeparators) noexcept
{
    // For "/a//b" the result is the separator right after "a", or "b" itself when skipSeparators
    // is true.
    return At(text, FirstComponentEnd(MakeView(text, length), rules, skipSeparators));
}

const char16_t* FindParentSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept
{
    // With "/" rules, "/a/b/" gives the separator before "b". "/a" gives nullptr, because its only
    // separator belongs to the root.
    return At(text, ParentSeparator(MakeView(text, length), rules));
}

const char16_t* FileNamePartW(const char16_t* text, const PathRules& rules) noexcept
{
    const View<char16_t> t = MakeView(text, kWholeText);
    // This test guarantees that a separator found below has at least one unit after it, so the
    // returned name is never empty in that case.
    if (EndsWithSeparator(t, rules))
        return nullptr;
    const size_t last = LastSeparator(t, rules);
    // "a/b.txt" has its last separator at 1 and gives text + 2. A text without separators is a
    // file name as a whole.
    return last == kNone ? text : text + last + 1;
}

const char* FindLastOfA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    // The offset counts bytes, not characters, and a multi-byte character cannot be mistaken for
    // an ASCII separator.
    return At(text, LastSeparator(MakeView(text, length), rules));
}

const char* FindFirstSeparatorA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    return At(text, FirstSeparator(MakeView(text, length), rules));
}

const char* SkipSeparatorsA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    return text + SkipSeparators(MakeView(text, length), rules);
}

const char* FindContentEndA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    return text + ContentEnd(MakeView(text, length), rules);
}

const char* SkipRootA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    return At(text, RootEnd(MakeView(text, length), rules));
}

const char* SkipFirstComponentA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    // The narrow version has no skipSeparators choice: it stops at the separator that ends the
    // component, and a caller wanting the next component applies SkipSeparatorsA to the rest.
    return At(text, FirstComponentEnd(MakeView(text, length), rules, false));
}

const char* FindParentSeparatorA(const char* text, UINT length, const PathRulesA& rules) noexcept
{
    return At(text, ParentSeparator(MakeView(text, length), rules));
}
