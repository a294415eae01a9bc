/*
 * Checks the routines that search, edit, join, normalize and compare path text under two sets of
 * rules, Windows and file system, in wide and narrow forms. Most tests are tables whose rows name
 * their rules, so one call covers both sets. Search results are pointers into the input and are
 * compared as the text that follows them; results that own memory go through Text, which also
 * checks their terminator. Edits work in place, so they get writable buffers, some sized to the
 * exact unit so that an access past the end can be caught.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/foundation/path_helpers.h"

namespace {

using std::u16string;

// Under these rules both slashes separate, and drives and server names are roots. Under the
// file-system rules only "/" separates and a backslash belongs to the name.
const PathRules& kWin = kWindowsPathRules;
const PathRules& kFs = kFileSystemPathRules;
// Small limits keep the boundary cases readable: joins keep at most 7 units.
constexpr PathRules kTiny{u"\\/", 8, false};
// The same small limit for the narrow functions: 8 includes the terminator, so 7 characters fit.
constexpr PathRulesA kTinyA{"\\/", 8, false};

// The text of a wide text data; checks the shape (2n bytes, then a 16-bit zero in the block).
u16string Text(const ComPtr<IMemoryPartData>& data)
{
    if (!data)
        return u"<none>";
    const UINT size = data->GetSize();
    EXPECT_EQ(size % 2, 0u);
    // Two bytes beyond the window must still lie in the block, as the next check reads the
    // terminator there.
    EXPECT_LE(data->GetOffset() + size + 2, data->GetCapacity());
    const auto* units = static_cast<const char16_t*>(data->GetConstData());
    EXPECT_EQ(units[size / 2], u'\0');
    return u16string(units, size / 2);
}

// The rest of text from a returned position, or "<none>".
template <class C>
std::basic_string<C> Rest(const C* position)
{
    // Spelled out by character because C may be char or char16_t, and a string literal would fit
    // just one of them.
    if (!position)
        return std::basic_string<C>{'<', 'n', 'o', 'n', 'e', '>'};
    return std::basic_string<C>(position);
}

// A heap buffer of exactly n units holding text without a terminator, so that any access
// beyond it is caught by the address sanitizer.
std::unique_ptr<char16_t[]> ExactBuffer(std::u16string_view text)
{
    // There is no extra unit for a terminator, so callers must pass or know the length.
    auto buffer = std::make_unique<char16_t[]>(text.size());
    std::memcpy(buffer.get(), text.data(), text.size() * sizeof(char16_t));
    return buffer;
}

struct RootCase {
    const PathRules* rules;
    const char16_t* path;
    const char16_t* rest;  // nullptr: none
};

TEST(PathSearch, SkipRoot)
{
    // The result is the text after the root. A path without a root comes back whole, not as null;
    // null is kept for "\\\\server", whose root has no closing separator. With a share behind it,
    // the root ends after the server name. A drive is no root under the file-system rules, so
    // "C:\\x" is returned unchanged there.
    const RootCase cases[] = {
        {&kWin, u"C:\\dir", u"dir"},
        {&kWin, u"C:", u""},
        {&kWin, u"C:name", u"name"},
        {&kWin, u"\\dir", u"dir"},
        {&kWin, u"/dir", u"dir"},
        {&kWin, u"\\\\server\\share\\x", u"share\\x"},
        {&kWin, u"\\\\server", nullptr},
        {&kWin, u"dir\\file", u"dir\\file"},
        {&kWin, u"", u""},
        {&kFs, u"/home/u", u"home/u"},
        {&kFs, u"//home", u"home"},
        {&kFs, u"C:\\x", u"C:\\x"},
        {&kFs, u"\\\\server", u"\\\\server"},
        {&kFs, u"rel/x", u"rel/x"},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.path)));
        const char16_t* rest = SkipRootW(c.path, kWholeText, *c.rules);
        EXPECT_EQ(Rest(rest), c.rest ? u16string(c.rest) : u"<none>");
    }
}

TEST(PathSearch, SeparatorsComponentsAndNames)
{
    // Twelve units that mix both separators and end in a run of two, so limits and trailing runs
    // can be told apart.
    const char16_t* p = u"C:\\dir/sub\\\\";
    EXPECT_EQ(Rest(FindLastSeparatorW(p, kWholeText, kWin)), u"\\");
    // Seven units cover the text up to and including "/", which is therefore the last separator in
    // range. The text shown runs on because Rest reads to the terminator.
    EXPECT_EQ(Rest(FindLastSeparatorW(p, 7, kWin)), u"/sub\\\\");  // only the first 7 units
    EXPECT_EQ(Rest(FindFirstSeparatorW(p, kWholeText, kWin)), u"\\dir/sub\\\\");
    EXPECT_FALSE(FindFirstSeparatorW(u"name", kWholeText, kWin));
    // The content ends before the whole trailing run, at 10 of 12 units. For text made of
    // separators only, it ends where it starts.
    EXPECT_EQ(FindContentEndW(p, kWholeText, kWin), p + 10);
    const char16_t* separatorsOnly = u"\\/";
    EXPECT_EQ(FindContentEndW(separatorsOnly, kWholeText, kWin), separatorsOnly);
    EXPECT_TRUE(EndsWithSeparatorW(p, kWholeText, kWin));
    EXPECT_FALSE(EndsWithSeparatorW(u"", kWholeText, kWin));
    EXPECT_FALSE(EndsWithSeparatorW(u"a\\b", kWholeText, kFs));  // a backslash is a name character
    EXPECT_EQ(Rest(SkipSeparatorsW(u"//\\x", kWholeText, kWin)), u"x");
    // Skipping to the end gives a pointer to the terminator, not null, unlike a search that finds
    // nothing.
    EXPECT_EQ(Rest(SkipSeparatorsW(u"//", kWholeText, kWin)), u"");

    // The last argument chooses where to stop after the first component: at the separator run, or
    // beyond all of it. Both forms need a separator there; without one the answer is null.
    EXPECT_EQ(Rest(SkipFirstComponentW(u"C:\\a\\\\b", kWholeText, kWin, false)), u"\\\\b");
    EXPECT_EQ(Rest(SkipFirstComponentW(u"C:\\a\\\\b", kWholeText, kWin, true)), u"b");
    EXPECT_FALSE(SkipFirstComponentW(u"C:\\a", kWholeText, kWin, false));
    EXPECT_FALSE(SkipFirstComponentW(u"\\\\server", kWholeText, kWin, false));

    EXPECT_EQ(Rest(FileNamePartW(u"C:\\dir\\a.pdf", kWin)), u"a.pdf");
    EXPECT_EQ(Rest(FileNamePartW(u"a.pdf", kWin)), u"a.pdf");
    // A path that ends in a separator names a folder and has no file part.
    EXPECT_FALSE(FileNamePartW(u"C:\\dir\\", kWin));
}

struct FolderCase {
    const PathRules* rules;
    const char16_t* path;
    const char16_t* parent;  // the rest from FindParentSeparatorW, nullptr: none
    const char16_t* folder;  // FolderOfPathData, nullptr: none
};

TEST(PathSearch, ParentSeparatorAndFolderOfPath)
{
    // Trailing separators are passed over first, so in "C:\\dir\\sub\\" the last component is sub
    // and its parent is "C:\\dir\\". The folder keeps its closing separator, so a name can be put
    // straight behind it. A bare name, a drive with no separator and the root alone have no folder
    // to give.
    const FolderCase cases[] = {
        {&kWin, u"C:\\dir\\file", u"\\file", u"C:\\dir\\"},
        {&kWin, u"C:\\dir\\sub\\", u"\\sub\\", u"C:\\dir\\"},
        // A file in the root: no parent separator, and its folder is the root itself.
        {&kWin, u"C:\\file", nullptr, u"C:\\"},
        {&kWin, u"C:file", nullptr, nullptr},
        {&kWin, u"file", nullptr, nullptr},
        {&kWin, u"C:\\", nullptr, nullptr},
        {&kFs, u"/file", nullptr, u"/"},
        {&kFs, u"/home/u/a.pdf", u"/a.pdf", u"/home/u/"},
        {&kFs, u"rel/a.pdf", u"/a.pdf", u"rel/"},
        {&kFs, u"/", nullptr, nullptr},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.path)));
        EXPECT_EQ(Rest(FindParentSeparatorW(c.path, kWholeText, *c.rules)), c.parent ? u16string(c.parent) : u"<none>");
        EXPECT_EQ(Text(FolderOfPathData(c.path, *c.rules)), c.folder ? u16string(c.folder) : u"<none>");
    }
    EXPECT_FALSE(FolderOfPathData(nullptr, kWin));
}

TEST(PathEdit, TrimAppendTruncate)
{
    char16_t text[16] = u"C:\\dir\\\\";
    // Both trailing separators go, leaving 6 units; the text is edited in place and the new length
    // returned.
    EXPECT_EQ(TrimTrailingCharsW(kWin, text), 6u);
    EXPECT_EQ(u16string(text), u"C:\\dir");
    EXPECT_EQ(AppendSeparatorW(text, kWholeText, kWin), 7u);
    EXPECT_EQ(u16string(text), u"C:\\dir\\");
    // Adding a second time changes nothing, so the call can be repeated freely.
    EXPECT_EQ(AppendSeparatorW(text, kWholeText, kWin), 7u);
    char16_t empty[2] = u"";
    // Empty text stays empty, since a lone separator would turn it into a root.
    EXPECT_EQ(AppendSeparatorW(empty, kWholeText, kWin), 0u);

    char16_t file[16] = u"C:\\dir\\file";
    // The cut takes the separator away together with the name behind it.
    EXPECT_TRUE(TruncateAtLastSeparatorW(file, kWin));
    EXPECT_EQ(u16string(file), u"C:\\dir");
    char16_t folder[16] = u"C:\\dir\\";
    // Nothing follows the last separator, so there is no name to cut; the call answers false and
    // leaves the text alone.
    EXPECT_FALSE(TruncateAtLastSeparatorW(folder, kWin));
    EXPECT_EQ(u16string(folder), u"C:\\dir\\");
    char16_t name[8] = u"name";
    EXPECT_FALSE(TruncateAtLastSeparatorW(name, kWin));
    EXPECT_FALSE(TruncateAtLastSeparatorW(empty, kWin));

    char16_t mixed[16] = u"a/b\\c/";
    NormalizeSeparatorsW(mixed, 3, kWin);  // only the first 3 units
    EXPECT_EQ(u16string(mixed), u"a\\b\\c/");
}

struct JoinCase {
    const PathRules* rules;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* joined;
};

TEST(PathEdit, CopyWithSeparator)
{
    // An existing separator is kept as it stands, even "/" under the Windows rules, and no second
    // one is added. Under the file-system rules the trailing backslash is part of the name, so
    // "/tmp\\" does get a "/".
    const JoinCase cases[] = {
        {&kWin, u"C:\\dir", u"a.pdf", u"C:\\dir\\a.pdf"},
        {&kWin, u"C:\\dir\\", u"a.pdf", u"C:\\dir\\a.pdf"},
        {&kWin, u"C:\\dir/", u"a.pdf", u"C:\\dir/a.pdf"},
        {&kWin, u"", u"a.pdf", u"a.pdf"},  // an empty folder gets no separator
        {&kFs, u"/tmp", u"a.pdf", u"/tmp/a.pdf"},
        {&kFs, u"/tmp\\", u"a.pdf", u"/tmp\\/a.pdf"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.folder)));
        // The buffer is exactly as large as the rules allow and is filled with a visible
        // character, so leftovers would show if the terminator were not written.
        std::u16string dest(c.rules->maxLength, u'#');
        const int32_t length = CopyWithSeparatorW(dest.data(), c.folder, c.name, *c.rules);
        EXPECT_EQ(u16string(dest.c_str()), c.joined);
        // The returned length leaves out the terminator.
        EXPECT_EQ(length, static_cast<int32_t>(std::char_traits<char16_t>::length(c.joined)));
        EXPECT_EQ(Text(BuildPathData(*c.rules, c.folder, c.name)), c.joined);
    }
}

// A join that does not fit fails and never produces a cut path.
TEST(PathEdit, JoinsThatDoNotFitFail)
{
    char16_t dest[9];
    EXPECT_EQ(CopyWithSeparatorW(dest, u"abcde", u"f", kTiny), 7);  // 7 units: fits exactly
    EXPECT_EQ(u16string(dest), u"abcde\\f");
    // 6 + 1 + 1 is 8 units, one more than fits. A failed copy empties dest, so a caller who
    // overlooks the -1 does not go on with a cut path.
    EXPECT_EQ(CopyWithSeparatorW(dest, u"abcdef", u"g", kTiny), -1);
    EXPECT_EQ(u16string(dest), u"");
    EXPECT_EQ(CopyWithSeparatorW(dest, u"abcdef", u"", kTiny), 7);
    // A folder one short of the limit: its separator alone would reach it.
    EXPECT_EQ(CopyWithSeparatorW(dest, u"abcdefg", u"h", kTiny), -1);
    EXPECT_FALSE(BuildPathData(kTiny, u"abcdef", u"g"));

    char16_t append[9] = u"abc";
    // The wide append puts the texts together as they are, with no separator: "abc" and "defg"
    // fill the 7 units.
    EXPECT_EQ(AppendPathW(append, u"defg", kTiny), 7);
    // Unlike the failed copy above, a failed append leaves dest as it was.
    EXPECT_EQ(AppendPathW(append, u"h", kTiny), -1);
    EXPECT_EQ(u16string(append), u"abcdefg");

    char narrow[9] = "abc";
    // The narrow append does add the separator, 3 + 1 + 3 = 7, so the two forms are not
    // interchangeable.
    EXPECT_EQ(AppendPathA(narrow, "def", kTinyA), 7);
    EXPECT_STREQ(narrow, "abc\\def");
    EXPECT_EQ(AppendPathA(narrow, "g", kTinyA), -1);
    EXPECT_STREQ(narrow, "abc\\def");

    // The engine's own limit: 999 units fit, 1000 do not.
    const u16string folder(997, u'a');
    // 997 + 1 + 1 is 999. One more letter in the folder makes 1000 and fails, as does a folder of
    // 999 whose separator would already reach the limit.
    EXPECT_EQ(Text(BuildPathData(kWin, folder.c_str(), u"b")).size(), 999u);
    EXPECT_FALSE(BuildPathData(kWin, (folder + u"a").c_str(), u"b"));
    EXPECT_FALSE(BuildPathData(kWin, u16string(999, u'a').c_str(), u"b"));
}

// A dest that already fills the buffer (no terminator within maxLength) is neither over-read
// nor written.
TEST(PathEdit, FullDestIsLeftAlone)
{
    auto dest = ExactBuffer(u"abcdefgh");  // exactly maxLength units, no terminator
    EXPECT_EQ(AppendPathW(dest.get(), u"x", kTiny), -1);
    // Read back by length because the buffer has no terminator.
    EXPECT_EQ(u16string(dest.get(), 8), u"abcdefgh");
    auto narrow = std::make_unique<char[]>(8);
    std::memcpy(narrow.get(), "abcdefgh", 8);
    EXPECT_EQ(AppendPathA(narrow.get(), "x", kTinyA), -1);
    EXPECT_EQ(std::string(narrow.get(), 8), "abcdefgh");
}

struct NormalizeCase {
    const PathRules* rules;
    const char16_t* path;
    const char16_t* normalized;
};

TEST(PathEdit, NormalizePath)
{
    // A ".." takes the nearest component before it: in "a\\b\\c\\..\\..\\d" the first removes c
    // and the second b. It cannot remove a root or another "..", so "a\\..\\..\\b" becomes "..\\b"
    // and "C:\\..\\a" stays. Windows rules also turn "/" into a backslash. In "/x\\y/.." the
    // backslash belongs to the name, so a single component is removed and the root is left.
    const NormalizeCase cases[] = {
        {&kWin, u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {&kWin, u"C:/a/b", u"C:\\a\\b"},
        {&kWin, u"a\\b\\..\\c", u"a\\c"},
        {&kWin, u"a\\b\\c\\..\\..\\d", u"a\\d"},
        {&kWin, u"C:\\a\\..\\b", u"C:\\b"},
        {&kWin, u"a\\\\b", u"a\\\\b"},  // separator runs stay
        // Nothing to remove: a ".." is kept; a last "." goes.
        {&kWin, u"a\\.", u"a\\"},
        {&kWin, u"..\\a", u"..\\a"},
        {&kWin, u"C:\\..\\a", u"C:\\..\\a"},
        {&kWin, u"a\\..\\..\\b", u"..\\b"},
        {&kWin, u"\\\\server", u"\\\\server"},
        {&kFs, u"/x/./y/../z", u"/x/z"},
        {&kFs, u"/x\\y/..", u"/"},
    };
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.path)));
        // A copy, because normalizing rewrites the text in place.
        u16string text(c.path);
        const UINT length = NormalizePathW(*c.rules, text.data(), kWholeText);
        EXPECT_EQ(u16string(text.c_str()), c.normalized);
        EXPECT_EQ(length, std::char_traits<char16_t>::length(c.normalized));
        EXPECT_EQ(Text(NormalizedPathData(*c.rules, c.path)), c.normalized);

        // The same in a buffer of exactly the text's length: nothing outside it is touched.
        const std::u16string_view view(c.path);
        auto exact = ExactBuffer(view);
        // Here the length is given and the result is read by the count returned: when nothing is
        // removed the text fills the buffer and no unit is left for a terminator.
        const UINT kept = NormalizePathW(*c.rules, exact.get(), static_cast<UINT>(view.size()));
        EXPECT_EQ(u16string(exact.get(), kept), c.normalized);
    }
    EXPECT_FALSE(NormalizedPathData(kWin, nullptr));
}

TEST(PathEdit, ConcatAndAppendRelative)
{
    // Joins first and normalizes after: "C:\\a\\b\\..\\c\\.\\d" loses b and the ".".
    EXPECT_EQ(Text(ConcatPathW(kWin, u"C:\\a\\b", u"..\\c\\.\\d")), u"C:\\a\\c\\d");
    // A base without a trailing separator and a relative part without a leading one: the
    // added separator needs its own unit.
    EXPECT_EQ(Text(ConcatPathW(kWin, u"C:\\a", u"b")), u"C:\\a\\b");
    EXPECT_EQ(Text(ConcatPathW(kWin, u"C:\\a\\", u"b")), u"C:\\a\\b");
    // An empty relative part adds nothing, not even a separator.
    EXPECT_EQ(Text(ConcatPathW(kWin, u"C:\\a", u"")), u"C:\\a");
    EXPECT_EQ(Text(ConcatPathW(kWin, u"", u"b\\c")), u"b\\c");
    // Surplus ".." steps are dropped here, whereas NormalizePathW keeps them. The same holds
    // without a root: "word" with "../../x" gives "x".
    EXPECT_EQ(Text(ConcatPathW(kWin, u"C:\\a", u"..\\..\\..\\x")), u"C:\\x");  // never above the root
    EXPECT_EQ(Text(ConcatPathW(kFs, u"/word/", u"../media/image1.png")), u"/media/image1.png");
    EXPECT_EQ(Text(ConcatPathW(kFs, u"word", u"../../x")), u"x");
    EXPECT_FALSE(ConcatPathW(kTiny, u"abcd", u"efgh"));  // longer than the limit

    // The caller's room: length(dest) + 1 + relativeLength units and the terminator.
    auto dest = std::make_unique<char16_t[]>(3 + 1 + 4 + 1);
    // Four units are the three characters and the terminator the append needs to find the end.
    std::memcpy(dest.get(), u"a\\b", 4 * sizeof(char16_t));
    // 3 + 1 + 4 is 8 units, and the terminator fills the ninth and last.
    EXPECT_EQ(AppendRelativePathW(kWin, dest.get(), u"cdef", kWholeText), 8u);
    EXPECT_EQ(u16string(dest.get()), u"a\\b\\cdef");
    // The length of 5 cuts the relative part to two steps up, which take off cdef and b and leave
    // "a".
    EXPECT_EQ(AppendRelativePathW(kWin, dest.get(), u"..\\..\\..\\..", 5), 1u);  // only "..\\.."
    EXPECT_EQ(u16string(dest.get()), u"a");
}

struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    bool asFolders;
    int expected;
};

TEST(PathCompare, ComparePathNoCase)
{
    // Results are exactly -1, 0 or 1. Compared as folders, a trailing separator is ignored;
    // otherwise the longer text sorts after its own prefix. The surrogate pair in the last row has
    // to pass unharmed through a mapping that works on single units.
    const CompareCase cases[] = {
        {u"C:\\Dir", u"c:\\dir\\", true, 0},
        {u"C:\\Dir", u"c:\\dir\\", false, -1},
        {u"abc", u"ABD", false, -1},
        {u"b", u"A", false, 1},
        {u"", u"", true, 0},
        {u"a", u"", true, 1},
        // One simple Unicode upper-case mapping per unit.
        {u"r\u00e9sum\u00e9", u"R\u00c9SUM\u00c9", false, 0},
        {u"\uff41", u"\uff21", false, 0},
        {u"\u03b1\u0436", u"\u0391\u0416", false, 0},
        {u"\U0001F600", u"\U0001F600", false, 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.a)));
        EXPECT_EQ(ComparePathNoCase(kWin, c.a, c.b, kWholeText, kWholeText, c.asFolders), c.expected);
    }
    // Only the first two units of each text take part, so the difference in the third is not seen.
    EXPECT_EQ(ComparePathNoCase(kWin, u"abX", u"ABY", 2, 2, false), 0);

    // This comparison orders by length before content, so "zz" comes before "abc". It must not be
    // mixed with ComparePathNoCase within one sorted list, where "b" comes after "A" by letter.
    EXPECT_EQ(CompareNoCaseW(u"abc", u"ABC"), 0);
    EXPECT_EQ(CompareNoCaseW(u"zz", u"abc"), -1);  // the shorter first
    EXPECT_EQ(CompareNoCaseW(u"abd", u"ABC"), 1);
    EXPECT_EQ(CompareNoCaseW(u"\u00e9", u"\u00c9"), 0);
}

TEST(PathCompare, PathStartsWithFolderAndCommonPrefix)
{
    EXPECT_EQ(Rest(PathStartsWithFolder(u"C:\\Data\\", u"c:\\data\\sub\\x.pdf", kWin)), u"sub\\x.pdf");
    // Matching text is not enough: the folder must end at a component boundary, so "Data" does not
    // contain "Database".
    EXPECT_FALSE(PathStartsWithFolder(u"C:\\Data", u"C:\\Database", kWin));
    // A path equal to the folder gives an empty rest, which is not null; callers must test the
    // pointer, not the text.
    EXPECT_EQ(Rest(PathStartsWithFolder(u"C:\\Data", u"C:\\DATA", kWin)), u"");
    EXPECT_FALSE(PathStartsWithFolder(u"C:\\Data", u"C:\\Da", kWin));
    // The whole separator run after the folder is skipped, so the rest never looks rooted.
    EXPECT_EQ(Rest(PathStartsWithFolder(u"/home/u/", u"/home/u//x", kFs)), u"x");

    // The count includes the separator after the last shared component: "C:\\a\\" is 5 units, just
    // as "/a/b/" is below.
    EXPECT_EQ(CommonPrefixLengthW(kWin, u"C:\\a\\x", kWholeText, u"c:\\A\\b\\c", kWholeText), 5u);
    EXPECT_EQ(CommonPrefixLengthW(kWin, u"C:\\a", kWholeText, u"D:\\a", kWholeText), 0u);
    EXPECT_EQ(CommonPrefixLengthW(kWin, u"C:\\ab", kWholeText, u"C:\\a", kWholeText), 0u);
    EXPECT_EQ(CommonPrefixLengthW(kFs, u"/a/b/c", kWholeText, u"/a/b/d", kWholeText), 5u);
}

struct RelativeCase {
    const PathRules* rules;
    const char16_t* from;
    const char16_t* to;
    const char16_t* relative;
};

TEST(PathBuild, MakeRelativePath)
{
    // The first path is taken as a folder. Each of its components beyond the shared part gives one
    // "..", followed by what remains of the second path: from "C:\\a\\x\\y" to "C:\\a\\b" that is
    // two steps up, then b. With no shared root the target is returned whole, and equal paths give
    // empty text. Separators at the end and "." components do not appear in the result.
    const RelativeCase cases[] = {
        {&kWin, u"C:\\a\\x", u"C:\\a\\b\\c", u"..\\b\\c"},
        {&kWin, u"C:\\a\\x\\y", u"C:\\a\\b", u"..\\..\\b"},
        {&kWin, u"C:\\a", u"D:\\b", u"D:\\b"},
        // An ancestor gives a relative remainder, not a rooted one.
        {&kWin, u"C:\\a", u"C:\\a\\b", u"b"},
        {&kWin, u"C:\\a\\", u"C:/a/b/", u"b"},
        {&kWin, u"word", u"word\\media\\image1.jpg", u"media\\image1.jpg"},
        // The remainder is taken where toPath's own walk stands, whatever the separator runs.
        {&kWin, u"C:\\a\\\\x", u"C:\\a\\b", u"..\\b"},
        {&kWin, u"C:\\a\\b", u"C:\\a\\\\\\b\\c", u"c"},
        {&kWin, u"C:\\a", u"C:\\A", u""},
        {&kFs, u"/home/u/docs", u"/home/u/docs/media/a.png", u"media/a.png"},
        {&kFs, u"/home/u/docs/word", u"/home/u/docs/./media/a.png", u"../media/a.png"},
    };
    for (const RelativeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(u16string(c.from) + u" -> " + c.to));
        EXPECT_EQ(Text(MakeRelativePathData(*c.rules, c.from, c.to)), c.relative);
    }
    EXPECT_FALSE(MakeRelativePathData(kWin, nullptr, u"a"));
}

struct WildcardCase {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
};

TEST(PathCompare, WildcardMatch)
{
    // The match covers just the file-name part and respects case. A null pattern takes "abc", an
    // empty one does not; an empty name part fails even against "*". As a special case "*.*"
    // accepts a name without a dot. The last row repeats one letter against many stars: a matcher
    // that tried each way of sharing the letters out would need an enormous number of steps before
    // it could fail.
    const WildcardCase cases[] = {
        {u"Report.pdf", u"*.pdf", true},
        {u"Report.pdf", u"*.PDF", false},
        {u"ab", u"ab", true},
        {u"abc", u"a?c", true},
        {u"abc", u"a?", false},
        {u"abc", u"*", true},
        {u"abc", u"*.*", true},
        {u"abc", nullptr, true},
        {u"abc", u"", false},
        {u"", u"*", false},
        {u"C:\\dir\\Report.pdf", u"R*.pdf", true},
        {u"C:\\dir\\", u"*", false},
        {u"aXbYc", u"a*b*c", true},
        {u"aXbY", u"a*b*c", false},
        {u"a*b", u"a*b", true},
        {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", u"a*a*a*a*a*a*a*a*b", false},
    };
    for (const WildcardCase& c : cases) {
        // One row has a null pattern, which cannot be appended to the trace text.
        SCOPED_TRACE(testing::PrintToString(u16string(c.name) + u" ~ " + (c.pattern ? c.pattern : u"NULL")));
        EXPECT_EQ(WildcardMatchW(c.name, kWin, c.pattern), c.matches);
    }
    EXPECT_FALSE(WildcardMatchW(nullptr, kWin, nullptr));
}

TEST(PathBuild, GuidNames)
{
    const GUID guid{0xBEC47C68, 0xB891, 0x4557, {0xBF, 0xC1, 0xFC, 0x4A, 0x94, 0x7C, 0x91, 0x7F}};
    // Each field is written as its own hex number, high digit first, and then the eight bytes in
    // order; there are no braces or hyphens, and letters are lower case.
    EXPECT_EQ(Text(GuidToNameData(&guid)), u"bec47c68b8914557bfc1fc4a947c917f");
    EXPECT_FALSE(GuidToNameData(nullptr));

    const u16string first = Text(NewGuidName());
    const u16string second = Text(NewGuidName());
    // Sixteen bytes give 32 digits. Two names made in a row have to differ, which a fixed or
    // repeated value would not.
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.find_first_not_of(u"0123456789abcdef"), u16string::npos);
}

TEST(PathNarrow, TwinsOnUtf8)
{
    const PathRulesA& win = kWindowsPathRulesA;
    const PathRulesA& fs = kFileSystemPathRulesA;
    // The same text as in the wide test, so both forms must find the same places; offsets are in
    // bytes here.
    const char* p = "C:\\dir/sub\\\\";
    EXPECT_STREQ(FindLastOfA(p, kWholeText, win), "\\");
    EXPECT_STREQ(FindLastOfA(p, 7, win), "/sub\\\\");
    EXPECT_STREQ(FindFirstSeparatorA(p, kWholeText, win), "\\dir/sub\\\\");
    EXPECT_STREQ(SkipSeparatorsA("//x", kWholeText, win), "x");
    EXPECT_EQ(FindContentEndA(p, kWholeText, win), p + 10);
    EXPECT_STREQ(SkipRootA("C:\\dir", kWholeText, win), "dir");
    EXPECT_FALSE(SkipRootA("\\\\server", kWholeText, win));
    // This form has no argument for stepping over the run, so it stops at the separator.
    EXPECT_STREQ(SkipFirstComponentA("C:\\a\\b", kWholeText, win), "\\b");
    EXPECT_STREQ(FindParentSeparatorA("C:\\dir\\sub\\", kWholeText, win), "\\sub\\");
    EXPECT_FALSE(FindParentSeparatorA("C:\\file", kWholeText, win));
    // Multi-byte UTF-8 is stepped byte by byte; no continuation byte is a separator.
    const char* accented =
        "/donn\xC3\xA9"
        "es/\xE3\x81\x82.pdf";
    // The literals are split after the accented letter because the "e" that follows is a hex digit
    // and would be read into the escape.
    EXPECT_STREQ(FindParentSeparatorA(accented, kWholeText, fs), "/\xE3\x81\x82.pdf");
    EXPECT_STREQ(SkipRootA(accented, kWholeText, fs),
                 "donn\xC3\xA9"
                 "es/\xE3\x81\x82.pdf");

    char text[] = "C:/a/./b/../c";
    // The first two characters hold no separator, so the text is unchanged.
    NormalizeSeparatorsA(text, 2, win);
    EXPECT_STREQ(text, "C:/a/./b/../c");
    // Normalizing converts the separators by itself: "C:/a/./b/../c" loses the "." and the b,
    // leaving 6 characters.
    EXPECT_EQ(NormalizePathA(win, text, kWholeText), 6u);
    EXPECT_STREQ(text, "C:\\a\\c");
    char fsText[] = "/x/\xC3\xA9/../y";
    // The ".." removes a component of one letter but two bytes, and the result is counted in
    // bytes: "/x/y" is 4.
    EXPECT_EQ(NormalizePathA(fs, fsText, kWholeText), 4u);
    EXPECT_STREQ(fsText, "/x/y");

    char dest[PATH_MAX] = "/tmp";
    EXPECT_EQ(AppendPathA(dest, "a.pdf", fs), 10);
    EXPECT_STREQ(dest, "/tmp/a.pdf");
    char emptyDest[8] = "";
    // An empty dest gets no separator, so the name stays relative.
    EXPECT_EQ(AppendPathA(emptyDest, "a", kTinyA), 1);
    EXPECT_STREQ(emptyDest, "a");
}

}  // namespace
