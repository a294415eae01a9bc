/*
 * Builds the about dialog from the table AboutDialogLayout() returns. The constructor makes one
 * child window per entry, chosen by its kind, and replaces the text of the version label with a
 * line made from the version passed in. At and Sized turn table units into window coordinates for
 * the children.
 */
#include "app/wx/about_box.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/core/about/about_box.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

// Doubled first, then scaled for the display: a place of (7, 10) is (14, 20) before FromDIP.
wxPoint At(wxWindow& dialog, const DialogRect& place) { return dialog.FromDIP(wxPoint(place.x, place.y) * 2); }
wxSize Sized(wxWindow& dialog, const DialogRect& place)
{
    return dialog.FromDIP(wxSize(place.width, place.height) * 2);
}

}  // namespace

// Placed as the layout says, in dialog units of two pixels: the texts are short and the
// dialog small, so a sizer would only move them about.
AboutBox::AboutBox(wxWindow* parent, std::string_view version)
    : wxDialog(parent, wxID_ANY, WxText(AboutDialogLayout().caption))
{
    const AboutDialog& layout = AboutDialogLayout();
    // Set before the children are made, since they take over the parent's font when created.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    for (const AboutControl& control : layout.controls) {
        switch (control.kind) {
        case AboutControlKind::Icon:
            new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX),
                               At(*this, control.place), Sized(*this, control.place));
            break;
        case AboutControlKind::Label: {
            const wxString text =
                control.id == kAboutVersionLabel ? WxText(AboutVersionLine(version)) : WxText(control.text);
            new wxStaticText(this, control.id, text, At(*this, control.place), Sized(*this, control.place));
            break;
        }
        case AboutControlKind::DefaultButton: {
            // With wxID_OK the dialog closes through wxDialog's own handling, so no handler is
            // bound here.
            auto* ok = new wxButton(this, wxID_OK, WxText(control.text), At(*this, control.place),
                                    Sized(*this, control.place));
            ok->SetDefault();
            break;
        }
        }
    }
    // The client area is sized, so the title bar takes nothing from the layout; centring follows
    // because it needs the final size.
    SetClientSize(FromDIP(wxSize(layout.width, layout.height) * 2));
    CentreOnParent();
}

}  // namespace trimora_app
