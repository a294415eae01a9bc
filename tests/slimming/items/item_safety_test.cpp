// The ways processing could lose an original, replace a file without permission or report a
// failure as success, each shut.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imaging/encoders.h"
#include "slimming/item_fixture.h"

namespace itemtest {
namespace {

// Puts an item in front of one hazard at a time, such as a link back to the source, a name already
// taken, a broken result, a read-only target or a lost owner, and checks both the reported code
// and the bytes left on disk. A stub step stands for the slimming pass, so each test decides what
// the pass produces. Many tests set the delete rule on purpose: an error that did not stop
// processing would then cost the original. SmallJpeg supplies a valid image for the tests that
// change the file type.
std::string SmallJpeg()
{
    img::Raster raster;
    EXPECT_EQ(img::Raster::Allocate({16, 16}, img::Layout::Bgr24, raster), img::Status::Ok);
    // Each row is one shade of grey, from 0 at the top to 15 * 16 = 240 at the bottom, which still
    // fits a byte.
    for (uint32_t y = 0; y < raster.Height(); ++y)
        std::fill_n(raster.Row(y), raster.Width() * 3, static_cast<uint8_t>(y * 16));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(img::EncodeJpeg(raster, {}, bytes), img::Status::Ok);
    return std::string(bytes.begin(), bytes.end());
}

// An output folder that is the source's folder through a link names the source itself: the
// result replaces it in place and the delete rule never runs.
TEST_F(ItemTest, OutputThroughALinkToTheSourceFolderKeepsTheOriginal)
{
    ASSERT_EQ(::symlink(root_.c_str(), P("link").c_str()), 0);
    UseRules(RuleFields().Path(u"filenamechange://delete"), {});
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    item->SetOutputPath((W("link") + u"/").c_str());
    // The reported name keeps the link, so comparing names would show two different files. Treated
    // that way, the delete rule would remove the result just written.
    EXPECT_EQ(item->GetOutputFileName(), W("link/a.pdf"));
    EXPECT_EQ(item->Process(nullptr), S_OK);
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(ReadBytes(P("a.pdf")), SmallPdf());
}

TEST_F(ItemTest, RulePathThroughALinkWithRecycleKeepsTheOriginal)
{
    ASSERT_EQ(::symlink(root_.c_str(), P("link").c_str()), 0);
    // Here the link comes from the output rule instead of the item, and Overwrite is on, so a
    // check for an existing output would not stop the recycling.
    UseRules(RuleFields().Path(u"filenamechange://recycle"), RuleFields().Overwrite().Path(W("link")));
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_OK);
    EXPECT_EQ(ReadBytes(P("a.pdf")), SmallPdf());
}

// photo.png becomes photo.jpg under the rule without changes, beside an unrelated photo.jpg.
TEST_F(ItemTest, NewExtensionNeverReplacesAnUnrelatedFile)
{
    WriteBytes(P("photo.png"), kOriginal);
    WriteBytes(P("photo.jpg"), "unrelated");
    UseRules({}, RuleFields().Overwrite().Ext(1));
    StepWrites(SmallJpeg(), S_OK, DataTypeJpeg);
    ComPtr<ITrimoraItem> item = Item("photo.png");
    // Until the step reports JPEG the output name is still photo.png, so a check before the work
    // cannot see the clash with photo.jpg. The name has to be checked again afterwards, and
    // Overwrite does not cover a name that arose this way.
    EXPECT_EQ(item->GetOutputFileName(), W("photo.png"));
    EXPECT_EQ(item->Process(nullptr), TRIMORA_E_NO_OVERWRITE);
    EXPECT_EQ(item->GetOutputFileName(), W("photo.jpg"));
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(ReadBytes(P("photo.jpg")), "unrelated");
    EXPECT_EQ(ReadBytes(P("photo.png")), kOriginal);
}

TEST_F(ItemTest, NewExtensionWithoutAnExistingFileIsWritten)
{
    WriteBytes(P("photo.png"), kOriginal);
    UseRules({}, RuleFields().Overwrite().Ext(1));
    StepWrites(SmallJpeg(), S_OK, DataTypeJpeg);
    ComPtr<ITrimoraItem> item = Item("photo.png");
    // S_FALSE because the source stays beside the new file; the type change does not make this an
    // in-place result.
    EXPECT_EQ(item->Process(nullptr), S_FALSE);
    EXPECT_EQ(item->GetNewDataType(), DataTypeJpeg);
    EXPECT_EQ(ReadBytes(P("photo.jpg")), SmallJpeg());
    EXPECT_EQ(ReadBytes(P("photo.png")), kOriginal);
}

// A file that appears at the output name while the work runs is not replaced either.
TEST_F(ItemTest, OutputAppearingDuringTheWorkIsKept)
{
    UseRules(RuleFields().Path(u"filenamechange://delete"), RuleFields().Suffix(u"_s"));
    const std::string late = P("a_s.pdf");
    SetSlimStepForTests(
        [late](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
            WriteBytes(FsPath(destination), SmallPdf());
            // Written from inside the step, after any check made before the work, so only a check
            // at the moment of placing the result can notice it.
            WriteBytes(late, "arrived meanwhile");
            return S_OK;
        });
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), TRIMORA_E_NO_OVERWRITE);
    EXPECT_EQ(ReadBytes(late), "arrived meanwhile");
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

// With NewExtNameType 2 a PDF is named a.pdf.pdf before and after the slimming, so the
// existence check looks at the real output.
TEST_F(ItemTest, PdfOutputNameIsTheSameBeforeAndAfter)
{
    UseRules({}, RuleFields().Ext(2));
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->GetOutputFileName(), W("a.pdf.pdf"));
    EXPECT_EQ(item->Process(nullptr), S_FALSE);
    EXPECT_EQ(item->GetOutputFileName(), W("a.pdf.pdf"));
    EXPECT_EQ(ReadBytes(P("a.pdf.pdf")), SmallPdf());

    WriteBytes(P("b.pdf"), kOriginal);
    WriteBytes(P("b.pdf.pdf"), "existing");
    ComPtr<ITrimoraItem> second = Item("b.pdf");
    EXPECT_EQ(second->Process(nullptr), TRIMORA_E_NO_OVERWRITE);
    EXPECT_EQ(ReadBytes(P("b.pdf.pdf")), "existing");
    const std::vector<SeenEvent> events = ItemEvents();
    // Both items report into one list, so the last of the four events belongs to b.pdf.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(events[3].withProgress);  // refused before the work
}

TEST_F(ItemTest, SourceIsMeasuredWhenProcessed)
{
    UseRules({}, RuleFields().Suffix(u"_s"));
    StepWrites(SmallPdf());
    // Judged against the stale 100 bytes, a result of 300 would look like growth and be dropped.
    // The size read at processing time decides, and it also replaces the one the item was given.
    ComPtr<ITrimoraItem> item = Item("a.pdf", 100);  // stale: the file has grown since
    EXPECT_EQ(item->Process(nullptr), S_FALSE);
    EXPECT_EQ(item->GetOriginalFileSize(), static_cast<INT64>(kOriginal.size()));
    EXPECT_EQ(item->GetStatus(), StatusDone);
}

TEST_F(ItemTest, EmptySourceNeverCountsAsReduced)
{
    WriteBytes(P("a.pdf"), "");
    UseRules({}, {});
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), S_OK);
    // Nothing can be smaller than an empty source, so the in-place rule must not put the step's
    // PDF there.
    EXPECT_EQ(item->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(ReadBytes(P("a.pdf")), "");
}

TEST_F(ItemTest, SuccessWithoutAResultIsNotProcessed)
{
    UseRules(RuleFields().Path(u"filenamechange://delete"), RuleFields().Suffix(u"_s"));
    StepWrites("");
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    // Success from the step is not enough to run the delete rule. The item gets a success code of
    // its own, and the output size of -1 says that no output was made.
    EXPECT_EQ(item->Process(nullptr), TRIMORA_S_NOT_PROCESSED);
    EXPECT_EQ(item->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(item->GetResultCode(), TRIMORA_S_NOT_PROCESSED);
    EXPECT_EQ(item->GetOutputFileSize(), -1);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
    EXPECT_FALSE(Exists(P("a_s.pdf")));
}

// A result that does not load as a PDF never replaces or removes the original.
TEST_F(ItemTest, BrokenPdfResultIsRefused)
{
    for (const RuleFields& original : {RuleFields{}, RuleFields().Path(u"filenamechange://delete")}) {
        // The first round replaces in place, the second writes a_s.pdf and would delete the
        // source. A refusal leaves a.pdf as it was, so both rounds start from the same file.
        const RuleFields output = original.path.empty() ? RuleFields{} : RuleFields().Suffix(u"_s");
        UseRules(original, output);
        // The header is right but the first object is cut off, so looking at the opening bytes
        // alone would let this through.
        StepWrites("%PDF-1.4\n1 0 obj\n<<");
        ComPtr<ITrimoraItem> item = Item("a.pdf");
        EXPECT_EQ(item->Process(nullptr), TRIMORA_E_FILE_WRITE);
        EXPECT_EQ(item->GetStatus(), StatusFailed);
        EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
        EXPECT_FALSE(Exists(P("a_s.pdf")));
    }
}

TEST_F(ItemTest, BrokenImageResultIsRefused)
{
    WriteBytes(P("photo.png"), kOriginal);
    UseRules({}, RuleFields().Ext(1));
    // Forty bytes keep the JPEG start marker but not a complete image.
    StepWrites(SmallJpeg().substr(0, 40), S_OK, DataTypeJpeg);
    ComPtr<ITrimoraItem> item = Item("photo.png");
    EXPECT_EQ(item->Process(nullptr), TRIMORA_E_FILE_WRITE);
    EXPECT_FALSE(Exists(P("photo.jpg")));
    EXPECT_EQ(ReadBytes(P("photo.png")), kOriginal);
}

// A failed always-change copy fails the item, and the delete rule is not applied.
TEST_F(ItemTest, FailedAlwaysChangeCopyKeepsTheOriginal)
{
    // A directory at the output name cannot be replaced by a file, even with Overwrite, which
    // makes the copy fail.
    ASSERT_EQ(::mkdir(P("a_s.pdf").c_str(), 0755), 0);
    UseRules(RuleFields().Always().Path(u"filenamechange://delete"), RuleFields().Overwrite().Suffix(u"_s"));
    StepWrites(std::string(kOriginal.size() - 10, 'R'));
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(item->GetResultCode(), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

TEST_F(ItemTest, ReadOnlyTargetsFailWithAccessDenied)
{
    StepWrites(SmallPdf());
    // In place over a read-only original.
    ASSERT_EQ(::chmod(P("a.pdf").c_str(), 0444), 0);
    // On POSIX systems a rename needs write permission on the folder, not on the file it replaces,
    // so a read-only target is refused only if its mode is checked explicitly.
    UseRules({}, {});
    ComPtr<ITrimoraItem> inPlace = Item("a.pdf");
    EXPECT_EQ(inPlace->Process(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
    // Over a read-only output that the rule would let it replace.
    ASSERT_EQ(::chmod(P("a.pdf").c_str(), 0644), 0);
    WriteBytes(P("a_s.pdf"), "read-only");
    // Set after the content is written, because a read-only file could no longer be opened for
    // writing by an ordinary user.
    ASSERT_EQ(::chmod(P("a_s.pdf").c_str(), 0444), 0);
    UseRules(RuleFields().Path(u"filenamechange://delete"), RuleFields().Overwrite().Suffix(u"_s"));
    ComPtr<ITrimoraItem> beside = Item("a.pdf");
    EXPECT_EQ(beside->Process(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(ReadBytes(P("a_s.pdf")), "read-only");
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

TEST_F(ItemTest, MissingOutputFolderFailsAndKeepsTheOriginal)
{
    // The folder is never created here, and processing is expected to fail rather than create it.
    UseRules(RuleFields().Path(u"filenamechange://delete"), RuleFields().Path(W("missing")));
    StepWrites(SmallPdf());
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    EXPECT_EQ(item->Process(nullptr), E_FAIL);
    EXPECT_EQ(item->GetStatus(), StatusFailed);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

TEST_F(ItemTest, ItemWithoutOwnerIsNotProcessed)
{
    UseRules({}, {});
    ComPtr<ITrimoraItem> orphan = NewPlainItem(nullptr, W("a.pdf").c_str(), nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(orphan->Process(nullptr), E_UNEXPECTED);
    // Without an owner the item is turned away before its state changes: it stays new instead of
    // failed.
    EXPECT_EQ(orphan->GetStatus(), StatusNew);

    // An item that outlives its queue has no owner any more.
    ComPtr<ITrimoraItem> item = Item("a.pdf");
    ASSERT_TRUE(item->GetOwner());
    queue_->SetCallback(nullptr);
    // The item does not keep its queue alive. Once the queue is released, GetOwner has to give
    // null, not a pointer to a destroyed object.
    queue_.Reset();
    EXPECT_FALSE(item->GetOwner());
    EXPECT_EQ(item->Process(nullptr), E_UNEXPECTED);
    EXPECT_EQ(item->GetStatus(), StatusNew);
    EXPECT_EQ(ReadBytes(P("a.pdf")), kOriginal);
}

}  // namespace
}  // namespace itemtest
