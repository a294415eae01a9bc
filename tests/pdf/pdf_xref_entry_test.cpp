/*
 * Tests the cross-reference entries of a PDF and the list that holds them: comparison, classic
 * lines read and written, look-ups, merging, sorting, number runs and selection by references.
 * Small helpers build entries through their setters, and the EntryList fixture gives each test a
 * fresh list, whose Add() returns a raw pointer that serves as the entry's identity. Many list
 * tests change an entry or the list order and then look up again, because the answers must follow
 * both. Free entries stay in the list and can block older ones in a merge, yet look-ups by number
 * or position skip them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/pdf_part.h"

namespace {

// The flags for merging sections, newest first: an entry equal to a stored one is refused, so
// whatever went in first wins. The number key covers the generation too, so 2/0 and 2/1 are
// different entries and both go in.
constexpr DWORD kMergeFlags = COLLECTION_INSERT_NO_DUPLICATE | COLLECTION_FIND_COMPARE | PDF_XREF_COMPARE_NUMBER;

// Entries built with the defaults all share position 100, so a test that looks up by position has
// to pass its own.
ComPtr<IPdfXRefEntry> Entry(int32_t number, int32_t generation = 0, INT64 position = 100, bool inUse = true)
{
    ComPtr<IPdfXRefEntry> e = NewPdfXRefEntry();
    e->SetObjectNumber(number);
    e->SetGeneration(generation);
    e->SetPosition(position);
    e->SetInUse(inUse);
    return e;
}

// The object number is fixed at 1, so packed entries tie with Entry(1) when sorted by number.
// Setting a stream number is what makes the entry packed; a plain entry keeps -1 there.
ComPtr<IPdfXRefEntry> Packed(int32_t streamNumber, int32_t streamIndex, INT64 position)
{
    ComPtr<IPdfXRefEntry> e = Entry(1, 0, position);
    e->SetStreamNumber(streamNumber);
    e->SetStreamIndex(streamIndex);
    return e;
}

struct EntryList : testing::Test {
    ComPtr<IPdfXRefEntryCollection> list = NewPdfXRefEntryCollection();
    // The cast holds only while NewPdfXRefEntryCollection() creates this class. Tests go through
    // it for RemoveAt, SetCount and SetAt.
    CPdfXRefEntryCollection& impl() { return *static_cast<CPdfXRefEntryCollection*>(list.Get()); }

    // The parameter's own reference ends with the call, so the returned pointer stays valid only
    // while the list, or another holder, keeps the entry. An index of -1 appends.
    IPdfXRefEntry* Add(ComPtr<IPdfXRefEntry> e, int32_t index = -1)
    {
        list->InsertEntry(e.Get(), index, 0, nullptr);
        return e.Get();
    }
    // Copies the slots as they are, null ones included, so that order and identity can be compared
    // in one check.
    std::vector<IPdfXRefEntry*> Items()
    {
        std::vector<IPdfXRefEntry*> out;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            out.push_back(list->GetItem(i));
        return out;
    }
    // Reads through every item, so the list must hold no null slots here.
    std::vector<std::pair<int, int>> NumbersAndGenerations()
    {
        std::vector<std::pair<int, int>> out;
        for (IPdfXRefEntry* e : Items())
            out.emplace_back(e->GetObjectNumber(), e->GetGeneration());
        return out;
    }
};

// ---- the entry ----

TEST(XRefEntry, BlankAndRangeEntriesHoldTheirDefaults)
{
    // In a blank entry -1 marks what is not known yet, while the generation is 0 and the entry
    // counts as in use.
    ComPtr<IPdfXRefEntry> blank = NewPdfXRefEntry();
    EXPECT_EQ(blank->GetOffset(), -1);
    EXPECT_EQ(blank->GetPosition(), -1);
    EXPECT_EQ(blank->GetSize(), 0);
    EXPECT_EQ(blank->GetIndex(), -1);
    EXPECT_EQ(blank->GetObjectNumber(), -1);
    EXPECT_EQ(blank->GetGeneration(), 0);
    EXPECT_EQ(blank->GetStreamNumber(), -1);
    EXPECT_EQ(blank->GetStreamIndex(), -1);
    EXPECT_TRUE(blank->IsInUse());
    EXPECT_FALSE(blank->IsSectionEntry());

    // The offset lies above 32 bits and must come back uncut. It also serves as the position, and
    // the object number stays -1 because a section entry stands for a range of the file, not for
    // one object.
    ComPtr<IPdfXRefEntry> section = NewPdfXRefEntry(5000000000, 1234, true);
    EXPECT_EQ(section->GetOffset(), 5000000000);
    EXPECT_EQ(section->GetPosition(), 5000000000);
    EXPECT_EQ(section->GetSize(), 1234);
    EXPECT_TRUE(section->IsSectionEntry());
    EXPECT_EQ(section->GetObjectNumber(), -1);
}

TEST(XRefEntry, QueryInterfaceHandsOutTheComparisonSideAsSecondSubObject)
{
    ComPtr<IPdfXRefEntry> e = NewPdfXRefEntry();
    ComPtr<IUnknown> unknown;
    ComPtr<IPdfXRefEntry> same;
    ComPtr<ICompareObject> comparer;
    ASSERT_EQ(e->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    ASSERT_EQ(e->QueryInterface(IID_IPdfXRefEntry, same.PutVoid()), S_OK);
    ASSERT_EQ(e->QueryInterface(IID_ICompareObject, comparer.PutVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(e.Get()));
    EXPECT_EQ(same.Get(), e.Get());
    EXPECT_NE(static_cast<void*>(comparer.Get()), static_cast<void*>(e.Get()));

    // The pointer value 1 acts as a marker that is never dereferenced. It survives the refused
    // request, so callers must go by the result and not by the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(e->QueryInterface(IID_IPdfXRefEntryCollection, &other), E_NOTIMPL);
    EXPECT_EQ(other, reinterpret_cast<void*>(1));  // left as it was

    // Both sides count on one reference count.
    unknown.Reset();
    same.Reset();
    // After the two resets only e and comparer hold references, which makes 2. AddRef through the
    // second side therefore gives 3, and Release goes back to 2.
    EXPECT_EQ(comparer->AddRef(), 3u);
    EXPECT_EQ(comparer->Release(), 2u);
}

// Holds functions instead of entries, so each case builds a fresh pair when it runs.
struct CompareCase {
    const char* name;
    ComPtr<IPdfXRefEntry> (*a)();
    ComPtr<IPdfXRefEntry> (*b)();
    DWORD flags;
    int32_t expected;
};

TEST(XRefEntry, CompareTestsTheSelectedKeysInOrder)
{
    // The cases show the bits in use: 1 selects the index, 2 number and generation, 4 the
    // location. Lower bits are tested first, so with flags 3 index 1 sorts before index 2 although
    // the numbers are 9 and 1. By location, unpacked entries come before packed ones; packed ones
    // go by stream index, then position, and their stream numbers 9 and 4 play no part. An unknown
    // position of -1 sorts after every known one.
    const CompareCase cases[] = {
        {"flags 0 match", [] { return Entry(1, 0, 10); }, [] { return Entry(9, 3, 99); }, 0, 0},
        {"number", [] { return Entry(1); }, [] { return Entry(2); }, 2, -1},
        {"generation after number", [] { return Entry(2, 1); }, [] { return Entry(2, 0); }, 2, 1},
        {"number equal", [] { return Entry(2, 1, 5); }, [] { return Entry(2, 1, 9); }, 2, 0},
        {"index first",
         [] {
             auto e = Entry(9);
             e->SetIndex(1);
             return e;
         },
         [] {
             auto e = Entry(1);
             e->SetIndex(2);
             return e;
         },
         3, -1},
        {"packed after unpacked whatever the position", [] { return Packed(4, 0, 1); }, [] { return Entry(1, 0, 99); },
         4, 1},
        {"unpacked before packed", [] { return Entry(1, 0, 99); }, [] { return Packed(4, 0, 1); }, 4, -1},
        {"packed by stream index", [] { return Packed(9, 1, 1); }, [] { return Packed(4, 2, 1); }, 4, -1},
        {"equal stream indexes compare by position", [] { return Packed(9, 1, 50); }, [] { return Packed(4, 1, 20); },
         4, 1},
        {"unknown position sorts last", [] { return Entry(1, 0, -1); }, [] { return Entry(1, 0, 5000000000); }, 4, 1},
        {"position above 4 GiB", [] { return Entry(1, 0, 0x100000000); }, [] { return Entry(1, 0, 0xFFFFFFFF); }, 4, 1},
    };
    for (const CompareCase& c : cases) {
        ComPtr<IPdfXRefEntry> a = c.a(), b = c.b();
        EXPECT_EQ(a->Compare(b.Get(), c.flags), c.expected) << c.name;
        // Swapping the sides must give exactly the negated result. Sorting relies on this, and it
        // also pins the results to -1, 0 and 1.
        EXPECT_EQ(b->Compare(a.Get(), c.flags), -c.expected) << c.name;

        ComPtr<ICompareObject> side;
        // The comparison side is a different sub-object, so the call has to find its way back to
        // the same entry and give the same answer.
        ASSERT_EQ(a->QueryInterface(IID_ICompareObject, side.PutVoid()), S_OK);
        EXPECT_EQ(side->Compare(b.Get(), c.flags), c.expected) << c.name << " through ICompareObject";
    }
}

TEST(XRefEntry, CompareThroughTheComparisonSideWithAnObjectThatIsNoEntry)
{
    ComPtr<IPdfXRefEntry> e = Entry(1);
    ComPtr<ICompareObject> side;
    ASSERT_EQ(e->QueryInterface(IID_ICompareObject, side.PutVoid()), S_OK);
    ComPtr<IPdfXRefEntryCollection> notAnEntry = NewPdfXRefEntryCollection();
    // With flags 0 two entries would match, so the -1 comes from the other object not being an
    // entry. A null object is answered the same way.
    EXPECT_EQ(side->Compare(notAnEntry.Get(), 0), -1);
    EXPECT_EQ(side->Compare(nullptr, 0), -1);
    // The other entry's comparison side is accepted as well.
    ComPtr<IPdfXRefEntry> other = Entry(1);
    ComPtr<ICompareObject> otherSide;
    ASSERT_EQ(other->QueryInterface(IID_ICompareObject, otherSide.PutVoid()), S_OK);
    EXPECT_EQ(side->Compare(otherSide.Get(), 2), 0);
}

// ---- classic entry lines ----

struct LineCase {
    std::string_view line;
    INT64 offset;
    int32_t generation;
    bool inUse;
};

TEST(XRefEntryLine, ReadsOffsetGenerationAndLetter)
{
    // The letter decides the state: "n" is in use and another letter such as "x" counts as free.
    // Leading blanks, a missing space before the letter and text after it are accepted. Offsets
    // are read as 64-bit numbers, so values past 2 GiB and 4 GiB come back whole.
    const LineCase cases[] = {
        {"0000000000 65535 f\r\n", 0, 65535, false},
        {"0000000017 00000 n\r\n", 17, 0, true},
        {"0000000017 00000 n \n", 17, 0, true},
        {"0000000017 00000 n \r", 17, 0, true},
        {"0000000017 00003 n", 17, 3, true},
        {"  17 3 n trailing text", 17, 3, true},
        {"0000000017 00000 x\r\n", 17, 0, false},
        {"0000000017 00000n\r\n", 17, 0, true},
        {"0000000000 00000 n\r\n", 0, 0, false},  // in use at offset 0: free
        {"2147483647 00000 n\r\n", 2147483647, 0, true},
        {"2147483648 00000 n\r\n", 2147483648, 0, true},  // past 2 GiB
        {"4294967296 00000 n\r\n", 4294967296, 0, true},  // 4 GiB
        {"9999999999 00000 n\r\n", 9999999999, 0, true},
        {"123456789012 00001 n\r\n", 123456789012, 1, true},
    };
    for (const LineCase& c : cases) {
        const std::string bytes(c.line);
        ComPtr<IPdfXRefEntry> e;
        ASSERT_EQ(PdfReadClassicXRefLine(bytes.data(), bytes.data() + bytes.size(), e), S_OK) << c.line;
        EXPECT_EQ(e->GetOffset(), c.offset) << c.line;
        EXPECT_EQ(e->GetPosition(), c.offset) << c.line;
        EXPECT_EQ(e->GetGeneration(), c.generation) << c.line;
        EXPECT_EQ(e->IsInUse(), c.inUse) << c.line;
        // A classic line does not carry the object number, so the reader leaves it at -1 and the
        // caller must set it.
        EXPECT_EQ(e->GetObjectNumber(), -1) << c.line;
    }
}

TEST(XRefEntryLine, RejectsLinesThatDoNotRead)
{
    // Both numbers and the letter have to stand on one line. Signs are refused even where the
    // number would fit, as are offsets above INT64_MAX and a generation of 2147483648, one more
    // than 32 signed bits can hold.
    const std::string_view bad[] = {
        "",
        "\r\n",
        "trailer",
        "0000000017",
        "0000000017 \r\n",
        "0000000017 n\r\n",
        "0000000017 00000\r\n",
        "0000000017 00000 \r\n0000000018 00000 n\r\n",  // the letter must be on the same line
        "-000000017 00000 n\r\n",
        "+000000017 00000 n\r\n",
        "0000000017 -0001 n\r\n",
        "00000x0017 00000 n\r\n",
        "99999999999999999999 00000 n\r\n",  // beyond 64 bits
        "9223372036854775808 00000 n\r\n",  // beyond INT64_MAX
        "0000000017 2147483648 n\r\n",
    };
    for (std::string_view line : bad) {
        const std::string bytes(line);
        // The pointer starts out filled, so the check after the call proves that a failed read
        // clears it and leaves no stale entry behind.
        ComPtr<IPdfXRefEntry> e = NewPdfXRefEntry();
        EXPECT_EQ(PdfReadClassicXRefLine(bytes.data(), bytes.data() + bytes.size(), e), TRIMORA_E_UNKNOWN_FORMAT)
            << line;
        EXPECT_FALSE(e) << line;
    }
}

TEST(XRefEntryLine, ReadingStopsAtTheRangeEnd)
{
    // The letter is at index 17, behind ten digits, a space, five digits and another space. A
    // range of 17 bytes thus ends right before it, although the "n" is still there in memory.
    const std::string bytes = "0000000017 00000 n";
    ComPtr<IPdfXRefEntry> e;
    // Cut before the letter: nothing beyond the end is read.
    EXPECT_EQ(PdfReadClassicXRefLine(bytes.data(), bytes.data() + 17, e), TRIMORA_E_UNKNOWN_FORMAT);
    EXPECT_EQ(PdfReadClassicXRefLine(nullptr, nullptr, e), TRIMORA_E_UNKNOWN_FORMAT);
}

TEST(XRefEntryLine, WrittenLinesAreTwentyBytesEndingInCrLfAndReadBack)
{
    char buffer[48];
    ComPtr<IPdfXRefEntry> inUse = Entry(3, 2, 4294967296);
    EXPECT_EQ(PdfFormatClassicXRefLine(inUse.Get(), buffer), "4294967296 00002 n\r\n");
    ComPtr<IPdfXRefEntry> free = Entry(0, 65535, 0, false);
    const std::string_view line = PdfFormatClassicXRefLine(free.Get(), buffer);
    EXPECT_EQ(line, "0000000000 65535 f\r\n");
    // Ten digits, a space, five digits, a space, the letter and CR LF make 20 bytes. Readers can
    // step through a classic table by this fixed width, so a changed format would break them.
    EXPECT_EQ(line.size(), 20u);

    ComPtr<IPdfXRefEntry> back;
    ASSERT_EQ(PdfReadClassicXRefLine(line.data(), line.data() + line.size(), back), S_OK);
    EXPECT_EQ(back->GetGeneration(), 65535);
    EXPECT_FALSE(back->IsInUse());
}

// ---- the list ----

TEST_F(EntryList, FindEntryTakesTheFirstInUseEntryAndNeverAFreeOne)
{
    Add(Entry(7, 0, 10, false));
    IPdfXRefEntry* seven1 = Add(Entry(7, 1, 20));
    IPdfXRefEntry* seven0 = Add(Entry(7, 0, 30));
    Add(Entry(8, 0, 40, false));

    // A generation of -1 accepts any generation. The free 7/0 comes first in the list but is
    // passed over, so the answer is 7/1, the first entry in use.
    EXPECT_EQ(list->FindEntry(7, -1), seven1);
    EXPECT_EQ(list->FindEntry(7, 0), seven0);
    EXPECT_EQ(list->FindEntry(7, 1), seven1);
    EXPECT_EQ(list->FindEntry(8, -1), nullptr);
    EXPECT_EQ(list->FindEntry(8, 0), nullptr);
    EXPECT_EQ(list->FindEntry(9, -1), nullptr);
}

TEST_F(EntryList, FindByPositionIgnoresFreeEntries)
{
    Add(Entry(1, 0, 500, false));
    IPdfXRefEntry* second = Add(Entry(2, 0, 500));
    Add(Entry(3, 0, 500));
    // Three entries share position 500. The first is free, so the second one wins by list order.
    EXPECT_EQ(list->FindByPosition(500), second);
    EXPECT_EQ(list->FindByPosition(501), nullptr);
    IPdfXRefEntry* big = Add(Entry(4, 0, 6000000000));
    EXPECT_EQ(list->FindByPosition(6000000000), big);
}

TEST_F(EntryList, FindByReferenceReadsNumberAndGeneration)
{
    IPdfXRefEntry* twelve = Add(Entry(12, 0));
    IPdfXRefEntry* twelve2 = Add(Entry(12, 2));
    EXPECT_EQ(list->FindByReference("12 0 R", -1), twelve);
    EXPECT_EQ(list->FindByReference(" 12 2 R /Next", -1), twelve2);
    EXPECT_EQ(list->FindByReference("12 2 R", 4), nullptr);  // the length cuts the "R" off
    // Each of these lacks a part, has a sign or starts with something else, except "12 1 R": it is
    // well formed, but the list has no entry 12 of generation 1.
    const char* notReferences[] = {"/Name", "12 0", "12 R", "(12 0 R)", "", "-12 0 R", "12 1 R"};
    for (const char* text : notReferences)
        EXPECT_EQ(list->FindByReference(text, -1), nullptr) << text;
    EXPECT_EQ(list->FindByReference(nullptr, -1), nullptr);
}

TEST_F(EntryList, RemoveEntry)
{
    Add(Entry(1));
    Add(Entry(2, 0, 100, false));
    Add(Entry(3));
    EXPECT_EQ(list->RemoveEntry(9, -1), S_FALSE);
    EXPECT_EQ(list->RemoveEntry(2, 0), S_FALSE);  // free entries are not found
    EXPECT_EQ(list->GetCount(), 3);
    // The removal must also update the number look-up, which is checked below along with the
    // remaining order.
    EXPECT_EQ(list->RemoveEntry(3, -1), S_OK);
    EXPECT_EQ(NumbersAndGenerations(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    EXPECT_EQ(list->FindEntry(3, -1), nullptr);
}

TEST_F(EntryList, SortByNumberAndRemoveFreeEntriesAnswerTheirFixedResults)
{
    EXPECT_EQ(list->SortByNumber(), S_FALSE);
    EXPECT_EQ(list->RemoveFreeEntries(), S_FALSE);
    Add(Entry(2));
    Add(Entry(1, 0, 10, false));
    Add(Entry(0, 65535, 0, false));
    EXPECT_EQ(list->SortByNumber(), S_OK);
    EXPECT_EQ(NumbersAndGenerations(), (std::vector<std::pair<int, int>>{{0, 65535}, {1, 0}, {2, 0}}));
    // The result is S_FALSE although two free entries were just removed, the same as for the empty
    // list above. Callers cannot learn from it whether something went; they have to compare
    // counts.
    EXPECT_EQ(list->RemoveFreeEntries(), S_FALSE);
    EXPECT_EQ(NumbersAndGenerations(), (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(EntryList, RemoveDuplicatesKeepsTheHighestGenerationOfEachNumber)
{
    Add(Entry(6));
    Add(Entry(5, 1));
    Add(Entry(5, 0));
    // Besides dropping 5/0 in favour of 5/1, the call leaves the list sorted by number, so 6 moves
    // behind 5.
    EXPECT_EQ(list->RemoveDuplicates(true, 7), S_OK);
    EXPECT_EQ(NumbersAndGenerations(), (std::vector<std::pair<int, int>>{{5, 1}, {6, 0}}));
    EXPECT_EQ(list->FindEntry(5, 0), nullptr);
    EXPECT_NE(list->FindEntry(5, 1), nullptr);
}

// A newer free entry is kept and wins over an older in-use entry of the same number and
// generation when sections are merged newest first, so a deleted object stays deleted.
TEST_F(EntryList, FreeEntriesAreKeptAndWinTheMerge)
{
    ComPtr<IPdfXRefEntry> deleted;
    const std::string newer = "0000000000 00000 f\r\n";
    ASSERT_EQ(PdfReadClassicXRefLine(newer.data(), newer.data() + newer.size(), deleted), S_OK);
    // Without this the entry would keep number -1 and would not match the older entry 5/0 in the
    // merge.
    deleted->SetObjectNumber(5);
    ComPtr<IPdfXRefEntry> old = Entry(5, 0, 900);

    EXPECT_EQ(list->InsertEntry(deleted.Get(), -1, kMergeFlags, nullptr), 0);
    int32_t at = 7;
    // A refused insert returns -1 and reports through the last argument the index of the entry
    // that stands in the way, here 0.
    EXPECT_EQ(list->InsertEntry(old.Get(), -1, kMergeFlags, &at), -1);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->FindEntry(5, -1), nullptr);
    EXPECT_EQ(list->FindByPosition(900), nullptr);
}

TEST_F(EntryList, InsertWithDuplicateCheckAndReplace)
{
    Add(Entry(1));
    IPdfXRefEntry* two = Add(Entry(2));
    Add(Entry(3));
    ComPtr<IPdfXRefEntry> again = Entry(2, 0, 777);
    int32_t at = -1;
    EXPECT_EQ(list->InsertEntry(again.Get(), -1, kMergeFlags, &at), -1);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(list->GetItem(1), two);
    // Without the compare flag, only the very same pointer counts as a duplicate.
    EXPECT_EQ(list->InsertEntry(two, -1, COLLECTION_INSERT_NO_DUPLICATE, &at), -1);  // by identity

    // The replaced entry is taken out of slot 1 and the new one goes to the end, as index -1 asks.
    // The list is then 1, 3, 2, which is why the result is 2 while the reported old index is 1.
    EXPECT_EQ(list->InsertEntry(again.Get(), -1, kMergeFlags | COLLECTION_INSERT_REPLACE, &at), 2);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(list->GetItem(2), again.Get());
    EXPECT_EQ(list->FindEntry(2, 0), again.Get());
    EXPECT_EQ(list->FindByPosition(777), again.Get());

    // A different generation is no duplicate.
    ComPtr<IPdfXRefEntry> twoNext = Entry(2, 1);
    // Inserted at the front, 2/1 comes before 2/0 and so becomes the answer when any generation
    // will do.
    EXPECT_EQ(list->InsertEntry(twoNext.Get(), 0, kMergeFlags, nullptr), 0);
    EXPECT_EQ(list->FindEntry(2, -1), twoNext.Get());
}

TEST_F(EntryList, FindWithoutCompareMatchesOnlyTheSamePointer)
{
    Add(Entry(4));
    IPdfXRefEntry* stored = Add(Entry(5));
    ComPtr<IPdfXRefEntry> equal = Entry(5);
    EXPECT_EQ(list->Find(equal.Get(), 0), -1);
    EXPECT_EQ(list->Find(equal.Get(), COLLECTION_FIND_COMPARE | PDF_XREF_COMPARE_NUMBER), 1);
    EXPECT_EQ(list->Find(stored, 0), 1);
    // With no key selected every entry compares equal: the first one matches.
    EXPECT_EQ(list->Find(equal.Get(), COLLECTION_FIND_COMPARE), 0);
    // Keys beyond number and generation are checked too.
    equal->SetPosition(5555);
    // Number and generation still match, but position 5555 differs from the stored 100. Setting it
    // back to 100 below makes the entries equal again.
    EXPECT_EQ(list->Find(equal.Get(), COLLECTION_FIND_COMPARE | PDF_XREF_COMPARE_NUMBER | PDF_XREF_COMPARE_LOCATION),
              -1);
    equal->SetPosition(100);
    EXPECT_EQ(list->Find(equal.Get(), COLLECTION_FIND_COMPARE | PDF_XREF_COMPARE_NUMBER | PDF_XREF_COMPARE_LOCATION),
              1);
}

// Look-ups follow the list order through inserts in the middle, removals, sorting and
// changes made through the entries themselves.
TEST_F(EntryList, LookUpsFollowListOrderAndEntryChanges)
{
    // Three entries with the same number and position end up as early, middle, late. The look-ups
    // must answer by this list order and not by the order of insertion.
    IPdfXRefEntry* late = Add(Entry(9, 0, 300));
    IPdfXRefEntry* early = Add(Entry(9, 0, 300), 0);
    EXPECT_EQ(list->FindEntry(9, 0), early);
    EXPECT_EQ(list->FindByPosition(300), early);
    IPdfXRefEntry* middle = Add(Entry(9, 0, 300), 1);
    EXPECT_EQ(list->FindEntry(9, 0), early);

    // From here on the entries are changed directly, without a call to the list. Each setter that
    // touches a look-up key must be seen by the next look-up: early leaves position 300, so middle
    // becomes the first match there.
    early->SetPosition(301);
    EXPECT_EQ(list->FindByPosition(300), middle);
    EXPECT_EQ(list->FindByPosition(301), early);
    middle->SetInUse(false);
    EXPECT_EQ(list->FindEntry(9, -1), early);
    EXPECT_EQ(list->FindByPosition(300), late);
    early->SetObjectNumber(10);
    EXPECT_EQ(list->FindEntry(9, -1), late);
    EXPECT_EQ(list->FindEntry(10, 0), early);
    early->SetGeneration(4);
    EXPECT_EQ(list->FindEntry(10, 0), nullptr);
    EXPECT_EQ(list->FindEntry(10, 4), early);
    middle->SetInUse(true);
    EXPECT_EQ(list->FindEntry(9, -1), middle);

    // Middle and late tie on number 9 and position 300 and keep their order; early now has number
    // 10 and goes last.
    list->Sort(PDF_XREF_COMPARE_NUMBER | PDF_XREF_COMPARE_LOCATION);
    EXPECT_EQ(Items(), (std::vector<IPdfXRefEntry*>{middle, late, early}));
    EXPECT_EQ(list->FindEntry(9, 0), middle);
    EXPECT_TRUE(impl().RemoveAt(0));
    EXPECT_EQ(list->FindEntry(9, 0), late);
    // Late is at index 0 by now, so the 1 returned is not its index. The list gives up its
    // reference here, so late may only be compared after this and not dereferenced.
    EXPECT_EQ(list->Remove(late, 0), 1);
    EXPECT_EQ(list->FindEntry(9, 0), nullptr);
    EXPECT_EQ(list->FindByPosition(300), nullptr);
}

TEST_F(EntryList, AnEntryInTwoListsIsFollowedInBoth)
{
    ComPtr<IPdfXRefEntryCollection> other = NewPdfXRefEntryCollection();
    IPdfXRefEntry* shared = Add(Entry(3, 0, 30));
    // The temporary entry is gone after this statement, so the list has to hold a reference of its
    // own.
    other->InsertEntry(Entry(1).Get(), -1, 0, nullptr);
    other->InsertEntry(shared, -1, 0, nullptr);
    EXPECT_EQ(list->FindByPosition(30), shared);
    EXPECT_EQ(other->FindByPosition(30), shared);
    shared->SetPosition(31);
    EXPECT_EQ(list->FindByPosition(31), shared);
    EXPECT_EQ(other->FindByPosition(31), shared);
    // After this, a setter on the shared entry must no longer reach the list that is gone, but
    // must still update the one that remains.
    other.Reset();  // the other list goes away first; the entry lives on here
    shared->SetPosition(32);
    EXPECT_EQ(list->FindByPosition(32), shared);
}

TEST_F(EntryList, SortIsStableAndLeavesNullEntriesInPlace)
{
    IPdfXRefEntry* packed = Add(Packed(40, 0, 1));
    IPdfXRefEntry* b1 = Add(Entry(1, 0, 200));
    IPdfXRefEntry* a = Add(Entry(2, 0, 100));
    IPdfXRefEntry* b2 = Add(Entry(3, 0, 200));
    // With no key selected all entries compare equal, and a stable sort then changes nothing.
    list->Sort(0);
    EXPECT_EQ(Items(), (std::vector<IPdfXRefEntry*>{packed, b1, a, b2}));
    // Packed goes last in spite of its position 1, and b1 stays ahead of b2 because both are at
    // 200.
    list->Sort(PDF_XREF_COMPARE_LOCATION);
    EXPECT_EQ(Items(), (std::vector<IPdfXRefEntry*>{a, b1, b2, packed}));

    // Growing the count adds null slots 4 and 5, and the next line puts b1 into the list a second
    // time. Packed has number 1 as well, so the sort by number yields b1, packed, b1 in their
    // previous order, and the null stays in slot 5.
    impl().SetCount(6);
    impl().SetAt(4, b1);
    list->Sort(PDF_XREF_COMPARE_NUMBER);
    EXPECT_EQ(Items(), (std::vector<IPdfXRefEntry*>{b1, packed, b1, a, b2, nullptr}));
    EXPECT_EQ(list->FindEntry(3, 0), b2);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(EntryList, HasUnpackedEntries)
{
    EXPECT_FALSE(list->HasUnpackedEntries());
    // A packed entry alone does not count, even with its position unknown.
    Add(Packed(4, 0, -1));
    EXPECT_FALSE(list->HasUnpackedEntries());
    Add(Entry(2));
    EXPECT_TRUE(list->HasUnpackedEntries());
}

// An entry of another class: the list cannot index it and walks instead, with the same
// results.
class ForeignEntry final : public CUnknownT<IPdfXRefEntry> {
public:
    ForeignEntry(int32_t number, INT64 position) : m_number(number), m_position(position) {}
    // Ignores the flags and goes by number alone, and the setters other than those for number and
    // position do nothing. The class fits tests that need no more than these two keys.
    int32_t Compare(IPdfXRefEntry* other, DWORD) override
    {
        return m_number < other->GetObjectNumber() ? -1 : m_number > other->GetObjectNumber();
    }
    int32_t GetIndex() override { return -1; }
    void SetIndex(int32_t) override {}
    int32_t GetObjectNumber() override { return m_number; }
    void SetObjectNumber(int32_t n) override { m_number = n; }
    INT64 GetOffset() override { return m_position; }
    void SetOffset(INT64) override {}
    INT64 GetPosition() override { return m_position; }
    void SetPosition(INT64 p) override { m_position = p; }
    INT64 GetSize() override { return 0; }
    void SetSize(INT64) override {}
    int32_t GetGeneration() override { return 0; }
    void SetGeneration(int32_t) override {}
    bool IsInUse() override { return true; }
    void SetInUse(bool) override {}
    bool IsSectionEntry() override { return false; }
    int32_t GetStreamNumber() override { return -1; }
    void SetStreamNumber(int32_t) override {}
    int32_t GetStreamIndex() override { return -1; }
    void SetStreamIndex(int32_t) override {}

private:
    int32_t m_number;
    INT64 m_position;
};

TEST_F(EntryList, EntriesOfAnotherClassAreFoundByWalking)
{
    IPdfXRefEntry* own = Add(Entry(1, 0, 10));
    auto foreign = ComPtr<IPdfXRefEntry>::Adopt(NewObject<ForeignEntry>(2, 20));
    Add(foreign);
    EXPECT_EQ(list->FindEntry(2, 0), foreign.Get());
    // The list gets no word of this change, so the next look-up succeeds only if it asks the entry
    // itself. A cached position would still say 20.
    foreign->SetPosition(21);
    EXPECT_EQ(list->FindByPosition(21), foreign.Get());
    EXPECT_EQ(list->FindByPosition(10), own);
    EXPECT_EQ(list->Find(own, 0), 0);
    EXPECT_EQ(list->Remove(foreign.Get(), 0), 1);
    // With the foreign entry removed, changes to the list's own kind of entry must still be
    // followed.
    own->SetPosition(11);
    EXPECT_EQ(list->FindByPosition(11), own);
}

// A repeated or lower number starts a new run instead of lengthening the current one, so no
// record is mapped to the wrong object.
TEST_F(EntryList, NumberRunsStartAfresh)
{
    struct RunCase {
        std::vector<int32_t> numbers;
        std::vector<std::pair<int32_t, int32_t>> runs;
    };
    // In {4, 5, 5, 6} the second 5 is not the expected 6, so it opens a new run: 4 with two
    // entries, then 5 with two. After 2147483647 there is no next 32-bit number, and the 0 starts
    // a run of its own.
    const RunCase cases[] = {
        {{}, {}},
        {{0, 1, 2, 5, 6}, {{0, 3}, {5, 2}}},
        {{4, 5, 5, 6}, {{4, 2}, {5, 2}}},
        {{7, 3, 4}, {{7, 1}, {3, 2}}},
        {{2147483647, 0}, {{2147483647, 1}, {0, 1}}},
    };
    for (const RunCase& c : cases) {
        list->Clear();
        for (int32_t n : c.numbers)
            Add(Entry(n));
        std::vector<PdfXRefNumberRun> runs;
        ASSERT_TRUE(PdfXRefNumberRuns(list.Get(), runs));
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (const PdfXRefNumberRun& r : runs)
            pairs.emplace_back(r.first, r.count);
        EXPECT_EQ(pairs, c.runs) << c.numbers.size();
    }
    // Duplicates dropped first (the newest generation stays) give one run per range.
    list->Clear();
    // The second 4 is added when the list already has two entries and gets generation 1; all
    // others get 0. It survives the duplicate check, which leaves 3, 4, 5 as a single run.
    for (int32_t n : {3, 4, 4, 5})
        Add(Entry(n, n == 4 && list->GetCount() == 2 ? 1 : 0));
    list->RemoveDuplicates(false, 0);
    std::vector<PdfXRefNumberRun> runs;
    ASSERT_TRUE(PdfXRefNumberRuns(list.Get(), runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, 3);
    EXPECT_EQ(runs[0].count, 3);
    EXPECT_EQ(list->FindEntry(4, -1)->GetGeneration(), 1);
}

// ---- selection by references ----

// A part that answers IPdfArray and hands out its text.
class FakeArray final : public CUnknownT<IPdfPartBase> {
public:
    FakeArray(std::string text, bool isArray) : m_text(std::move(text)), m_isArray(isArray) {}
    // The caller owns the added reference. With isArray false the request goes to the base class,
    // which lets a test offer a part that is no array.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (m_isArray && iid == IID_IPdfArray) {
            *out = static_cast<IPdfPartBase*>(this);
            AddRef();
            return S_OK;
        }
        return CUnknownT<IPdfPartBase>::QueryInterface(iid, out);
    }
    HRESULT InitEmpty() override { return E_NOTIMPL; }
    HRESULT SetText(INT64, const char*, int32_t, IMemoryData*, bool) override { return E_NOTIMPL; }
    HRESULT Clear() override { return E_NOTIMPL; }
    UINT GetTextLength() override { return static_cast<UINT>(m_text.size()); }
    UINT GetLength() override { return static_cast<UINT>(m_text.size()); }
    HRESULT CopyText(char*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT GetTextData(IMemoryData**) override { return E_NOTIMPL; }
    HRESULT WriteText(IMemoryData**, DWORD) override { return E_NOTIMPL; }
    int32_t GetPartType() override { return PDF_PART_ARRAY; }
    INT64 GetOffset() override { return 0; }
    void SetOffset(INT64) override {}
    const char* GetText() override { return m_text.data(); }
    const char* GetConstText() override { return m_text.data(); }
    UINT GetDataLength() override { return static_cast<UINT>(m_text.size()); }
    bool IsModified() override { return false; }
    void SetModified(bool) override {}
    int32_t GetReservedValue() override { return -1; }
    void SetReservedValue(int32_t) override {}
    IMemoryData* GetOwner() override { return nullptr; }

private:
    std::string m_text;
    bool m_isArray;
};

TEST_F(EntryList, SelectByReferencesCollectsTheEntriesNamedByTheArray)
{
    IPdfXRefEntry* one = Add(Entry(1));
    IPdfXRefEntry* two = Add(Entry(2));
    Add(Entry(3, 0, 100, false));
    // The text is read three items at a time and the comment "%c" is skipped up to its line end.
    // 2, 1 and the second 1 are found, and the repeat is kept. Object 3 is free, 9 is not in the
    // list, and the closing "2 0" is incomplete, so the count is 3.
    auto array =
        ComPtr<IPdfPartBase>::Adopt(NewObject<FakeArray>("[ 2 0 R\r\n1 0 R %c\n 3 0 R 9 0 R 1 0 R 2 0]", true));
    ComPtr<IPdfXRefEntryCollection> selected;
    EXPECT_EQ(list->SelectByReferences(selected.Put(), array.Get(), 0), 3);
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->GetCount(), 3);
    EXPECT_EQ(selected->GetItem(0), two);
    EXPECT_EQ(selected->GetItem(1), one);
    EXPECT_EQ(selected->GetItem(2), one);
    // The output may be null when just the count is wanted.
    EXPECT_EQ(list->SelectByReferences(nullptr, array.Get(), 0), 3);

    // Groups of three items: a reference shifted out of step is not read.
    auto shifted = ComPtr<IPdfPartBase>::Adopt(NewObject<FakeArray>("[/Name 1 0 R]", true));
    // The groups here are "/Name 1 0" and a lone "R", so nothing matches. The result is still an
    // empty list and not a null pointer.
    EXPECT_EQ(list->SelectByReferences(selected.Put(), shifted.Get(), 0), 0);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->GetCount(), 0);

    auto notArray = ComPtr<IPdfPartBase>::Adopt(NewObject<FakeArray>("[1 0 R]", false));
    // A marker value that shows the output is written: for a part that is no array it is set to
    // null, not to an empty list.
    IPdfXRefEntryCollection* untouched = reinterpret_cast<IPdfXRefEntryCollection*>(1);
    EXPECT_EQ(list->SelectByReferences(&untouched, notArray.Get(), 0), 0);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(list->SelectByReferences(&untouched, nullptr, 0), 0);
}

// ---- scale ----

// Every look-up and the duplicate check go through the indexes: a list walk per call would
// take minutes here.
TEST_F(EntryList, TwoHundredThousandEntries)
{
    constexpr int32_t kCount = 200000;
    for (int32_t n = 0; n < kCount; ++n) {
        // Positions fall as numbers rise, from 20001000 for object 0 to 1100 for the last one, so
        // the later sort by location has to reverse the list. Every object whose number ends in 3
        // is free.
        ComPtr<IPdfXRefEntry> e = Entry(n, 0, 1000 + INT64{kCount - n} * 100, n % 10 != 3);
        ASSERT_EQ(list->InsertEntry(e.Get(), -1, kMergeFlags, nullptr), n);
    }
    // A second, older section offers every object again: all refused.
    for (int32_t n = 0; n < kCount; n += 7) {
        // The multiples of 7 include free objects such as 63, so free entries have to refuse an
        // older one as well.
        ComPtr<IPdfXRefEntry> older = Entry(n, 0, 50);
        ASSERT_EQ(list->InsertEntry(older.Get(), -1, kMergeFlags, nullptr), -1);
    }
    ASSERT_EQ(list->GetCount(), kCount);

    char reference[32];
    for (int32_t n = 0; n < kCount; ++n) {
        const bool inUse = n % 10 != 3;
        IPdfXRefEntry* e = list->GetItem(n);
        ASSERT_EQ(list->FindEntry(n, 0), inUse ? e : nullptr);
        ASSERT_EQ(list->FindEntry(n, -1), inUse ? e : nullptr);
        ASSERT_EQ(list->FindByPosition(1000 + INT64{kCount - n} * 100), inUse ? e : nullptr);
        std::snprintf(reference, sizeof reference, "%d 0 R", n);
        ASSERT_EQ(list->FindByReference(reference, -1), inUse ? e : nullptr);
        // Unlike the look-ups above, Find also returns free entries, so the index is n for each
        // object.
        ASSERT_EQ(list->Find(e, COLLECTION_FIND_COMPARE | PDF_XREF_COMPARE_NUMBER), n);
    }

    // Into file order, then every position moves, as when the file is written.
    list->Sort(PDF_XREF_COMPARE_LOCATION);
    EXPECT_EQ(list->GetItem(0)->GetObjectNumber(), kCount - 1);
    for (int32_t i = 0; i < kCount; ++i) {
        IPdfXRefEntry* e = list->GetItem(i);
        e->SetPosition(e->GetPosition() + 7);
    }
    for (int32_t n = 0; n < kCount; n += 3) {
        const bool inUse = n % 10 != 3;
        // 1007 is the base of 1000 plus the 7 added to every position. A look-up still using the
        // old positions would find nothing here.
        IPdfXRefEntry* found = list->FindByPosition(1007 + INT64{kCount - n} * 100);
        ASSERT_EQ(found ? found->GetObjectNumber() : -1, inUse ? n : -1);
    }

    // Superseding generations, then the duplicates go.
    for (int32_t n = 0; n < kCount; n += 2)
        ASSERT_GE(list->InsertEntry(Entry(n, 1, 5).Get(), -1, kMergeFlags, nullptr), 0);
    // Every even object, none of which is free, now has generations 0 and 1. Dropping generation 0
    // brings the count back to kCount and leaves the list sorted by number, so item n is object n
    // again in the loop below.
    EXPECT_EQ(list->RemoveDuplicates(false, 0), S_OK);
    ASSERT_EQ(list->GetCount(), kCount);
    for (int32_t n = 0; n < kCount; n += 2)
        ASSERT_EQ(list->FindEntry(n, 1), list->GetItem(n));
    for (int32_t n = 0; n < 200; ++n)
        ASSERT_EQ(list->RemoveEntry(2 * n, 1), S_OK);
    EXPECT_EQ(list->RemoveFreeEntries(), S_FALSE);
    // Object 3 was free and is gone now, while the last object was never superseded and is still
    // found with generation 0.
    EXPECT_EQ(list->FindEntry(3, -1), nullptr);
    EXPECT_NE(list->FindEntry(kCount - 1, 0), nullptr);
}

}  // namespace
