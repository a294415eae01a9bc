#include "platform/folder_of.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/utf.h"
#include "support/folder_of_cases.h"

namespace {

TEST(FolderOf, AnswersForBytesAndUtf16Alike)
{
    for (const testsupport::FolderOfCase& c : testsupport::kFolderOfCases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(plat::FolderOf(c.path), c.folder);
        EXPECT_EQ(plat::FolderOf(plat::FromFsBytes(std::string(c.path))), plat::FromFsBytes(std::string(c.folder)));
    }
    EXPECT_EQ(plat::FolderOf(std::u16string_view(u"/データ/報告.pdf")), u"/データ");
}

}  // namespace
