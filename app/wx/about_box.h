// The about box "バージョン情報 - PDFトリモラ": the product name, the installed version and OK.
#pragma once

#include <wx/dialog.h>

#include <string_view>

namespace trimora_app {

class AboutBox final : public wxDialog {
public:
    AboutBox(wxWindow* parent, std::string_view version);
};

}  // namespace trimora_app
