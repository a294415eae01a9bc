// A settings file that cannot be read is put beside itself under a new name, never over another.
#include "app/core/unreadable_file.h"

#include <fstream>
#include <sstream>

#include "app_fixture.h"

namespace {

using trimora_app::KeepUnreadableFile;
using trimora_app::KeptFile;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UnreadableFileTest : public PrivateHomeTest {};

TEST_F(UnreadableFileTest, IsRenamedWithTheTimeAndANumberWhenTheNameIsTaken)
{
    const std::filesystem::path settings = File("TrimoraSettings.xml", "first");
    // This is 14 November 2023, 22:13:20 UTC. The expected name stops after the first digit of the
    // day, so it also fits time zones where it is already the 15th.
    const std::time_t at = 1'700'000'000;
    const std::optional<KeptFile> first = KeepUnreadableFile(settings.string(), at);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->keptAs.starts_with(settings.string() + ".unreadable-2023111")) << first->keptAs;
    EXPECT_FALSE(std::filesystem::exists(settings));
    EXPECT_EQ(Bytes(first->keptAs), "first");

    File("TrimoraSettings.xml", "second");
    // The same path and the same time lead to the same name, which is taken, so "-2" is added.
    const std::optional<KeptFile> second = KeepUnreadableFile(settings.string(), at);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->keptAs, first->keptAs + "-2");
    EXPECT_EQ(Bytes(first->keptAs), "first") << "the name taken is never replaced";
    EXPECT_EQ(Bytes(second->keptAs), "second");
}

TEST_F(UnreadableFileTest, NothingAtThePathIsNothingToKeep)
{
    // With nothing to rename, the result is an empty optional.
    EXPECT_FALSE(KeepUnreadableFile((root / "files" / "missing.xml").string()));
    EXPECT_FALSE(KeepUnreadableFile(""));
}

}  // namespace
