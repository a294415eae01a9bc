/*
 * Checks the PDF tokenizer and the CPdfUtil scanning, parsing, decoding and text-building helpers
 * against short byte strings with known results. Input is usually copied into a Text, whose begin
 * and end bound the scan, and returned pointers are compared with positions in that same buffer.
 * Tokens, Decoded and DecodedWide turn a whole scan or decode into a value that one EXPECT_EQ can
 * compare. Tests share no state, so their order does not matter. Tables of cases stream the input
 * into the failure message, since the loop body is the same for each row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_util.h"

using namespace std::string_view_literals;

namespace {

// Bytes on the heap with nothing after them, so that ASan reports any read past the end.
struct Text {
    // The view carries its own length, so NUL bytes inside the input are copied like others and no
    // terminator is added.
    explicit Text(std::string_view s) : bytes(s.begin(), s.end()) {}
    const char* begin() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.size(); }
    const char* at(size_t i) const { return bytes.data() + i; }
    // Valid just for a pointer into this Text's own bytes or one past the last. Results that can
    // be null, such as those of PdfFindToken, are compared as pointers instead.
    size_t Offset(const char* p) const { return static_cast<size_t>(p - begin()); }
    std::vector<char> bytes;
};

// Runs PdfNextToken from each token's end until End, which is not recorded. The text is copied
// into strings because the tokens refer to t, which is destroyed on return.
std::vector<std::pair<PdfTokenKind, std::string>> Tokens(std::string_view s)
{
    Text t(s);
    std::vector<std::pair<PdfTokenKind, std::string>> out;
    const char* p = t.begin();
    for (;;) {
        const PdfToken token = PdfNextToken(p, t.end());
        if (token.kind == PdfTokenKind::End)
            return out;
        out.emplace_back(token.kind, std::string(token.Text()));
        p = token.end;
    }
}

// A failed decode comes back as "<null>", so it shows up as an ordinary mismatch in the caller's
// comparison. The size is passed explicitly because decoded text may contain NUL bytes.
std::string Decoded(std::string_view body, bool* twoByte = nullptr)
{
    Text t(body);
    ComPtr<IMemoryPartData> out;
    if (!CPdfUtil::PdfDecodeString(out, t.begin(), t.end(), twoByte))
        return "<null>";
    return std::string(static_cast<const char*>(out->GetConstData()), out->GetSize());
}

// Also requires the decoder to report two-byte text, since the buffer is then read as char16_t.
// GetSize counts bytes, so 4 bytes make 2 units.
std::u16string DecodedWide(std::string_view body)
{
    Text t(body);
    ComPtr<IMemoryPartData> out;
    bool twoByte = false;
    EXPECT_TRUE(CPdfUtil::PdfDecodeString(out, t.begin(), t.end(), &twoByte));
    EXPECT_TRUE(twoByte);
    return std::u16string(static_cast<const char16_t*>(out->GetConstData()), out->GetSize() / 2);
}

}  // namespace

// --- tokenizer ---

TEST(PdfTokenizer, SplitsTokensByBytes)
{
    using K = PdfTokenKind;
    // White space separates tokens and yields none itself. The comment runs up to the CR, so the
    // ">>" in it stays part of "%c>>". A closer with no opener becomes Stray, and "#20" in a name
    // is left undecoded in the token text.
    const auto tokens = Tokens("<</A[1 -2.5]/B(x(y)z)>>%c>>\r\n<41 42>{x}) > /N#20\xE9 true"sv);
    const std::vector<std::pair<K, std::string>> expected = {
        {K::DictOpen, "<<"},    {K::Name, "/A"},      {K::ArrayOpen, "["},       {K::Regular, "1"},
        {K::Regular, "-2.5"},   {K::ArrayClose, "]"}, {K::Name, "/B"},           {K::LiteralString, "(x(y)z)"},
        {K::DictClose, ">>"},   {K::Comment, "%c>>"}, {K::HexString, "<41 42>"}, {K::BraceOpen, "{"},
        {K::Regular, "x"},      {K::BraceClose, "}"}, {K::Stray, ")"},           {K::Stray, ">"},
        {K::Name, "/N#20\xE9"}, {K::Regular, "true"},
    };
    EXPECT_EQ(tokens, expected);
}

TEST(PdfTokenizer, WhiteSpaceIncludesNulAndFormFeed)
{
    // The length of 7 is needed: built from the bare literal, the view would end at the NUL and
    // hold just "a".
    const auto tokens = Tokens(std::string_view("a\0b\fc\td", 7));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[3].second, "d");
}

TEST(PdfTokenizer, LiteralStringsAreOpaque)
{
    // The field string is the expected token text. When the range ends before the matching ")",
    // the token still covers all the remaining bytes and closed is false.
    struct Case {
        std::string_view text;
        std::string_view string;
        bool closed;
    };
    // Nested parentheses are counted: in "(open (nested)" the one ")" brings the depth from 2 to
    // 1, so the string stays open. In the UTF-16BE row the bytes 5B and 5D are "[" and "]" by
    // value, yet they are plain content here.
    const Case cases[] = {
        {"(a<<b[c)>>", "(a<<b[c)", true},  // unbalanced dictionary and array bytes
        {"(a\\\\)b", "(a\\\\)", true},  // an escaped backslash before ")" closes
        {"(a\\)b)c", "(a\\)b)", true},  // an escaped ")" does not
        {std::string_view("( \0x)y", 6), std::string_view("( \0x)", 5), true},  // NUL inside
        {"(%not a comment)", "(%not a comment)", true},
        {"(\xFE\xFF\x5B\x57\x5D\xDD\\\x5C)", "(\xFE\xFF\x5B\x57\x5D\xDD\\\x5C)", true},  // UTF-16BE bytes
        {"(open (nested)", "(open (nested)", false},
        {"(ends in \\", "(ends in \\", false},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        const PdfToken token = PdfNextToken(t.begin(), t.end());
        EXPECT_EQ(token.kind, PdfTokenKind::LiteralString) << c.text;
        EXPECT_EQ(token.Text(), c.string) << c.text;
        EXPECT_EQ(token.closed, c.closed) << c.text;
    }
}

// Cuts one sample at each possible length, so every construct in it is also seen broken off
// midway. The checks are about bounds and progress, not about which tokens come out.
TEST(PdfTokenizer, EveryPrefixEndsInsideItsRange)
{
    const std::string_view sample =
        "1 0 obj\r\n<< /Length 5 /CS [/Indexed /DeviceRGB 1 (\x00<<]\\)\xFF)] /S <a b> %x>>\n"
        "/J (a\\\r\nb) >>\rstream\nBI /W 1 ID \x28\x3E EI Do\nendstream\nendobj"sv;
    // Both ends count: n = 0 gives an empty range, for which vector::data() may even be null, and
    // n = sample.size() gives the whole sample. Each prefix gets its own buffer, so the bytes
    // after the cut are not there to be read.
    for (size_t n = 0; n <= sample.size(); ++n) {
        Text t(sample.substr(0, n));
        const char* p = t.begin();
        for (int guard = 0;; ++guard) {
            // Tokens other than End must be non-empty, so a prefix has fewer than 1000 of them.
            // The limit turns a scan that stops advancing into a failure instead of a hang.
            ASSERT_LT(guard, 1000);
            const PdfToken token = PdfNextToken(p, t.end());
            // The token may begin after p because white space is skipped first, but it may not
            // begin before p, or the scan would go backwards.
            ASSERT_GE(token.begin, p);
            ASSERT_LE(token.end, t.end());
            if (token.kind == PdfTokenKind::End)
                break;
            ASSERT_GT(token.end, token.begin);
            p = token.end;
        }
        const PdfValueExtent value = PdfScanValue(t.begin(), t.end());
        EXPECT_LE(value.end, t.end());
        const char* found = CPdfUtil::PdfFindToken(t.begin(), t.end(), "Do");
        // The comparison is strict because "Do" counts only with a byte after it: found + 2 is
        // that following byte and must lie inside the range.
        EXPECT_TRUE(!found || (found >= t.begin() && found + 2 < t.end()));
        EXPECT_LE(CPdfUtil::PdfSkipText(t.begin(), t.end()), t.end());
        EXPECT_LE(CPdfUtil::PdfSkipLineEnds(t.begin(), t.end(), 3), t.end());
        EXPECT_LE(CPdfUtil::PdfFindBalanced(t.begin(), t.end(), "<<", ">>"), t.end());
        // The results of these two calls are ignored; they run so that a read beyond the prefix is
        // noticed.
        CPdfUtil::PdfParseReference(t.begin(), static_cast<UINT>(n));
        CPdfUtil::PdfParseInteger(t.begin(), t.end());
        ComPtr<IMemoryPartData> decoded;
        // Decoding has to succeed for any cut, including an empty body and one that ends in the
        // middle of an escape.
        EXPECT_TRUE(CPdfUtil::PdfDecodeString(decoded, t.begin(), t.end()));
    }
}

// --- skipping ---

TEST(PdfUtilSkip, SpaceSkipsFormFeedAndNulWithinARange)
{
    // The six bytes before "x" are all white space, so the full scan stops at 6. With the end
    // moved to offset 3 it must stop there, although the next byte is white space too.
    Text t(std::string_view(" \f\0\t\r\nx", 7));
    EXPECT_EQ(CPdfUtil::PdfSkipSpace(t.begin(), t.end()), t.at(6));
    EXPECT_EQ(CPdfUtil::PdfSkipSpace(t.begin(), t.at(3)), t.at(3));
    // Without an end the text is NUL-terminated: the terminator stops the scan.
    const char* literal = " \f";
    EXPECT_EQ(CPdfUtil::PdfSkipSpace(literal), literal + 2);
    EXPECT_EQ(CPdfUtil::PdfSkipSpace(nullptr, t.end()), nullptr);
}

TEST(PdfUtilSkip, SpaceAndComments)
{
    // The comment ends at the CR LF at offsets 10 and 11, two blanks follow, and the name starts
    // at 14. In the last case below, a lone CR ends the second comment just as LF ends the first.
    Text name("  %comment\r\n  /Name");
    EXPECT_EQ(CPdfUtil::PdfSkipSpaceAndComments(name.begin(), name.end()), name.at(14));
    Text open(" %no line end");
    EXPECT_EQ(CPdfUtil::PdfSkipSpaceAndComments(open.begin(), open.end()), open.end());
    Text two("%a\n%b\r  x");
    EXPECT_EQ(CPdfUtil::PdfSkipSpaceAndComments(two.begin(), two.end()), two.at(8));
}

TEST(PdfUtilSkip, BackwardScansPassOverNulAndFormFeed)
{
    Text t(std::string_view("ab \0\f\n", 6));
    // The arguments run from the position back to the lower bound, the reverse of PdfTrimEnd. Both
    // return the place just after the last byte that is not white space, here 2, after "b".
    EXPECT_EQ(CPdfUtil::PdfSkipSpaceBackward(t.end(), t.begin()), t.at(2));
    EXPECT_EQ(CPdfUtil::PdfTrimEnd(t.begin(), t.end()), t.at(2));
    Text blank("  ");
    EXPECT_EQ(CPdfUtil::PdfSkipSpaceBackward(blank.end(), blank.begin()), blank.begin());
    EXPECT_EQ(CPdfUtil::PdfTrimEnd(blank.begin(), blank.end()), blank.begin());
}

// --- line ends ---

TEST(PdfUtilLines, SkipLineEnds)
{
    Text t("a\r\nb\nc");
    // Text between line ends is passed over: the first end finishes at 3, "b" is skipped, and the
    // second finishes at 5. Asking for more ends than exist gives the end of the range.
    EXPECT_EQ(CPdfUtil::PdfSkipLineEnds(t.begin(), t.end(), 2), t.at(5));
    EXPECT_EQ(CPdfUtil::PdfSkipLineEnds(t.begin(), t.end(), 1), t.at(3));  // CR LF counts once
    const char* literal = "a\r\nb";
    EXPECT_EQ(CPdfUtil::PdfSkipLineEnds(literal), literal + 3);
    EXPECT_EQ(CPdfUtil::PdfSkipLineEnds(t.begin(), t.end(), 3), t.end());
    // A CR as the last byte is a complete line end, and deciding so must not look at the byte
    // after it for an LF.
    Text cr("a\r");
    EXPECT_EQ(CPdfUtil::PdfSkipLineEnds(cr.begin(), cr.end()), cr.end());
}

TEST(PdfUtilLines, CountAndLengths)
{
    // The line ends are CR LF, LF and CR, finishing at 2, 3 and 4. Unlike PdfSkipLineEnds,
    // counting stops at the first other byte: asked for 9, it returns the "x" at 4 with a count of
    // 3.
    Text t("\r\n\n\rx");
    int count = -1;
    EXPECT_EQ(CPdfUtil::PdfCountLineEnds(t.begin(), t.end(), 2, &count), t.at(3));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CPdfUtil::PdfCountLineEnds(t.begin(), t.end(), 9, &count), t.at(4));
    EXPECT_EQ(count, 3);

    EXPECT_EQ(CPdfUtil::PdfLineEndLength(t.begin(), t.end()), 2);
    EXPECT_EQ(CPdfUtil::PdfLineEndLength(t.begin(), t.at(1)), 1);  // the LF lies beyond the end
    // The LF is followed by a CR, but only CR LF in that order is a pair, so the length is 1.
    EXPECT_EQ(CPdfUtil::PdfLineEndLength(t.at(2), t.end()), 1);
    EXPECT_EQ(CPdfUtil::PdfLineEndLength(t.at(4), t.end()), 0);

    struct Case {
        std::string_view text;
        int length;
    };
    for (const Case& c :
         {Case{"ab\r\n", 2}, Case{"ab\n", 1}, Case{"ab\r", 1}, Case{"\n", 1}, Case{"ab", 0}, Case{"", 0}}) {
        Text x(c.text);
        EXPECT_EQ(CPdfUtil::PdfTrailingLineEndLength(x.begin(), x.end()), c.length) << c.text;
    }
}

TEST(PdfUtilLines, LineStarts)
{
    // The lines start at 0, 4 and 8. The previous start is that of the line before the one holding
    // the position, wherever in its line the position is, and the first line has none, so the
    // result is the beginning.
    Text t("AB\r\nCD\r\nEF\r\n");
    EXPECT_EQ(CPdfUtil::PdfLineStart(t.at(9), t.begin()), t.at(8));
    EXPECT_EQ(CPdfUtil::PdfLineStart(t.at(1), t.begin()), t.begin());
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(t.at(8), t.begin()), t.at(4));  // E
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(t.at(9), t.begin()), t.at(4));  // F
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(t.at(5), t.begin()), t.begin());
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(t.at(1), t.begin()), t.begin());  // first line

    // The second CR LF closes an empty line that starts at 4. Treating the run of four bytes as
    // one separator would give 0 instead.
    Text empty("AB\r\n\r\nEF");
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(empty.at(6), empty.begin()), empty.at(4));
    // A NUL byte is white space, not a line end.
    Text nul(std::string_view("A\0B\nC", 5));
    // Offset 3 is the LF itself. It belongs to the line it ends, so the start found is 0 and not
    // 4.
    EXPECT_EQ(CPdfUtil::PdfLineStart(nul.at(3), nul.begin()), nul.begin());
    EXPECT_EQ(CPdfUtil::PdfPreviousLineStart(nul.at(4), nul.begin()), nul.begin());
}

// --- finding ---

TEST(PdfUtilFind, AnyOfAndString)
{
    // The two searches report failure differently: PdfFindAnyOf returns the end, PdfFindString
    // returns null. Both must pass the NUL at offset 2 to reach their matches.
    Text t(std::string_view("ab\0c<d", 6));
    EXPECT_EQ(CPdfUtil::PdfFindAnyOf(t.begin(), t.end(), "<["), t.at(4));
    EXPECT_EQ(CPdfUtil::PdfFindAnyOf(t.begin(), t.end(), "x"), t.end());
    EXPECT_EQ(CPdfUtil::PdfFindString(t.begin(), t.end(), "c<"), t.at(3));
    EXPECT_EQ(CPdfUtil::PdfFindString(t.begin(), t.end(), "<d"), t.at(4));  // ending at end
    EXPECT_EQ(CPdfUtil::PdfFindString(t.begin(), t.end(), "<de"), nullptr);
}

TEST(PdfUtilFind, TokenFollowedBySpaceOrComment)
{
    // The field at is the offset of the expected match, or -1 where the result must be null.
    struct Case {
        std::string_view text;
        const char* token;
        int at;
    };
    // In the inline image row the data holds "(" at 11 and 16. Read as ordinary tokens they would
    // open strings and swallow the rest, so the "Do" at 26 is found only if everything from ID to
    // EI is stepped over.
    const Case cases[] = {
        {"q /Im1 Do\nQ", "Do", 7},
        {"q /Im1 Do", "Do", -1},  // the token ends the range
        {"/Im1 Do%c\n", "Do", 5},
        {"Dox Do/ Do ", "Do", 8},  // a longer token and a delimiter do not count
        {"(Do ) /Im1 Do ", "Do", 11},  // never inside a string
        {"%Do \n/Im2 Do ", "Do", 10},  // nor inside a comment
        {"/Im10 Do /Im1 Do ", "/Im1", 9},
        {"BI /W 2 ID \x28 Do ( EI /Im1 Do ", "Do", 26},  // inline image data is skipped whole
    };
    for (const Case& c : cases) {
        Text t(c.text);
        const char* found = CPdfUtil::PdfFindToken(t.begin(), t.end(), c.token);
        if (c.at < 0)
            EXPECT_EQ(found, nullptr) << c.text;
        else
            EXPECT_EQ(found, t.at(static_cast<size_t>(c.at))) << c.text;
    }
}

TEST(PdfUtilFind, TokenEndIsByteDefined)
{
    struct Case {
        std::string_view text;
        size_t end;
    };
    // High bytes and control bytes such as 01 belong to a token, while NUL, form feed and the
    // delimiters end it. A delimiter in first place gives length 0, so a caller wanting a name
    // must step over its "/" first.
    const Case cases[] = {
        {"abc def", 3},
        {"ab/c", 2},
        {"ab%c", 2},
        {"ab{c", 2},
        {"a\xE9\xB1z)", 4},
        {"a\x01z]", 3},
        {std::string_view("ab\0c", 4), 2},
        {"ab\fc", 2},
        {"/Name", 0},
        {"abc", 3},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        EXPECT_EQ(t.Offset(CPdfUtil::PdfFindTokenEnd(t.begin(), t.end())), c.end) << c.text;
    }
}

TEST(PdfUtilFind, XRefKeyword)
{
    // "xrefs" is accepted because just the four leading letters are compared, after white space
    // and comments. Case matters, and "startxref" fails because it does not begin with the word.
    for (std::string_view yes : {"xref\n0 1", "  %c\r\nxref", "xrefs"}) {
        Text t(yes);
        EXPECT_TRUE(CPdfUtil::PdfIsXRefKeyword(t.begin(), t.end())) << yes;
    }
    for (std::string_view no : {"xre", " %xref\n", "XREF", "startxref"}) {
        Text t(no);
        EXPECT_FALSE(CPdfUtil::PdfIsXRefKeyword(t.begin(), t.end())) << no;
    }
}

// --- value extents ---

TEST(PdfUtilValues, ValueEndAndKind)
{
    // In these rows kind is 5 for a dictionary, 4 for an array, 3 for either form of string and 1
    // for a name or number. For kind 1, end is where the value begins, not where it stops: "
    // /Name x" gives 2.
    struct Case {
        std::string_view text;
        int kind;
        size_t end;
        bool closed;
    };
    const Case cases[] = {
        {"<< /A [1 2] /B (x\\)y) >> rest", 5, 24, true},
        {" [[1] [2 [3]]] x", 4, 14, true},
        {"<4142> x", 3, 6, true},
        {"(a(b)c) x", 3, 7, true},
        {"  /Name x", 1, 2, true},
        {"%c\n 12 0 R", 1, 4, true},
        // Literal strings holding delimiter bytes do not change the extent.
        {"<< /S (>>) /T (<<) >> x", 5, 21, true},
        {"[ (]) (\\\\) ] x", 4, 12, true},
        {"[/Indexed /DeviceRGB 1 (\x5D\x3E\x3E\\\x28\\\x29\xFF)] x", 4, 34, true},
        {std::string_view("<< /K (\0>>) >> x", 16), 5, 14, true},
        {"<< /J (a >> b\\\\) /C 1 >> x", 5, 24, true},
        {"<< %>> \n /A 1 >> x", 5, 16, true},
        {"<< /U (\xFE\xFF\x5B\x57\x5B\x66\x5D\xDD) >> x", 5, 19, true},
        {"<< /A <3E3E> >> x", 5, 15, true},
        {"<< /A [1 >> x", 5, 11, true},  // brackets are not matched across kinds
        {"<< /A (>>", 5, 9, false},
        {"[ 1 2", 4, 5, false},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        int kind = 0;
        // Starts as the opposite of the expected value, so a call that leaves it unwritten fails
        // in every row.
        bool closed = !c.closed;
        const char* end = CPdfUtil::PdfFindValueEnd(t.begin(), t.end(), &kind, &closed);
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(t.Offset(end), c.end) << c.text;
        EXPECT_EQ(closed, c.closed) << c.text;
    }
}

TEST(PdfUtilValues, BalancedIgnoresDelimitersInStrings)
{
    // From just after "<<": the ">>" inside the literal string does not close the dictionary.
    Text t("/JS (if (a >> b) x;) /N 1 >> tail");
    bool closed = false;
    EXPECT_EQ(t.Offset(CPdfUtil::PdfFindBalanced(t.begin(), t.end(), "<<", ">>", &closed)), 28u);
    EXPECT_TRUE(closed);
    // The scan starts inside the string, at depth 1. "(b)" goes to 2 and back, the escaped ")" at
    // 5 is ignored, and the ")" at 7 closes, giving 8.
    Text body("a(b)\\)c) x");
    EXPECT_EQ(body.Offset(CPdfUtil::PdfFindBalanced(body.begin(), body.end(), "(", ")")), 8u);
    // Inside a hexadecimal string a single ">" closes, so the result is 4 even though the two
    // bytes together could be read as ">>".
    Text hex("41 >> x");
    EXPECT_EQ(hex.Offset(CPdfUtil::PdfFindBalanced(hex.begin(), hex.end(), "<", ">")), 4u);
    Text open("[1 (]) 2");
    // The "]" sits inside a string, so nothing closes the array and the end is returned. The flag
    // is still true from the first call, which makes the check below prove that it is written.
    EXPECT_EQ(CPdfUtil::PdfFindBalanced(open.at(1), open.end(), "[", "]", &closed), open.end());
    EXPECT_FALSE(closed);
}

TEST(PdfUtilValues, SkipTextAndBracketedValue)
{
    // Numbers, "R", white space and comments are all passed, so the "/" inside the comment at 8
    // does not stop the scan, and the one at 12 does.
    Text run("12 0 R %/c\n /Next");
    EXPECT_EQ(run.Offset(CPdfUtil::PdfSkipText(run.begin(), run.end())), 12u);
    Text name("Name/Next");
    EXPECT_EQ(name.Offset(CPdfUtil::PdfSkipText(name.begin(), name.end())), 4u);

    struct Case {
        std::string_view text;
        size_t end;
    };
    // Unlike PdfFindValueEnd, this one also passes over a plain value: "1234 endobj" ends at 4,
    // and "/DeviceRGB" after a comment ends at 13. An unclosed string runs to the end of the
    // range.
    for (const Case& c :
         {Case{"<< /A (>>) >>\nendobj", 13}, Case{" [1 [2]] endobj", 8}, Case{"(a\\)) endobj", 5},
          Case{"<00ff>endobj", 6}, Case{"(open", 5}, Case{"1234 endobj", 4}, Case{"%c\n/DeviceRGB endobj", 13}}) {
        Text t(c.text);
        EXPECT_EQ(t.Offset(CPdfUtil::PdfSkipBracketedValue(t.begin(), t.end())), c.end) << c.text;
    }
}

// --- names and numbers ---

TEST(PdfUtilNames, NameEqualsFoldsAsciiCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // One leading "/" and the surrounding white space are dropped before comparing. From "//A"
    // this leaves "/A", which is not "A", and from "/" it leaves nothing, which equals the empty
    // name. "#20" is compared as three characters, not as a blank.
    const Case cases[] = {
        {"/DeviceRGB", "devicergb", true},
        {" /DeviceRGB \r\n", "/DEVICERGB", true},
        {"/DeviceRGB", "DeviceRGBA", false},
        {"//A", "A", false},
        {"/A#20B", "A B", false},
        {"/\xC9t\xE9", "\xE9t\xE9", false},  // no folding beyond ASCII
        {"", "/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPdfUtil::PdfNameEquals(c.a, kWholeText, c.b, kWholeText), c.equal) << c.a << " " << c.b;
    Text bounded("/Pattern");
    // The length of 4 cuts the first name to "/Pat". It is required here because the Text has no
    // terminator.
    EXPECT_TRUE(CPdfUtil::PdfNameEquals(bounded.begin(), 4, "pat", kWholeText));
}

TEST(PdfUtilNumbers, ParseInteger)
{
    struct Case {
        std::string_view text;
        int value;
    };
    // The fraction is cut off toward zero, so -3.9 gives -3. Values outside the int range give -1
    // and do not wrap. As -1 also reports failure, a caller cannot tell a parsed -1 from bad
    // input.
    const Case cases[] = {
        {"17", 17},
        {"+17", 17},
        {"+.5", 0},
        {"-3.9", -3},
        {"12.7 0 R", 12},
        {"abc", -1},
        {"", -1},
        {"+", -1},
        {"+-5", -1},
        {"99999999999", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        EXPECT_EQ(CPdfUtil::PdfParseInteger(t.begin(), t.end()), c.value) << c.text;
    }
    EXPECT_EQ(CPdfUtil::PdfParseInteger("+42", nullptr), 42);
}

TEST(PdfUtilNumbers, ParseReference)
{
    struct Case {
        std::string_view text;
        int number;
        int generation;
        UINT consumed;
    };
    // The count of consumed bytes includes leading white space: " 7 3 R>>" uses 6. The "R" must
    // stand alone, so "12 0 RG" fails. Failure sets number and generation to -1 and consumed to 0.
    const Case cases[] = {
        {"12 0 R", 12, 0, 6},   {" 7 3 R>>", 7, 3, 6},          {"12 0 R/Next", 12, 0, 6}, {"12 0 RG", -1, -1, 0},
        {"12 0", -1, -1, 0},    {"12 0 ", -1, -1, 0},           {"12 R", -1, -1, 0},       {"-1 0 R", -1, -1, 0},
        {"1.5 0 R", -1, -1, 0}, {"99999999999 0 R", -1, -1, 0}, {"/A 0 R", -1, -1, 0},
    };
    for (const Case& c : cases) {
        Text t(c.text);
        // Neither 5 nor 9 is expected in any row, so an output that is not written is noticed.
        int generation = 5;
        UINT consumed = 9;
        EXPECT_EQ(CPdfUtil::PdfParseReference(t.begin(), static_cast<UINT>(c.text.size()), &generation, &consumed),
                  c.number)
            << c.text;
        EXPECT_EQ(generation, c.generation) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

// --- literal strings ---

TEST(PdfUtilStrings, DecodesEscapes)
{
    struct Case {
        std::string_view body;
        std::string_view decoded;
    };
    // An octal escape takes up to three digits: "\\0053" is byte 5 and then the character "3".
    // Octal 777 is 511, of which the low eight bits, FF, are kept. An unknown escape loses its
    // backslash, but a backslash at the very end stays.
    const Case cases[] = {
        {"\\101", "A"},
        {"\\q", "q"},
        {"\\\\", "\\"},
        {"\\0", std::string_view("\0", 1)},
        {"\\777", "\xFF"},
        {"\xE9", "\xE9"},
        {"\\(\\)", "()"},
        {"\\n\\r\\t\\b\\f", "\n\r\t\b\f"},
        {"\\0053", "\0053"},
        {"\\1a", "\001a"},
        {"a\\", "a\\"},
        // Backslash before a line end continues the line; a raw CR or CR LF reads as LF.
        {"ab\\\r\ncd", "abcd"},
        {"ab\\\ncd", "abcd"},
        {"ab\\\rcd", "abcd"},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\n\rb", "a\n\nb"},
        {"", ""},
    };
    for (const Case& c : cases) {
        bool twoByte = true;
        EXPECT_EQ(Decoded(c.body, &twoByte), c.decoded) << c.body;
        EXPECT_FALSE(twoByte) << c.body;
    }
}

TEST(PdfUtilStrings, DecodesUtf16BigEndian)
{
    EXPECT_EQ(DecodedWide("\xFE\xFF\x00\x41\x00\x28"sv), u"A(");
    // Octal 376 and 377 are FE and FF, so the mark must be looked for after escapes are decoded,
    // not in the raw bytes.
    EXPECT_EQ(DecodedWide("\\376\\377\\000A"sv), u"A");  // escaped byte-order mark
    // Bytes are paired after unescaping: what remains is 5C 0F, 28 00 and 5B 57. Pairing the raw
    // bytes would shift each later unit.
    EXPECT_EQ(DecodedWide("\xFE\xFF\\\\\x0F\\(\x00\x5B\x57"sv), u"\u5C0F\u2800\u5B57");  // escaped 5C, 28
    EXPECT_EQ(DecodedWide("\xFE\xFF\x00\x41\\\n\x00\x42"sv), u"AB");  // continuation between units
    EXPECT_EQ(DecodedWide("\xFE\xFF\x00\x41\x30"sv), u"A\u3000");  // odd last byte padded
    bool twoByte = true;
    EXPECT_EQ(Decoded(" \xFE\xFF", &twoByte), " \xFE\xFF");  // a mark after a blank is plain bytes
    EXPECT_FALSE(twoByte);
}

TEST(PdfUtilStrings, UnitsInOneAndTwoByteMode)
{
    // The bytes are an escaped "(", a line continuation of three bytes, and "0". One-byte mode
    // reads them in separate steps; two-byte mode joins 28 and 30 across the continuation into
    // 0x2830 and consumes all 6.
    Text t("\\(\\\r\n\x30");
    int produced = -1, consumed = -1;
    EXPECT_EQ(CPdfUtil::PdfDecodeStringChar(t.begin(), t.end(), &produced, &consumed, false), '(');
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(consumed, 2);
    // The returned 0 is not a character here. A caller has to look at produced and still advance
    // by consumed, or it would add a NUL to the text.
    EXPECT_EQ(CPdfUtil::PdfDecodeStringChar(t.at(2), t.end(), &produced, &consumed, false), 0);
    EXPECT_EQ(produced, 0);  // line continuation
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(CPdfUtil::PdfDecodeStringChar(t.begin(), t.end(), &produced, &consumed, true), 0x2830);
    EXPECT_EQ(produced, 2);
    EXPECT_EQ(consumed, 6);
    EXPECT_EQ(CPdfUtil::PdfDecodeStringChar(t.end(), t.end(), &produced, &consumed, true), -1);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(consumed, 0);
}

TEST(PdfUtilStrings, CopyStringPlacesAtMostSize)
{
    Text plain("ab\\143d");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Octal 143 is "c", so the text has 4 characters. The call returns 4 although just 3 are
    // placed, which lets a caller detect truncation. The "x" filling shows that the fourth byte is
    // untouched.
    EXPECT_EQ(CPdfUtil::PdfCopyStringA(plain.begin(), plain.end(), buffer, 3), 4u);
    EXPECT_EQ(std::string_view(buffer, 4), "abcx");  // exactly full: no NUL
    EXPECT_EQ(CPdfUtil::PdfCopyStringA(plain.begin(), plain.end(), buffer, 8), 4u);
    EXPECT_STREQ(buffer, "abcd");

    Text wide("\xFE\xFF\x00\x41\x00\xE9\x4E\x2D"sv);  // "Aé中" as UTF-16BE
    EXPECT_EQ(CPdfUtil::PdfCopyStringA(wide.begin(), wide.end(), buffer, 8), 6u);
    EXPECT_STREQ(buffer, "A\xC3\xA9\xE4\xB8\xAD");
    // The characters take 1, 2 and 3 bytes in UTF-8. After the first two, 2 of the 5 bytes are
    // left, too few for the third, so it is dropped whole and a NUL follows.
    EXPECT_EQ(CPdfUtil::PdfCopyStringA(wide.begin(), wide.end(), buffer, 5), 6u);
    EXPECT_STREQ(buffer, "A\xC3\xA9");  // never cut inside a character

    char16_t units[4];
    // The size given is in units, but the result is the decoded length in bytes: three two-byte
    // units give 6, while the four one-byte characters below give 4.
    EXPECT_EQ(CPdfUtil::PdfCopyStringW(wide.begin(), wide.end(), units, 4), 6u);
    EXPECT_EQ(std::u16string(units), u"A\u00E9\u4E2D");
    EXPECT_EQ(CPdfUtil::PdfCopyStringW(plain.begin(), plain.end(), units, 4), 4u);
    EXPECT_EQ(std::u16string(units, 4), u"abcd");
    // E9 opens a three-byte UTF-8 sequence and "t" cannot continue it. The buffer is then left as
    // an empty string, while the length of 3 is still returned.
    Text latin("\xE9t\xE9");  // one-byte text is read as UTF-8: this does not convert
    EXPECT_EQ(CPdfUtil::PdfCopyStringW(latin.begin(), latin.end(), units, 4), 3u);
    EXPECT_EQ(units[0], u'\0');
}

// --- conversions and new text ---

TEST(PdfUtilText, ConversionsAreUtf8)
{
    ComPtr<IMemoryPartData> wide, narrow;
    ASSERT_TRUE(CPdfUtil::PdfAnsiToWide(wide, "A\xC3\xA9", kWholeText));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide->GetConstData()), wide->GetSize() / 2), u"A\u00E9");
    ASSERT_TRUE(CPdfUtil::PdfWideToAnsi(narrow, u"\u5B57", kWholeText));
    EXPECT_STREQ(static_cast<const char*>(narrow->GetConstData()), "\xE5\xAD\x97");
    // A lone E9 is an incomplete sequence. On failure the output is cleared too, so the result of
    // the earlier call does not remain in wide.
    EXPECT_EQ(CPdfUtil::PdfAnsiToWide(wide, "\xE9", kWholeText), nullptr);
    EXPECT_FALSE(wide);
    // D800 is the first half of a surrogate pair; without its second half it has no UTF-8 form.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_EQ(CPdfUtil::PdfWideToAnsi(narrow, lone, kWholeText), nullptr);
}

TEST(PdfUtilText, FormatAndDocumentId)
{
    ComPtr<IMemoryPartData> text;
    ASSERT_TRUE(CPdfUtil::PdfFormat(text, "%d 0 R", 12));
    EXPECT_EQ(text->GetSize(), 6u);
    EXPECT_STREQ(static_cast<const char*>(text->GetConstData()), "12 0 R");

    ComPtr<IMemoryPartData> a, b;
    ASSERT_TRUE(CPdfUtil::PdfNewDocumentId(a));
    ASSERT_TRUE(CPdfUtil::PdfNewDocumentId(b));
    ASSERT_EQ(a->GetSize(), 32u);
    // Takes 33 bytes, one more than GetSize reports, to include the terminator. The first byte
    // that is not a lower-case hexadecimal digit must then be that NUL, at 32.
    const std::string id(static_cast<const char*>(a->GetConstData()), 33);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), 32u);
    EXPECT_EQ(id[32], '\0');
    EXPECT_NE(std::memcmp(a->GetConstData(), b->GetConstData(), 32), 0);
}

TEST(PdfUtilText, InsertText)
{
    const std::string_view source = "[1 2]";
    ComPtr<IMemoryData> out;
    // Position 4 is the "]", and the last argument asks for one blank before the new text: "[1 2",
    // a blank, "3", "]".
    ASSERT_TRUE(CPdfUtil::PdfInsertText(out, source.data(), 5, 4, "3", 1, 1));
    EXPECT_EQ(std::string_view(static_cast<const char*>(out->GetConstData()), out->GetSize()), "[1 2 3]");
    // As a position, kWholeText means the end of the source. As the length of the new text it is
    // refused, as the last call shows, and so is a position of 6 in a source of 5 bytes.
    ASSERT_TRUE(CPdfUtil::PdfInsertText(out, source.data(), 5, kWholeText, "x", 1, 0));
    EXPECT_EQ(std::string_view(static_cast<const char*>(out->GetConstData()), out->GetSize()), "[1 2]x");
    EXPECT_EQ(CPdfUtil::PdfInsertText(out, source.data(), 5, 6, "x", 1, 0), nullptr);
    EXPECT_EQ(CPdfUtil::PdfInsertText(out, source.data(), 5, 0, "x", kWholeText, 0), nullptr);
}

TEST(PdfUtilText, ItemInsertRoomOnlyWhenABlankIsNeeded)
{
    struct Case {
        std::string_view array;
        std::string_view result;
    };
    for (const Case& c :
         {Case{"[]", "[5]"}, Case{"[1 2]", "[1 2 5]"}, Case{"[1 ]", "[1 5]"}, Case{"[(a)]", "[(a) 5]"}}) {
        // The position is that of the closing "]", so the new item becomes the last one.
        const UINT position = static_cast<UINT>(c.array.size() - 1);
        // The answer depends on what stands before the position: none after "[" or an existing
        // blank, one after "2" or ")". It is handed on to PdfInsertText as the number of blanks to
        // add.
        const UINT room = CPdfUtil::PdfItemInsertRoom(c.array.data(), position);
        ComPtr<IMemoryData> out;
        ASSERT_TRUE(
            CPdfUtil::PdfInsertText(out, c.array.data(), static_cast<UINT>(c.array.size()), position, "5", 1, room));
        EXPECT_EQ(std::string_view(static_cast<const char*>(out->GetConstData()), out->GetSize()), c.result);
    }
}
