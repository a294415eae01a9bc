// File-name rules and rule pairs made from their fields, for every test that needs one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"

namespace ruletest {

// The fields of one file-name rule. Name them in a brace list ({.path = u"/out", .extType = 1})
// or chain the setters (RuleFields().Overwrite().Suffix(u"_s")); an empty text sets nothing.
struct RuleFields {
    RuleFields& Path(std::u16string value)
    {
        path = std::move(value);
        return *this;
    }
    RuleFields& Prefix(std::u16string value)
    {
        prefix = std::move(value);
        return *this;
    }
    RuleFields& Suffix(std::u16string value)
    {
        suffix = std::move(value);
        return *this;
    }
    RuleFields& Ext(int32_t type)
    {
        extType = type;
        return *this;
    }
    RuleFields& Overwrite()
    {
        overwrite = true;
        return *this;
    }
    RuleFields& Always()
    {
        alwaysChange = true;
        return *this;
    }

    std::u16string path{};  // the {} lets a brace list leave a text out without a warning
    std::u16string prefix{};
    std::u16string suffix{};
    int32_t extType = 0;
    bool overwrite = false;
    bool alwaysChange = false;
};

inline ComPtr<ITrimoraFileNameChange> MakeRule(const RuleFields& fields)
{
    ComPtr<ITrimoraFileNameChange> rule;
    EXPECT_EQ(CreateTrimoraFileNameChange(rule.Put(), 0, fields.alwaysChange, fields.overwrite, fields.path.c_str(),
                                          fields.prefix.c_str(), fields.suffix.c_str(), fields.extType),
              S_OK);
    return rule;
}

// The pair of two rules made already (a null rule gives the pair its default).
inline ComPtr<ITrimoraFileNameChanges> PairOf(ITrimoraFileNameChange* original, ITrimoraFileNameChange* output)
{
    ComPtr<ITrimoraFileNameChanges> pair;
    EXPECT_EQ(CreateTrimoraFileNameChanges(pair.Put(), original, output), S_OK);
    return pair;
}

inline ComPtr<ITrimoraFileNameChanges> MakePair(const RuleFields& original, const RuleFields& output)
{
    return PairOf(MakeRule(original).Get(), MakeRule(output).Get());
}

}  // namespace ruletest
