/*
 * Drives a Mail and the attachment collection it hands out, partly through wrappers that throw
 * HostError and partly through raw interfaces that return result codes. The fixture gives its
 * tests a fresh mail whose files land in a temp folder inside the test's own folder. The tests
 * attach small files, change the collection, and compare order, names, bytes and positions with a
 * snapshot of the mail. TMPDIR has to be redirected before the mail stores anything, or the checks
 * on the store's place and content would look in the wrong folder.
 */
#include "mailclient/mail.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "mailclient/mail_test_hooks.h"
#include "mailclient/sdk/mail_wrappers.h"
#include "platform/temp_names.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using mailclient::AttachmentPtr;
using mailclient::AttachmentsPtr;
using mailclient::HostError;
using mailclient::kEveryCall;
using mailclient::Mail;
using mailclient::MailCall;
using mailclient::MailItemPtr;

class MailTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        // The base goes first: the steps below already create things under the test folder.
        TempFolderTest::SetUp();
        // A subfolder of its own keeps the mail's store apart from the source and saved files, so
        // a test can count what the store holds without counting those.
        std::filesystem::create_directory(P("tmp"));
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        mail_ = Mail::Create(u"someone@example.com", u"Subject", u"Body");
        // A fatal failure in SetUp keeps the test body from running, so the tests use mail_
        // without checking it.
        ASSERT_TRUE(mail_);
    }

    // A source file holding its own name, attached under the names given.
    void Attach(const std::string& content, std::u16string_view fileName, std::u16string_view displayName)
    {
        // Every call overwrites the same file, so a test that attaches several contents also shows
        // that the mail took a copy each time.
        testsupport::WriteBytes(P("source"), content);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(mail_->AttachFile(W("source"), fileName, displayName), S_OK);
    }
    // Each call walks from the mail to a new wrapper, which lets a test compare objects reached by
    // two separate routes.
    AttachmentsPtr Attachments() const { return MailItemPtr::FromItem(mail_.Get()).Attachments(); }
    std::vector<std::string> Contents() const
    {
        std::vector<std::string> contents;
        for (const auto& entry : mail_->Snapshot())
            contents.push_back(entry.bytes);
        return contents;
    }

    // Built with the fixture, before SetUp overwrites TMPDIR. Being declared ahead of mail_, it is
    // destroyed after it.
    testsupport::SavedEnv tmpdir_{"TMPDIR"};
    ComPtr<Mail> mail_;
};

TEST_F(MailTest, AddPlacesACopyBeforeThePositionAndRemoveKeepsTheOrder)
{
    Attach("one", u"one.pdf", u"One");
    Attach("two", u"two.pdf", u"Two");
    Attach("three", u"three.pdf", u"Three");
    const AttachmentsPtr attachments = Attachments();
    // Held across the changes below to show that an attachment's position follows the collection:
    // 2 now, 3 after the insertion, none after the removal.
    const AttachmentPtr two = attachments.Item(2);

    testsupport::WriteBytes(P("new.pdf"), "new");
    const AttachmentPtr added = attachments.Add(W("new.pdf"), AttachByValue, 2, u"New");
    // The source is read at once: the caller may remove it right after.
    ASSERT_EQ(::unlink(P("new.pdf").c_str()), 0);
    EXPECT_EQ(Contents(), (std::vector<std::string>{"one", "new", "two", "three"}));
    EXPECT_EQ(added.FileName(), u"new.pdf");
    EXPECT_EQ(added.DisplayName(), u"New");
    EXPECT_EQ(added.Position(), 2);
    EXPECT_EQ(two.Position(), 3);
    EXPECT_EQ(attachments.Count(), 4);

    // The add-in's replacement: the old one removed, the new one added at its place.
    const int32_t position = two.Position();
    // The position is read before the removal because afterwards the attachment can't tell it.
    // Removing 3 leaves one, new, three; adding at 3 then puts slim before three.
    attachments.Remove(position);
    testsupport::WriteBytes(P("slim.pdf"), "slim");
    // The display name can still be read from the removed attachment; only its position is gone.
    attachments.Add(W("slim.pdf"), AttachByValue, position, two.DisplayName());
    EXPECT_EQ(Contents(), (std::vector<std::string>{"one", "new", "slim", "three"}));
    const auto snapshot = mail_->Snapshot();
    EXPECT_EQ(snapshot[2].fileName, u"slim.pdf");
    EXPECT_EQ(snapshot[2].displayName, u"Two");
    // Snapshot indexes start at 0 and positions at 1, so snapshot[2] is position 3. Both views
    // must number the attachments without gaps after the removal.
    for (size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(snapshot[i].position, static_cast<int32_t>(i + 1));
        EXPECT_EQ(attachments.Item(static_cast<int32_t>(i + 1)).Position(), static_cast<int32_t>(i + 1));
    }
    // A removed attachment has no place any more.
    EXPECT_THROW(two.Position(), HostError);

    // Past the end appends, as does a position below 1.
    testsupport::WriteBytes(P("last.pdf"), "last");
    // Four attachments are present, so 99 is far past the end. The same file is then added again,
    // and both entries stay.
    attachments.Add(W("last.pdf"), AttachByValue, 99, u"Last");
    attachments.Add(W("last.pdf"), AttachByValue, 0, u"Last");
    EXPECT_EQ(Contents(), (std::vector<std::string>{"one", "new", "slim", "three", "last", "last"}));
}

TEST_F(MailTest, EachAttachmentAnswersOneIdentity)
{
    Attach("a", u"a.pdf", u"a.pdf");
    Attach("b", u"b.pdf", u"b.pdf");
    const AttachmentsPtr attachments = Attachments();
    // The left side comes from the held collection and the right side from a newly fetched one.
    // COM lets callers compare objects by their IUnknown pointer, so both routes must give the
    // same one.
    EXPECT_EQ(attachments.Item(1).Identity().Get(), Attachments().Item(1).Identity().Get());
    EXPECT_NE(attachments.Item(1).Identity().Get(), attachments.Item(2).Identity().Get());
    // The attachment pointer itself, cast to IUnknown, has to be that identity too.
    EXPECT_EQ(static_cast<IUnknown*>(attachments.Item(2).Get()), attachments.Item(2).Identity().Get());
}

TEST_F(MailTest, RefusesBadIndexesTypesAndSources)
{
    Attach("a", u"a.pdf", u"a.pdf");
    const AttachmentsPtr attachments = Attachments();
    // The raw interface shows the exact result code and the out pointer, which the wrappers turn
    // into an exception.
    ComPtr<IAttachments> raw;
    ASSERT_EQ(mail_->GetAttachments(raw.Put()), S_OK);
    ComPtr<IAttachment> attachment;
    // With one attachment only index 1 is valid: 0 and -1 lie below the range and 2 is the first
    // value past it.
    for (const int32_t index : {0, -1, 2}) {
        EXPECT_EQ(raw->Item(index, attachment.Put()), DISP_E_BADINDEX);
        EXPECT_FALSE(attachment);
        EXPECT_EQ(raw->Remove(index), DISP_E_BADINDEX);
    }
    testsupport::WriteBytes(P("x.pdf"), "x");
    // The file exists and the position is valid, so only the type can cause this refusal.
    EXPECT_EQ(raw->Add(W("x.pdf").c_str(), 2, 1, u"x", attachment.Put()), E_INVALIDARG);
    EXPECT_EQ(raw->Add(W("missing.pdf").c_str(), AttachByValue, 1, u"x", attachment.Put()), E_INVALIDARG);
    EXPECT_EQ(raw->Add(W("").c_str(), AttachByValue, 1, u"x", attachment.Put()), E_INVALIDARG);
    EXPECT_EQ(raw->Add(nullptr, AttachByValue, 1, u"x", attachment.Put()), E_INVALIDARG);
    // The refused removals and additions must leave the collection as it was.
    EXPECT_EQ(attachments.Count(), 1);
    EXPECT_THROW(attachments.Item(5), HostError);
}

TEST_F(MailTest, SaveAsFileWritesTheStoredBytesAndReplacesALinkWithoutFollowingIt)
{
    Attach("attachment bytes", u"a.pdf", u"a.pdf");
    const AttachmentPtr attachment = Attachments().Item(1);
    attachment.SaveAsFile(W("saved.pdf"));
    EXPECT_EQ(testsupport::ReadBytes(P("saved.pdf")), "attachment bytes");

    // Opening the link for writing would overwrite this file, so its content tells whether the
    // save went through the link.
    testsupport::WriteBytes(P("precious"), "keep me");
    ASSERT_EQ(::symlink(P("precious").c_str(), P("link.pdf").c_str()), 0);
    attachment.SaveAsFile(W("link.pdf"));
    EXPECT_EQ(testsupport::ReadBytes(P("precious")), "keep me");
    struct stat st;
    // lstat describes the link itself where stat would describe its target, so a regular file here
    // means the link was replaced.
    ASSERT_EQ(::lstat(P("link.pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::ReadBytes(P("link.pdf")), "attachment bytes");

    std::filesystem::create_directory(P("folder"));
    // One target is an existing folder, the other lies in a folder that does not exist. Neither
    // attempt may leave a temporary file, which the listing below checks.
    EXPECT_THROW(attachment.SaveAsFile(W("folder")), HostError);
    EXPECT_THROW(attachment.SaveAsFile(W("nowhere/a.pdf")), HostError);
    // Nothing but the files saved is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. The expected list includes "source" from Attach and
    // "tmp" from SetUp.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "link.pdf", "precious", "saved.pdf", "source", "tmp"}));
}

TEST_F(MailTest, HostileNamesAreStoredUnderTheStoresOwnNames)
{
    // These names would climb out of the folder, need a subfolder, or give no usable file name.
    // The last starts with an unpaired surrogate, which has no valid UTF-8 form. The mail must
    // return all of them unchanged.
    const std::u16string names[] = {u"../x.pdf",          u"a/b.pdf",      u"", u"/etc/passwd", u"..",
                                    u"line\r\nbreak.pdf", u"\xDC80raw.pdf"};
    for (const std::u16string& name : names)
        Attach("hostile", name, name);
    const std::string store = mail_->StoreFolder();
    ASSERT_FALSE(store.empty());
    // rfind with start 0 matches only at the beginning, so this is a prefix test.
    EXPECT_EQ(store.rfind(P("tmp/"), 0), 0u) << store;
    EXPECT_EQ(testsupport::ModeOf(store), 0700u);

    const auto snapshot = mail_->Snapshot();
    // Fatal because the loop below uses the snapshot's size to index names.
    ASSERT_EQ(snapshot.size(), std::size(names));
    for (size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(snapshot[i].fileName, names[i]);
        EXPECT_EQ(snapshot[i].displayName, names[i]);
        EXPECT_EQ(snapshot[i].bytes, "hostile");
        EXPECT_EQ(std::filesystem::path(snapshot[i].storedPath).parent_path(), store);
    }
    // Only the store, its lock and the stored files exist: nothing landed beside or above it.
    EXPECT_FALSE(testsupport::Exists(P("x.pdf")));
    size_t entries = 0;
    // The walk is recursive so that a file in an unexpected subfolder is counted as well.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(P("tmp"))) {
        static_cast<void>(entry);
        ++entries;
    }
    // Seven stored files, the store folder and its lock make nine entries.
    EXPECT_EQ(entries, std::size(names) + 2);
    EXPECT_TRUE(testsupport::Exists(plat::TempFolderLockPath(store)));

    // The store goes with the mail.
    mail_.Reset();
    EXPECT_FALSE(testsupport::Exists(store));
}

TEST_F(MailTest, AnAttachmentOutlivingItsMailKeepsItsBytesUntilItGoes)
{
    // Declared outside the block because the path is checked after the attachment in the block is
    // gone.
    std::string store;
    Attach("kept", u"a.pdf", u"a.pdf");
    {
        const AttachmentPtr attachment = Attachments().Item(1);
        store = mail_->StoreFolder();
        // From here the attachment alone keeps the store on disk. Its name and bytes stay
        // readable, while its position needs the mail.
        mail_.Reset();
        EXPECT_TRUE(testsupport::Exists(store));
        EXPECT_EQ(attachment.FileName(), u"a.pdf");
        attachment.SaveAsFile(W("saved.pdf"));
        EXPECT_EQ(testsupport::ReadBytes(P("saved.pdf")), "kept");
        EXPECT_THROW(attachment.Position(), HostError);
    }
    EXPECT_FALSE(testsupport::Exists(store));
}

TEST_F(MailTest, SizeIsTheStoredSizeUnlessATestSetsIt)
{
    Attach(std::string(1234, 'x'), u"a.pdf", u"a.pdf");
    const AttachmentPtr attachment = Attachments().Item(1);
    EXPECT_EQ(attachment.Size(), 1234);
    // No file has a negative size, so -5 can only come from the hook. The wrapper fetched earlier
    // sees the change at once.
    EXPECT_TRUE(SetReportedSizeForTests(*mail_.Get(), 1, -5));
    EXPECT_EQ(attachment.Size(), -5);
    // The mail has one attachment, so there is no second one to set a size for.
    EXPECT_FALSE(SetReportedSizeForTests(*mail_.Get(), 2, 1));
}

TEST_F(MailTest, InjectedFailuresHitTheChosenCalls)
{
    Attach("a", u"a.pdf", u"a.pdf");
    testsupport::WriteBytes(P("b.pdf"), "b");
    struct Case {
        MailCall kind;
        std::function<void(Mail&)> call;
        int times = 1;
    };
    const std::u16string saved = W("saved.pdf");
    const std::u16string added = W("b.pdf");
    // Every case starts again from the mail, so the calls leading to the chosen one run too and
    // must not use up or suffer its failure.
    const auto attachments = [](Mail& mail) { return MailItemPtr::FromItem(&mail).Attachments(); };
    const Case cases[] = {
        {.kind = MailCall::GetAttachments, .call = [&](Mail& mail) { attachments(mail); }},
        {.kind = MailCall::Count, .call = [&](Mail& mail) { attachments(mail).Count(); }},
        {.kind = MailCall::Item, .call = [&](Mail& mail) { attachments(mail).Item(1); }},
        {.kind = MailCall::Size, .call = [&](Mail& mail) { attachments(mail).Item(1).Size(); }},
        {.kind = MailCall::FileName, .call = [&](Mail& mail) { attachments(mail).Item(1).FileName(); }},
        {.kind = MailCall::DisplayName, .call = [&](Mail& mail) { attachments(mail).Item(1).DisplayName(); }},
        {.kind = MailCall::Position, .call = [&](Mail& mail) { attachments(mail).Item(1).Position(); }},
        {.kind = MailCall::SaveAsFile, .call = [&](Mail& mail) { attachments(mail).Item(1).SaveAsFile(saved); }},
        {.kind = MailCall::Add, .call = [&](Mail& mail) { attachments(mail).Add(added, AttachByValue, 1, u"b"); }},
        {.kind = MailCall::Remove, .call = [&](Mail& mail) { attachments(mail).Remove(1); }},
        {.kind = MailCall::Count, .call = [&](Mail& mail) { attachments(mail).Count(); }, .times = 3},
        // Left failing: no other case reads a size.
        {.kind = MailCall::Size, .call = [&](Mail& mail) { attachments(mail).Item(1).Size(); }, .times = kEveryCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // After the first call of the kind, `times` calls in a row fail with the result given
        // (kEveryCall: as many as are tried); the calls around them work.
        InjectFailureForTests(*mail_.Get(), c.kind, E_ACCESSDENIED, 1, c.times);
        c.call(*mail_.Get());
        // With times = 3 the calls go: one works, three fail, one works. kEveryCall has no end to
        // reach, so five failures stand for it.
        for (int i = 0; i < (c.times == kEveryCall ? 5 : c.times); ++i) {
            try {
                c.call(*mail_.Get());
                ADD_FAILURE() << "no failure " << i;
            } catch (const HostError& error) {
                EXPECT_EQ(error.Result(), E_ACCESSDENIED);
            }
        }
        if (c.times == kEveryCall)
            continue;
        // The Remove case takes an attachment away with each call that works, so one is attached
        // after each to keep the count up. The Add case before it left three; the last case still
        // needs an Item(1).
        if (c.kind == MailCall::Remove)
            Attach("a", u"a.pdf", u"a.pdf");
        c.call(*mail_.Get());
        if (c.kind == MailCall::Remove)
            Attach("a", u"a.pdf", u"a.pdf");
    }
}

TEST(NonMailItem, AnswersOnlyIUnknown)
{
    const ComPtr<IUnknown> item = mailclient::NewNonMailItem();
    ASSERT_TRUE(item);
    ComPtr<IMailItem> mail;
    EXPECT_EQ(item->QueryInterface(IID_IMailItem, mail.PutVoid()), E_NOINTERFACE);
    // EXPECT_THROW would check only the exception's type; catching it by hand lets the result code
    // be compared too.
    try {
        MailItemPtr::FromItem(item.Get());
        ADD_FAILURE() << "a mail item";
    } catch (const HostError& error) {
        EXPECT_EQ(error.Result(), E_NOINTERFACE);
    }
}

}  // namespace
