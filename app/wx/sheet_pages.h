// The toolkit's face of each settings page: the page's controls showing its model's state, every
// user edit handed to the model and the page shown again from the model.
#pragma once

#include <wx/panel.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class SheetPagePanel : public wxPanel {
public:
    SheetPagePanel(wxWindow* parent, const PageLayout& layout);

    // Shows the model's state: after the page is activated and after every edit.
    void Render();
    // What to tell the user when the page cannot be left; empty when it never refuses.
    virtual std::string_view RefusalText() const { return {}; }

protected:
    virtual void OnRender() = 0;
    // A control's event is a user edit unless rendering set it off; after an edit the page is
    // shown again. The edits call the page model; they hold no member pointers.
    void OnCheck(int32_t id, std::function<void(bool)> edit);
    void OnText(int32_t id, std::function<void(const wxString&)> edit);
    // A folder picker's entry, typed into or filled by its dialog.
    void OnFolder(int32_t id, std::function<void(const wxString&)> edit);
    void OnChoice(int32_t id, std::function<void(size_t)> edit);
    void Edited(const std::function<void()>& edit);
    template <class W>
    W& Control(int32_t id)
    {
        return *dynamic_cast<W*>(FindWindow(id));
    }

private:
    bool m_rendering = false;
};

// The panel of model's kind; owned by parent.
SheetPagePanel* CreateSheetPagePanel(wxWindow* parent, PageModel& model);

}  // namespace trimora_app
