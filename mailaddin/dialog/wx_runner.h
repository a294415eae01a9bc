// The dialog on the toolkit, shown modally over the host's window.
#pragma once

#include "mailaddin/dialog_runner.h"

namespace trimora_mail {

class WxDialogRunner final : public IDialogRunner {
public:
    DialogAnswer Run(const DialogInput& input) override;
    // A message box captioned "PDFトリモラ".
    void Report(const std::u16string& message) override;

private:
    void* m_parent = nullptr;  // the last dialog's parent, for the report
};

// Whether the toolkit runs here with a display the dialog can be shown on.
bool ToolkitCanShowDialogs();

}  // namespace trimora_mail
