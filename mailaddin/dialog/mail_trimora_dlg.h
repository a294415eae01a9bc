// The logic of the attachment progress dialog over its view: the rows of the queued attachments,
// the queue's events, the user's checks and the three ways to end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailaddin/dialog/dialog_view.h"
#include "mailaddin/dialog_runner.h"
#include "trimora/queue.h"

namespace trimora_mail {

inline constexpr UINT AddinQueueNotifyMessage = 0x8345;

class CMailTrimoraDlg {
public:
    CMailTrimoraDlg(IDialogView& view, const DialogInput& input);
    CMailTrimoraDlg(const CMailTrimoraDlg&) = delete;
    CMailTrimoraDlg& operator=(const CMailTrimoraDlg&) = delete;
    // Detaches from the queue when the dialog did not end.
    ~CMailTrimoraDlg();

    // Fills the list and starts the queue; without queued items, or targets that could not be
    // queued, the dialog ends at once, sending unchanged.
    void OnInitDialog();
    // Hands the record back in every case.
    void OnQueueEvent(QueueEventPtr record);
    void OnSend();
    void OnCancel();
    void OnSendAsIs();
    // The row's check box changed (by the user, or while the rows are made).
    void OnListItemChanged(int row, bool checked);

    bool Ended() const noexcept { return m_answer.has_value(); }
    std::optional<DialogAnswer> Answer() const noexcept { return m_answer; }
    bool Stopping() const noexcept { return m_stopping; }
    bool SendPressed() const noexcept { return m_sendPressed; }
    // Whether the queue's worker is slimming (not idle, not gone).
    bool QueueWorking() const;
    int RowCount() const noexcept { return static_cast<int>(m_rowItems.size()); }
    ITrimoraItem* RowItem(int row) const noexcept;

private:
    void AddItemRows();
    void OnItemStarts(const QueueEventRecord& record);
    void OnItemEnds(const QueueEventRecord& record);
    // The row of the record's item when it is one of the dialog's own; -1 otherwise.
    int RowOfRecord(const QueueEventRecord& record) const noexcept;
    void ShowRowStarts(const QueueEventRecord& record);
    void ShowRowEnds(const QueueEventRecord& record);
    void OnQueueIdle();
    void MoveProgress(const QueueEventRecord& record, bool setRange);
    void ExcludeUncheckedRows();
    void Exclude(int row, ITrimoraItem& item);
    // Back from an exclusion: to the status it had ended with, else ready and the queue started.
    void Include(int row, ITrimoraItem& item);
    void StopAndEnd(std::u16string_view text, DialogAnswer answer);
    // "「name」の処理が止まるのを待っています（あと n 秒）" for the items still inside their work.
    std::u16string StopWaitText(const StopDeadline& deadline) const;
    std::u16string RowName(ITrimoraItem& item) const;
    // Every item row under the name it is sent with now.
    void ShowRowNames();
    void End(DialogAnswer answer);
    void Detach() noexcept;
    int RowOf(const ITrimoraItem* item) const noexcept;
    void ShowStatusText(int row, ITrimoraItem& item);
    void ShowOutputSize(int row, ITrimoraItem& item);

    IDialogView& m_view;
    ComPtr<ITrimoraQueue> m_queue;
    StopDeadline m_ownDeadline;
    StopDeadline& m_stopDeadline;
    std::function<std::u16string(ITrimoraItem&)> m_rowName;
    int32_t m_notTargetCount;
    uint64_t m_notTargetSize;
    std::vector<UnsavedAttachment> m_unsaved;
    std::vector<ITrimoraItem*> m_rowItems;  // by row; null for the rows of attachments that go as they are
    std::vector<std::u16string> m_rowNames;  // by row: the name shown
    std::vector<DWORD> m_endedStatus;  // by row: the status an excluded item had ended with, else 0
    int32_t m_progressRange = 0;
    bool m_initialising = false;
    bool m_attached = false;
    bool m_sendPressed = false;
    bool m_stopping = false;
    std::optional<DialogAnswer> m_answer;
};

}  // namespace trimora_mail
