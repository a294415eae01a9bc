// Mail folders left by a send that was cut short are deleted at the next connection, and
// nothing else is.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/pending_mail_folders.h"

namespace mailtest {
namespace {

// The tests seed or read the list of pending mail folders and check what the add-in does with it.
// Each line of the list holds a process id, a space and a folder path. Two tests write the list by
// hand before they call Connect, because the sweep happens during the connection. The third reads
// the list from inside a running send, and the last calls the record and drop functions from many
// processes at once. The fixture's own configuration and temporary folders keep all of this apart
// from the user's.
class PendingMailFoldersTest : public AddinTest {
protected:
    // The id of a process that has ended.
    static long EndedProcess()
    {
        const pid_t child = ::fork();
        // The child leaves through _exit, so it runs none of the test program's exit handlers and
        // does not flush its copy of the output buffers.
        if (child == 0)
            ::_exit(0);
        // Until it is waited for, an exited child still holds its id as a zombie and could pass
        // for a running process.
        int status = 0;
        ::waitpid(child, &status, 0);
        return static_cast<long>(child);
    }
    std::string ListPath() const { return P("config") + "/PdfTrimora/PendingMailFolders.txt"; }
    void Connect()
    {
        // No mail is sent between the two calls, so a change to the list comes from connecting or
        // disconnecting alone.
        const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create();
        const ComPtr<IExtensibility> addin = NewAddin({});
        ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
        ASSERT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    }
};

TEST_F(PendingMailFoldersTest, ALeftoverMailFolderIsDeletedAtConnectionAndALinkInItsPlaceIsNot)
{
    // Only the first folder meets every condition for deletion. Each of the others breaks one: the
    // second is a link, the third lies outside the temporary folder, and the fourth has a name
    // that is not 32 hex digits.
    const std::string leftover = P("tmp/0123456789abcdef0123456789abcdef");
    const std::string linked = P("tmp/fedcba9876543210fedcba9876543210");
    const std::string outside = P("home/00000000000000000000000000000000");
    const std::string oddName = P("tmp/not-a-mail-folder");
    for (const std::string& folder : {leftover, outside, oddName, P("home/kept")}) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        testsupport::WriteBytes(folder + "/photo.jpg", "x");
    }
    // The link leads to a folder with a photo in it, so a deletion that followed the link would
    // show as a missing photo.
    ASSERT_EQ(::symlink(P("home/kept").c_str(), linked.c_str()), 0);
    ASSERT_EQ(::mkdir((P("config") + "/PdfTrimora").c_str(), 0700), 0);
    const long ended = EndedProcess();
    std::string list;
    for (const std::string& folder : {leftover, linked, outside, oddName})
        list += std::to_string(ended) + " " + folder + "\n";
    // In name and place this folder is as deletable as the leftover one; the running process in
    // its entry is all that protects it.
    const std::string live = P("tmp/11111111111111111111111111111111");
    ASSERT_EQ(::mkdir(live.c_str(), 0700), 0);
    list += std::to_string(::getpid()) + " " + live + "\n";
    testsupport::WriteBytes(ListPath(), list);

    Connect();
    EXPECT_FALSE(testsupport::Exists(leftover));
    EXPECT_TRUE(testsupport::Exists(linked));
    EXPECT_TRUE(testsupport::Exists(P("home/kept/photo.jpg")));
    EXPECT_TRUE(testsupport::Exists(outside + "/photo.jpg"));
    EXPECT_TRUE(testsupport::Exists(oddName + "/photo.jpg"));
    // A folder of a send still going on stays, and stays listed; so does the one outside the
    // temporary folder, which may be another temporary folder's.
    EXPECT_TRUE(testsupport::Exists(live));
    // Three entries go: the leftover's, whose folder was deleted, and those of the link and the
    // odd name, whose targets stay on disk. The two that remain keep their order and exact text.
    EXPECT_EQ(testsupport::ReadBytes(ListPath()),
              std::to_string(ended) + " " + outside + "\n" + std::to_string(::getpid()) + " " + live + "\n");
}

// A send killed while it ran under another temporary folder: the sweeps under this one leave its
// folder and keep it listed, the first sweep under its own deletes it.
TEST_F(PendingMailFoldersTest, AFolderOfAnotherTemporaryFolderIsKeptListedUntilASweepUnderThatFolder)
{
    ASSERT_EQ(::mkdir(P("tmp2").c_str(), 0700), 0);
    const std::string other = P("tmp2/0123456789abcdef0123456789abcdef");
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    testsupport::WriteBytes(other + "/報告書.pdf", "%PDF-1.4\n");
    ASSERT_EQ(::mkdir((P("config") + "/PdfTrimora").c_str(), 0700), 0);
    const std::string entry = std::to_string(EndedProcess()) + " " + other + "\n";
    testsupport::WriteBytes(ListPath(), entry);

    // The second round reads the list as the first one left it, so an entry that was damaged or
    // lost in rewriting would show here.
    for (int sweep = 0; sweep < 2; ++sweep) {
        Connect();
        EXPECT_TRUE(testsupport::Exists(other + "/報告書.pdf"));
        EXPECT_EQ(testsupport::ReadBytes(ListPath()), entry);
    }
    ::setenv("TMPDIR", P("tmp2").c_str(), 1);
    // The entry is the same as before; only the temporary folder has changed, and it now contains
    // the listed folder.
    Connect();
    EXPECT_FALSE(testsupport::Exists(other));
    EXPECT_EQ(testsupport::ReadBytes(ListPath()), "");
}

TEST_F(PendingMailFoldersTest, AFolderIsListedWhileItsSendRunsAndDroppedAfterwards)
{
    struct Seen {
        std::string list;
    };
    Seen seen;
    RunnerLog log;
    const auto runners = [&](IUnknown*) -> std::unique_ptr<trimora_mail::IDialogRunner> {
        // The factory is called while the send is under way, which is the moment to catch the
        // entry; once Send returns, it is gone.
        seen.list = testsupport::ReadBytes(ListPath());
        return std::make_unique<ScriptedTestRunner>(RunnerScript{.answer = trimora_mail::DialogAnswer::Cancel}, log);
    };
    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create();
    AttachTo(*mail.Get(), u"scan.pdf", "%PDF-1.4\n");
    const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create();
    const ComPtr<IExtensibility> addin = NewAddin(runners);
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
    const mailclient::SendResult sent = application->Send(*mail.Get());
    ASSERT_EQ(sent.event.sinks, 1);
    ASSERT_EQ(sent.event.failures, 0);
    ASSERT_EQ(log.runs, 1);
    const std::vector<std::string> left = TempEntriesBesides(*mail.Get());
    // Keeping the name of a remaining folder lets a failed check print which one it was.
    const std::string folder = left.empty() ? std::string() : left.front();
    EXPECT_TRUE(folder.empty());
    EXPECT_NE(seen.list.find(P("tmp/")), std::string::npos);
    // The send runs in this process, so the list must begin with this process's id.
    EXPECT_EQ(seen.list.find(std::to_string(::getpid()) + " "), 0u);
    EXPECT_EQ(testsupport::ReadBytes(ListPath()), "");
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
}

// Sends at once each list their folders and drop them again: every entry a send made and did not
// drop stays listed, so that its folder is found again should the send be killed.
TEST_F(PendingMailFoldersTest, SendsAtOnceNeverLoseOneAnothersEntries)
{
    constexpr int kSends = 12;
    constexpr int kFoldersEach = 20;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int send = 0; send < kSends; ++send) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // A read on the pipe returns 0 only once no process holds the write end. Each child
        // therefore closes its own copy first, or it would wait on itself for ever.
        if (child == 0) {
            ::close(start[1]);
            char go = 0;
            // Every child waits until the parent lets them all go at once.
            const bool released = ::read(start[0], &go, 1) == 0;
            bool ok = released;
            for (int folder = 0; folder < kFoldersEach; ++folder) {
                // These folders are never created, since only their entries matter here.
                const std::u16string path = W("tmp/" + std::to_string(send) + "-" + std::to_string(folder));
                // The call stands before the && so that it still runs after an earlier failure.
                ok = trimora_mail::RecordPendingMailFolder(path) && ok;
                // Odd numbers are dropped at once and even ones stay, so each child leaves 10
                // entries and all twelve leave 120.
                if (folder % 2 == 1)
                    ok = trimora_mail::DropPendingMailFolder(path) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    std::set<std::string> expected;
    for (int send = 0; send < kSends; ++send) {
        int status = 0;
        // Every child has ended before the list is read, so no entry is still being written.
        ASSERT_EQ(::waitpid(children[static_cast<size_t>(send)], &status, 0), children[static_cast<size_t>(send)]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "send " << send << " could not list";
        for (int folder = 0; folder < kFoldersEach; folder += 2)
            expected.insert(std::to_string(children[static_cast<size_t>(send)]) + " " + P("tmp/") +
                            std::to_string(send) + "-" + std::to_string(folder));
    }
    // The processes write in no fixed order, so the lines are compared as sets.
    std::set<std::string> listed;
    std::istringstream lines(testsupport::ReadBytes(ListPath()));
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace mailtest
