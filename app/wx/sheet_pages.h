// The toolkit's face of each settings page: the page's controls showing its model's state, every
// user edit handed to the model and the page shown again from the model.
#pragma once

#include <wx/panel.h>

#include <string_view>

#include "app/core/page_model.h"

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
    // A control's event is a user edit unless rendering set it off; after an edit the handler
    // renders the page again.
    bool TakesEdits() const noexcept { return !m_rendering; }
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
