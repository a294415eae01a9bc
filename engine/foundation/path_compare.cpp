// Comparing paths ignoring case, shared leading components, and wildcard patterns.
#include <algorithm>

#include "engine/foundation/path_core.h"
#include "platform/case_fold.h"

using namespace pathcore;

namespace {

// Compares paths unit by unit on views, without allocating or changing the texts. CompareFolded is
// the base for the case-insensitive part: the public comparisons, the folder prefix test and the
// component walk in SharedComponents all end in it. The sign of a result depends on the caller,
// since some compare lengths before any text. Wildcard matching is separate: WildcardMatchW picks
// out the file name and hands it to MatchWildcard with case taken into account.
template <class C>
int Sign(C a, C b) noexcept
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

namespace pathcore {

char16_t UpperCaseUnit(char16_t unit) noexcept { return plat::UpperCaseUnit(unit); }

int CompareFolded(std::u16string_view a, char16_t tailA, std::u16string_view b, char16_t tailB) noexcept
{
    // A non-zero tail counts as one more unit, so "a" with the tail "\" equals "a\" without a copy
    // being made. The tail itself is not folded.
    const size_t lengthA = a.size() + (tailA ? 1 : 0);
    const size_t lengthB = b.size() + (tailB ? 1 : 0);
    const size_t common = std::min(lengthA, lengthB);
    for (size_t i = 0; i < common; ++i) {
        const char16_t ua = i < a.size() ? UpperCaseUnit(a[i]) : tailA;
        const char16_t ub = i < b.size() ? UpperCaseUnit(b[i]) : tailB;
        if (ua != ub)
            return Sign(ua, ub);
    }
    // With the common part equal, the shorter text comes first.
    return Sign(lengthA, lengthB);
}

SharedPrefix SharedComponents(const PathRules& rules, std::u16string_view a, std::u16string_view b) noexcept
{
    SharedPrefix at{0, 0};
    while (at.inA < a.size() && at.inB < b.size()) {
        const ComponentStep stepA = StepComponent(a, rules, at.inA);
        const ComponentStep stepB = StepComponent(b, rules, at.inB);
        const size_t lengthA = stepA.end - at.inA;
        // Equal lengths are required before any text is compared, so "ab" never counts as shared
        // with "abc" and one length serves both substr calls.
        if (lengthA == 0 || lengthA != stepB.end - at.inB)
            break;
        if (CompareFolded(a.substr(at.inA, lengthA), 0, b.substr(at.inB, lengthA), 0) != 0)
            break;
        // Both positions move past their own separator runs, so they can differ: "a\\b" and "a\b"
        // are fully shared, ending at 4 and 3.
        at = {stepA.next, stepB.next};
    }
    return at;
}

bool MatchWildcard(std::u16string_view name, std::u16string_view pattern, bool ignoreCase) noexcept
{
    auto same = [ignoreCase](char16_t p, char16_t n) {
        return ignoreCase ? UpperCaseUnit(p) == UpperCaseUnit(n) : p == n;
    };
    // Greedy scan that backtracks only to the last "*": linear in practice, never recursive.
    size_t n = 0;
    size_t p = 0;
    size_t starAt = kNone;
    size_t starName = 0;
    while (n < name.size()) {
        // The star is tested before a literal match, so a "*" in the pattern is a wildcard even
        // where the name holds a "*". It first takes no units; its place is noted for a retry.
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != kNone) {
            // On a mismatch the last star takes one more unit and the rest of the pattern is tried
            // again. With "a*b" and "abcb" the first "b" matches too early, so the star grows to
            // "bc" and the last "b" completes the match.
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, but any other unit left in the pattern fails: "a*" matches
    // "a", "a?" does not.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

}  // namespace pathcore

int ComparePathNoCase(const PathRules& rules, const char16_t* a, const char16_t* b, UINT lengthA, UINT lengthB,
                      bool asFolders) noexcept
{
    const View<char16_t> va = MakeView(a, lengthA);
    const View<char16_t> vb = MakeView(b, lengthB);
    // Length decides before content, so "b" sorts before "aa"; the order is consistent but not
    // alphabetical.
    if (!asFolders && va.size() != vb.size())
        return va.size() < vb.size() ? -1 : 1;
    const char16_t separator = InsertedSeparator(rules);
    // As folders, "C:\a" and "C:\a\" compare equal. An empty path gets no tail, or it would equal
    // the root "\".
    const char16_t tailA = asFolders && !va.empty() && !EndsWithSeparator(va, rules) ? separator : u'\0';
    const char16_t tailB = asFolders && !vb.empty() && !EndsWithSeparator(vb, rules) ? separator : u'\0';
    return CompareFolded(va, tailA, vb, tailB);
}

int CompareNoCaseW(const char16_t* a, const char16_t* b) noexcept
{
    const View<char16_t> va = MakeView(a, kWholeText);
    const View<char16_t> vb = MakeView(b, kWholeText);
    if (va.size() != vb.size())
        return va.size() < vb.size() ? -1 : 1;
    return CompareFolded(va, 0, vb, 0);
}

const char16_t* PathStartsWithFolder(const char16_t* folder, const char16_t* path, const PathRules& rules) noexcept
{
    const View<char16_t> f = MakeView(folder, kWholeText);
    const View<char16_t> p = MakeView(path, kWholeText);
    const size_t n = ContentEnd(f, rules);
    if (p.size() < n)
        return nullptr;
    // Only the first n units of each text are compared, which is why a path shorter than n had to
    // be turned down above.
    if (ComparePathNoCase(rules, folder, path, static_cast<UINT>(n), static_cast<UINT>(n), true) != 0)
        return nullptr;
    // The match must end at a component boundary: the folder "C:\ab" does not contain "C:\abc".
    if (p.size() > n && !IsSeparator(p[n], rules))
        return nullptr;
    // The result points into path, at the first unit after the separators; it is an empty text
    // when path is the folder itself.
    return path + SkipSeparators(p, rules, n);
}

UINT CommonPrefixLengthW(const PathRules& rules, const char16_t* a, UINT lengthA, const char16_t* b,
                         UINT lengthB) noexcept
{
    // The length includes the separators after the last shared component: "C:\a\b" and "C:\a\c"
    // give 5.
    return static_cast<UINT>(SharedComponents(rules, MakeView(a, lengthA), MakeView(b, lengthB)).inA);
}

bool WildcardMatchW(const char16_t* name, const PathRules& rules, const char16_t* pattern) noexcept
{
    if (!name || name[0] == 0)
        return false;
    // A null pattern or "*.*" accepts any non-empty name, even one without a dot, before the file
    // name part is looked up.
    if (!pattern || MakeView(pattern, kWholeText) == u"*.*")
        return true;
    if (pattern[0] == 0)
        return false;
    const char16_t* fileName = FileNamePartW(name, rules);
    if (!fileName)
        return false;
    return MatchWildcard(MakeView(fileName, kWholeText), MakeView(pattern, kWholeText), false);
}
