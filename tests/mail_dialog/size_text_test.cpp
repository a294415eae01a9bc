/*
 * Checks the text made for a byte count by running a table of sizes, defaults and expected texts
 * through one loop. Several sizes sit on a unit's limit or one byte past it, where the unit
 * changes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "mailaddin/dialog/size_text.h"

namespace {

struct SizeCase {
    uint64_t size;
    std::optional<std::u16string_view> defaultText;
    std::u16string expected;
};

TEST(SizeText, EachUnitStartsJustAboveItsLowerLimit)
{
    // A limit itself still reads in the smaller unit: 1 << 20 bytes are 1024.00 KB, one byte more
    // is 1.00 MB. Between limits the size is divided and rounded: 4000 / 1024 = 3.906 gives 3.91
    // KB.
    const SizeCase cases[] = {
        {.size = 0, .defaultText = {}, .expected = u"0 Bytes"},
        {.size = 1024, .defaultText = {}, .expected = u"1024 Bytes"},
        {.size = 1025, .defaultText = {}, .expected = u"1.00 KB"},
        {.size = 1536, .defaultText = {}, .expected = u"1.50 KB"},
        {.size = uint64_t{1} << 20, .defaultText = {}, .expected = u"1024.00 KB"},
        {.size = (uint64_t{1} << 20) + 1, .defaultText = {}, .expected = u"1.00 MB"},
        {.size = (uint64_t{1} << 30) + 1, .defaultText = {}, .expected = u"1.00 GB"},
        {.size = uint64_t{1} << 40, .defaultText = {}, .expected = u"1024.00 GB"},
        {.size = (uint64_t{1} << 40) + 1, .defaultText = {}, .expected = u"1.00 TB"},
        {.size = uint64_t{5} << 40, .defaultText = {}, .expected = u"5.00 TB"},
        {.size = UINT64_MAX, .defaultText = u"---", .expected = u"---"},
        {.size = 4000, .defaultText = u"---", .expected = u"3.91 KB"},  // a known size ignores the default
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(trimora_mail::FormatSizeText(c.size, c.defaultText), c.expected) << c.size;
}

}  // namespace
