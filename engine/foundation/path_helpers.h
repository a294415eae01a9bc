// Taking paths apart and putting them together, on UTF-16 text (W) and on UTF-8 text (A).
//
// Every function is told what counts as a separator and how long a joined path may be through
// a PathRules. File-system paths use kFileSystemPathRules ("/" only, PATH_MAX, no drive or
// UNC roots); kWindowsPathRules serves callers that handle Windows-style names ("\" and "/").
//
// Lengths are in units (UTF-16 units or bytes); kWholeText stands for "up to the terminator".
// Positions returned are pointers into the caller's text, or nullptr for "none". Texts are
// never NULL unless a function says otherwise. UTF-8 is stepped one byte at a time, which is
// safe because no continuation byte is an ASCII separator.
#pragma once

#include <climits>
#include <cstdint>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/unknown_impl.h"
#include "platform/types.h"
#include "trimora/memory_data.h"

template <class C>
struct BasicPathRules {
    const C* separators;  // a non-empty set; the first is the one inserted
    uint32_t maxLength;  // a joined path keeps at most maxLength - 1 units, or the join fails
    // true: a root is only the leading separators (no "C:" drive, no "\\server" UNC root), and a
    // colon or backslash is an ordinary name character.
    bool noDriveOrUncRoots = false;
};

using PathRules = BasicPathRules<char16_t>;
using PathRulesA = BasicPathRules<char>;

inline constexpr PathRules kWindowsPathRules{u"\\/", 1000, false};
inline constexpr PathRulesA kWindowsPathRulesA{"\\/", 1000, false};
inline constexpr PathRules kFileSystemPathRules{u"/", PATH_MAX, true};
inline constexpr PathRulesA kFileSystemPathRulesA{"/", PATH_MAX, true};

// --- Searching ---

const char16_t* FindLastSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
const char16_t* FindFirstSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
// The first unit that is not a separator; the end when all are.
const char16_t* SkipSeparatorsW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
// After the last unit that is not a trailing separator; text itself when empty or all separators.
const char16_t* FindContentEndW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
bool EndsWithSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
// After the root: "C:\dir" gives "dir", "\dir" "dir", "\\server\share" "share", "C:" its end;
// text itself without a root; nullptr for a UNC path with nothing after the server name.
const char16_t* SkipRootW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
// Skips the root, separators and one component; the separator that ends the component (or,
// with skipSeparators, the start of the next one); nullptr when no separator follows it.
const char16_t* SkipFirstComponentW(const char16_t* text, UINT length, const PathRules& rules,
                                    bool skipSeparators) noexcept;
// The separator in front of the last component, after the root, trailing separators ignored.
const char16_t* FindParentSeparatorW(const char16_t* text, UINT length, const PathRules& rules) noexcept;
// The part after the last separator; nullptr when the text ends with a separator.
const char16_t* FileNamePartW(const char16_t* text, const PathRules& rules) noexcept;

// --- In-place editing of a caller's buffer ---

// Removes trailing separators; returns the new length.
UINT TrimTrailingCharsW(const PathRules& rules, char16_t* text) noexcept;
// Appends the first separator unless the text is empty or ends with one (the buffer must have
// room for one more unit and the terminator); returns the new length.
UINT AppendSeparatorW(char16_t* text, UINT length, const PathRules& rules) noexcept;
// Cuts the text at its last separator; false (no change) when there is none or it is the last unit.
bool TruncateAtLastSeparatorW(char16_t* text, const PathRules& rules) noexcept;
void NormalizeSeparatorsW(char16_t* text, UINT length, const PathRules& rules) noexcept;
// dest (a buffer of maxLength units) += src. -1, dest unchanged, when the result would not fit
// in maxLength - 1 units; a path is never cut.
int32_t AppendPathW(char16_t* dest, const char16_t* src, const PathRules& rules) noexcept;
// dest (a buffer of maxLength units) = folder, a separator unless folder is empty or ends with
// one, then name. -1 and an empty dest when that does not fit in maxLength - 1 units.
int32_t CopyWithSeparatorW(char16_t* dest, const char16_t* folder, const char16_t* name,
                           const PathRules& rules) noexcept;
// Resolves "." and ".." components in place; a ".." with nothing before it to remove stays.
// Writes a terminator when the text got shorter; returns the new length.
UINT NormalizePathW(const PathRules& rules, char16_t* text, UINT length) noexcept;
// dest += relative with "." and ".." resolved; ".." never climbs above dest's root. The caller
// provides room for length(dest) + 1 + relativeLength units plus the terminator.
UINT AppendRelativePathW(const PathRules& rules, char16_t* dest, const char16_t* relative,
                         UINT relativeLength) noexcept;

// --- Comparisons ---
// Ignoring case means one simple Unicode upper-case mapping per UTF-16 unit.

// -1, 0 or 1. Without asFolders different lengths decide first; with it, each non-empty text
// is compared as if it ended with a separator.
int ComparePathNoCase(const PathRules& rules, const char16_t* a, const char16_t* b, UINT lengthA, UINT lengthB,
                      bool asFolders) noexcept;
// -1, 0 or 1: the shorter text first, then unit by unit ignoring case.
int CompareNoCaseW(const char16_t* a, const char16_t* b) noexcept;
// The rest of path after folder and the separators that follow it (empty when both are the
// same folder); nullptr when path does not lie inside folder.
const char16_t* PathStartsWithFolder(const char16_t* folder, const char16_t* path, const PathRules& rules) noexcept;
// How many units of a are covered by the leading components that a and b share (ignoring
// case); the first component includes the root.
UINT CommonPrefixLengthW(const PathRules& rules, const char16_t* a, UINT lengthA, const char16_t* b,
                         UINT lengthB) noexcept;
// Matches the file-name part of name against "*" and "?" patterns, case-sensitive. A NULL
// pattern or "*.*" matches every non-empty name.
bool WildcardMatchW(const char16_t* name, const PathRules& rules, const char16_t* pattern) noexcept;

// --- Builders: new wide text data (one reference), or none ---

// CopyWithSeparatorW(folder, name) in a block of maxLength + 1 units; none when it does not fit.
ComPtr<IMemoryPartData> BuildPathData(const PathRules& rules, const char16_t* folder, const char16_t* name) noexcept;
// base with AppendRelativePathW(relative) applied; none when longer than maxLength - 1.
ComPtr<IMemoryPartData> ConcatPathW(const PathRules& rules, const char16_t* base, const char16_t* relative) noexcept;
// The path up to and including the separator in front of its last component; for a file
// directly under the root, the root itself ("C:\", "/"); none when there is no folder part.
ComPtr<IMemoryPartData> FolderOfPathData(const char16_t* path, const PathRules& rules) noexcept;
ComPtr<IMemoryPartData> NormalizedPathData(const PathRules& rules, const char16_t* path) noexcept;
// toPath relative to fromPath: "..\" for each component of fromPath past the shared ones, then
// the rest of toPath without leading separators; the normalised toPath when nothing is shared.
ComPtr<IMemoryPartData> MakeRelativePathData(const PathRules& rules, const char16_t* fromPath,
                                             const char16_t* toPath) noexcept;
// A new random GUID as 32 lower-case hex digits; none when no random GUID could be made.
ComPtr<IMemoryPartData> NewGuidName() noexcept;
// Data1, Data2, Data3 and the eight bytes of Data4 as 32 lower-case hex digits.
ComPtr<IMemoryPartData> GuidToNameData(const GUID* guid) noexcept;

// --- Narrow twins, on UTF-8 text ---

const char* FindLastOfA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* FindFirstSeparatorA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* SkipSeparatorsA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* FindContentEndA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* SkipRootA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* SkipFirstComponentA(const char* text, UINT length, const PathRulesA& rules) noexcept;
const char* FindParentSeparatorA(const char* text, UINT length, const PathRulesA& rules) noexcept;
void NormalizeSeparatorsA(char* text, UINT length, const PathRulesA& rules) noexcept;
UINT NormalizePathA(const PathRulesA& rules, char* text, UINT length) noexcept;
// dest (a buffer of maxLength bytes) += a separator unless dest is empty or ends with one,
// then src. -1, dest unchanged, when the result would not fit in maxLength - 1 bytes.
int32_t AppendPathA(char* dest, const char* src, const PathRulesA& rules) noexcept;
