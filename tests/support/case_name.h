// Names of parameterised test cases: CTest and --gtest_filter see only letters, digits and "_".
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

// The text with every character but an ASCII letter or digit as "_": "a file.png" -> "a_file_png".
inline std::string CaseName(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += kept ? c : '_';
    }
    return name;
}

// A suite's name generator for cases that describe themselves in a field `name`.
struct NamedByField {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return CaseName(info.param.name);
    }
};

// A suite's name generator for cases that are file names: the index (names stay apart when two
// differ only in punctuation), then the name.
struct NamedByFile {
    std::string operator()(const testing::TestParamInfo<std::string>& info) const
    {
        return std::to_string(info.index) + "_" + CaseName(info.param);
    }
};

}  // namespace testsupport
