#include <gtest/gtest.h>

#include "tools/trimora/text.h"

namespace {

TEST(TrimoraTextTest, DisplayWidthCountsTerminalColumns)
{
    struct Case {
        const char* text;
        size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"photo.jpg", 9},
        {"\xE5\x87\xA6\xE7\x90\x86\xE5\xAE\x8C\xE4\xBA\x86", 8},  // four wide ideographs
        {"e\xCC\x81", 1},  // e with a combining accent
        {"caf\xC3\xA9", 4},
        {"a\xFF"
         "b",
         3},  // a stray byte takes one column
        {"\xE5\x87", 2},  // a cut sequence: each byte alone
        {"\xEF\xBC\xA1", 2},  // full-width A
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimora_cli::DisplayWidth(c.text), c.width) << c.text;
}

}  // namespace
