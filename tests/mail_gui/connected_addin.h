// The built add-in as a mail client runs it: registered and enabled, loaded by the client's host
// through the registry, and connected to an application whose active window is on the screen.
#pragma once

#include <wx/frame.h>

#include "mailclient/addin_host.h"
#include "mailclient/mail_application.h"

namespace mailguitest {

struct ConnectedAddin {
    wxFrame window{nullptr, wxID_ANY, "mail"};
    ComPtr<mailclient::MailApplication> application;
    mailclient::AddinHost host;
};

// Fails the test (fatally) when the module cannot be registered, loaded or connected.
void ConnectAddin(ConnectedAddin& addin);

}  // namespace mailguitest
