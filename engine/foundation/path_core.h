// The path algorithms behind path_helpers.h, written once for UTF-16 and UTF-8 text.
//
// They work on views and indices, so no step can leave the given range; kNone stands for "no
// such position".
#pragma once

#include <cstring>
#include <string_view>

#include "engine/foundation/path_helpers.h"
#include "platform/utf.h"

namespace pathcore {

inline constexpr size_t kNone = static_cast<size_t>(-1);

template <class C>
using View = std::basic_string_view<C>;

inline size_t TerminatedLength(const char16_t* text) noexcept { return plat::Length16(text); }
inline size_t TerminatedLength(const char* text) noexcept { return std::strlen(text); }

// Length of at most limit units: limit when no terminator comes before it.
template <class C>
size_t BoundedLength(const C* text, size_t limit) noexcept
{
    size_t n = 0;
    while (n < limit && text[n] != 0)
        ++n;
    return n;
}

template <class C>
View<C> MakeView(const C* text, UINT length) noexcept
{
    return View<C>(text, length == kWholeText ? TerminatedLength(text) : length);
}

template <class C>
bool IsSeparator(C c, const BasicPathRules<C>& rules) noexcept
{
    if (c == 0 || !rules.separators)
        return false;
    for (const C* s = rules.separators; *s != 0; ++s) {
        if (*s == c)
            return true;
    }
    return false;
}

template <class C>
C InsertedSeparator(const BasicPathRules<C>& rules) noexcept
{
    return rules.separators ? rules.separators[0] : C(0);
}

template <class C>
size_t LastSeparator(View<C> t, const BasicPathRules<C>& rules) noexcept
{
    for (size_t i = t.size(); i-- > 0;) {
        if (IsSeparator(t[i], rules))
            return i;
    }
    return kNone;
}

template <class C>
size_t FirstSeparator(View<C> t, const BasicPathRules<C>& rules, size_t from = 0) noexcept
{
    for (size_t i = from; i < t.size(); ++i) {
        if (IsSeparator(t[i], rules))
            return i;
    }
    return kNone;
}

template <class C>
size_t SkipSeparators(View<C> t, const BasicPathRules<C>& rules, size_t from = 0) noexcept
{
    size_t i = from;
    while (i < t.size() && IsSeparator(t[i], rules))
        ++i;
    return i;
}

// The end of the content at or after from: trailing separators are not content.
template <class C>
size_t ContentEnd(View<C> t, const BasicPathRules<C>& rules, size_t from = 0) noexcept
{
    size_t e = t.size();
    while (e > from && IsSeparator(t[e - 1], rules))
        --e;
    return e;
}

template <class C>
bool EndsWithSeparator(View<C> t, const BasicPathRules<C>& rules) noexcept
{
    return !t.empty() && IsSeparator(t.back(), rules);
}

// The index after the root; 0 without one; kNone for a UNC path that ends with its server.
template <class C>
size_t RootEnd(View<C> t, const BasicPathRules<C>& rules) noexcept
{
    if (t.empty())
        return 0;
    if (IsSeparator(t[0], rules)) {
        if (rules.noDriveOrUncRoots)
            return SkipSeparators(t, rules);
        if (t.size() < 2 || !IsSeparator(t[1], rules))
            return 1;
        const size_t afterServer = FirstSeparator(t, rules, 2);
        if (afterServer == kNone)
            return kNone;
        return SkipSeparators(t, rules, afterServer);
    }
    if (rules.noDriveOrUncRoots || t.size() < 2)
        return 0;
    const size_t colon = t.find(C(':'));
    if (colon == View<C>::npos)
        return 0;
    return SkipSeparators(t, rules, colon + 1);
}

template <class C>
size_t FirstComponentEnd(View<C> t, const BasicPathRules<C>& rules, bool skipSeparators) noexcept
{
    const size_t root = RootEnd(t, rules);
    if (root == kNone)
        return kNone;
    const size_t end = FirstSeparator(t, rules, SkipSeparators(t, rules, root));
    if (end == kNone)
        return kNone;
    return skipSeparators ? SkipSeparators(t, rules, end) : end;
}

template <class C>
size_t ParentSeparator(View<C> t, const BasicPathRules<C>& rules) noexcept
{
    const size_t root = RootEnd(t, rules);
    if (root == kNone)
        return kNone;
    const size_t end = ContentEnd(t, rules, root);
    for (size_t i = end; i-- > root;) {
        if (IsSeparator(t[i], rules))
            return i;
    }
    return kNone;
}

template <class C>
bool IsDot(View<C> component) noexcept
{
    return component.size() == 1 && component[0] == C('.');
}

template <class C>
bool IsDotDot(View<C> component) noexcept
{
    return component.size() == 2 && component[0] == C('.') && component[1] == C('.');
}

template <class C>
void NormalizeSeparatorsInPlace(C* text, size_t length, const BasicPathRules<C>& rules) noexcept
{
    const C first = InsertedSeparator(rules);
    for (size_t i = 0; i < length; ++i) {
        if (IsSeparator(text[i], rules))
            text[i] = first;
    }
}

// Resolves "." and ".." in text[0, length) and returns the new length; never writes at or
// beyond the old length. Separator runs between kept components stay as they are; a "." or
// ".." goes with the one separator after it; a ".." that has no component before it (or only
// another "..") is kept.
template <class C>
size_t NormalizeInPlace(C* text, size_t length, const BasicPathRules<C>& rules) noexcept
{
    NormalizeSeparatorsInPlace(text, length, rules);
    const size_t root = RootEnd(View<C>(text, length), rules);
    if (root == kNone)
        return length;
    size_t write = root;
    size_t read = root;
    while (read < length) {
        if (IsSeparator(text[read], rules)) {
            text[write++] = text[read++];
            continue;
        }
        const size_t start = read;
        while (read < length && !IsSeparator(text[read], rules))
            ++read;
        const View<C> component(text + start, read - start);
        const bool separatorFollows = read < length;
        if (IsDot(component)) {
            read += separatorFollows ? 1 : 0;
            continue;
        }
        if (IsDotDot(component)) {
            const View<C> kept(text, write);
            const size_t prevEnd = ContentEnd(kept, rules, root);
            size_t prevStart = prevEnd;
            while (prevStart > root && !IsSeparator(text[prevStart - 1], rules))
                --prevStart;
            if (prevEnd > root && !IsDotDot(View<C>(text + prevStart, prevEnd - prevStart))) {
                write = prevStart;
                read += separatorFollows ? 1 : 0;
                continue;
            }
        }
        std::memmove(text + write, text + start, component.size() * sizeof(C));
        write += component.size();
    }
    return write;
}

// One step of a component walk: the component starting at from (with the root in front of
// the first one) and where the next step starts.
struct ComponentStep {
    size_t end;  // end of the component
    size_t next;  // after the separators that follow it
};

template <class C>
ComponentStep StepComponent(View<C> t, const BasicPathRules<C>& rules, size_t from) noexcept
{
    size_t i = from;
    if (from == 0) {
        const size_t root = RootEnd(t, rules);
        i = root == kNone ? t.size() : root;
    }
    size_t end = FirstSeparator(t, rules, i);
    if (end == kNone)
        end = t.size();
    return {end, SkipSeparators(t, rules, end)};
}

// Upper case of one UTF-16 unit under the simple Unicode mapping; surrogates stay.
char16_t UpperCaseUnit(char16_t unit) noexcept;

// Three-way comparison of two texts ignoring case; each may be followed by one virtual unit.
int CompareFolded(std::u16string_view a, char16_t tailA, std::u16string_view b, char16_t tailB) noexcept;

// Where a and b stop sharing components: the walk positions in each.
struct SharedPrefix {
    size_t inA;
    size_t inB;
};
SharedPrefix SharedComponents(const PathRules& rules, std::u16string_view a, std::u16string_view b) noexcept;

// "*" and "?" over UTF-16 units, the whole name against the whole pattern.
bool MatchWildcard(std::u16string_view name, std::u16string_view pattern, bool ignoreCase) noexcept;

}  // namespace pathcore
