/*
 * Builds small PDF files as text, measures how large each image is drawn on their pages, and
 * compares the result with sizes worked out by hand. A PageFile describes the pages and turns
 * itself into a file; the fixture loads that text, runs the measurement and reduces the result to
 * a map from object number to width and height. Sizes are in pixels at 96 to the inch, so a length
 * in points is multiplied by 4/3: 200 points give 266.67. The last tests drive the content scanner
 * directly, without a document.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/pdf/pdf_content_scanner.h"
#include "engine/slimming/passes/pdf/pdf_image_uses.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"

using namespace pdftest;

namespace {

// The length covers the data alone; the line break before endstream is not counted. Keys are
// pasted in as they are, so they must bring their own slashes.
std::string Stream(const std::string& keys, const std::string& data)
{
    return "<<" + keys + "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// Images 10 and 11 (4 x 4 RGB samples).
const std::string kImage = Stream(
    "/Type/XObject/Subtype/Image/Width 4/Height 4/ColorSpace/DeviceRGB/BitsPerComponent 8", std::string(48, 'x'));

// The box is only 1 x 1, while the forms below draw images far larger and still expect their full
// size: the measure does not clip to the box.
std::string Form(const std::string& keys, const std::string& program)
{
    return Stream("/Type/XObject/Subtype/Form/BBox[0 0 1 1]" + keys, program);
}

// One page (object 3) drawing its content streams (objects 20, 21, ...) with the given
// resources; images 10 and 11 and any extra objects beside it.
struct PageFile {
    // Stream i becomes object 20 + i. The tests number their forms from 30, which leaves room for
    // ten streams before the numbers would collide.
    std::vector<std::string> contents;
    // An empty string leaves the /Resources key out of the pages altogether, rather than writing
    // an empty dictionary.
    std::string resources = "<</XObject<</Im1 10 0 R/Im2 11 0 R>>>>";
    std::string pageKeys;
    // Added to the page tree node (object 2), the parent of both pages.
    std::string nodeKeys;
    // A second page (object 4, contents object 19) with the same resources when not empty.
    std::string secondContents;
    // Has an effect only when secondContents is not empty, since object 4 is not written
    // otherwise.
    std::string secondKeys;
    std::vector<std::pair<int, std::string>> extra;

    std::string Text() const
    {
        const bool two = !secondContents.empty();
        std::vector<std::pair<int, std::string>> objects{
            {1, "<</Type/Catalog/Pages 2 0 R>>"},
            {2, std::string("<</Type/Pages/Kids[3 0 R") + (two ? " 4 0 R]/Count 2" : "]/Count 1") + nodeKeys + ">>"}};
        const std::string ownResources = resources.empty() ? "" : "/Resources " + resources;
        std::string refs;
        for (size_t i = 0; i < contents.size(); ++i)
            refs += std::to_string(20 + i) + " 0 R ";
        objects.push_back({3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]" + ownResources + "/Contents[" + refs +
                                  "]" + pageKeys + ">>"});
        if (two) {
            objects.push_back({4, "<</Type/Page/Parent 2 0 R" + ownResources + "/Contents 19 0 R" + secondKeys + ">>"});
            objects.push_back({19, Stream("", secondContents)});
        }
        objects.push_back({10, kImage});
        objects.push_back({11, kImage});
        for (size_t i = 0; i < contents.size(); ++i)
            objects.push_back({static_cast<int>(20 + i), Stream("", contents[i])});
        objects.insert(objects.end(), extra.begin(), extra.end());

        PdfText pdf;
        // The cross-reference table starts with object 0, the head of the free list, with
        // generation 65535.
        std::vector<Line> lines{{0, 0, 65535, 'f'}};
        int size = 1;
        // Each body is written first, because its table line needs the offset that Object returns.
        // Size ends up one above the highest number, as the trailer requires: with form 30 as the
        // last object it is 31.
        for (const auto& [number, body] : objects) {
            lines.push_back({number, pdf.Object(number, body), 0, 'n'});
            size = std::max(size, number + 1);
        }
        ClassicSection(pdf, lines, "/Size " + std::to_string(size) + "/Root 1 0 R");
        return pdf.text;
    }
};

using Sizes = std::map<int, std::pair<double, double>>;

class PdfImageUsesTest : public PdfFileTest {
protected:
    // The sizes are copied whatever the result, so a test of a failing call can also check that
    // nothing was handed out. Checks here are EXPECT, since the fatal ASSERT forms cannot be used
    // in a function that returns a value.
    HRESULT Measure(const PageFile& file, Sizes& measured, const CancelFlag* cancel = nullptr)
    {
        ComPtr<CPdfDocument> document = LoadText(file.Text());
        DisplayedImageSizes sizes;
        const HRESULT hr = MeasureDisplayedImageSizes(document.Get(), cancel, sizes);
        measured.clear();
        for (const auto& [key, size] : sizes) {
            // The map drops the generation, so two entries that differ only in it would merge
            // unnoticed without this check.
            EXPECT_EQ(key.generation, 0);
            measured[key.number] = {size.width, size.height};
        }
        return hr;
    }

    // Also requires S_OK, so an empty expectation means that the measurement succeeded and found
    // nothing. A failed ASSERT leaves only this function, and the remaining cases of a table still
    // run.
    void ExpectSizes(const PageFile& file, const Sizes& expected, const std::string& label)
    {
        Sizes measured;
        ASSERT_EQ(Measure(file, measured), S_OK) << label;
        // Comparing the counts first catches images that were measured but not expected, which the
        // loop below would not see.
        ASSERT_EQ(measured.size(), expected.size()) << label;
        for (const auto& [number, size] : expected) {
            ASSERT_TRUE(measured.count(number)) << label << ": image " << number;
            // The expected values are rounded to two decimals (266.67 for 266.666...), hence the
            // tolerance.
            EXPECT_NEAR(measured[number].first, size.first, 0.01) << label << ": width of " << number;
            EXPECT_NEAR(measured[number].second, size.second, 0.01) << label << ": height of " << number;
        }
    }
};

struct ProgramCase {
    const char* label;
    std::vector<std::string> contents;
    std::string pageKeys;
    Sizes expected;
};

TEST_F(PdfImageUsesTest, PageProgramsGiveTheAxisLengthsOfTheMatrixInPixels)
{
    // An image fills the unit square, so under the matrix a b c d its width is the length of (a,
    // b) and its height that of (c, d). For 0 100 -200 0 this gives 100 and 200 points, or 133.33
    // and 266.67 pixels. In "the later cm acts first", the width of 100 is doubled and then
    // turned, giving 200 x 50 points; the reverse order would give 100 x 100. In "largest of each
    // axis", 200 x 100 and 100 x 300 combine to 200 x 300, a size that neither use has by itself.
    const std::vector<ProgramCase> cases = {
        {"one operator a line", {"q\n200 0 0 100 0 0 cm\n/Im1 Do\nQ"}, "", {{10, {266.67, 133.33}}}},
        {"all on one line", {"q 200 0 0 100 0 0 cm /Im1 Do Q"}, "", {{10, {266.67, 133.33}}}},
        {"enclosing scale kept under an identity cm",
         {"q 500 0 0 400 0 0 cm\nq\n1 0 0 1 0 0 cm\n/Im1 Do\nQ Q"},
         "",
         {{10, {666.67, 533.33}}}},
        {"nested cm multiply", {"q 2 0 0 3 10 10 cm 100 0 0 50 0 0 cm /Im1 Do Q"}, "", {{10, {266.67, 200}}}},
        {"the later cm acts first",
         {"0 1 -1 0 0 0 cm 2 0 0 1 0 0 cm 100 0 0 50 0 0 cm /Im1 Do"},
         "",
         {{10, {266.67, 66.67}}}},
        {"rotated by 90 degrees", {"q 0 100 -200 0 300 0 cm /Im1 Do Q"}, "", {{10, {133.33, 266.67}}}},
        {"rotated by 45 degrees",
         {"q 70.710678 70.710678 -70.710678 70.710678 0 0 cm /Im1 Do Q"},
         "",
         {{10, {133.33, 133.33}}}},
        {"page rotation changes nothing", {"q 200 0 0 100 0 0 cm /Im1 Do Q"}, "/Rotate 90", {{10, {266.67, 133.33}}}},
        {"user unit", {"q 200 0 0 100 0 0 cm /Im1 Do Q"}, "/UserUnit 2", {{10, {533.33, 266.67}}}},
        {"largest of each axis over two uses",
         {"q 200 0 0 100 0 0 cm /Im1 Do Q q 100 0 0 300 0 0 cm /Im1 Do Q"},
         "",
         {{10, {266.67, 400}}}},
        {"Q restores the saved matrix",
         {"q 10 0 0 10 0 0 cm Q 100 0 0 50 0 0 cm /Im1 Do"},
         "",
         {{10, {133.33, 66.67}}}},
        {"Q without q is ignored",
         {"Q Q 2 0 0 2 0 0 cm q Q Q 100 0 0 50 0 0 cm /Im1 Do"},
         "",
         {{10, {266.67, 133.33}}}},
        {"each image its own entry",
         {"q 30 0 0 30 0 0 cm /Im1 Do Q q 60 0 0 15 0 0 cm /Im2 Do Q"},
         "",
         {{10, {40, 40}}, {11, {80, 20}}}},
        {"two streams joined at a token boundary", {"q 200 0 0 100 0 0 cm /Im1", "Do Q"}, "", {{10, {266.67, 133.33}}}},
        {"names in strings, arrays, dictionaries and comments",
         {"BT (/Im1 Do) Tj [(x) 10 (/Im1 Do)] TJ ET /Tag <</Im1 Do>> BDC EMC % /Im1 Do\n"
          "<2F496D3120446F> Tj"},
         "",
         {}},
        {"samples of an inline image",
         {"q 10 0 0 10 0 0 cm BI /W 8 /H 1 /BPC 8 /CS /G /F [/AHx] ID x /Im1 Do (( y\nEI Q "
          "q 50 0 0 50 0 0 cm /Im2 Do Q"},
         "",
         {{11, {66.67, 66.67}}}},
        {"a flattened matrix measures nothing", {"0 0 0 0 0 0 cm /Im1 Do"}, "", {}},
        {"cm with operands missing is ignored", {"200 0 0 100 0 0 cm 5 5 cm /Im1 Do"}, "", {{10, {266.67, 133.33}}}},
        {"Do of an unknown name", {"100 0 0 100 0 0 cm /Im9 Do /Im1 Do"}, "", {{10, {133.33, 133.33}}}},
    };
    for (const ProgramCase& c : cases) {
        PageFile file;
        file.contents = c.contents;
        file.pageKeys = c.pageKeys;
        ExpectSizes(file, c.expected, c.label);
    }
}

struct FormCase {
    const char* label;
    std::string pageProgram;
    std::string resources;
    std::vector<std::pair<int, std::string>> forms;
    Sizes expected;
};

TEST_F(PdfImageUsesTest, FormsAreFollowedWithTheirMatrixAndResources)
{
    const std::string ownResources = "/Resources<</XObject<</Im1 10 0 R>>>>";
    // Leaves /Im1 out, so an image found through these page resources proves that the form's own
    // dictionary was used.
    const std::string formOnly = "<</XObject<</Fm1 30 0 R>>>>";
    // A form already being drawn is skipped, and the rest of the program around it goes on. In the
    // pair that draw each other, the image gets 2 x 15 = 30 points, or 40 pixels; entering form 30
    // a second time would double the scale again and give 80. The case with "Q Q" in the form
    // keeps the page's scale of 2, so 50 becomes 100 points, or 133.33 pixels.
    const std::vector<FormCase> cases = {
        {.label = "matrix and own resources",
         .pageProgram = "q 1 0 0 1 5 5 cm /Fm1 Do Q",
         .resources = formOnly,
         .forms = {{30, Form("/Matrix[2 0 0 2 0 0]" + ownResources, "100 0 0 50 0 0 cm /Im1 Do")}},
         .expected = {{10, {266.67, 133.33}}}},
        // The form's matrix goes between the image's and the page's: 200 x 50 points, 50 x 200
        // in the reverse order.
        {.label = "matrix applied in order",
         .pageProgram = "q 0 1 -1 0 0 0 cm /Fm1 Do Q",
         .resources = formOnly,
         .forms = {{30, Form("/Matrix[2 0 0 1 0 0]" + ownResources, "100 0 0 50 0 0 cm /Im1 Do")}},
         .expected = {{10, {266.67, 66.67}}}},
        {.label = "no matrix, the resources in force",
         .pageProgram = "q 3 0 0 3 0 0 cm /Fm1 Do Q",
         .resources = "<</XObject<</Fm1 30 0 R/Im1 10 0 R>>>>",
         .forms = {{30, Form("", "10 0 0 20 0 0 cm /Im1 Do")}},
         .expected = {{10, {40, 80}}}},
        {.label = "a form's Q does not pop the page's state",
         .pageProgram = "q 2 0 0 2 0 0 cm /Fm1 Do 50 0 0 50 0 0 cm /Im2 Do Q",
         .resources = "<</XObject<</Fm1 30 0 R/Im2 11 0 R>>>>",
         .forms = {{30, Form("", "Q Q")}},
         .expected = {{11, {133.33, 133.33}}}},
        {.label = "a form that draws itself",
         .pageProgram = "/Fm1 Do",
         .resources = formOnly,
         .forms = {{30, Form("/Resources<</XObject<</Fm1 30 0 R/Im1 10 0 R>>>>", "/Fm1 Do 30 0 0 30 0 0 cm /Im1 Do")}},
         .expected = {{10, {40, 40}}}},
        {.label = "two forms that draw each other",
         .pageProgram = "/Fm1 Do",
         .resources = formOnly,
         .forms = {{30, Form("/Resources<</XObject<</Fm2 31 0 R>>>>", "2 0 0 2 0 0 cm /Fm2 Do")},
                   {31, Form("/Resources<</XObject<</Fm1 30 0 R/Im1 10 0 R>>>>", "/Fm1 Do 15 0 0 15 0 0 cm /Im1 Do")}},
         .expected = {{10, {40, 40}}}},
    };
    for (const FormCase& c : cases) {
        PageFile file;
        file.contents = {c.pageProgram};
        file.resources = c.resources;
        file.extra = c.forms;
        ExpectSizes(file, c.expected, c.label);
    }
}

TEST_F(PdfImageUsesTest, FormsNestedDeeperThanTheLimitAreNotFollowed)
{
    // Form 30 + i draws form 31 + i; the last one draws the image.
    PageFile file;
    file.contents = {"/F0 Do"};
    file.resources = "<</XObject<</F0 30 0 R>>>>";
    // Objects 30 to 69. Were all forty levels followed, the image would be measured at 13.33
    // pixels; the expected result is success with no entry, not an error.
    constexpr int kForms = 40;
    for (int i = 0; i < kForms; ++i) {
        const std::string next = i + 1 < kForms ? "/F1 " + std::to_string(31 + i) + " 0 R" : "/Im1 10 0 R";
        const std::string program = i + 1 < kForms ? "/F1 Do" : "10 0 0 10 0 0 cm /Im1 Do";
        file.extra.push_back({30 + i, Form("/Resources<</XObject<<" + next + ">>>>", program)});
    }
    ExpectSizes(file, {}, "deep forms");
}

TEST_F(PdfImageUsesTest, FormsDrawingEachOtherOverAndOverEndWithNoMeasure)
{
    // Each level draws the next sixteen times: far more work than the walk allows, so no
    // measure of the partial walk is handed out.
    PageFile file;
    file.contents = {"/F0 Do"};
    file.resources = "<</XObject<</F0 30 0 R>>>>";
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += "/F1 Do ";
    // The last form would be drawn 16 to the power of 10 times, about 1.1 million million. Repeats
    // like these are not cycles, as no form here contains itself, so the check for a form already
    // being drawn cannot stop them.
    constexpr int kForms = 11;
    for (int i = 0; i < kForms; ++i) {
        const std::string next = i + 1 < kForms ? "/F1 " + std::to_string(31 + i) + " 0 R" : "/Im1 10 0 R";
        const std::string program = i + 1 < kForms ? sixteen : "10 0 0 10 0 0 cm /Im1 Do";
        file.extra.push_back({30 + i, Form("/Resources<</XObject<<" + next + ">>>>", program)});
    }
    ExpectSizes(file, {}, "exploding forms");
}

TEST_F(PdfImageUsesTest, StreamsAndNamesThatCannotBeReadContributeNothing)
{
    PageFile file;
    // Object 99 does not exist, form 30 holds data that is not valid Flate, and /Direct is a
    // dictionary in place, with no object number to report it under. The size of /Im1 must survive
    // all three.
    file.contents = {"q 200 0 0 100 0 0 cm /Im1 Do /Bad Do /Fm1 Do /Direct Do Q"};
    file.resources = "<</XObject<</Im1 10 0 R/Bad 99 0 R/Fm1 30 0 R/Direct<</Subtype/Image>>>>>>";
    file.extra = {{30, "<</Type/XObject/Subtype/Form/Filter/FlateDecode/Length 5>>stream\nnope!\nendstream"}};
    ExpectSizes(file, {{10, {266.67, 133.33}}}, "broken resources");
}

TEST_F(PdfImageUsesTest, EveryPageCountsWithItsOwnUserUnit)
{
    PageFile file;
    file.contents = {"q 200 0 0 100 0 0 cm /Im1 Do Q"};
    file.secondContents = "q 60 0 0 90 0 0 cm /Im1 Do Q 30 0 0 30 0 0 cm /Im2 Do";
    file.secondKeys = "/UserUnit 2";
    // On the second page the unit of 2 turns 60 x 90 into 120 x 180 points, or 160 x 240 pixels.
    // Image 10 then takes its width from the first page and its height from the second; image 11
    // gets 30 x 2 x 4/3 = 80.
    ExpectSizes(file, {{10, {266.67, 240}}, {11, {80, 80}}}, "two pages");
}

TEST_F(PdfImageUsesTest, ResourcesOfThePageTreeAreNotInherited)
{
    PageFile file;
    file.contents = {"q 200 0 0 100 0 0 cm /Im1 Do Q"};
    // Must come before the clear below, which takes the dictionary off the page and leaves it on
    // the parent only.
    file.nodeKeys = "/Resources " + file.resources;
    file.resources.clear();
    ExpectSizes(file, {}, "inherited resources");
}

TEST_F(PdfImageUsesTest, CancelGivesAbortAndNoSizes)
{
    PageFile file;
    file.contents = {"q 200 0 0 100 0 0 cm /Im1 Do Q"};
    // Set before the call, so the measurement has to notice it even on a file this small.
    CancelFlag cancel{1};
    Sizes measured;
    EXPECT_EQ(Measure(file, measured, &cancel), E_ABORT);
    EXPECT_TRUE(measured.empty());
}

TEST(PdfContentScannerTest, OperatorsComeWithTheirLatestOperands)
{
    PdfContentScanner scanner("1 2 3 4 5 6 7 8 9 10 11 x [1 (a]) <</K [2]>>] /N (s) <41> true Op");
    PdfContentOperator op;
    ASSERT_TRUE(scanner.Next(op));
    EXPECT_EQ(op.name, "x");
    // Eleven numbers precede x; only the latest are kept, and the last of them is still 11.
    ASSERT_EQ(op.operands.size(), kPdfContentKeptOperands);
    EXPECT_EQ(op.operands.back().text, "11");
    ASSERT_TRUE(scanner.Next(op));
    EXPECT_EQ(op.name, "Op");
    std::vector<std::string_view> texts;
    for (const PdfContentOperand& operand : op.operands)
        texts.push_back(operand.text);
    // Exactly five operands: those of x do not carry over to the next operator. The bracket inside
    // the string (a]) does not close the array, and true counts as an operand, not as an operator.
    EXPECT_EQ(texts, (std::vector<std::string_view>{"[1 (a]) <</K [2]>>]", "/N", "(s)", "<41>", "true"}));
    EXPECT_FALSE(scanner.Next(op));
}

TEST(PdfContentScannerTest, NumbersAreReadStrictly)
{
    // The comparison is exact, which works because each expected value, such as -3.5 or 0.25, has
    // an exact binary form. Exponents and hexadecimal are refused because PDF numbers have
    // neither.
    const std::vector<std::pair<std::string_view, std::optional<double>>> cases = {
        {"12", 12},
        {"-3.5", -3.5},
        {"+.5", 0.5},
        {"4.", 4},
        {"-.25", -0.25},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"--1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PdfContentNumber(text), expected) << text;
}

TEST(PdfContentScannerTest, UnclosedValuesEndTheProgram)
{
    // Each program has a cm after the opening that is never closed. Reporting it would mean that
    // the scanner had resumed inside the broken value and taken its contents for operators.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"q (never closed cm", "q"}, {"q [1 2 cm", "q"}, {"q <</A 1 cm", "q"}, {"BI /W 1 ID data cm", "BI"}};
    for (const auto& [program, only] : cases) {
        PdfContentScanner scanner(program);
        PdfContentOperator op;
        ASSERT_TRUE(scanner.Next(op)) << program;
        EXPECT_EQ(op.name, only) << program;
        EXPECT_FALSE(scanner.Next(op)) << program;
    }
}

}  // namespace
