// Shared by the file-name rule tests: reading the names rules hand out, and a temporary folder
// with its own trash (the rules themselves come from rule_fields.h).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/trash.h"
#include "platform/trash_test_hooks.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/com_ptr.h"
#include "trimora/memory_data.h"

namespace namingtest {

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
