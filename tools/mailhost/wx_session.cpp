/*
 * Runs the toolkit without its main loop, just for the time of one send. Start brings it up and
 * shows a small window, Settle works off events and idle tasks by hand, and the destructor takes
 * everything down in reverse. m_started guards the last two, so a session that never started can
 * be destroyed without touching the toolkit.
 */
#include "tools/mailhost/wx_session.h"

#include <stdlib.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

class MailHostApp final : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

// Registers the application class that wxEntryStart creates, without defining a main function.
wxIMPLEMENT_APP_NO_MAIN(MailHostApp);

namespace mailhost {

WxSession::~WxSession()
{
    if (!m_started)
        return;
    if (m_frame) {
        m_frame->Destroy();
        m_frame = nullptr;
    }
    // Destroy only marks the frame for deletion; the idle pass in Settle deletes it, which has to
    // happen before the toolkit is cleaned up.
    Settle();
    wxEntryCleanup();
}

bool WxSession::Start(int& argc, char** argv, std::string& error)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        error = "no display for the add-in's dialog (DISPLAY is not set); give --answer to send without it";
        return false;
    }
    // What the toolkit's own main does: a release build shows no assert dialogs and logs no
    // debug messages.
    wxDISABLE_DEBUG_SUPPORT();
    if (!wxEntryStart(argc, argv)) {
        error = "the toolkit cannot start on this display; give --answer to send without the dialog";
        return false;
    }
    // Set as soon as the toolkit is up, so the destructor cleans up from here on.
    m_started = true;
    wxTheApp->CallOnInit();
    m_frame = new wxFrame(nullptr, wxID_ANY, "PdfTrimora mail host", wxDefaultPosition, wxSize(420, 120));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(m_frame, wxID_ANY, "Sending the mail through the add-in..."), 0, wxALL, 16);
    m_frame->SetSizer(sizer);
    wxTheApp->SetTopWindow(m_frame);
    m_frame->Show();
    Settle();
    return true;
}

// The pointer is turned into a wxWindow* before it loses its type, so whoever takes it back must
// cast to wxWindow* and not to wxFrame*.
void* WxSession::ActiveWindow() const noexcept { return static_cast<wxWindow*>(m_frame); }

void WxSession::Settle()
{
    if (!m_started || !wxTheApp)
        return;
    wxTheApp->ProcessPendingEvents();
    // Idle time deletes the windows destroyed meanwhile.
    wxTheApp->ProcessIdle();
}

}  // namespace mailhost
