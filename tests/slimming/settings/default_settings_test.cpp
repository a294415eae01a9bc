/*
 * Checks the default parameter lists and file-name rules that BuildDefaultSettings makes and that
 * ApplyDefaultSettings places in a queue. ExpectRecords compares a list with a table of expected
 * records, in order, and the first test then compares item pointers to pin down which lists share
 * their items. The later tests look at the rules behind the two name-change pairs, at the slots a
 * queue receives, and at what the caller gets when there is no queue. Sharing is tested by
 * pointer, so a build that made equal copies would fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slimming/settings/default_settings.h"
#include "trimora/environment.h"
#include "trimora/queue.h"

namespace {

// One row of an expected list. The two type fields and the quality are compared with the raw
// record fields, so a value of 0 means the record itself must hold 0.
struct Expected {
    const char16_t* className;
    TrimoraDataType target;
    TrimoraDataType storedNewType;
    DWORD quality;
};

const char16_t* const kPlain = u"TrimoraParam";
const char16_t* const kImage = u"TrimoraParamForImage";
const char16_t* const kDocument = u"TrimoraParamForDocument";

// The ASSERT checks return from this helper alone: a null list or a wrong count ends the
// comparison here, records the failure, and the calling test goes on. The count is checked before
// the loop so that no index runs past the list.
void ExpectRecords(ITrimoraParams* list, const std::vector<Expected>& expected, const char* what)
{
    ASSERT_NE(list, nullptr) << what;
    ASSERT_EQ(list->GetCount(), static_cast<int32_t>(expected.size())) << what;
    EXPECT_FALSE(list->IsReadOnly()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TrimoraParam* r = list->GetItem(static_cast<int32_t>(i))->GetRecord(0);
        // The trace adds the list's name and the index to a failure message, since the same checks
        // run for each row.
        SCOPED_TRACE(std::string(what) + " #" + std::to_string(i));
        EXPECT_EQ(std::u16string(r->ClassName), expected[i].className);
        EXPECT_EQ(r->TargetDataType, expected[i].target);
        EXPECT_EQ(r->NewDataType, expected[i].storedNewType);
        EXPECT_EQ(r->NewQuality, expected[i].quality);
        EXPECT_EQ(r->TrimoraMinRate, 5);
        EXPECT_EQ(r->Flags, 0u);
        EXPECT_EQ(r->TargetMinSize, 0u);
        // Plain records lack the fields read below, so the cast is made just for the image and
        // document records.
        if (r->ClassName != TrimoraParam_ClassName) {
            const auto* extra = static_cast<const TrimoraParamForImage*>(r);  // fields 9-12 sit alike
            // The OR of the four fields is zero exactly when each of them is zero, so one check
            // covers all four.
            EXPECT_EQ(extra->TargetMinPixels | extra->NewDPI | extra->NewWidth | extra->NewHeight, 0u);
        }
    }
}

TEST(DefaultSettings, ListsHoldTheDefaultRecordsInOrder)
{
    DefaultSettings d;
    ASSERT_EQ(BuildDefaultSettings(d), S_OK);
    // The order counts. PNG has two records, the one to JPEG ahead of the one to PNG, and the
    // lookup by type at the end of this test expects the JPEG one.
    const std::vector<Expected> conversions = {
        {kImage, DataTypeJpeg, DataTypeJpeg, 0},    {kImage, DataTypeBmp, DataTypePng, 0},
        {kImage, DataTypePng, DataTypeJpeg, 0},     {kImage, DataTypePng, DataTypePng, 0},
        {kDocument, DataTypePdf, DataTypePdf, 0},   {kPlain, DataTypeZip, DataTypeZip, 0},
        {kDocument, DataTypeDocx, DataTypeDocx, 0}, {kDocument, DataTypeXlsx, DataTypeXlsx, 0},
        {kDocument, DataTypePptx, DataTypePptx, 0},
    };
    // The file list is one general record, with target 0 and the default quality, followed by the
    // nine conversions. That makes the ten records the queue test counts, and it is why the shared
    // items below sit one index higher in the file list.
    std::vector<Expected> file = {{kPlain, 0, 0, DefaultSettingsQuality}};
    file.insert(file.end(), conversions.begin(), conversions.end());
    ExpectRecords(d.fileParams.Get(), file, "file list");
    ExpectRecords(d.allConversions.Get(), conversions, "all conversions");
    ExpectRecords(d.documentParams.Get(),
                  {{kImage, DataTypeBmp, DataTypeJpeg, 0}, {kImage, DataTypeImageCategory, 0, 0}}, "document list");

    // The file list and the all-conversions list share their records; the document list's are its own.
    for (int32_t i = 0; i < d.allConversions->GetCount(); ++i)
        EXPECT_EQ(d.fileParams->GetItem(i + 1), d.allConversions->GetItem(i)) << i;
    // Find gives -1 for an item the list does not hold, so a document item shared with the
    // conversions would fail here.
    for (int32_t i = 0; i < d.documentParams->GetCount(); ++i)
        EXPECT_EQ(d.allConversions->Find(d.documentParams->GetItem(i), 0), -1) << i;
    // A PNG file looked up by type gets the PNG-to-JPEG record.
    EXPECT_EQ(d.fileParams->FindByType(DataTypePng, true)->GetRecord(0)->NewDataType, DataTypeJpeg);
}

// The pairs are two objects that hand out the same two rule pointers, so a rule altered through
// one pair is altered for the other as well.
TEST(DefaultSettings, TwoPairsShareTheTwoRules)
{
    DefaultSettings d;
    ASSERT_EQ(BuildDefaultSettings(d), S_OK);
    ASSERT_TRUE(d.fileNameChanges && d.folderNameChanges);
    EXPECT_NE(d.fileNameChanges.Get(), d.folderNameChanges.Get());
    ITrimoraFileNameChange* original = d.fileNameChanges->GetOriginalNameChange();
    ITrimoraFileNameChange* output = d.fileNameChanges->GetOutputNameChange();
    EXPECT_EQ(d.folderNameChanges->GetOriginalNameChange(), original);
    EXPECT_EQ(d.folderNameChanges->GetOutputNameChange(), output);
    // These checks hold for both rules; the ones after the loop show where the two differ, in
    // overwriting and in the extension type.
    for (ITrimoraFileNameChange* rule : {original, output}) {
        EXPECT_FALSE(rule->HasChange());
        EXPECT_EQ(rule->GetPath(), nullptr);
        EXPECT_FALSE(rule->IsAlwaysChange());
    }
    EXPECT_FALSE(original->IsOverwrite());
    EXPECT_EQ(original->GetNewExtNameType(), 0);
    EXPECT_TRUE(output->IsOverwrite());
    EXPECT_EQ(output->GetNewExtNameType(), 1);
}

TEST(DefaultSettings, AppliedToAQueueSetsFourSlotsOnly)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    // This pair marks a slot that the defaults must leave alone. The same pointer has to come back
    // after they are applied.
    ComPtr<ITrimoraFileNameChanges> ownPair;
    ASSERT_EQ(CreateTrimoraFileNameChanges(ownPair.Put(), nullptr, nullptr), S_OK);
    queue->SetFolderFileNameChanges(ownPair.Get());

    ComPtr<ITrimoraParams> all;
    ASSERT_EQ(ApplyDefaultSettings(queue.Get(), all.Put()), S_OK);
    ComPtr<ITrimoraParams> fileParams, documentParams, folderFileParams;
    ComPtr<ITrimoraFileNameChanges> files, folders, folderFiles, archived;
    queue->GetFileParams(fileParams.Put(), files.Put(), folders.Put());
    queue->GetDocumentParams(documentParams.Put(), false);
    queue->GetFolderFileParams(folderFileParams.Put(), folderFiles.Put(), nullptr, false);
    queue->GetArchiveParams(nullptr, archived.Put(), nullptr, false);
    ASSERT_TRUE(fileParams && documentParams && files && folders && all);
    EXPECT_EQ(fileParams->GetCount(), 10);
    EXPECT_EQ(documentParams->GetCount(), 2);
    // Index 1 of the file list is the first conversion, because the general record takes index 0.
    // Equal pointers show that the returned list and the queue's list share the item.
    EXPECT_EQ(fileParams->GetItem(1), all->GetItem(0));
    EXPECT_EQ(files->GetOriginalNameChange(), folders->GetOriginalNameChange());
    EXPECT_EQ(folderFiles.Get(), ownPair.Get());
    EXPECT_EQ(folderFileParams.Get(), nullptr);
    EXPECT_EQ(archived.Get(), nullptr);
}

// A null queue is accepted and the conversions are still handed out, without the general record:
// nine items, the first for JPEG. A null output pointer is accepted too.
TEST(DefaultSettings, WithoutAQueueOnlyTheConversionsComeBack)
{
    ComPtr<ITrimoraParams> all;
    ASSERT_EQ(ApplyDefaultSettings(nullptr, all.Put()), S_OK);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetCount(), 9);
    EXPECT_EQ(all->GetItem(0)->GetRecord(0)->TargetDataType, DataTypeJpeg);
    EXPECT_EQ(ApplyDefaultSettings(nullptr, nullptr), S_OK);
}

}  // namespace
