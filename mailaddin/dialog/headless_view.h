// The dialog's view without a toolkit: rows, status line, progress and buttons kept as values
// for a script (or a test) to read. Setting a check box reports the change to the logic, as
// the list on the screen does.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailaddin/dialog/dialog_view.h"

namespace trimora_mail {

class HeadlessDialogView : public IDialogView {
public:
    using CheckListener = std::function<void(int row, bool checked)>;
    using CloseTarget = std::function<void()>;

    // target: the handle the queue posts to; closeTarget closes it.
    HeadlessDialogView(HWND target, CloseTarget closeTarget);
    virtual ~HeadlessDialogView() = default;

    // Receives every change of a check box, the ones made while the rows are added included.
    void ListenToChecks(CheckListener listener) { m_checkListener = std::move(listener); }

    HWND EventTarget() override { return m_target; }
    void CloseEventTarget() override;
    void AddRow(const DialogRow& row) override;
    void SetRowText(int row, DialogColumn column, std::u16string_view text) override;
    bool IsRowChecked(int row) override;
    // As a click on the row's check box does.
    void SetRowChecked(int row, bool checked) override;
    void SetStatusLine(std::u16string_view text) override;
    void SetProgressRange(int32_t range) override { m_progressRange = range; }
    void SetProgressPosition(int32_t position) override { m_progressPosition = position; }
    void EnableButton(DialogButton button, bool enable) override;
    void EnableCloseBox(bool enable) override { m_closeBoxEnabled = enable; }
    void Repaint() override {}
    void EndDialog(DialogAnswer answer) override;

    const std::vector<DialogRow>& Rows() const noexcept { return m_rows; }
    const std::u16string& StatusLine() const noexcept
    {
        return m_statusLines.empty() ? m_noText : m_statusLines.back();
    }
    // Every text the status line showed, in order.
    const std::vector<std::u16string>& StatusLines() const noexcept { return m_statusLines; }
    int32_t ProgressRange() const noexcept { return m_progressRange; }
    int32_t ProgressPosition() const noexcept { return m_progressPosition; }
    bool ButtonEnabled(DialogButton button) const noexcept { return m_buttons[static_cast<size_t>(button)]; }
    bool CloseBoxEnabled() const noexcept { return m_closeBoxEnabled; }
    bool TargetClosed() const noexcept { return m_targetClosed; }
    // Every end the logic asked for (one, when it behaves).
    const std::vector<DialogAnswer>& Ends() const noexcept { return m_ends; }

private:
    DialogRow* RowAt(int row) noexcept;

    HWND m_target;
    CloseTarget m_closeTarget;
    CheckListener m_checkListener;
    std::vector<DialogRow> m_rows;
    std::vector<std::u16string> m_statusLines;
    std::u16string m_noText;
    int32_t m_progressRange = 0;
    int32_t m_progressPosition = 0;
    std::array<bool, 3> m_buttons{true, true, true};
    bool m_closeBoxEnabled = true;
    bool m_targetClosed = false;
    std::vector<DialogAnswer> m_ends;
};

}  // namespace trimora_mail
