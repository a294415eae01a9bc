/*
 * Tests how a quality value is put into parameter lists, first on one list with
 * RequalifyTrimoraParams, then on a whole queue with ApplyTrimoraQuality. The tests keep a
 * reference to the lists from before the call and compare records place by place afterwards.
 * Records with a container output must come back as the very same objects and the others as new
 * ones, so comparing pointers tells sharing from copying. ExpectRequalified holds that rule for
 * lists whose order stays; the default file list gets its own loop, because its quality carrier
 * moves from the front to the end.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/slimming/settings/default_settings.h"
#include "trimora/environment.h"
#include "trimora/queue.h"

namespace {

bool IsContainerOutput(ITrimoraParam* param) { return IsContainerDataType(param->GetNewDataType(0)); }

// Every record of after matches before's at the same place: containers as the same object,
// the others as new objects with the quality and otherwise the same fields.
void ExpectRequalified(ITrimoraParams* before, ITrimoraParams* after, int32_t quality)
{
    // ASSERT returns from this helper alone, not from the calling test, and it compiles only in a
    // void function. It keeps the loop from asking the new list for items past its end.
    ASSERT_EQ(after->GetCount(), before->GetCount());
    for (int32_t i = 0; i < before->GetCount(); ++i) {
        ITrimoraParam* old = before->GetItem(i);
        ITrimoraParam* now = after->GetItem(i);
        // Adds the index to the message of a failure in this round, as the checks below do not
        // name the record.
        SCOPED_TRACE(i);
        if (IsContainerOutput(old)) {
            // The same object needs no comparison of fields, hence the continue.
            EXPECT_EQ(now, old);
            continue;
        }
        EXPECT_NE(now, old);
        const TrimoraParam* a = old->GetRecord(0);
        const TrimoraParam* b = now->GetRecord(0);
        EXPECT_EQ(b->NewQuality, static_cast<DWORD>(quality));
        EXPECT_EQ(b->cbSize, a->cbSize);
        EXPECT_EQ(b->ClassName, a->ClassName);
        EXPECT_EQ(b->TargetDataType, a->TargetDataType);
        EXPECT_EQ(b->NewDataType, a->NewDataType);
        EXPECT_EQ(b->TrimoraMinRate, a->TrimoraMinRate);
    }
}

// Uses EXPECT where a test would use ASSERT, because ASSERT returns without a value and this
// function has to return the queue.
ComPtr<ITrimoraQueue> DefaultQueue()
{
    ComPtr<ITrimoraQueue> queue;
    EXPECT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    EXPECT_EQ(ApplyDefaultSettings(queue.Get(), nullptr), S_OK);
    return queue;
}

ComPtr<ITrimoraParams> FileParams(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    return list;
}

TEST(RequalifyParams, CopiesAllButContainerOutputs)
{
    DefaultSettings d;
    ASSERT_EQ(BuildDefaultSettings(d), S_OK);
    ComPtr<ITrimoraParams> out;
    // JPEG, BMP->PNG, PNG->JPEG, PNG, PDF; ZIP and the three Office records stay.
    EXPECT_EQ(RequalifyTrimoraParams(d.allConversions.Get(), 80, out.Put()), 5);
    // The count of 5 is the number of copies, not the length of the list: with the four shared
    // records the new list has nine, which ExpectRequalified checks against the old length.
    ASSERT_TRUE(out);
    ExpectRequalified(d.allConversions.Get(), out.Get(), 80);
}

TEST(RequalifyParams, NothingToCopyGivesNoList)
{
    ComPtr<ITrimoraParams> containers;
    ASSERT_EQ(CreateTrimoraParams(containers.Put(), nullptr), S_OK);
    for (TrimoraDataType type : {DataTypeFolder, DataTypeZip, DataTypeDocx}) {
        // The empty braces leave NewDataType at zero, so these records have to count as containers
        // through their target type alone.
        TrimoraParam record{};
        record.cbSize = sizeof(record);
        record.ClassName = TrimoraParam_ClassName;
        record.TargetDataType = type;
        ASSERT_EQ(containers->AddNew(&record, nullptr), S_OK);
    }
    ComPtr<ITrimoraParams> out;
    // Zero copies means no list at all, not a list of shared records; a caller has to go on with
    // the list it already has.
    EXPECT_EQ(RequalifyTrimoraParams(containers.Get(), 80, out.Put()), 0);
    EXPECT_EQ(out.Get(), nullptr);

    // An empty list gives the same answer as one holding only containers: 0 and no output.
    ComPtr<ITrimoraParams> empty;
    ASSERT_EQ(CreateTrimoraParams(empty.Put(), nullptr), S_OK);
    EXPECT_EQ(RequalifyTrimoraParams(empty.Get(), 80, out.Put()), 0);
    EXPECT_EQ(out.Get(), nullptr);

    // A missing source list is told apart from a list with nothing to copy by -1 instead of 0.
    EXPECT_EQ(RequalifyTrimoraParams(nullptr, 80, out.Put()), -1);
    EXPECT_EQ(out.Get(), nullptr);
    // With nothing to copy, a null output pointer is accepted and the count is still returned.
    EXPECT_EQ(RequalifyTrimoraParams(containers.Get(), 80, nullptr), 0);
}

TEST(ApplyQuality, ReachesEveryListAndMovesTheCarrierLast)
{
    const ComPtr<ITrimoraQueue> queue = DefaultQueue();
    // These references keep the old lists alive after the queue has replaced them. Without them a
    // new list could be given the freed address, and the pointer comparisons below would prove
    // nothing.
    const ComPtr<ITrimoraParams> fileBefore = FileParams(queue.Get());
    ComPtr<ITrimoraParams> documentBefore;
    queue->GetDocumentParams(documentBefore.Put(), false);

    ASSERT_EQ(ApplyTrimoraQuality(queue.Get(), 80), S_OK);

    const ComPtr<ITrimoraParams> file = FileParams(queue.Get());
    ASSERT_NE(file.Get(), fileBefore.Get());
    // The length stays the same because one carrier is dropped and one is added.
    ASSERT_EQ(file->GetCount(), fileBefore->GetCount());
    // The old carrier (first) is gone; the rest keep their order and a new carrier ends the list.
    for (int32_t i = 1; i < fileBefore->GetCount(); ++i) {
        // Dropping the first record moves the others up by one: old item 1 is now item 0, and the
        // last old item ends just before the new carrier.
        ITrimoraParam* old = fileBefore->GetItem(i);
        ITrimoraParam* now = file->GetItem(i - 1);
        EXPECT_EQ(now->GetRecord(0)->TargetDataType, old->GetRecord(0)->TargetDataType) << i;
        EXPECT_EQ(now == old, IsContainerOutput(old)) << i;
        // A shared container record still has its old quality of 0, which shows that the value was
        // not written into it in place.
        EXPECT_EQ(now->GetRecord(0)->NewQuality, IsContainerOutput(old) ? 0u : 80u) << i;
    }
    const TrimoraParam* carrier = file->GetItem(file->GetCount() - 1)->GetRecord(0);
    EXPECT_EQ(carrier->TargetDataType, 0u);
    EXPECT_EQ(carrier->NewQuality, 80u);
    // Looking up target type 0 must lead to the record at the end, so a carrier left over at an
    // earlier place would show here.
    EXPECT_EQ(file->FindByType(0, false), file->GetItem(file->GetCount() - 1));

    ComPtr<ITrimoraParams> document;
    queue->GetDocumentParams(document.Put(), false);
    ASSERT_NE(document.Get(), documentBefore.Get());
    ExpectRequalified(documentBefore.Get(), document.Get(), 80);

    // No folder-file list was set, and none is made.
    ComPtr<ITrimoraParams> folderFile;
    queue->GetFolderFileParams(folderFile.Put(), nullptr, nullptr, false);
    EXPECT_EQ(folderFile.Get(), nullptr);
}

TEST(ApplyQuality, FolderFileAndMissingListsAreHandled)
{
    // No default settings are applied, so the folder-file list set below is the only one this test
    // gives the queue.
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    DefaultSettings d;
    ASSERT_EQ(BuildDefaultSettings(d), S_OK);
    queue->SetFolderFileTrimoraParams(d.allConversions.Get());

    ASSERT_EQ(ApplyTrimoraQuality(queue.Get(), 10), S_OK);

    // A queue without a file list gets one holding only the carrier.
    const ComPtr<ITrimoraParams> file = FileParams(queue.Get());
    ASSERT_TRUE(file);
    ASSERT_EQ(file->GetCount(), 1);
    EXPECT_EQ(file->GetItem(0)->GetRecord(0)->NewQuality, 10u);
    ComPtr<ITrimoraParams> folderFile, document;
    queue->GetFolderFileParams(folderFile.Put(), nullptr, nullptr, false);
    ASSERT_TRUE(folderFile);
    // The list handed to the queue doubles as the expected state, which works because applying a
    // quality builds a new list and leaves this one as it was.
    ExpectRequalified(d.allConversions.Get(), folderFile.Get(), 10);
    // The document list the queue would hand out by default is stored re-qualified.
    queue->GetDocumentParams(document.Put(), false);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetItem(0)->GetRecord(0)->NewQuality, 10u);
}

TEST(ApplyQuality, ContainerOnlyFileListIsCopiedWithANewCarrier)
{
    // RequalifyTrimoraParams alone gives no list for such input, yet the queue still needs a new
    // one to hold the carrier.
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    ComPtr<ITrimoraParams> list;
    ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
    TrimoraParam zip{};
    zip.cbSize = sizeof(zip);
    zip.ClassName = TrimoraParam_ClassName;
    zip.TargetDataType = DataTypeZip;
    ASSERT_EQ(list->AddNew(&zip, nullptr), S_OK);
    queue->SetTrimoraParams(list.Get());

    ASSERT_EQ(ApplyTrimoraQuality(queue.Get(), 95), S_OK);
    const ComPtr<ITrimoraParams> file = FileParams(queue.Get());
    ASSERT_NE(file.Get(), list.Get());
    ASSERT_EQ(file->GetCount(), 2);
    // The ZIP record is now shared by both lists; the count of 2 is that record plus the carrier.
    EXPECT_EQ(file->GetItem(0), list->GetItem(0));
    EXPECT_EQ(file->GetItem(1)->GetRecord(0)->NewQuality, 95u);
    EXPECT_EQ(list->GetCount(), 1);  // the old list is not changed
}

TEST(ApplyQuality, RefusesBadArguments)
{
    const ComPtr<ITrimoraQueue> queue = DefaultQueue();
    const ComPtr<ITrimoraParams> before = FileParams(queue.Get());
    EXPECT_EQ(ApplyTrimoraQuality(nullptr, 50), E_INVALIDARG);
    // The values -1 and 101 lie just outside the range 0 to 100 on either side.
    EXPECT_EQ(ApplyTrimoraQuality(queue.Get(), -1), E_INVALIDARG);
    EXPECT_EQ(ApplyTrimoraQuality(queue.Get(), 101), E_INVALIDARG);
    // A refused call must leave the queue with the same list object, not with an equal copy.
    EXPECT_EQ(FileParams(queue.Get()).Get(), before.Get());
}

}  // namespace
