/*
 * Keeps what the dialog logic shows as plain values, so that code can read it back in place of a
 * screen. Check box changes go through SetRowChecked, which stores the new state and then tells
 * the listener; a call that changes nothing is not reported.
 */
#include "mailaddin/dialog/headless_view.h"

namespace trimora_mail {

HeadlessDialogView::HeadlessDialogView(HWND target, CloseTarget closeTarget)
    : m_target(target), m_closeTarget(std::move(closeTarget))
{}

void HeadlessDialogView::SetRowChecked(int row, bool checked)
{
    DialogRow* entry = RowAt(row);
    if (!entry || entry->checked == checked)
        return;
    // Stored before the listener runs, because the listener may set the same box back: that nested
    // call then sees a real change and reports it too.
    entry->checked = checked;
    if (m_checkListener)
        m_checkListener(row, checked);
}

void HeadlessDialogView::CloseEventTarget()
{
    if (m_targetClosed)
        return;
    // Set before the call, so a nested close returns at once and the target is closed a single
    // time.
    m_targetClosed = true;
    if (m_closeTarget)
        m_closeTarget();
}

void HeadlessDialogView::AddRow(const DialogRow& row)
{
    DialogRow added = row;
    const bool checked = added.checked;
    // The row goes in unchecked and is checked afterwards, so a checked row reports its change
    // when its index is already valid.
    added.checked = false;
    m_rows.push_back(std::move(added));
    SetRowChecked(static_cast<int>(m_rows.size()) - 1, checked);
}

void HeadlessDialogView::SetRowText(int row, DialogColumn column, std::u16string_view text)
{
    DialogRow* entry = RowAt(row);
    if (!entry)
        return;
    switch (column) {
    case DialogColumn::Name: entry->name = text; break;
    case DialogColumn::OriginalSize: entry->originalSize = text; break;
    case DialogColumn::TrimmedSize: entry->trimmedSize = text; break;
    case DialogColumn::Status: entry->status = text; break;
    }
}

bool HeadlessDialogView::IsRowChecked(int row)
{
    const DialogRow* entry = RowAt(row);
    return entry && entry->checked;
}

void HeadlessDialogView::SetStatusLine(std::u16string_view text) { m_statusLines.emplace_back(text); }

void HeadlessDialogView::EnableButton(DialogButton button, bool enable)
{
    m_buttons[static_cast<size_t>(button)] = enable;
}

void HeadlessDialogView::EndDialog(DialogAnswer answer) { m_ends.push_back(answer); }

DialogRow* HeadlessDialogView::RowAt(int row) noexcept
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_rows[static_cast<size_t>(row)];
}

}  // namespace trimora_mail
