#include <string>

#include <gtest/gtest.h>

#include "support/folder_of_cases.h"
#include "tools/trimora/paths.h"

namespace {

// The command keeps a copy of the library's FolderOf: it gives the same answers.
TEST(TrimoraPaths, FolderOfAnswersAsTheLibraryDoes)
{
    for (const testsupport::FolderOfCase& c : testsupport::kFolderOfCases)
        EXPECT_EQ(trimora_cli::FolderOf(std::string(c.path)), c.folder) << c.path;
}

}  // namespace
