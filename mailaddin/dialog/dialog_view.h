// What the dialog's logic drives: the rows of the list, the status line, the progress bar, the
// buttons and the close box, and the target the queue posts its events to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mailaddin/dialog_runner.h"
#include "trimora/item.h"

namespace trimora_mail {

enum class DialogButton { Send, Cancel, SendAsIs };
enum class DialogColumn { Name = 0, OriginalSize = 1, TrimmedSize = 2, Status = 3 };

struct DialogRow {
    std::u16string name;
    int image = -1;
    std::u16string originalSize;
    std::u16string trimmedSize;
    std::u16string status;
    bool checked = false;
    ITrimoraItem* item = nullptr;  // no reference: the queue keeps it alive; null for a row of files sent as they are
    bool wholeName = false;  // the name is the dialog's own label (the not-a-target row's): never cut
};

class IDialogView {
public:
    // The handle the queue posts its events to.
    virtual HWND EventTarget() = 0;
    // No record arrives afterwards; those still waiting are dropped with their references.
    virtual void CloseEventTarget() = 0;

    // Appends a row; setting its check box may report a change as the user's clicks do.
    virtual void AddRow(const DialogRow& row) = 0;
    virtual void SetRowText(int row, DialogColumn column, std::u16string_view text) = 0;
    virtual bool IsRowChecked(int row) = 0;
    // Sets the row's check box; the change is reported as the user's clicks are.
    virtual void SetRowChecked(int row, bool checked) = 0;

    virtual void SetStatusLine(std::u16string_view text) = 0;
    virtual void SetProgressRange(int32_t range) = 0;
    virtual void SetProgressPosition(int32_t position) = 0;
    virtual void EnableButton(DialogButton button, bool enable) = 0;
    virtual void EnableCloseBox(bool enable) = 0;
    // Shows the changes at once, before a long wait.
    virtual void Repaint() = 0;
    virtual void EndDialog(DialogAnswer answer) = 0;

protected:
    ~IDialogView() = default;
};

}  // namespace trimora_mail
