// The attachment progress dialog on the toolkit: template 103's controls at its dialog units,
// the list with check boxes and the type images, the progress bar and the three buttons. The
// queue's events reach it through its own event queue.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <initializer_list>
#include <memory>
#include <optional>

#include "mailaddin/dialog/dialog_view.h"
#include "mailaddin/dialog/mail_trimora_dlg.h"
#include "wxsupport/queue_event_bridge.h"

namespace trimora_mail {

// The template's control ids.
inline constexpr int kSendAsIsId = 7;
inline constexpr int kFileListId = 203;
inline constexpr int kStatusLineId = 204;
inline constexpr int kProgressId = 205;

class MailTrimoraDialog final : public wxDialog, private IDialogView {
public:
    MailTrimoraDialog(wxWindow* parent, const DialogInput& input);
    ~MailTrimoraDialog() override;

    // Fills the list and starts the queue; the dialog may have ended afterwards (nothing queued).
    void Initialise();
    std::optional<DialogAnswer> Answer() const noexcept { return m_model->Answer(); }

    wxListCtrl& FileList() { return *m_list; }
    wxGauge& Progress() { return *m_progress; }
    wxString StatusLine() const { return m_status->GetLabel(); }
    bool CloseBoxEnabled() const noexcept { return m_closeBoxEnabled; }
    const CMailTrimoraDlg& Model() const { return *m_model; }

private:
    void BuildControls();
    void OnClose(wxCloseEvent& event);
    void FitStatusColumn(const wxString& text);
    // Widens the column to needed pixels with room taken from the donors, in order, each down to
    // its floor; as far as they have room.
    void GrowColumn(DialogColumn column, int needed, std::initializer_list<DialogColumn> donors);
    // The width a column keeps when another grows: its title's, the name column's also its
    // template width and the labels that must read whole, the status column's its template width.
    int ColumnFloor(DialogColumn column) const;
    void ShowCutStatusOf(wxWindow& part, wxPoint point);

    HWND EventTarget() override { return m_bridge.Handle(); }
    void CloseEventTarget() override { m_bridge.Detach(); }
    void AddRow(const DialogRow& row) override;
    void SetRowText(int row, DialogColumn column, std::u16string_view text) override;
    bool IsRowChecked(int row) override;
    void SetRowChecked(int row, bool checked) override;
    void SetStatusLine(std::u16string_view text) override;
    void SetProgressRange(int32_t range) override;
    void SetProgressPosition(int32_t position) override;
    void EnableButton(DialogButton button, bool enable) override;
    void EnableCloseBox(bool enable) override;
    void Repaint() override;
    void EndDialog(DialogAnswer answer) override;

    wxsupport::QueueEventBridge m_bridge{*this};
    std::unique_ptr<wxImageList> m_images;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_status = nullptr;
    wxGauge* m_progress = nullptr;
    wxButton* m_send = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_sendAsIs = nullptr;
    bool m_closeBoxEnabled = true;
    int m_wholeNameWidth = 0;  // what the widest label that reads whole needs of the name column
    std::unique_ptr<CMailTrimoraDlg> m_model;
};

}  // namespace trimora_mail
