// The list as the dialog fills it, and the dialogs that end before they show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "mail_dialog/dialog_under_test.h"
#include "mailaddin/dialog/dialog_texts.h"
#include "mailaddin/dialog/size_text.h"

using namespace maildialogtest;
using namespace trimora_mail;
namespace texts = trimora_mail::dialog_texts;

namespace {

using DialogRows = DialogTest;

// Covers the list from its first filling to the end of the run: one row per queued item, then a
// single row without an item for the rest.
TEST_F(DialogRows, EachQueuedFileHasACheckedRowAndTheOtherAttachmentsShareOneRowWithTheirTotalSize)
{
    QUEUE_PHOTO_OR_SKIP(photo, "写真.jpg");
    // The two sizes add up to 4100 bytes. Divided by 1024 that is 4.004, so the shared row shows
    // 4.00 KB in both size columns, as these files go out unslimmed.
    DialogUnderTest under(Input(2, 1500 + 2600));
    under.dialog.OnInitDialog();

    const std::vector<DialogRow>& rows = under.view.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"写真.jpg");
    EXPECT_EQ(rows[0].image, 6);
    EXPECT_EQ(rows[0].originalSize, FormatSizeText(static_cast<uint64_t>(photo->GetOriginalFileSize())));
    EXPECT_EQ(rows[0].trimmedSize, u"---");
    EXPECT_TRUE(rows[0].checked);
    EXPECT_EQ(rows[0].item, photo.Get());
    EXPECT_EQ(under.dialog.RowItem(0), photo.Get());

    EXPECT_EQ(rows[1].name, u"トリモラ対象外のファイル 2 件");
    EXPECT_EQ(rows[1].image, -1);
    EXPECT_EQ(rows[1].originalSize, u"4.00 KB");
    EXPECT_EQ(rows[1].trimmedSize, u"4.00 KB");
    EXPECT_EQ(rows[1].status, u"トリモラ対象外");
    EXPECT_FALSE(rows[1].checked);
    EXPECT_EQ(rows[1].item, nullptr);

    // The first line shown is checked, not the current one. The progress range is 1 because only
    // the queued photo counts; the two other attachments add nothing to it.
    EXPECT_EQ(under.view.StatusLines().front(), texts::kRunning);
    EXPECT_EQ(under.view.ProgressRange(), 1);
    // OnInitDialog has pointed the queue's notifications at the loop's inbox. Without this handle
    // and message no record would reach the dialog and the wait below could not succeed.
    EXPECT_EQ(queue->GetNotifyWindow(), under.loop.Handle());
    EXPECT_EQ(queue->GetNotifyMessage(), AddinQueueNotifyMessage);

    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    EXPECT_EQ(photo->GetStatus(), StatusDone);
    EXPECT_EQ(under.view.Rows()[0].trimmedSize, FormatSizeText(static_cast<uint64_t>(photo->GetOutputFileSize())));
    EXPECT_NE(under.view.Rows()[0].status, texts::kRowWaiting);
    EXPECT_EQ(under.view.ProgressPosition(), under.view.ProgressRange());
    under.dialog.OnSend();
    EXPECT_EQ(under.view.Ends(), std::vector<DialogAnswer>{DialogAnswer::Send});
}

// The slimmed size is that of what goes in the attachment's place: a done file's output; a file
// that ends otherwise (already slim, failed, excluded) sends its original, and its row says "---"
// in every run.
TEST_F(DialogRows, OnlyADoneFileShowsASlimmedSize)
{
    const std::filesystem::path tiny = Files() / "tiny.jpg";
    // A plain grey image of 16 by 12 pixels at quality 10 leaves nothing to gain, which gives the
    // already slimmed ending asserted below.
    const std::string command = std::string(kConvert) + " -size 16x12 xc:gray -quality 10 '" + tiny.string() + "'";
    if (!std::filesystem::exists(kConvert) || std::system(command.c_str()) != 0)
        GTEST_SKIP() << "needs " << kConvert;
    QUEUE_PHOTO_OR_SKIP(photo, "photo.jpg");
    const ComPtr<ITrimoraItem> slim = Enqueue(*queue.Get(), tiny);
    // Only the first line is that of a PDF, so the type is recognised but the run fails.
    std::ofstream(Files() / "broken.pdf") << "%PDF-1.4\nnot a document\n";
    const ComPtr<ITrimoraItem> broken = Enqueue(*queue.Get(), Files() / "broken.pdf");
    ASSERT_TRUE(slim && broken);
    for (int run = 0; run < 3; ++run) {
        // Each run starts from ready items. The reset matters from the second run on, when the
        // photo is still excluded by the uncheck at the end of the loop and the other two hold
        // their last results.
        for (ITrimoraItem* item : {photo.Get(), slim.Get(), broken.Get()})
            item->SetStatus(StatusReady);
        DialogUnderTest under(Input());
        under.dialog.OnInitDialog();
        ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
        ASSERT_EQ(slim->GetStatus(), StatusAlreadySlimmed) << run;
        ASSERT_EQ(broken->GetStatus(), StatusFailed) << run;
        // Run again, the photo ends already slim (its output from the first run is there).
        ASSERT_EQ(photo->GetStatus(), run == 0 ? StatusDone : StatusAlreadySlimmed) << run;
        EXPECT_EQ(under.view.Rows()[0].trimmedSize,
                  run == 0 ? FormatSizeText(static_cast<uint64_t>(photo->GetOutputFileSize())) : texts::kNoSize)
            << run;
        EXPECT_EQ(under.view.Rows()[1].trimmedSize, texts::kNoSize) << run;
        EXPECT_EQ(under.view.Rows()[2].trimmedSize, texts::kNoSize) << run;
        // In the first run this changes the cell from the output's size to "---". In the later
        // runs the cell showed "---" already and must stay so.
        under.view.SetRowChecked(0, false);
        EXPECT_EQ(under.view.Rows()[0].trimmedSize, texts::kNoSize) << "excluded: the original goes";
        under.dialog.OnSend();
    }
}

TEST_F(DialogRows, WithoutQueuedFilesTheDialogEndsAtOnceSendingUnchanged)
{
    // The cast gives both list elements one type, which a bare nullptr beside a queue pointer
    // would not. The two cases are no queue at all and a queue without items.
    for (ITrimoraQueue* given : {static_cast<ITrimoraQueue*>(nullptr), queue.Get()}) {
        // Input counts the items of the fixture's queue, which is empty here, so the dialog is
        // told of 3 attachments, all of them not targets. Only the queue pointer differs between
        // the rounds.
        DialogInput input = Input(3, 900);
        input.queue = given;
        DialogUnderTest under(input);
        under.dialog.OnInitDialog();
        EXPECT_EQ(under.dialog.Answer(), DialogAnswer::SendUnchanged);
        EXPECT_EQ(under.view.Ends(), std::vector<DialogAnswer>{DialogAnswer::SendUnchanged});
        EXPECT_TRUE(under.view.Rows().empty());
        EXPECT_TRUE(under.view.TargetClosed());
    }
    // A dialog that ends at once must leave no window behind on the queue, since its inbox is gone
    // by now and later events would be posted there.
    EXPECT_EQ(queue->GetNotifyWindow(), nullptr);
}

TEST_F(DialogRows, ChecksMadeWhileTheRowsAreAddedLeaveTheItemsAlone)
{
    QUEUE_PHOTO_OR_SKIP(first, "a.jpg");
    QUEUE_PHOTO_OR_SKIP(excluded, "b.jpg");
    // Excluded before the dialog exists. Rows are added with their box checked, and the view's
    // listener is already connected then, so a dialog that took that check for a user's would
    // queue the file again.
    excluded->SetStatus(StatusExcluded);
    DialogUnderTest under(Input(1, 10));
    under.dialog.OnInitDialog();
    EXPECT_TRUE(under.view.Rows()[1].checked);
    EXPECT_EQ(excluded->GetStatus(), StatusExcluded) << "the check made with the row is not the user's";

    // Running to the end shows that the item is not merely excluded at first: the queue passes it
    // over as well.
    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    EXPECT_EQ(first->GetStatus(), StatusDone);
    EXPECT_EQ(excluded->GetStatus(), StatusExcluded);
    under.dialog.OnCancel();
}

}  // namespace
