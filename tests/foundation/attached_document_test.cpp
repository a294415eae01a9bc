/*
 * Exercises a reader that shows a file through a window of bytes held in a buffer, mainly through
 * its IAttachedDocument interface. The tests write a file with known bytes, open a reader on it,
 * load, grow, search or drop the window, and compare its text, offset, length and the file
 * position with the same range of the source string. Three things are kept apart throughout: the
 * window, the valid bytes read into the buffer (which may reach further than the window), and the
 * position, where the last read ended. Result codes matter as much as bytes: S_OK, S_FALSE and
 * TRIMORA_S_END_OF_FILE tell different ways to finish.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/attached_document.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "support/temp_folder.h"
#include "trimora/exports.h"

namespace {

// Serves as a pattern length, where it stands for the whole terminated string, and as a length
// limit, where it lets a search run to the end of the file.
constexpr UINT kAll = 0xFFFFFFFF;

// Lowercase letters only, so that no search pattern of these tests occurs by chance.
std::string Filler(size_t size)
{
    std::string bytes(size, '\0');
    // The letters run from 'a' to 'w' and repeat every 23 bytes. As 4096 % 23 is 2, a window
    // displaced by one step of 4096 shows text shifted by two letters and fails the comparison.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// Null data gives an empty string, so a comparison with "" does not tell a missing window from an
// empty one; tests that care check GetWindowData as well.
std::string WindowText(IAttachedDocument* reader)
{
    const BYTE* data = reader->GetWindowData();
    return data ? std::string(reinterpret_cast<const char*>(data), reader->GetWindowLength()) : std::string();
}

// Reads the buffer itself rather than a reader's window, so it also works for a buffer that a
// reader has given away or replaced. The part must not be null.
std::string PartText(IMemoryPartData* part)
{
    return std::string(static_cast<const char*>(part->GetConstData()), part->GetSize());
}

class AttachedDocumentTest : public testsupport::TempFolderTest {
protected:
    // Writes through the narrow path and returns the same path in UTF-16, the form that Open
    // takes.
    std::u16string Write(const char* name, std::string_view bytes) const
    {
        testsupport::WriteBytes(P(name), bytes);
        return W(name);
    }

    // Uses EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
    // returning void. The same holds for OpenOn.
    static ComPtr<IAttachedDocument> NewReader()
    {
        ComPtr<IAttachedDocument> reader;
        EXPECT_EQ(CreateAttachedDocument(reader.Put()), S_OK);
        return reader;
    }

    // Opens read-only. The name is the same at each call, so a second call in one test writes over
    // the file of the first.
    ComPtr<IAttachedDocument> OpenOn(std::string_view bytes) const
    {
        ComPtr<IAttachedDocument> reader = NewReader();
        EXPECT_EQ(reader->Open(Write("file.bin", bytes).c_str(), false), S_OK);
        return reader;
    }
};

}  // namespace

TEST(AttachedDocumentCreator, RefusesNullAndMakesAClosedReader)
{
    EXPECT_EQ(CreateAttachedDocument(nullptr), E_INVALIDARG);
    ComPtr<IAttachedDocument> reader;
    ASSERT_EQ(CreateAttachedDocument(reader.Put()), S_OK);
    // A reader that has not opened anything answers its getters with null, zero or false instead
    // of failing.
    EXPECT_EQ(reader->GetPath(), nullptr);
    EXPECT_EQ(reader->GetFileSize(), 0);
    EXPECT_FALSE(reader->IsWritable());
    EXPECT_EQ(reader->GetPosition(), 0);
    EXPECT_EQ(reader->GetWindow(), nullptr);
    EXPECT_EQ(reader->GetWindowData(), nullptr);
    EXPECT_EQ(reader->GetWindowOffset(), 0);
    EXPECT_EQ(reader->GetWindowLength(), 0u);
    EXPECT_EQ(reader->GetWindowStep(), 0u);

    ComPtr<IAttachedDocument> again;
    // Asking for the interface it already has must lead to the same object, not to a second
    // reader.
    ASSERT_EQ(reader->QueryInterface(IID_IAttachedDocument, again.PutVoid()), S_OK);
    EXPECT_EQ(again.Get(), reader.Get());
}

TEST_F(AttachedDocumentTest, ReservedSlotsAndAlikeDataSlots)
{
    auto reader = OpenOn(Filler(100));
    EXPECT_EQ(reader->Reserved1(1, 2), E_NOTIMPL);
    EXPECT_EQ(reader->Reserved2(1, 2, 3), E_NOTIMPL);
    // These return nothing to check; the calls only have to come back and leave the reader usable
    // for the lines below.
    reader->Reserved3(1);
    reader->Reserved4();
    reader->Reserved5();
    reader->Reserved6();
    reader->Reserved7();
    reader->SetWindowStep(512);
    EXPECT_EQ(reader->GetWindowStep(), 512u);

    // A window is needed first: without one the data getters would have nothing but null to agree
    // on.
    ASSERT_EQ(reader->LoadWindow(10, 20, kOriginStart), S_OK);
    EXPECT_NE(reader->GetWindowData(), nullptr);
    EXPECT_EQ(reader->GetWindowData2(), reader->GetWindowData());
    EXPECT_EQ(reader->GetWindowData3(), reader->GetWindowData());
    EXPECT_EQ(reader->GetWindowData4(), reader->GetWindowData());
}

TEST_F(AttachedDocumentTest, OpenRecordsPathSizeAndMode)
{
    const std::u16string path = Write("a.pdf", Filler(1234));
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(path.c_str(), false), S_OK);
    EXPECT_EQ(std::u16string(reader->GetPath()), path);
    EXPECT_NE(reader->GetPath(), path.c_str());  // its own copy
    EXPECT_EQ(reader->GetFileSize(), 1234);
    EXPECT_FALSE(reader->IsWritable());
    EXPECT_EQ(reader->GetPosition(), 0);

    // Moves the position to 100 and creates a window, so that the checks after the second Open can
    // see both being reset.
    ASSERT_EQ(reader->LoadWindow(0, 100, kOriginStart), S_OK);
    ASSERT_EQ(reader->Open(path.c_str(), true), S_OK);
    EXPECT_TRUE(reader->IsWritable());
    EXPECT_EQ(reader->GetPosition(), 0);
    EXPECT_EQ(reader->GetWindow(), nullptr);  // the old window went with the old file
}

TEST_F(AttachedDocumentTest, OpenRefusals)
{
    const std::u16string good = Write("good.bin", Filler(50));
    std::filesystem::create_directory(P("folder"));
    // The folder's path plus PATH_MAX characters is longer than the system accepts for a path.
    const std::u16string tooLong = W("") + std::u16string(PATH_MAX, u'n');
    auto reader = NewReader();
    // Opened as writable on purpose: the refused calls below ask for read-only, so IsWritable
    // shows whether a failed Open recorded its mode.
    ASSERT_EQ(reader->Open(good.c_str(), true), S_OK);

    // A missing path leaves the open file as it was.
    EXPECT_EQ(reader->Open(nullptr, false), E_INVALIDARG);
    EXPECT_EQ(reader->Open(u"", false), E_INVALIDARG);
    EXPECT_EQ(reader->LoadWindow(0, 10, kOriginStart), S_OK);

    // A missing file (one removed after it was listed) is said to be gone.
    const std::pair<std::u16string, HRESULT> refused[] = {
        {W("missing.bin"), TRIMORA_E_SOURCE_GONE}, {W("folder"), E_FAIL}, {tooLong, E_FAIL}};
    for (size_t which = 0; which < std::size(refused); ++which) {
        const auto& [path, code] = refused[which];
        // Opened anew in each round, since the refused Open of the round before has closed the
        // file.
        ASSERT_EQ(reader->Open(good.c_str(), true), S_OK);
        EXPECT_EQ(reader->Open(path.c_str(), false), code) << which;
        // The old file is closed; the last path, size and mode that were recorded stay.
        EXPECT_EQ(reader->LoadWindow(0, 10, kOriginStart), E_FAIL) << which;
        ASSERT_NE(reader->GetPath(), nullptr);
        EXPECT_EQ(reader->GetFileSize(), 50);
        EXPECT_TRUE(reader->IsWritable());
    }

    if (geteuid() != 0) {  // root may write anything
        const std::u16string locked = Write("locked.bin", "x");
        // Only the owner's read permission is left, so the same file refuses one mode and accepts
        // the other.
        ASSERT_EQ(chmod(P("locked.bin").c_str(), 0400), 0);
        EXPECT_EQ(reader->Open(locked.c_str(), true), E_FAIL);
        EXPECT_EQ(reader->Open(locked.c_str(), false), S_OK);
    }
}

// Compares a reader that was not opened with one that was closed after use. Both must refuse each
// way of reading, but the closed one still remembers path, size and position.
TEST_F(AttachedDocumentTest, ClosedReaderFailsEveryRead)
{
    auto fresh = NewReader();
    auto closed = OpenOn(Filler(300));
    ASSERT_EQ(closed->LoadWindow(100, 50, kOriginStart), S_OK);
    ASSERT_EQ(closed->Close(), S_OK);
    EXPECT_EQ(closed->GetWindow(), nullptr);
    EXPECT_NE(closed->GetPath(), nullptr);
    EXPECT_EQ(closed->GetFileSize(), 300);
    // 100 + 50, the end of the last read; closing does not rewind it.
    EXPECT_EQ(closed->GetPosition(), 150);

    for (IAttachedDocument* reader : {fresh.Get(), closed.Get()}) {
        EXPECT_EQ(reader->LoadWindow(0, 10, kOriginStart), E_FAIL);
        EXPECT_EQ(reader->ExtendWindow(10), E_FAIL);
        EXPECT_EQ(reader->Find("a", kAll, 100, kNoSearchStart, nullptr, 0, 1), E_FAIL);
        EXPECT_EQ(reader->FindNested(0, "a", kAll, 100, kOriginStart, kNoSearchStart, nullptr, 0, 1), E_FAIL);
        EXPECT_EQ(reader->MoveWindowStart(-5, false), E_FAIL);
        // Closing a reader without an open file is no error, so callers may close twice.
        EXPECT_EQ(reader->Close(), S_OK);
    }
}

TEST_F(AttachedDocumentTest, ResolvePosition)
{
    auto reader = OpenOn(Filler(1000));
    ASSERT_EQ(reader->LoadWindow(100, 50, kOriginStart), S_OK);  // position 150
    // offset and origin are the arguments; the two flags tell whether the current position stood
    // in for an offset of -1 from the start, and whether a place before the file was raised to 0.
    struct Case {
        INT64 offset;
        int32_t origin;
        INT64 want;
        bool wantUsedPosition;
        bool wantClamped;
    };
    // With position 150 and size 1000: 7 from the position gives 157, and 5 from the end gives
    // 1005, as nothing is capped above. From the end, -5000 would be -4000 and becomes 0. An
    // origin that is not known, here 9, hands the offset back as it is, even when negative.
    const Case cases[] = {
        {.offset = 20, .origin = kOriginStart, .want = 20, .wantUsedPosition = false, .wantClamped = false},
        {.offset = -1, .origin = kOriginStart, .want = 150, .wantUsedPosition = true, .wantClamped = false},
        {.offset = -30, .origin = kOriginPosition, .want = 120, .wantUsedPosition = false, .wantClamped = false},
        {.offset = 7, .origin = kOriginPosition, .want = 157, .wantUsedPosition = false, .wantClamped = false},
        {.offset = 5, .origin = kOriginEnd, .want = 1005, .wantUsedPosition = false, .wantClamped = false},
        {.offset = -10, .origin = kOriginEnd, .want = 990, .wantUsedPosition = false, .wantClamped = false},
        {.offset = -5000, .origin = kOriginEnd, .want = 0, .wantUsedPosition = false, .wantClamped = true},
        {.offset = -77, .origin = 9, .want = -77, .wantUsedPosition = false, .wantClamped = false},
    };
    for (const Case& c : cases) {
        // Both start as true, so a call that leaves them untouched fails the cases that expect
        // false.
        bool used = true;
        bool clamped = true;
        EXPECT_EQ(reader->ResolvePosition(c.offset, c.origin, &used, &clamped), c.want) << c.offset;
        EXPECT_EQ(used, c.wantUsedPosition) << c.offset;
        EXPECT_EQ(clamped, c.wantClamped) << c.offset;
        // The flags are optional: null pointers must not change the result.
        EXPECT_EQ(reader->ResolvePosition(c.offset, c.origin, nullptr, nullptr), c.want) << c.offset;
    }
}

TEST_F(AttachedDocumentTest, LoadWindowFreshReads)
{
    struct Case {
        size_t fileSize;
        INT64 offset;
        UINT size;
        int32_t origin;
        HRESULT want;
        INT64 wantStart;
        UINT wantLength;
        INT64 wantPosition;
    };
    // In the first case 1000 - 4096 lies before the file, so the read starts at 0 and brings 1000
    // of the 4096 bytes asked for. The end of the file is reported when fewer bytes come than were
    // wanted; a read from 84 to 100 gets all its 16 bytes and is a plain S_OK.
    const Case cases[] = {
        {.fileSize = 1000,
         .offset = -4096,
         .size = 4096,
         .origin = kOriginEnd,
         .want = TRIMORA_S_END_OF_FILE,
         .wantStart = 0,
         .wantLength = 1000,
         .wantPosition = 1000},
        {.fileSize = 10,
         .offset = 0,
         .size = 16,
         .origin = kOriginStart,
         .want = TRIMORA_S_END_OF_FILE,
         .wantStart = 0,
         .wantLength = 10,
         .wantPosition = 10},
        {.fileSize = 100,
         .offset = 0,
         .size = 16,
         .origin = kOriginStart,
         .want = S_OK,
         .wantStart = 0,
         .wantLength = 16,
         .wantPosition = 16},
        {.fileSize = 100,
         .offset = -16,
         .size = 16,
         .origin = kOriginEnd,
         .want = S_OK,
         .wantStart = 84,
         .wantLength = 16,
         .wantPosition = 100},  // up to the last byte, not past it
        {.fileSize = 100,
         .offset = 30,
         .size = 20,
         .origin = kOriginStart,
         .want = S_OK,
         .wantStart = 30,
         .wantLength = 20,
         .wantPosition = 50},
    };
    for (const Case& c : cases) {
        const std::string bytes = Filler(c.fileSize);
        // A new reader for each case, so that no bytes left from an earlier load can answer the
        // request.
        auto reader = OpenOn(bytes);
        EXPECT_EQ(reader->LoadWindow(c.offset, c.size, c.origin), c.want) << c.fileSize << " " << c.offset;
        EXPECT_EQ(reader->GetWindowOffset(), c.wantStart);
        EXPECT_EQ(reader->GetWindowLength(), c.wantLength);
        EXPECT_EQ(reader->GetPosition(), c.wantPosition);
        EXPECT_EQ(WindowText(reader.Get()), bytes.substr(static_cast<size_t>(c.wantStart), c.wantLength));
    }

    auto reader = OpenOn(Filler(100));
    // A start past the end is no failure but a read of zero bytes. The window is empty, and its
    // offset is given as 0, not 200.
    EXPECT_EQ(reader->LoadWindow(200, 16, kOriginStart), TRIMORA_S_END_OF_FILE);
    EXPECT_EQ(reader->GetWindowLength(), 0u);
    EXPECT_EQ(reader->GetWindowData(), nullptr);
    EXPECT_EQ(reader->GetWindowOffset(), 0);
}

TEST_F(AttachedDocumentTest, LoadInsideTheValidBytesReadsNothing)
{
    const std::string bytes = Filler(300);
    auto reader = OpenOn(bytes);
    ASSERT_EQ(reader->LoadWindow(0, 100, kOriginStart), S_OK);
    // Kept as a bare pointer, without a reference of its own: the reader may move the offset
    // within a buffer that no one else holds.
    IMemoryPartData* buffer = reader->GetWindow();

    // The range from 10 to 60 lies within the valid bytes 0 to 100, so only the window moves: the
    // position stays at 100 and the buffer stays the same, with its offset set to 10.
    EXPECT_EQ(reader->LoadWindow(10, 50, kOriginStart), S_OK);
    EXPECT_EQ(reader->GetPosition(), 100);
    EXPECT_EQ(reader->GetWindow(), buffer);
    EXPECT_EQ(buffer->GetOffset(), 10u);
    EXPECT_EQ(reader->GetWindowOffset(), 10);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10, 50));
    // The question is about the valid bytes, not the window: 0 lies before the window start of 10,
    // yet is inside. The end is strict, so 0 + 99 is accepted and 0 + 100 is not.
    EXPECT_TRUE(reader->IsInWindow(0, 99));
    EXPECT_FALSE(reader->IsInWindow(0, 100));

    // Ending exactly at the end of the valid bytes counts as outside: read again from 50.
    EXPECT_EQ(reader->LoadWindow(50, 50, kOriginStart), S_OK);
    // A fresh read puts its bytes at the start of the buffer, so the buffer's offset returns to 0
    // and the bytes before 50 are no longer valid.
    EXPECT_EQ(reader->GetWindow()->GetOffset(), 0u);
    EXPECT_EQ(reader->GetWindowOffset(), 50);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(50, 50));
    EXPECT_FALSE(reader->IsInWindow(10, 1));
}

TEST_F(AttachedDocumentTest, NegativeOffsets)
{
    const std::string bytes = Filler(100);
    auto reader = OpenOn(bytes);
    ASSERT_EQ(reader->LoadWindow(0, 10, kOriginStart), S_OK);
    // From the start, -1 stands for the current position, here 10, so loads with it walk through
    // the file one after the other.
    EXPECT_EQ(reader->LoadWindow(-1, 10, kOriginStart), S_OK);
    EXPECT_EQ(reader->GetWindowOffset(), 10);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10, 10));
    EXPECT_EQ(reader->GetPosition(), 20);

    // A place before the file's start reads nothing, rather than bytes from elsewhere.
    for (const int32_t origin : {kOriginPosition, 9}) {
        // From position 20 this leads to -480, and the unknown origin passes -500 on unchanged.
        // Neither is raised to 0 as it would be from the end.
        EXPECT_EQ(reader->LoadWindow(-500, 10, origin), E_FAIL) << origin;
        EXPECT_EQ(reader->GetWindowLength(), 0u);
        EXPECT_EQ(reader->GetWindowData(), nullptr);
        EXPECT_EQ(reader->GetPosition(), 20);
    }
    // The failed loads emptied the window but left the position at 20, so reading on from there
    // still works.
    EXPECT_EQ(reader->LoadWindow(-1, 10, kOriginStart), S_OK);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(20, 10));
}

TEST_F(AttachedDocumentTest, ExtendWindow)
{
    const std::string bytes = Filler(300);
    auto reader = OpenOn(bytes);
    ASSERT_EQ(reader->LoadWindow(0, 100, kOriginStart), S_OK);
    // Sets the window to 10 to 30 while the valid bytes still reach 100; the extensions below
    // depend on that gap.
    ASSERT_EQ(reader->LoadWindow(10, 20, kOriginStart), S_OK);

    // The argument is the new length of the window from its start, not the number of bytes to add:
    // 10 + 50 = 60 stays below 100, so nothing is read.
    EXPECT_EQ(reader->ExtendWindow(50), S_FALSE);  // ends before the valid bytes end
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10, 50));
    EXPECT_EQ(reader->GetPosition(), 100);

    EXPECT_EQ(reader->ExtendWindow(90), S_OK);  // ends exactly there: zero bytes read
    EXPECT_EQ(reader->GetWindowOffset(), 10);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10, 90));
    EXPECT_EQ(reader->GetPosition(), 100);

    // 10 + 120 = 130, so the 30 bytes after the valid ones are read and the position follows to
    // 130.
    EXPECT_EQ(reader->ExtendWindow(120), S_OK);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10, 120));
    EXPECT_EQ(reader->GetPosition(), 130);

    // Only 290 bytes lie between the window start and the end of the file; the window keeps them
    // all and the code tells that it is shorter than asked for.
    EXPECT_EQ(reader->ExtendWindow(1000), TRIMORA_S_END_OF_FILE);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(10));
    EXPECT_EQ(reader->GetPosition(), 300);
}

// The file no longer stands after the valid bytes once they were dropped.
TEST_F(AttachedDocumentTest, ExtendAfterDroppedBytesReadsFromTheWindowStart)
{
    const std::string bytes = Filler(400);
    // Three ways to lose the bytes: the buffer is handed to the caller, kept with an empty window,
    // or given up.
    enum class Drop { Detach, Release, ReleaseAndFree };
    for (const Drop drop : {Drop::Detach, Drop::Release, Drop::ReleaseAndFree}) {
        auto reader = OpenOn(bytes);
        ASSERT_EQ(reader->LoadWindow(100, 50, kOriginStart), S_OK);
        ComPtr<IMemoryPartData> detached;
        if (drop == Drop::Detach)
            ASSERT_EQ(reader->DetachWindow(detached.Put()), S_OK);
        else
            ASSERT_EQ(reader->ReleaseWindow(drop == Drop::ReleaseAndFree), S_OK);

        // The position is still 150, so appending from there would give the wrong bytes. The
        // reader must go back to the remembered window start and read 100 to 180 again.
        EXPECT_EQ(reader->ExtendWindow(80), S_OK) << static_cast<int>(drop);
        EXPECT_EQ(reader->GetWindowOffset(), 100);
        EXPECT_EQ(WindowText(reader.Get()), bytes.substr(100, 80)) << static_cast<int>(drop);
        EXPECT_EQ(reader->GetPosition(), 180);
    }
}

TEST_F(AttachedDocumentTest, FindAcrossTheGrowthStep)
{
    std::string bytes = Filler(10000);
    // The marker covers 4094 to 4099 and so crosses 4096. A search that looked only at the newly
    // read bytes would miss it.
    bytes.replace(4094, 5, "%%EOF");
    // Windows that grow from 0 by 4096 split the marker after two characters, by 4095 or 7 after
    // the first (585 * 7 = 4095), and by 1000 not at all. A step of 0 must work too rather than
    // stop the growth.
    for (const UINT step : {0u, 4096u, 4095u, 1000u, 7u}) {
        auto reader = OpenOn(bytes);
        reader->SetWindowStep(step);
        EXPECT_EQ(reader->Find("%%EOF", kAll, 0x2000000, kNoSearchStart, nullptr, 0, 1), S_OK) << step;
        EXPECT_EQ(reader->GetWindowOffset(), 0) << step;
        // A successful search ends the window right behind the match: 4094 + 5 = 4099, whatever
        // the step was.
        EXPECT_EQ(reader->GetWindowLength(), 4099u) << step;
        EXPECT_EQ(WindowText(reader.Get()), bytes.substr(0, 4099)) << step;
    }
}

TEST_F(AttachedDocumentTest, FindStopsAtTheLimitOrTheEnd)
{
    struct Case {
        size_t fileSize;
        UINT maxLength;
        HRESULT want;
        UINT wantLength;
    };
    // S_FALSE means that the limit was reached without a match, TRIMORA_S_END_OF_FILE that the
    // file ended first. Either way the window keeps the bytes searched, which a limit of 0 makes
    // an empty one.
    const Case cases[] = {
        {5000, 1024, S_FALSE, 1024},
        {500, 1024, TRIMORA_S_END_OF_FILE, 500},
        // The whole-file limit ends exactly at the last byte, so the end is met only when the
        // first window already asked for more than the file holds.
        {3000, kAll, TRIMORA_S_END_OF_FILE, 3000},
        {9000, kAll, S_FALSE, 9000},
        {9000, 0, S_FALSE, 0},
    };
    for (const Case& c : cases) {
        const std::string bytes = Filler(c.fileSize);
        auto reader = OpenOn(bytes);
        EXPECT_EQ(reader->Find("endobj", kAll, c.maxLength, kNoSearchStart, nullptr, 0, 1), c.want) << c.fileSize;
        EXPECT_EQ(reader->GetWindowLength(), c.wantLength) << c.fileSize;
        EXPECT_EQ(WindowText(reader.Get()), bytes.substr(0, c.wantLength));
    }
}

TEST_F(AttachedDocumentTest, NestedSearch)
{
    // nesting is the number of openings already counted when the search begins. Each openPattern
    // met adds one, each closing pattern takes one away, and the match is the closing that brings
    // the count to 0.
    struct Case {
        const char* text;
        const char* openPattern;
        INT64 start;
        int32_t nesting;
        const char* wantWindow;
    };
    // In the first case the count goes 1, 2 at "<<", 1 at the first ">>" and 0 at the second.
    // Without an opening pattern the first ">>" is enough. In the third it goes 0, 1, 2, 1, 0, so
    // the last ">>" of the text is not reached; the window still begins at 0 although the search
    // starts at 2.
    const Case cases[] = {
        {.text = "a<<b>>c>>d", .openPattern = "<<", .start = kNoSearchStart, .nesting = 1, .wantWindow = "a<<b>>c>>"},
        {.text = "a<<b>>c>>d", .openPattern = nullptr, .start = kNoSearchStart, .nesting = 1, .wantWindow = "a<<b>>"},
        // The loader's recovery scan: nesting 0 and a start on the opening "<<".
        {.text = "xx<<a<<b>>c>>d>>", .openPattern = "<<", .start = 2, .nesting = 0, .wantWindow = "xx<<a<<b>>c>>"},
    };
    for (const Case& c : cases) {
        auto reader = OpenOn(c.text);
        EXPECT_EQ(reader->FindNested(0, ">>", kAll, 4096, kOriginStart, c.start, c.openPattern, kAll, c.nesting), S_OK)
            << c.text;
        EXPECT_EQ(WindowText(reader.Get()), c.wantWindow) << c.text;

        // On a new reader Find must give the same as FindNested with offset 0 from the start, so
        // each case runs through both.
        auto viaFind = OpenOn(c.text);
        EXPECT_EQ(viaFind->Find(">>", kAll, 4096, c.start, c.openPattern, kAll, c.nesting), S_OK) << c.text;
        EXPECT_EQ(WindowText(viaFind.Get()), c.wantWindow) << c.text;
    }

    // Unbalanced: nothing closes the opening at the start.
    auto reader = OpenOn("a<<b<<c>>d");
    // The count runs 1, 2, 3 and back to 2 at the only ">>", so the search goes on until the file
    // ends.
    EXPECT_EQ(reader->Find(">>", kAll, 4096, kNoSearchStart, "<<", kAll, 1), TRIMORA_S_END_OF_FILE);
}

TEST_F(AttachedDocumentTest, EmptyPatternIsNeverFound)
{
    const std::string bytes = Filler(6000);
    struct Case {
        const char* pattern;
        UINT length;
    };
    // An empty string, a length of 0 and a null pointer all count as no pattern, even when a null
    // pointer comes with a length of 3.
    for (const Case c : {Case{"", kAll}, Case{"abc", 0}, Case{nullptr, kAll}, Case{nullptr, 3}}) {
        auto reader = OpenOn(bytes);
        // Not found rather than found at once: the search runs on to the end of the file, or to
        // the limit when that comes first, as in the second call.
        EXPECT_EQ(reader->Find(c.pattern, c.length, 8192, kNoSearchStart, nullptr, 0, 1), TRIMORA_S_END_OF_FILE);
        EXPECT_EQ(reader->GetWindowLength(), 6000u);
        EXPECT_EQ(reader->Find(c.pattern, c.length, 100, kNoSearchStart, nullptr, 0, 1), S_FALSE);
    }
}

// Whatever the reader does next, a buffer that a caller holds must keep its offset, size and
// bytes. The reader has to take another buffer for its new window instead of changing the shared
// one.
TEST_F(AttachedDocumentTest, BufferHeldByACallerStaysUnchanged)
{
    const std::string bytes = Filler(9000);
    struct Case {
        const char* what;
        // Returns S_OK when the operation gave the code expected of it; "cut" and "find" translate
        // their S_FALSE, so that the loop can check all cases alike.
        HRESULT (*run)(IAttachedDocument*);
        INT64 wantStart;  // the reader's window afterwards
        UINT wantLength;
    };
    const Case cases[] = {
        {"load inside", [](IAttachedDocument* r) { return r->LoadWindow(10, 20, kOriginStart); }, 10, 20},
        {"load elsewhere", [](IAttachedDocument* r) { return r->LoadWindow(5000, 100, kOriginStart); }, 5000, 100},
        {"extend", [](IAttachedDocument* r) { return r->ExtendWindow(300); }, 0, 300},
        {"cut", [](IAttachedDocument* r) { return r->ExtendWindow(30) == S_FALSE ? S_OK : E_FAIL; }, 0, 30},
        {"find",
         [](IAttachedDocument* r) {
             return r->Find("ZZ", kAll, 2000, kNoSearchStart, nullptr, 0, 1) == S_FALSE ? S_OK : E_FAIL;
         },
         0, 2000},
        {"release", [](IAttachedDocument* r) { return r->ReleaseWindow(false); }, 0, 0},
    };
    for (const Case& c : cases) {
        auto reader = OpenOn(bytes);
        ASSERT_EQ(reader->LoadWindow(0, 100, kOriginStart), S_OK);
        // The reference that makes the buffer shared. Without it the reader may move the offset in
        // place, as the test of loads inside the valid bytes shows.
        ComPtr<IMemoryPartData> held(reader->GetWindow());

        EXPECT_EQ(c.run(reader.Get()), S_OK) << c.what;
        EXPECT_EQ(WindowText(reader.Get()), bytes.substr(static_cast<size_t>(c.wantStart), c.wantLength)) << c.what;
        // In the "load inside" case an unshared buffer would now have offset 10.
        EXPECT_EQ(held->GetOffset(), 0u) << c.what;
        EXPECT_EQ(PartText(held.Get()), bytes.substr(0, 100)) << c.what;
    }
}

// Walking the objects of one large read while each window is kept (as loaded objects keep
// theirs): every window, inside the read-ahead or past it, has its own bytes.
TEST_F(AttachedDocumentTest, WindowsKeptWhileWalkingOneReadHoldTheirBytes)
{
    const std::string bytes = Filler(9000);
    auto reader = OpenOn(bytes);
    ASSERT_EQ(reader->LoadWindow(0, 8000, kOriginStart), S_OK);
    std::vector<ComPtr<IMemoryPartData>> kept;
    kept.emplace_back(reader->GetWindow());
    // Windows of 40 bytes start at 7, 52, 97 and so on. The one at 7972 ends at 8012 and so
    // crosses the end of the first read at 8000; the later ones lie wholly behind it.
    for (INT64 start = 7; start + 40 < 9000; start += 45) {
        ASSERT_EQ(reader->LoadWindow(start, 40, kOriginStart), S_OK) << start;
        ASSERT_EQ(WindowText(reader.Get()), bytes.substr(static_cast<size_t>(start), 40)) << start;
        EXPECT_EQ(reader->GetWindowOffset(), start);
        kept.emplace_back(reader->GetWindow());
    }
    EXPECT_EQ(PartText(kept.front().Get()), bytes.substr(0, 8000));
    // Entry 0 is the large read, so entry i belongs to the window that started at 7 + 45 * (i -
    // 1).
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_EQ(PartText(kept[i].Get()), bytes.substr(7 + 45 * (i - 1), 40)) << i;
}

// A search that grows by small steps must not copy its bytes into a new buffer at every step.
TEST_F(AttachedDocumentTest, LongSearchReallocatesLogarithmically)
{
    const size_t size = 6 << 20;
    // With the marker in the last five bytes and without any, the search has to go through the
    // whole file; only the result code differs.
    for (const bool withMarker : {false, true}) {
        std::string bytes = Filler(size);
        if (withMarker)
            bytes.replace(size - 5, 5, "%%EOF");
        const std::u16string path = Write("long.bin", bytes);
        // Made as the class itself, because the test needs its count of buffer allocations.
        auto reader = ComPtr<CAttachedDocument>::Adopt(NewObject<CAttachedDocument>());
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->Open(path.c_str(), false), S_OK);

        // The limit of 0x2000000 is 32 MiB, well above the file's 6 MiB, so it is the file that
        // ends the search.
        EXPECT_EQ(reader->Find("%%EOF", kAll, 0x2000000, kNoSearchStart, nullptr, 0, 1),
                  withMarker ? S_OK : TRIMORA_S_END_OF_FILE);
        EXPECT_EQ(reader->GetWindowLength(), size);
        EXPECT_EQ(reader->GetPosition(), static_cast<INT64>(size));
        // 1536 steps of 4096 bytes; doubling needs about log2(1536) + 1 buffers.
        EXPECT_LE(reader->BufferAllocations(), 16u) << withMarker;
        // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 6 MiB.
        EXPECT_TRUE(WindowText(reader.Get()) == bytes);
    }

    // The same through the interface: the window's buffer changes identity rarely while it
    // grows step by step.
    auto reader = OpenOn(Filler(size));
    ASSERT_EQ(reader->LoadWindow(0, 4096, kOriginStart), S_OK);
    IMemoryPartData* last = reader->GetWindow();
    int changes = 0;
    // 511 extensions from 8 KiB to 2 MiB. Growing from 4 KiB by doubling needs 9 larger buffers,
    // which leaves the limit of 12 a little room.
    for (UINT length = 8192; length <= (2u << 20); length += 4096) {
        ASSERT_EQ(reader->ExtendWindow(length), S_OK);
        if (reader->GetWindow() != last)
            ++changes;
        // The old pointer is only compared, not followed, so it does not matter whether its buffer
        // still exists.
        last = reader->GetWindow();
    }
    EXPECT_LE(changes, 12);
}

TEST_F(AttachedDocumentTest, SearchStartOutsideTheReadableBytes)
{
    std::string bytes = Filler(1000);
    // Capital letters do not occur in the filler, so these are the only two matches; which one is
    // found shows where the search began.
    bytes.replace(100, 2, "AB");
    bytes.replace(300, 2, "AB");

    // Before the window start: the search starts at the window start and reads nothing before.
    auto reader = OpenOn(bytes);
    ASSERT_EQ(reader->LoadWindow(100, 50, kOriginStart), S_OK);
    // The window is also cut to end behind the match, which leaves just the two bytes at 100.
    EXPECT_EQ(reader->Find("AB", kAll, 1024, 10, nullptr, 0, 1), S_OK);
    EXPECT_EQ(reader->GetWindowOffset(), 100);
    EXPECT_EQ(WindowText(reader.Get()), "AB");

    // Far beyond the end: no giant window, the end of the file is met.
    reader = OpenOn(bytes);
    // Adding a pattern or step length to such a start would overflow 64 bits, so the start has to
    // be bounded by the file first.
    EXPECT_EQ(reader->Find("AB", kAll, kAll, INT64_MAX, nullptr, 0, 1), TRIMORA_S_END_OF_FILE);
    EXPECT_EQ(reader->FindNested(0, "AB", kAll, 1024, kOriginStart, INT64_MAX - 5, nullptr, 0, 1),
              TRIMORA_S_END_OF_FILE);
    EXPECT_EQ(reader->GetWindowLength(), 1000u);

    // More than one step past the window start with a small step set.
    reader = OpenOn(bytes);
    reader->SetWindowStep(16);
    // Starting at 200 passes over the match at 100. The one at 300 ends at 302, and the window
    // still reaches back to 0.
    EXPECT_EQ(reader->Find("AB", kAll, 4096, 200, nullptr, 0, 1), S_OK);
    EXPECT_EQ(reader->GetWindowOffset(), 0);
    EXPECT_EQ(WindowText(reader.Get()), bytes.substr(0, 302));
}

// The whole-file limit of a file of more than 4 GiB must not wrap to its size modulo 4 GiB.
TEST_F(AttachedDocumentTest, WholeFileLimitOfAHugeFile)
{
    const std::string native = P("huge.bin");
    plat::UniqueFd fd(::open(native.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    // Modulo 4 GiB this size is 4096. The marker is written at 5000, so a limit that wrapped would
    // stop before it.
    const off_t size = (off_t{1} << 32) + 4096;
    // ftruncate extends the file by a hole that reads as zeros and, where the file system supports
    // it, takes no room on the disk.
    const bool made = ::ftruncate(fd.get(), size) == 0 && ::pwrite(fd.get(), "%%EOF", 5, 5000) == 5;
    struct stat st {};
    ::fstat(fd.get(), &st);
    fd.reset();
    // st_blocks counts units of 512 bytes. More than 1 MiB in use means that the hole was really
    // allocated, and the test is skipped.
    if (!made || st.st_blocks * 512 > (1 << 20))
        GTEST_SKIP() << "no sparse files here";

    auto reader = NewReader();
    ASSERT_EQ(reader->Open(W("huge.bin").c_str(), false), S_OK);
    EXPECT_EQ(reader->GetFileSize(), size);
    EXPECT_EQ(reader->Find("%%EOF", kAll, kAll, kNoSearchStart, nullptr, 0, 1), S_OK);
    EXPECT_EQ(reader->GetWindowLength(), 5005u);

    // The start lies beyond 32 bits, so offsets from the end must be computed in 64 bits; the
    // bytes come from the hole.
    EXPECT_EQ(reader->LoadWindow(-10, 10, kOriginEnd), S_OK);
    EXPECT_EQ(reader->GetWindowOffset(), size - 10);
    EXPECT_EQ(WindowText(reader.Get()), std::string(10, '\0'));
}

TEST_F(AttachedDocumentTest, MoveWindowStart)
{
    const std::string bytes = Filler(400);
    struct Case {
        INT64 delta;
        bool flag;
        INT64 wantStart;
        UINT wantLength;
    };
    // The window runs from 100 to 150 and its end stays where it is while the start moves: -20
    // gives 80 and a length of 70, 30 gives 130 and 20. Moves before the file stop at 0. INT64_MIN
    // has no positive counterpart in 64 bits, so it must not be negated on the way.
    const Case cases[] = {
        {-20, false, 80, 70},       {-20, true, 80, 70},  // the flag changes nothing
        {30, false, 130, 20},       {-1000, false, 0, 150}, {80, false, 180, 0},  // past the old end: an empty window
        {INT64_MIN, false, 0, 150},
    };
    for (const Case& c : cases) {
        auto reader = OpenOn(bytes);
        ASSERT_EQ(reader->LoadWindow(100, 50, kOriginStart), S_OK);
        EXPECT_EQ(reader->MoveWindowStart(c.delta, c.flag), S_OK) << c.delta;
        EXPECT_EQ(reader->GetWindowLength(), c.wantLength) << c.delta;
        // An empty window has no offset worth checking, so the 180 of that case is not compared.
        if (c.wantLength != 0) {
            EXPECT_EQ(reader->GetWindowOffset(), c.wantStart) << c.delta;
            EXPECT_EQ(WindowText(reader.Get()), bytes.substr(static_cast<size_t>(c.wantStart), c.wantLength))
                << c.delta;
        }
    }
}

TEST_F(AttachedDocumentTest, DetachAndReleaseWindow)
{
    const std::string bytes = Filler(400);
    auto reader = OpenOn(bytes);
    EXPECT_EQ(reader->DetachWindow(nullptr), E_INVALIDARG);
    ComPtr<IMemoryPartData> out;
    // Nothing has been loaded, so there is no buffer to hand over, and the out pointer stays null.
    EXPECT_EQ(reader->DetachWindow(out.Put()), E_FAIL);
    EXPECT_FALSE(out);

    ASSERT_EQ(reader->LoadWindow(100, 50, kOriginStart), S_OK);
    IMemoryPartData* buffer = reader->GetWindow();
    ASSERT_EQ(reader->DetachWindow(out.Put()), S_OK);
    EXPECT_EQ(out.Get(), buffer);
    // The reader passes its own reference on instead of adding one, so the caller is now the only
    // owner and the same buffer moves without a copy.
    EXPECT_EQ(out->GetRefCount(), 1u);
    EXPECT_EQ(PartText(out.Get()), bytes.substr(100, 50));
    EXPECT_EQ(reader->GetWindow(), nullptr);
    EXPECT_EQ(reader->GetWindowData(), nullptr);
    EXPECT_EQ(reader->GetWindowOffset(), 0);
    EXPECT_EQ(reader->GetWindowLength(), 0u);
    // Giving the bytes away does not move the file position, so a load relative to it would go on
    // from 150.
    EXPECT_EQ(reader->GetPosition(), 150);

    ASSERT_EQ(reader->LoadWindow(200, 50, kOriginStart), S_OK);
    buffer = reader->GetWindow();
    EXPECT_EQ(reader->ReleaseWindow(false), S_OK);
    EXPECT_EQ(reader->GetWindow(), buffer);  // kept for reuse with an empty window
    EXPECT_EQ(reader->GetWindowLength(), 0u);
    EXPECT_EQ(reader->GetWindowData(), nullptr);
    EXPECT_EQ(reader->GetPosition(), 250);
    // The buffer is still there, but its bytes no longer count as valid, so a later load of this
    // range has to read the file.
    EXPECT_FALSE(reader->IsInWindow(200, 1));
    // With true the kept buffer is given up as well; this also works when the window is already
    // empty.
    EXPECT_EQ(reader->ReleaseWindow(true), S_OK);
    EXPECT_EQ(reader->GetWindow(), nullptr);
    EXPECT_EQ(reader->GetPosition(), 250);
}
