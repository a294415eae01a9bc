#include "app/wx/drop_target.h"

#include "app/wx/payload_formats.h"

namespace trimora_app {

ViewDropTarget::ViewDropTarget(Callbacks callbacks)
    : m_callbacks(std::move(callbacks)),
      m_uriList(new wxCustomDataObject(UriListFormat())),
      m_text(new wxTextDataObject)
{
    auto* composite = new wxDataObjectComposite;
    composite->Add(m_uriList, true);
    composite->Add(m_text);
    SetDataObject(composite);  // the target owns it
    SetDefaultAction(wxDragCopy);
}

wxDragResult ViewDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult offered)
{
    if (m_callbacks.onEnter)
        m_callbacks.onEnter();
    return OnDragOver(x, y, offered);
}

// The offered names cannot be read before the drop; copy is offered over the target list
// and what the queue cannot take is refused when it arrives.
wxDragResult ViewDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult)
{
    return m_callbacks.overTargets(wxPoint(x, y)) ? wxDragCopy : wxDragNone;
}

bool ViewDropTarget::OnDrop(wxCoord x, wxCoord y) { return m_callbacks.overTargets(wxPoint(x, y)); }

wxDragResult ViewDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult offered)
{
    if (!GetData())
        return wxDragNone;
    auto* composite = static_cast<wxDataObjectComposite*>(GetDataObject());
    const wxDataFormat format = composite->GetReceivedFormat();
    if (format == UriListFormat())
        return Deliver(format, std::string_view(static_cast<const char*>(m_uriList->GetData()), m_uriList->GetSize()),
                       wxPoint(x, y), offered);
    // The text is kept while its bytes are read: utf8_str() of a temporary points into the
    // temporary's own conversion buffer.
    const wxString text = m_text->GetText();
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Deliver(wxDataFormat(wxDF_UNICODETEXT), std::string_view(utf8.data(), utf8.length()), wxPoint(x, y),
                   offered);
}

wxDragResult ViewDropTarget::Deliver(const wxDataFormat& format, std::string_view bytes, wxPoint point,
                                     wxDragResult offered)
{
    if (!m_callbacks.overTargets(point))
        return wxDragNone;
    std::vector<std::u16string> paths = PathsOfPayload(format, bytes);
    if (paths.empty())
        return wxDragNone;
    m_callbacks.onPaths(std::move(paths));
    return offered == wxDragMove ? wxDragCopy : offered;
}

}  // namespace trimora_app
