/*
 * Checks the small text and table helpers of the app: file sizes, saving rates, boolean words,
 * icon indexes, the capped log and the string table. The tests share no state. Several run a table
 * of inputs through one function and print the input when a case fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/core/bool_text.h"
#include "app/core/main_view/icon_table.h"
#include "app/core/main_view/list_texts.h"
#include "app/core/panes/log_buffer.h"
#include "app/core/strings.h"

using namespace trimora_app;

TEST(ListTexts, SizesStepBy1024WithStrictComparisons)
{
    struct Case {
        int64_t size;
        const char* text;
    };
    // A unit is left only above 1024, so 1024 stays in Bytes and 1 << 30 stays 1024.00 MB, while
    // one byte more gives 1.00 GB. A negative size is unknown and shows dashes or the caller's
    // text.
    for (const Case& c :
         {Case{0, "0 Bytes"}, Case{1024, "1024 Bytes"}, Case{1025, "1.00 KB"}, Case{1572864, "1.50 MB"},
          Case{1LL << 30, "1024.00 MB"}, Case{(1LL << 30) + 1, "1.00 GB"}, Case{2LL << 40, "2.00 TB"}, Case{-1, "---"}})
        EXPECT_EQ(FormatFileSizeText(c.size), c.text) << c.size;
    EXPECT_EQ(FormatFileSizeText(-1, "none"), "none");
}

TEST(ListTexts, RateIsSignedAndUnknownForEmptyOriginalsOrMissingSizes)
{
    struct Case {
        int64_t original, output;
        DWORD status;
        const char* text;
    };
    // 250 of 1000 left is a saving of 75%, and growth is negative. 999 of 1000 gives 1%, since
    // 99.9 is cut to 99 before it is taken from 100. An original of 0 cannot be divided by. The
    // INT64_MAX case needs more than 64 bits once multiplied by 100.
    for (const Case& c : {Case{1000, 250, StatusDone, "75%"}, Case{1000, 1200, StatusDone, "-20%"},
                          Case{1000, 999, StatusDone, "1%"}, Case{1000, 900, StatusAlreadySlimmed, "---"},
                          Case{-1, 10, StatusDone, "---"}, Case{10, -1, StatusDone, "---"},
                          Case{0, 0, StatusDone, "---"}, Case{1, INT64_MAX, StatusDone, "-922337203685477580600%"}})
        EXPECT_EQ(RateText(c.original, c.output, c.status), c.text) << c.original << "/" << c.output;
}

TEST(BoolText, AbbreviationsOfTrueYesOnAndNonZeroNumbersAreTrue)
{
    // A beginning of a true word is enough, and so is a leading non-zero number, as in "12abc".
    // Longer words such as "onx" fail, as does the empty text.
    for (const char* text : {"true", "Yes", "1", "t", "o", "ON", "-3", "12abc"})
        EXPECT_TRUE(ParseBoolText(text)) << text;
    for (const char* text : {"false", "0", "no", "off", "onx", "", "yess", "-", "x1"})
        EXPECT_FALSE(ParseBoolText(text)) << text;
}

TEST(IconTable, KnownTypesHaveTheirImageAndOthersNone)
{
    EXPECT_EQ(IconIndexOf(DataTypeGif), 8);
    EXPECT_EQ(IconIndexOf(DataTypeFolder), 10);
    EXPECT_EQ(IconIndexOf(DataTypeEmf), -1);
    EXPECT_EQ(RowIconOf(0), std::nullopt);
}

TEST(LogBuffer, KeepsTheNewestLinesBeyondItsCap)
{
    LogBuffer log(3);
    EXPECT_EQ(log.Text(), "処理ログ\n");
    for (const char* line : {"a", "b", "c", "d"})
        log.AppendLine(line);
    // The heading counts as a line: with a cap of 3, the fifth line has pushed out the heading and
    // "a".
    EXPECT_EQ(log.Text(), "b\nc\nd\n");
    EXPECT_EQ(LogBuffer().Lines().size(), 1u);
}

TEST(StringTable, KeysAreUniqueTextsPresentAndInventedOnesMarked)
{
    std::set<std::string_view> keys;
    for (const StringEntry& e : StringTable()) {
        // insert reports false in second when the key is already there.
        EXPECT_TRUE(keys.insert(e.key).second) << e.key;
        EXPECT_FALSE(e.text.empty()) << e.key;
    }
    EXPECT_EQ(TextOf("message_caption"), "PDFトリモラ");
    EXPECT_EQ(TextOf("button_yes"), "はい");
    EXPECT_EQ(TextOfResource(32796), "再処理を行う");
    for (std::string_view key : {"button_yes", "button_no", "message_caption", "prompt_queue_stop"}) {
        const auto found = std::find_if(StringTable().begin(), StringTable().end(),
                                        [key](const StringEntry& e) { return e.key == key; });
        ASSERT_NE(found, StringTable().end());
        EXPECT_TRUE(found->invented) << key;
    }
}
