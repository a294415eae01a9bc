// A cancel that lands right after a child of a folder or an archive has ended: a folder's child
// whose output is in place stays done; an archive's child, whose result would only have been in
// the repacked archive, fails and says why. And the folders a folder's run made for its results:
// those a cancel, a failure or failed children leave empty are gone, others stay.
#include <atomic>

#include "slimming/folder_fixture.h"
#include "slimming/support/zip_fixture.h"
#include "support/case_name.h"
#include "trimora/queue.h"

namespace foldertest {
namespace {

using zipfixture::BuildZip;

struct CancelCase {
    const char* name;
    bool archive;  // a zip repacked in place, else a folder mirrored into out/
    DWORD firstStatus;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class CancellingFolderTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        queue_->SetCallback(&CancellingFolderTest::CancelAfterTheFirstChild);
    }

    // The container is cancelled from the end event of its child a.png (or the event cancelOn_),
    // on the run's thread, before the run takes its next child.
    static HRESULT CancelAfterTheFirstChild(DWORD code, HRESULT, ITrimoraQueue* queue, ITrimoraItem* item,
                                            QueueProgress*, const char16_t*)
    {
        auto* self = static_cast<CancellingFolderTest*>(reinterpret_cast<FolderTest*>(queue->GetUserValue()));
        if ((code & ~EventFlagQueueRun) != self->cancelOn_ || !item || !self->container_)
            return S_OK;
        const std::u16string name = item->GetOriginalFileName();
        if (name.ends_with(u"/a.png") && !self->cancelled_.exchange(true))
            self->container_->Cancel();
        return S_OK;
    }

    ITrimoraFolder* container_ = nullptr;
    DWORD cancelOn_ = EventItemDone;
    std::atomic<bool> cancelled_{false};
};

class ContainerCancelTest : public CancellingFolderTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ContainerCancelTest, ADoneChildReadsDoneOnlyWhileItsOutputIsKept)
{
    const CancelCase& c = GetParam();
    std::string before;
    std::string path = "in";
    if (c.archive) {
        path = "album.zip";
        WriteBytes(P(path), BuildZip({{.name = "a.png", .data = PhotoPng()}, {.name = "b.png", .data = PhotoPng()}}));
        before = ReadBytes(P(path));
    } else {
        ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
        WriteBytes(P("in/a.png"), PhotoPng());
        WriteBytes(P("in/b.png"), PhotoPng());
        GiveFoldersFolderOutput();
        queue_->SetFolderNameChanges(MakePair({}, RuleFields().Path(W("out")).Overwrite()).Get());
        queue_->SetFolderFileNameChanges(MakePair({}, RuleFields().Ext(1)).Get());
    }
    const ComPtr<ITrimoraFolder> container = Folder(path);
    container_ = container.Get();

    EXPECT_EQ(container->Process(nullptr), E_ABORT);

    EXPECT_TRUE(cancelled_.load());
    EXPECT_EQ(container->GetStatus(), StatusFailed);
    EXPECT_EQ(container->GetResultCode(), E_ABORT);
    ITrimoraItem* first = Child(container.Get(), "a.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetStatus(), c.firstStatus);
    EXPECT_EQ(Child(container.Get(), "b.png")->GetStatus(), StatusReady) << "never started";
    if (c.archive) {
        EXPECT_EQ(first->GetResultCode(), E_ABORT);
        std::string reason;
        plat::ToFsBytes(first->GetFailureReason(), reason);
        EXPECT_TRUE(reason.starts_with("its result was not kept, since what holds it failed: ")) << reason;
        EXPECT_EQ(ReadBytes(P(path)), before);
    } else {
        EXPECT_TRUE(SUCCEEDED(first->GetResultCode())) << std::hex << first->GetResultCode();
        EXPECT_TRUE(first->GetFailureReason().empty());
        EXPECT_TRUE(DecodesAsJpeg(ReadBytes(P("out/in/a.jpg"))));
        EXPECT_EQ(TreeOf(P("out")), (std::vector<std::string>{"in/", "in/a.jpg"}));
    }
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContainerCancelTest,
                         ::testing::Values(CancelCase{"folder_output", false, StatusDone},
                                           CancelCase{"repacked_archive", true, StatusFailed}),
                         testsupport::NamedByField{});

struct MadeFolderCase {
    const char* name;
    std::vector<std::string> files;  // below in/; a name with "broken" holds no image
    bool cancelAtTheFirstBegin;
    bool outExistedBefore;
    std::vector<std::string> left;  // what out/ holds afterwards (empty: out/ is gone)
};

void PrintTo(const MadeFolderCase& c, std::ostream* out) { *out << c.name; }

class MadeFolderTest : public CancellingFolderTest, public ::testing::WithParamInterface<MadeFolderCase> {};

TEST_P(MadeFolderTest, AFolderMadeForResultsGoesWhenTheRunLeavesItEmpty)
{
    const MadeFolderCase& c = GetParam();
    ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("in/sub").c_str(), 0755), 0);
    for (const std::string& file : c.files)
        WriteBytes(P("in/" + file), file.find("broken") == std::string::npos ? PhotoPng() : "no image");
    if (c.outExistedBefore) {
        ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
    }
    GiveFoldersFolderOutput();
    queue_->SetFolderNameChanges(MakePair({}, RuleFields().Path(W("out")).Overwrite()).Get());
    queue_->SetFolderFileNameChanges(MakePair({}, RuleFields().Ext(1)).Get());
    cancelOn_ = c.cancelAtTheFirstBegin ? EventItemStatus : 0;
    const ComPtr<ITrimoraFolder> folder = Folder("in");
    folder->SetSubFolderDepth(-1);
    container_ = folder.Get();

    const HRESULT hr = folder->Process(nullptr);

    if (c.cancelAtTheFirstBegin) {
        EXPECT_TRUE(cancelled_.load());
        EXPECT_EQ(hr, E_ABORT);
        EXPECT_EQ(folder->GetResultCode(), E_ABORT);
    }
    EXPECT_EQ(Exists(P("out")), !c.left.empty() || c.outExistedBefore);
    EXPECT_EQ(TreeOf(P("out")), c.left);
    for (const std::string& file : c.files) {
        EXPECT_TRUE(Exists(P("in/" + file))) << "the originals stay: " << file;
    }
    EXPECT_TRUE(TemporaryFolderEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MadeFolderTest,
    ::testing::Values(
        MadeFolderCase{"cancelled_before_any_result", {"a.png", "b.png", "sub/c.png"}, true, false, {}},
        MadeFolderCase{"cancelled_into_a_folder_of_the_users", {"a.png", "b.png"}, true, true, {}},
        MadeFolderCase{"every_file_failed", {"broken 1.png", "sub/broken 2.png"}, false, false, {}},
        MadeFolderCase{
            "a_sub_folder_whose_only_file_failed", {"b.png", "sub/broken.png"}, false, false, {"in/", "in/b.jpg"}}),
    testsupport::NamedByField{});

}  // namespace
}  // namespace foldertest
