// The main view's drop targets (one on the view, one on the target list): file lists
// (text/uri-list) and text offered over the target list are taken as paths; the tab of the
// target list comes forward when a drag enters the view.
#pragma once

#include <wx/dnd.h>

#include <functional>
#include <string>
#include <vector>

namespace trimora_app {

class ViewDropTarget final : public wxDropTarget {
public:
    struct Callbacks {
        std::function<void()> onEnter;
        // Whether a point of the window the target is set on lies over the target list.
        std::function<bool(wxPoint)> overTargets;
        std::function<void(std::vector<std::u16string>)> onPaths;
    };

    explicit ViewDropTarget(Callbacks callbacks);

    // A payload as the toolkit hands it at the drop; copy when it gave paths over the target list.
    wxDragResult Deliver(const wxDataFormat& format, std::string_view bytes, wxPoint point, wxDragResult offered);

private:
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult offered) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult offered) override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult offered) override;

    Callbacks m_callbacks;
    wxCustomDataObject* m_uriList;  // owned by the composite
    wxTextDataObject* m_text;
};

}  // namespace trimora_app
