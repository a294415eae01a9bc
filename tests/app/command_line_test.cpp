// The paths of the command line from its bytes, beside what the toolkit left of it.
#include <gtest/gtest.h>

#include "app/core/command_line.h"

namespace {

using trimora_app::IsToolkitText;
using trimora_app::PathArguments;

TEST(CommandLine, NamesThatAreNotUtf8AreNeverGivenToTheToolkitAndStayPathsInTheirPlace)
{
    EXPECT_TRUE(IsToolkitText("写真.jpg"));
    EXPECT_TRUE(IsToolkitText("--display=:1"));
    EXPECT_FALSE(IsToolkitText("写真\xff.jpg"));
    EXPECT_FALSE(IsToolkitText("\xed\xb2\x80"));  // a surrogate written as UTF-8 is not UTF-8

    const std::vector<std::string> given{"a.jpg", "\xfe\xfd.jpg", "--display=:1", "b c.jpg", "a.jpg"};
    // The toolkit took its option out of the text arguments it saw.
    const std::vector<std::string> left{"a.jpg", "b c.jpg", "a.jpg"};
    EXPECT_EQ(PathArguments(given, left), (std::vector<std::string>{"a.jpg", "\xfe\xfd.jpg", "b c.jpg", "a.jpg"}));
    EXPECT_EQ(PathArguments(given, {}), (std::vector<std::string>{"\xfe\xfd.jpg"}));
}

}  // namespace
