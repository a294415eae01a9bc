/*
 * Checks the exact text that block timers and debug prints send to the debug sink. The fixture
 * installs a sink that appends to lines and a clock that returns now, so a test moves time by
 * adding to now and then compares lines with what it expects. Both callbacks use the fixture
 * object, so TearDown has to put the previous ones back before it is destroyed. The last tests
 * swap the sink and clock themselves and hand the fixture's own back at the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/debug_trace.h"
#include "platform/debug_output.h"
#include "platform/perf_counter.h"

namespace {

// One second in clock ticks, the same rate that PerfFrequency is expected to report.
constexpr int64_t kSecond = 1000000000;

// Captures every debug-output text and drives the performance counter by hand.
class DebugTrace : public testing::Test {
protected:
    void SetUp() override
    {
        // The setters return the callback they replace, which is kept for TearDown.
        m_previousSink = plat::SetDebugSink([this](std::string_view text) { lines.emplace_back(text); });
        m_previousClock = plat::SetTestClock([this] { return now; });
    }
    void TearDown() override
    {
        plat::SetDebugSink(std::move(m_previousSink));
        plat::SetTestClock(std::move(m_previousClock));
    }

    std::vector<std::string> lines;
    // Starts well away from 0, the value that an ended timer holds in start.
    int64_t now = 1000 * kSecond;

private:
    plat::DebugSink m_previousSink;
    plat::TestClock m_previousClock;
};

}  // namespace

TEST_F(DebugTrace, BlockPrintsStartLapAndEnd)
{
    BlockTimer timer;
    EXPECT_EQ(BlockTimerStart(&timer, u"Load"), &timer);
    now += kSecond / 2;
    BlockTimerLap(&timer, u"xref");
    // The end is measured from the start and not from the lap: 0.5 plus 0.734 is 1.234, printed as
    // 1.23.
    now += 734 * kSecond / 1000;
    BlockTimerEnd(&timer);
    EXPECT_EQ(timer.start, 0);
    BlockTimerEnd(&timer);  // a second end prints nothing
    BlockTimerLap(&timer, u"late");  // nor does a lap of a block that is not running

    const std::vector<std::string> expected = {
        "BlockStart [Load] {\n",
        "-- Block [Load - xref] 0.50 sec \n",
        "} BlockEnd [Load - End] 1.23 sec\n",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(DebugTrace, NameIsCutTo31Units)
{
    BlockTimer timer;
    BlockTimerStart(&timer, u"0123456789012345678901234567890123456789");
    EXPECT_EQ(std::u16string(timer.name), u"0123456789012345678901234567890");
    BlockTimerEnd(&timer);

    BlockTimer unnamed;
    BlockTimerStart(&unnamed, nullptr);
    // Start and end of the first timer plus the start of the second. The unnamed timer is still
    // running here and prints its end only when the scope closes, after these checks.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "BlockStart [0123456789012345678901234567890] {\n");
    EXPECT_EQ(lines[2], "BlockStart [] {\n");
}

TEST_F(DebugTrace, LeavingTheScopeEndsTheBlockOnce)
{
    {
        BlockTimer ended;
        BlockTimerStart(&ended, u"a");
        BlockTimerEnd(&ended);
        // Only this timer is still running at the closing brace, so the destructor prints for it
        // and stays silent for ended.
        BlockTimer open;
        BlockTimerStart(&open, u"b");
        now += 2 * kSecond;
    }
    try {
        BlockTimer timer;
        BlockTimerStart(&timer, u"c");
        // Stack unwinding destroys the timer before the handler runs, so the block still gets its
        // end line.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    {
        BlockTimer neverStarted;
    }
    const std::vector<std::string> expected = {
        "BlockStart [a] {\n", "} BlockEnd [a - End] 0.00 sec\n",
        "BlockStart [b] {\n", "} BlockEnd [b - End] 2.00 sec\n",
        "BlockStart [c] {\n", "} BlockEnd [c - End] 0.00 sec\n",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(DebugTrace, FixedPrintsCutToTheirBufferAndTheLongPrintDoesNot)
{
    const std::u16string wide(2000, u'w');
    DebugPrintW(u"%s", wide.c_str());
    DebugPrintLongW(u"%s", wide.c_str());
    const std::string narrow(2000, 'n');
    DebugPrintA("%s", narrow.c_str());
    ASSERT_EQ(lines.size(), 3u);
    // Both fixed prints cut 2000 characters to 1023, while the long print passes them all.
    EXPECT_EQ(lines[0], std::string(1023, 'w'));
    EXPECT_EQ(lines[1], std::string(2000, 'w'));
    EXPECT_EQ(lines[2], std::string(1023, 'n'));
}

TEST_F(DebugTrace, WideTextReachesTheSinkAsUtf8)
{
    DebugPrintW(u"Event:%x %d/%d msg:%s file:%s\n", 0x1Fu, 1, 2, u"r\u00e9sum\u00e9",
                static_cast<const char16_t*>(nullptr));
    // 0xDC00 is a low surrogate with no partner, so it becomes U+FFFD, the bytes ef bf bd.
    const char16_t lone[] = {u'a', 0xDC00, 0};
    plat::DebugOutput(std::u16string_view(lone));
    DebugPrintW(u"%n", nullptr);  // a format that cannot be applied prints nothing
    const std::vector<std::string> expected = {
        "Event:1f 1/2 msg:r\xc3\xa9sum\xc3\xa9 file:(null)\n",
        "a\xef\xbf\xbd",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(DebugTrace, SinkAndClockCanBeReplacedAndRestored)
{
    std::vector<std::string> other;
    // mine holds the fixture's sink while the local one is active; moving it back sends "y" to
    // lines again.
    plat::DebugSink mine = plat::SetDebugSink([&](std::string_view text) { other.emplace_back(text); });
    plat::DebugOutput(std::string_view("x"));
    plat::SetDebugSink(std::move(mine));
    plat::DebugOutput(std::string_view("y"));
    EXPECT_EQ(other, std::vector<std::string>{"x"});
    EXPECT_EQ(lines, std::vector<std::string>{"y"});

    EXPECT_EQ(plat::PerfCounter(), now);
    plat::TestClock mineClock = plat::SetTestClock(nullptr);
    const int64_t first = plat::PerfCounter();
    EXPECT_GT(first, 0);
    // Two readings may fall on the same tick, so equality is allowed.
    EXPECT_LE(first, plat::PerfCounter());
    EXPECT_EQ(plat::PerfFrequency(), kSecond);
    plat::SetTestClock(std::move(mineClock));
    EXPECT_EQ(plat::PerfCounter(), now);
}

TEST_F(DebugTrace, DefaultSinkIsSilentUnlessSwitchedOn)
{
    // A null sink selects the default one, which writes to standard error when the variable turns
    // it on.
    plat::DebugSink capture = plat::SetDebugSink(nullptr);
    const char* saved = std::getenv("TRIMORA_DEBUG");
    // Copied before the environment changes, since setenv and unsetenv may invalidate the pointer
    // from getenv. Afterwards saved only tells whether the variable was set.
    const std::string savedValue = saved ? saved : "";

    unsetenv("TRIMORA_DEBUG");
    EXPECT_FALSE(DebugTraceOn());  // the print functions format nothing then
    testing::internal::CaptureStderr();
    DebugPrintA("quiet %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The switch takes effect at once within the running process, so the earlier off answer is not
    // remembered.
    setenv("TRIMORA_DEBUG", "1", 1);
    EXPECT_TRUE(DebugTraceOn());
    testing::internal::CaptureStderr();
    DebugPrintW(u"loud %s\n", u"\u00e9");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud \xc3\xa9\n");

    if (saved)
        setenv("TRIMORA_DEBUG", savedValue.c_str(), 1);
    else
        unsetenv("TRIMORA_DEBUG");
    plat::SetDebugSink(std::move(capture));
    EXPECT_TRUE(DebugTraceOn());  // a sink of its own takes every line
}
