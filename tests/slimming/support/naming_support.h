// Shared by the file-name rule tests: making rules, reading the names they hand out, and a
// temporary folder with its own trash.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/trash.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"

namespace namingtest {

struct RuleSpec {
    const char16_t* path = nullptr;
    const char16_t* prefix = nullptr;
    const char16_t* suffix = nullptr;
    int32_t extType = 0;
    bool overwrite = false;
    bool alwaysChange = false;
};

inline ComPtr<ITrimoraFileNameChange> MakeRule(const RuleSpec& spec)
{
    ComPtr<ITrimoraFileNameChange> rule;
    EXPECT_EQ(CreateTrimoraFileNameChange(rule.Put(), 0, spec.alwaysChange, spec.overwrite, spec.path, spec.prefix,
                                          spec.suffix, spec.extType),
              S_OK);
    return rule;
}

inline ComPtr<ITrimoraFileNameChanges> MakePair(const RuleSpec& original, const RuleSpec& output)
{
    ComPtr<ITrimoraFileNameChanges> pair;
    EXPECT_EQ(CreateTrimoraFileNameChanges(pair.Put(), MakeRule(original).Get(), MakeRule(output).Get()), S_OK);
    return pair;
}

// The text of a handed-out name; "(none)" when there is none.
inline std::u16string NameText(const ComPtr<IMemoryData>& name)
{
    if (!name)
        return u"(none)";
    return std::u16string(static_cast<const char16_t*>(name->GetConstData()), name->GetSize() / 2);
}

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    plat::ToFsBytes(text, out);
    return out;
}

// A temporary folder whose trash ($XDG_DATA_HOME/Trash) lies inside it, on the same mount.
class NamingFolderTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        if (HasFatalFailure())
            return;
        ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
        ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        plat::SetMountPointLookupForTests({});
        TempFolderTest::TearDown();
    }

    std::string Trashed(std::string_view name) const { return P("data/Trash/files/") + std::string(name); }

    testsupport::SavedEnv dataHome_{"XDG_DATA_HOME"};
};

}  // namespace namingtest
