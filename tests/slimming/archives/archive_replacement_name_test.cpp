// The stored name of a slimmed picture inside a repacked archive: the end that changed put in
// place of the old one in the original's bytes, whatever code page they are in, when that can be
// done without mixing encodings; the new name in UTF-8 otherwise.
#include <gtest/gtest.h>

#include "engine/slimming/archives/archive_repack.h"

namespace {

TEST(ArchiveReplacementName, KeepsTheStoredBytesBeforeTheChangedEnd)
{
    const struct {
        const char* name;
        std::string stored;
        bool utf8Flag;
        std::string place;
        std::string newPlace;
        std::string expected;
        bool expectedFlag;
    } cases[] = {
        {"ascii", "a/photo.png", false, "a/photo.png", "a/photo.jpg", "a/photo.jpg", false},
        {"backslash separator kept", "a\\photo.png", false, "a/photo.png", "a/photo.jpg", "a\\photo.jpg", false},
        {"cp932 folder", "\x8E\xCA\x90\x5E/photo.png", false, "\xE5\x86\x99\xE7\x9C\x9F/photo.png",
         "\xE5\x86\x99\xE7\x9C\x9F/photo.jpg", "\x8E\xCA\x90\x5E/photo.jpg", false},
        {"cp437 name", "M\x81ller.png", false, "M\xC3\xBCller.png", "M\xC3\xBCller.jpg", "M\x81ller.jpg", false},
        {"flagged utf-8 and a new non-ascii end", "\xE5\x86\x99.png", true, "\xE5\x86\x99.png",
         "\xE5\x86\x99\xE7\x9C\x9F.jpg", "\xE5\x86\x99\xE7\x9C\x9F.jpg", true},
        // A non-ASCII end in a legacy name would mix encodings: the new name as UTF-8, flagged.
        {"cp932 name and a new non-ascii end", "\x8E\xCA.png", false, "\xE5\x86\x99.png",
         "\xE5\x86\x99\xE7\x9C\x9F.jpg", "\xE5\x86\x99\xE7\x9C\x9F.jpg", true},
        // The changed end lies inside a character the stored bytes spell differently.
        {"change inside a legacy character", "\x8E\xCA.png", false, "\xE5\x86\x99.png", "\xE5\x86\x9A.png",
         "\xE5\x86\x9A.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool flag = c.utf8Flag;
        EXPECT_EQ(ReplacementName(c.stored, c.place, c.newPlace, flag), c.expected);
        EXPECT_EQ(flag, c.expectedFlag);
    }
}

}  // namespace
