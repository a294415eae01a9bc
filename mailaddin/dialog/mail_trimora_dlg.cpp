/*
 * Builds a row for each attachment, starts the queue and turns its event records into row texts
 * and progress. Three vectors share the row index: the item, the name shown and the status
 * remembered across an exclusion. OnInitDialog has to run first, because it ends the dialog when
 * there is no queue and the button handlers use the queue without a null test. Every ending goes
 * through End, which fixes the answer, detaches from the queue and closes the view; m_stopping
 * marks the time between a stop request and that end.
 */
#include "mailaddin/dialog/mail_trimora_dlg.h"

#include <algorithm>

#include "mailaddin/dialog/data_type_images.h"
#include "mailaddin/dialog/dialog_texts.h"
#include "mailaddin/dialog/size_text.h"

namespace trimora_mail {

namespace texts = dialog_texts;

namespace {

// How often a stop looks at the worker and tells how long it still waits.
constexpr DWORD kStopLookMs = 1000;

std::u16string_view FileNamePart(std::u16string_view path)
{
    // For "a/b.pdf" the part is "b.pdf"; a path without a slash is returned whole, and one that
    // ends in a slash gives an empty text.
    const size_t separator = path.find_last_of(u'/');
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

std::u16string OutputSizeText(ITrimoraItem& item)
{
    return FormatSizeText(static_cast<uint64_t>(item.GetOutputFileSize()), texts::kNoSize);
}

}  // namespace

// m_stopDeadline is a reference: to the caller's deadline when one is given, which must then
// outlive the dialog, else to m_ownDeadline, which has to stay declared before it.
CMailTrimoraDlg::CMailTrimoraDlg(IDialogView& view, const DialogInput& input)
    : m_view(view),
      m_queue(input.queue),
      m_stopDeadline(input.stopDeadline ? *input.stopDeadline : m_ownDeadline),
      m_rowName(input.rowName),
      m_notTargetCount(input.notTargetCount),
      m_notTargetSize(input.notTargetSize),
      m_unsaved(input.unsaved)
{}

CMailTrimoraDlg::~CMailTrimoraDlg()
{
    // A dialog that ended has detached already; one destroyed earlier must still take its window
    // away from the queue.
    if (!Ended())
        Detach();
}

ITrimoraItem* CMailTrimoraDlg::RowItem(int row) const noexcept
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    return m_rowItems[static_cast<size_t>(row)];
}

// A zero wait only asks for the state; any result but E_PENDING counts as not working.
bool CMailTrimoraDlg::QueueWorking() const { return m_queue && m_queue->WaitIdle(0, false) == E_PENDING; }

void CMailTrimoraDlg::OnInitDialog()
{
    // Attachments that could not be queued still need their rows shown, so they keep the dialog
    // open over an empty queue.
    if (!m_queue || (m_queue->GetCount() <= 0 && m_unsaved.empty())) {
        End(DialogAnswer::SendUnchanged);
        return;
    }
    m_initialising = true;
    m_progressRange = m_queue->GetCount();
    m_view.SetProgressRange(m_progressRange);
    m_view.SetProgressPosition(0);
    m_view.SetStatusLine(texts::kRunning);
    AddItemRows();
    m_initialising = false;

    // The rows exist and the notify target is set before Start, so the first event finds both.
    m_queue->SetNotifyMessage(AddinQueueNotifyMessage);
    m_queue->SetNotifyWindow(m_view.EventTarget());
    m_attached = true;
    m_queue->Start();
}

void CMailTrimoraDlg::AddItemRows()
{
    const int32_t count = m_queue->GetCount();
    for (int32_t index = 0; index < count; ++index) {
        ITrimoraItem* item = m_queue->GetItem(index);
        if (!item)
            continue;
        // The vectors grow together and before AddRow, as the view may report the new row's check
        // box during that call. A null item gets no row, so row and queue index can differ: with
        // item 1 missing, item 2 stands in row 1.
        m_rowItems.push_back(item);
        m_rowNames.push_back(RowName(*item));
        m_endedStatus.push_back(0);
        m_view.AddRow(
            {.name = m_rowNames.back(),
             .image = DataTypeImage(item->GetDataType()),
             .originalSize = FormatSizeText(static_cast<uint64_t>(item->GetOriginalFileSize()), texts::kNoSize),
             .trimmedSize = std::u16string(texts::kNoSize),
             .status = std::u16string(texts::kRowWaiting),
             .checked = true,
             .item = item});
    }
    for (const UnsavedAttachment& unsaved : m_unsaved) {
        m_rowItems.push_back(nullptr);
        m_rowNames.push_back(unsaved.name);
        m_endedStatus.push_back(0);
        m_view.AddRow({.name = unsaved.name,
                       .image = DataTypeImage(unsaved.dataType),
                       .originalSize = FormatSizeText(unsaved.size, texts::kNoSize),
                       .trimmedSize = std::u16string(texts::kNoSize),
                       .status = texts::UnsavedStatus(unsaved.cause, unsaved.result),
                       .checked = false,
                       .item = nullptr});
    }
    if (m_notTargetCount <= 0)
        return;
    // One row stands for all these files. They are sent as they are, so both size columns show the
    // same total.
    const std::u16string size = FormatSizeText(m_notTargetSize, texts::kNoSize);
    m_rowItems.push_back(nullptr);
    m_rowNames.push_back(texts::NotTargetRowName(m_notTargetCount));
    m_endedStatus.push_back(0);
    m_view.AddRow({.name = m_rowNames.back(),
                   .image = kNoImage,
                   .originalSize = size,
                   .trimmedSize = size,
                   .status = std::u16string(texts::kNotTargetStatus),
                   .checked = false,
                   .item = nullptr,
                   .wholeName = true});
}

void CMailTrimoraDlg::OnQueueEvent(QueueEventPtr record)
{
    if (!record)
        return;
    // Records that arrive after the end are no longer shown, but they still go back to their queue
    // below.
    if (!Ended()) {
        switch (record->kind) {
        case QueueEventKind::ItemStatus: OnItemStarts(*record); break;
        case QueueEventKind::ItemDone: OnItemEnds(*record); break;
        // A zip attachment's own run: its row follows; the bar follows the files inside it.
        case QueueEventKind::FolderBegin: ShowRowStarts(*record); break;
        case QueueEventKind::FolderDone: ShowRowEnds(*record); break;
        case QueueEventKind::QueueIdle:
            // Records of another queue can arrive here too; their idle event must not finish this
            // dialog.
            if (record->queue.Get() == m_queue.Get())
                OnQueueIdle();
            break;
        default: break;
        }
    }
    // The record's queue frees it: holding that queue across the call keeps it alive meanwhile.
    const ComPtr<ITrimoraQueue> owner = record->queue;
    if (owner)
        owner->FreeEventRecord(record);
    record.reset();
}

void CMailTrimoraDlg::OnItemStarts(const QueueEventRecord& record)
{
    ShowRowStarts(record);
    MoveProgress(record, true);
}

void CMailTrimoraDlg::OnItemEnds(const QueueEventRecord& record)
{
    ShowRowEnds(record);
    // All names are compared, not just this row's, since the name callback may now answer
    // differently for other items.
    ShowRowNames();
    MoveProgress(record, false);
}

std::u16string CMailTrimoraDlg::RowName(ITrimoraItem& item) const
{
    if (m_rowName) {
        std::u16string name = m_rowName(item);
        // An empty answer from the callback means no special name, and the file name of the
        // original is used.
        if (!name.empty())
            return name;
    }
    return std::u16string(FileNamePart(item.GetOriginalFileName()));
}

void CMailTrimoraDlg::ShowRowNames()
{
    for (int row = 0; row < RowCount(); ++row) {
        ITrimoraItem* item = m_rowItems[static_cast<size_t>(row)];
        if (!item)
            continue;
        std::u16string name = RowName(*item);
        std::u16string& shown = m_rowNames[static_cast<size_t>(row)];
        if (name == shown)
            continue;
        shown = std::move(name);
        m_view.SetRowText(row, DialogColumn::Name, shown);
    }
}

int CMailTrimoraDlg::RowOfRecord(const QueueEventRecord& record) const noexcept
{
    // A record of another queue or without an item gets -1: the row functions then do nothing,
    // while MoveProgress still follows its counts. The item test also keeps a null pointer from
    // matching a row that has no item.
    return record.queue.Get() == m_queue.Get() && record.item ? RowOf(record.item.Get()) : -1;
}

void CMailTrimoraDlg::ShowRowStarts(const QueueEventRecord& record)
{
    if (const int row = RowOfRecord(record); row >= 0) {
        ShowOutputSize(row, *record.item.Get());
        m_view.SetRowText(row, DialogColumn::Status, texts::kRowProcessing);
    }
}

void CMailTrimoraDlg::ShowRowEnds(const QueueEventRecord& record)
{
    if (const int row = RowOfRecord(record); row >= 0) {
        ShowStatusText(row, *record.item.Get());
        ShowOutputSize(row, *record.item.Get());
    }
}

// Events without progress (refusals) leave the bar as it is.
void CMailTrimoraDlg::MoveProgress(const QueueEventRecord& record, bool setRange)
{
    if (record.total <= 0)
        return;
    if (setRange) {
        m_progressRange = record.total;
        m_view.SetProgressRange(m_progressRange);
    }
    m_view.SetProgressPosition(record.current);
}

void CMailTrimoraDlg::OnQueueIdle()
{
    m_view.SetProgressPosition(m_progressRange);
    // Exclusions come first, so that unchecked rows are settled before the dialog ends with Send.
    ExcludeUncheckedRows();
    // StopAndEnd is still on the stack when an idle event arrives during its wait, and it ends the
    // dialog itself with its own answer.
    if (m_stopping)
        return;
    // Without Send the dialog stays open at idle; the user can still change checks, and Include
    // may start the queue again.
    if (!m_sendPressed) {
        m_view.SetStatusLine(texts::kDonePressSend);
        return;
    }
    m_view.SetStatusLine(texts::kDoneSending);
    End(DialogAnswer::Send);
}

void CMailTrimoraDlg::ExcludeUncheckedRows()
{
    for (int row = RowCount() - 1; row >= 0; --row) {
        ITrimoraItem* item = RowItem(row);
        if (!item || m_view.IsRowChecked(row) || item->GetStatus() == StatusExcluded)
            continue;
        Exclude(row, *item);
    }
}

void CMailTrimoraDlg::Exclude(int row, ITrimoraItem& item)
{
    // What the item ended with stays its result: checked again, it returns to it. An item that
    // never ran, or was interrupted, has none and runs again.
    const DWORD status = item.GetStatus();
    const bool ended = (status & StatusMaskFinished) != 0 && item.GetResultCode() != E_ABORT;
    m_endedStatus[static_cast<size_t>(row)] = ended ? status : 0;
    item.SetStatus(StatusExcluded);
    ShowStatusText(row, item);
    ShowOutputSize(row, item);
    ShowRowNames();
}

void CMailTrimoraDlg::Include(int row, ITrimoraItem& item)
{
    DWORD& ended = m_endedStatus[static_cast<size_t>(row)];
    // The item has its result already, so the queue is not started. For example, an item excluded
    // after StatusDone gets StatusDone back and its output size appears again, and the remembered
    // value returns to 0.
    if (ended != 0 && item.GetStatus() == StatusExcluded) {
        item.SetStatus(ended);
        ended = 0;
        ShowStatusText(row, item);
        ShowOutputSize(row, item);
        ShowRowNames();
        return;
    }
    ended = 0;
    item.SetStatus(StatusReady);
    ShowStatusText(row, item);
    ShowOutputSize(row, item);
    // Running again: what the status line said of the end no longer holds.
    if (!m_sendPressed)
        m_view.SetStatusLine(texts::kRunning);
    m_queue->Start();
}

void CMailTrimoraDlg::OnSend()
{
    if (Ended() || m_stopping || m_sendPressed)
        return;
    // Set before WaitIdle, because records can be handled during that call: an idle event among
    // them then ends the dialog with Send. The state is therefore tested again after the call.
    m_sendPressed = true;
    m_view.EnableButton(DialogButton::Send, false);
    const HRESULT idle = m_queue->WaitIdle(0, true);
    if (Ended() || m_stopping)
        return;
    // The queue still has work, so the answer is left to OnQueueIdle, which finds m_sendPressed
    // set.
    if (idle != S_OK) {
        m_view.SetStatusLine(texts::kWaitingForIdle);
        return;
    }
    // The idle event may still be on its way: its exclusions are made here.
    ExcludeUncheckedRows();
    m_view.SetStatusLine(texts::kSending);
    End(DialogAnswer::Send);
}

void CMailTrimoraDlg::OnCancel() { StopAndEnd(texts::kCancelling, DialogAnswer::Cancel); }

void CMailTrimoraDlg::OnSendAsIs() { StopAndEnd(texts::kStopping, DialogAnswer::SendUnchanged); }

void CMailTrimoraDlg::StopAndEnd(std::u16string_view text, DialogAnswer answer)
{
    if (Ended() || m_stopping)
        return;
    // Set before anything else, so that a button, a check or an idle event handled while Stop
    // waits can neither begin a second ending nor restart the queue.
    m_stopping = true;
    for (const DialogButton button : {DialogButton::Send, DialogButton::Cancel, DialogButton::SendAsIs})
        m_view.EnableButton(button, false);
    m_view.EnableCloseBox(false);
    m_view.SetStatusLine(text);
    m_view.Repaint();
    // One deadline for the whole stop: looked at each second, the status line meanwhile says
    // which files it waits for and how long it still waits.
    m_stopDeadline.Begin();
    for (;;) {
        // Each wait is at most kStopLookMs. If Stop stays pending and uses its full time, 2500 ms
        // are spent as 1000, 1000 and 500; the last wait leaves the loop whatever Stop returns, so
        // the dialog ends even with the worker still busy.
        const DWORD left = m_stopDeadline.RemainingMs();
        if (m_queue->Stop(std::min(left, kStopLookMs), true) != E_PENDING || left <= kStopLookMs)
            break;
        m_view.SetStatusLine(std::u16string(text) + u" " + StopWaitText(m_stopDeadline));
        m_view.Repaint();
    }
    End(answer);
}

std::u16string CMailTrimoraDlg::StopWaitText(const StopDeadline& deadline) const
{
    std::u16string names;
    for (int row = 0; row < RowCount(); ++row) {
        ITrimoraItem* item = m_rowItems[static_cast<size_t>(row)];
        if (!item || (item->GetStatus() & (StatusProcessing | StatusStopping)) == 0)
            continue;
        if (!names.empty())
            names += u"、";
        names += u"「" + m_rowNames[static_cast<size_t>(row)] + u"」";
    }
    // Rounded up, so the text says 0 only when no time is left: 1 ms gives 1 second, 2001 ms gives
    // 3.
    const int seconds = static_cast<int>((deadline.RemainingMs() + 999) / 1000);
    return texts::StopWaitText(names, seconds);
}

void CMailTrimoraDlg::OnListItemChanged(int row, bool checked)
{
    // The rows' own checks while they are made are not the user's; nothing changes while stopping.
    if (m_initialising || m_stopping || Ended())
        return;
    ITrimoraItem* item = RowItem(row);
    if (!item) {
        // A row of files that go as they are: nothing to include, its box stays clear.
        if (checked && row >= 0 && row < RowCount())
            m_view.SetRowChecked(row, false);
        return;
    }
    if (checked) {
        // Besides an excluded item, one that was interrupted with E_ABORT needs a new run. Any
        // other item is still part of the queue's work or has its result, and a check changes
        // nothing.
        if (item->GetStatus() == StatusExcluded || item->GetResultCode() == E_ABORT)
            Include(row, *item);
        return;
    }
    // A running plain item finishes; the idle event excludes it afterwards.
    if (item->Cancel() == S_FALSE)
        Exclude(row, *item);
}

void CMailTrimoraDlg::End(DialogAnswer answer)
{
    // The first answer stands; later requests to end are ignored.
    if (Ended())
        return;
    // The answer is set before the calls below, so anything they trigger already finds the dialog
    // ended.
    m_answer = answer;
    Detach();
    m_view.EndDialog(answer);
}

void CMailTrimoraDlg::Detach() noexcept
{
    // The queue forgets the window before the target closes, so it is not left with a closed one.
    // The target is closed even when the queue was never attached, as after an early end in
    // OnInitDialog.
    if (m_attached && m_queue)
        m_queue->SetNotifyWindow(nullptr);
    m_attached = false;
    m_view.CloseEventTarget();
}

int CMailTrimoraDlg::RowOf(const ITrimoraItem* item) const noexcept
{
    for (int row = 0; row < RowCount(); ++row)
        if (m_rowItems[static_cast<size_t>(row)] == item)
            return row;
    return -1;
}

void CMailTrimoraDlg::ShowStatusText(int row, ITrimoraItem& item)
{
    m_view.SetRowText(row, DialogColumn::Status, StatusTextWithReason(item));
}

// The size of what would be sent in the attachment's place: only a done item has one; every
// other ending (already slimmed, failed, excluded) sends the original.
void CMailTrimoraDlg::ShowOutputSize(int row, ITrimoraItem& item)
{
    m_view.SetRowText(row, DialogColumn::TrimmedSize,
                      item.GetStatus() == StatusDone ? OutputSizeText(item) : std::u16string(texts::kNoSize));
}

}  // namespace trimora_mail
