// The user's checks: excluding files, putting them back, and Send pressed at any time.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "mail_dialog/dialog_under_test.h"
#include "mailaddin/dialog/dialog_texts.h"
#include "mailaddin/dialog/size_text.h"
#include "slimming/support/zip_fixture.h"

using namespace maildialogtest;
using namespace trimora_mail;
namespace texts = trimora_mail::dialog_texts;

namespace {

using DialogChecks = DialogTest;

// What a row shows: the status text, and a failure's reason after it.
std::u16string StatusTextOf(ITrimoraItem& item) { return StatusTextWithReason(item); }

// The engine's UTF-16 path is turned back into file system bytes before opening. A file that
// cannot be opened reads as an empty string without failing the test.
std::string BytesOf(const std::u16string& path)
{
    std::string bytes;
    EXPECT_TRUE(trimora::TextToFsBytes(path, bytes));
    std::ifstream in(bytes, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DialogChecks, AFileUncheckedAfterItWasSlimmedIsExcludedAndSendKeepsTheOthers)
{
    // Rows follow the order of queueing, so this photo is row 0, the one unchecked below. What is
    // kept of it is the original.
    QUEUE_PHOTO_OR_SKIP(kept, "kept.jpg");
    QUEUE_PHOTO_OR_SKIP(slimmed, "slimmed.jpg");
    DialogUnderTest under(Input());
    under.dialog.OnInitDialog();
    // An idle queue only changes the status line. The dialog stays open until a button is pressed,
    // which leaves time to uncheck a file that is already done.
    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    ASSERT_EQ(kept->GetStatus(), StatusDone);

    under.view.SetRowChecked(0, false);
    EXPECT_EQ(kept->GetStatus(), StatusExcluded);
    // With nothing left to slim, Send answers within the call, so the loop need not run before the
    // answer is read.
    under.dialog.OnSend();
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
    EXPECT_EQ(under.view.StatusLine(), texts::kSending);
    EXPECT_EQ(kept->GetStatus(), StatusExcluded);
    EXPECT_EQ(slimmed->GetStatus(), StatusDone);
}

TEST_F(DialogChecks, AFileExcludedBeforeItRanIsQueuedAgainWhenCheckedAndTheQueueRunsIt)
{
    // The 2400 by 1800 photo is queued first to keep the worker busy, so that the small one behind
    // it has not started when its row is unchecked right after OnInitDialog.
    QUEUE_PHOTO_OR_SKIP(large, "large.jpg", 2400);
    QUEUE_PHOTO_OR_SKIP(later, "later.jpg");
    DialogUnderTest under(Input());
    under.dialog.OnInitDialog();
    under.view.SetRowChecked(1, false);
    ASSERT_EQ(later->GetStatus(), StatusExcluded) << "the large file still runs";
    // Kept to compare with the text after the row is checked again, which must have changed along
    // with the item's status.
    const std::u16string excludedText = under.view.Rows()[1].status;
    EXPECT_NE(excludedText, texts::kRowWaiting);

    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    EXPECT_EQ(large->GetStatus(), StatusDone);
    EXPECT_EQ(later->GetStatus(), StatusExcluded);

    // The queue has gone idle by now, so this check has to set it working again as well as take
    // back the exclusion.
    under.view.SetRowChecked(1, true);
    EXPECT_NE(later->GetStatus(), StatusExcluded);
    EXPECT_NE(under.view.Rows()[1].status, excludedText);
    EXPECT_EQ(under.view.StatusLine(), texts::kRunning) << "the end it told of no longer holds";
    // The closing line was shown once when the large file ended, so a count of 2 means a second
    // run has ended, the one for the file just checked.
    ASSERT_TRUE(under.loop.RunUntil([&] { return under.TimesShown(texts::kDonePressSend) == 2; }));
    EXPECT_EQ(later->GetStatus(), StatusDone);
    under.dialog.OnSend();
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
}

// A file that had ended is only excluded by the uncheck: checked again, it is done with the
// output it made (never run again on that output), whether it was unchecked after it ended or
// while it ran.
TEST_F(DialogChecks, AFileCheckedAgainAfterItEndedIsDoneWithItsOutputWithoutRunningAgain)
{
    QUEUE_PHOTO_OR_SKIP(running, "running.jpg", 2400);
    QUEUE_PHOTO_OR_SKIP(ended, "ended.jpg");
    bool unchecked = false;
    // Counts the status records handled after the queue first went idle. It has to stay 0: a file
    // run again would announce itself with such a record.
    int startsAfterIdle = 0;
    bool idle = false;
    // The hook refers to the object it is passed to. That works because it is called with a
    // record, and the loop handles none until the object is complete.
    DialogUnderTest under(Input(), [&](CMailTrimoraDlg&, const QueueEventRecord& record) {
        // The first status record of the large file tells that its run has begun. The flag limits
        // the uncheck to that one record, since later records of the same item match too.
        if (!unchecked && record.kind == QueueEventKind::ItemStatus && record.item.Get() == running.Get()) {
            unchecked = true;
            under.view.SetRowChecked(0, false);
        }
        if (idle && record.kind == QueueEventKind::ItemStatus)
            ++startsAfterIdle;
    });
    under.dialog.OnInitDialog();
    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    // Set only now, so that the status records of the first run are not counted.
    idle = true;
    ASSERT_EQ(running->GetStatus(), StatusExcluded);
    ASSERT_EQ(ended->GetStatus(), StatusDone);
    under.view.SetRowChecked(1, false);
    ASSERT_EQ(ended->GetStatus(), StatusExcluded);

    // Names and bytes are taken while both files are excluded, before any row is checked again.
    // Finding them equal after Send shows that the outputs were neither replaced nor rewritten.
    const std::u16string outputs[] = {running->GetOutputFileName(), ended->GetOutputFileName()};
    const std::string bytes[] = {BytesOf(outputs[0]), BytesOf(outputs[1])};
    // Row 0 was unchecked while it ran and row 1 after it had ended. Both must come back the same
    // way, at once and without the loop running in between.
    for (const int row : {0, 1}) {
        under.view.SetRowChecked(row, true);
        ITrimoraItem& item = *under.dialog.RowItem(row);
        EXPECT_EQ(item.GetStatus(), StatusDone) << row;
        EXPECT_EQ(under.view.Rows()[static_cast<size_t>(row)].status, StatusTextOf(item)) << row;
        EXPECT_EQ(under.view.Rows()[static_cast<size_t>(row)].trimmedSize,
                  FormatSizeText(static_cast<uint64_t>(item.GetOutputFileSize())))
            << row;
    }
    under.dialog.OnSend();
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
    EXPECT_EQ(startsAfterIdle, 0);
    for (const int row : {0, 1}) {
        ITrimoraItem& item = *under.dialog.RowItem(row);
        EXPECT_EQ(item.GetStatus(), StatusDone) << row;
        EXPECT_EQ(item.GetOutputFileName(), outputs[row]) << row;
        // Compared inside EXPECT_TRUE so that a mismatch names only the row, where EXPECT_EQ would
        // print the bytes of both images.
        EXPECT_TRUE(BytesOf(outputs[row]) == bytes[row]) << row;
    }
}

// The row of the files that are not targets has nothing to include: a tick on it is undone.
TEST_F(DialogChecks, TheRowOfTheFilesThatAreNotTargetsCannotBeTicked)
{
    QUEUE_PHOTO_OR_SKIP(photo, "photo.jpg");
    // Two files of 300 bytes together, which share the row after the photo's: row 1.
    DialogUnderTest under(Input(2, 300));
    under.dialog.OnInitDialog();
    // The view reports the tick to the dialog through its check listener, and the dialog has to
    // take it back before this call returns, as the next line reads the view directly.
    under.view.SetRowChecked(1, true);
    EXPECT_FALSE(under.view.IsRowChecked(1));
    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    under.dialog.OnSend();
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
    EXPECT_EQ(photo->GetStatus(), StatusDone);
}

TEST_F(DialogChecks, SendWhileFilesAreSlimmedWaitsAndSendsOnceTheQueueIsIdle)
{
    QUEUE_PHOTO_OR_SKIP(first, "first.jpg", 1600);
    QUEUE_PHOTO_OR_SKIP(second, "second.jpg", 1600);
    DialogUnderTest under(Input());
    under.dialog.OnInitDialog();
    // Pressed before the loop has handled a record and with two wide photos queued, so the dialog
    // cannot answer yet and has to remember the press.
    under.dialog.OnSend();
    EXPECT_EQ(under.view.StatusLine(), texts::kWaitingForIdle);
    EXPECT_FALSE(under.dialog.Ended());
    EXPECT_FALSE(under.view.ButtonEnabled(DialogButton::Send));
    // Cancel stays open during the wait, as the way out of a send that has not happened yet.
    EXPECT_TRUE(under.view.ButtonEnabled(DialogButton::Cancel));

    ASSERT_TRUE(under.loop.RunUntilEnded());
    // The whole list is compared, so a second end, or another answer before this one, fails the
    // test too.
    EXPECT_EQ(under.view.Ends(), std::vector<DialogAnswer>{DialogAnswer::Send});
    EXPECT_EQ(under.view.StatusLine(), texts::kDoneSending);
    EXPECT_EQ(first->GetStatus(), StatusDone);
    EXPECT_EQ(second->GetStatus(), StatusDone);
}

TEST_F(DialogChecks, AFileUncheckedWhileItIsSlimmedRunsToItsEndAndIsThenExcluded)
{
    QUEUE_PHOTO_OR_SKIP(running, "running.jpg", 2400);
    QUEUE_PHOTO_OR_SKIP(other, "other.jpg");
    bool unchecked = false;
    // Read inside the hook, because the status seen there is gone once the run ends. It stays 0 if
    // the hook never matches.
    DWORD statusWhenUnchecked = 0;
    DialogUnderTest under(Input(), [&](CMailTrimoraDlg&, const QueueEventRecord& record) {
        if (!unchecked && record.kind == QueueEventKind::ItemStatus && record.item.Get() == running.Get()) {
            unchecked = true;
            under.view.SetRowChecked(0, false);
            statusWhenUnchecked = running->GetStatus();
        }
    });
    under.dialog.OnInitDialog();
    // Records are handled only when the loop runs, so Send comes before the uncheck made in the
    // hook. The uncheck must still count while the dialog waits to send.
    under.dialog.OnSend();
    ASSERT_TRUE(under.loop.RunUntilEnded());
    EXPECT_TRUE(unchecked);
    EXPECT_EQ(statusWhenUnchecked, StatusStopping) << "the large file was still running, and was not interrupted";
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
    EXPECT_EQ(running->GetStatus(), StatusExcluded);
    EXPECT_EQ(other->GetStatus(), StatusDone);
}

// A zip attachment's row follows its own run: when the archive ends, repacked or refused, the row
// shows its status and size; the files inside it move only the progress bar. A failed row says why
// in the words trimora prints.
TEST_F(DialogChecks, AZipsRowShowsHowItEndedWhileTheFilesInsideItMoveTheProgressBar)
{
    // The photos are made in the root of the private home and only the zip goes among the
    // attachments, so the archive is the one queued item that holds them.
    std::vector<std::filesystem::path> photos;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        photos.push_back(MakeJpeg(root / name));
        if (photos.back().empty())
            GTEST_SKIP() << "needs " << kConvert;
    }
    const std::filesystem::path zip = MakeZip(Files() / "photos.zip", photos);
    if (zip.empty())
        GTEST_SKIP() << "needs " << kZip;
    std::ofstream(Files() / "bomb.zip", std::ios::binary) << zipfixture::BuildOverlapBomb(20, std::string(5000, 'k'));
    const ComPtr<ITrimoraItem> archive = Enqueue(*queue.Get(), zip);
    const ComPtr<ITrimoraItem> bomb = Enqueue(*queue.Get(), Files() / "bomb.zip");
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. The 16 bytes are the 8 of the PNG signature, 4 for a chunk length of 13 and 4 for the
    // chunk type; the 13 bytes of header data are absent.
    std::ofstream(Files() / "broken.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const ComPtr<ITrimoraItem> broken = Enqueue(*queue.Get(), Files() / "broken.png");
    ASSERT_TRUE(archive && bomb && broken);

    std::vector<int32_t> innerPositions;
    DialogUnderTest under(Input(), [&](CMailTrimoraDlg&, const QueueEventRecord& record) {
        // Records from another queue than the dialog's own are those of files inside an archive.
        // For the three photos the total is 3, and the bar is read at each done record, giving 0,
        // 1 and 2.
        if (record.queue.Get() != queue.Get() && record.kind == QueueEventKind::ItemDone && record.total > 0) {
            EXPECT_EQ(under.view.ProgressRange(), record.total);
            innerPositions.push_back(under.view.ProgressPosition());
        }
    });
    under.dialog.OnInitDialog();
    EXPECT_EQ(under.view.Rows()[0].image, 5);
    ASSERT_TRUE(under.RunUntilStatus(texts::kDonePressSend));
    // The count a record carries is that of the files finished before its own.
    EXPECT_EQ(innerPositions, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(archive->GetStatus(), StatusDone);
    EXPECT_EQ(bomb->GetStatus(), StatusFailed);
    EXPECT_EQ(under.view.Rows()[2].status, u"失敗 (80004005)：the PNG data is damaged or cut short");
    // Rows 0 to 2 are the archive, the refused zip and the broken image, so one loop covers a
    // success and both failures.
    for (const int row : {0, 1, 2}) {
        ITrimoraItem& item = *under.dialog.RowItem(row);
        const DialogRow& shown = under.view.Rows()[static_cast<size_t>(row)];
        EXPECT_NE(shown.status, texts::kRowWaiting) << row;
        EXPECT_EQ(shown.status, StatusTextOf(item)) << row;
        EXPECT_EQ(shown.trimmedSize, FormatSizeText(static_cast<uint64_t>(item.GetOutputFileSize()), texts::kNoSize))
            << row;
    }
    EXPECT_NE(under.view.Rows()[0].trimmedSize, texts::kNoSize);
    under.dialog.OnSend();
    EXPECT_EQ(under.dialog.Answer(), DialogAnswer::Send);
}

}  // namespace
