// The folder that holds each path, as every FolderOf of the project answers it.
#pragma once

#include <string_view>

namespace testsupport {

struct FolderOfCase {
    std::string_view path;
    std::string_view folder;
};

inline constexpr FolderOfCase kFolderOfCases[] = {
    {.path = "/home/u/a.pdf", .folder = "/home/u"},
    {.path = "rel/a.pdf", .folder = "rel"},
    {.path = "a.pdf", .folder = "."},  // a bare name lies in the working folder
    {.path = "/a.pdf", .folder = "/"},  // a name in the root
    {.path = "/", .folder = "/"},  // the root is its own folder
    {.path = "//", .folder = "/"},
    {.path = "", .folder = ""},  // no path, no folder
    {.path = "/home/u/", .folder = "/home"},  // a trailing "/" is no component
    {.path = "a/", .folder = "."},
    {.path = "/home//u//a.pdf", .folder = "/home//u"},
    {.path = "//a.pdf", .folder = "/"},
    {.path = "./a.pdf", .folder = "."},
    {.path = "../a.pdf", .folder = ".."},
    {.path = "/home/u/..", .folder = "/home/u"},
};

}  // namespace testsupport
