/*
 * Checks the purely textual path helpers: one brings a path to a normal form without asking the
 * file system, the other splits it at its separators, both for byte and UTF-16 paths.
 */
#include "platform/path_components.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/utf.h"

namespace {

struct NormalCase {
    std::string_view path;
    std::string_view normal;
};

// Byte and UTF-16 paths take the same form.
TEST(PathComponents, LexicalNormalFormsAgreeForBytesAndUtf16)
{
    // A ".." cancels the name before it. In "/a/../../b" the second one has nothing left above the
    // root and is dropped; in "../a/../../b" it stays, as a relative path may climb.
    const NormalCase cases[] = {
        {.path = "", .normal = "."},
        {.path = ".", .normal = "."},
        {.path = "/", .normal = "/"},
        {.path = "a//b/./c/", .normal = "a/b/c"},
        {.path = "/a/../../b", .normal = "/b"},
        {.path = "../a/../../b", .normal = "../../b"},
        {.path = "a/b/..", .normal = "a"},
        {.path = "/データ/./報告.pdf", .normal = "/データ/報告.pdf"},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(plat::LexicallyNormalPath(c.path), c.normal);
        const std::u16string wide = plat::FromFsBytes(std::string(c.path));
        EXPECT_EQ(plat::LexicallyNormalPath(std::u16string_view(wide)), plat::FromFsBytes(std::string(c.normal)));
    }
}

TEST(PathComponents, EveryPartBetweenSeparatorsIsKeptEmptyOnesIncluded)
{
    using Parts = std::vector<std::string_view>;
    // Three separators give four parts, so a trailing separator adds an empty one.
    EXPECT_EQ(plat::PathComponents(std::string_view("a//b/")), (Parts{"a", "", "b", ""}));
    EXPECT_EQ(plat::PathComponents(std::string_view("")), (Parts{""}));
    EXPECT_EQ(plat::PathComponents(std::string_view("/x")), (Parts{"", "x"}));
    EXPECT_EQ(plat::PathComponents(std::u16string_view(u"ア/イ")).size(), 2u);
}

}  // namespace
