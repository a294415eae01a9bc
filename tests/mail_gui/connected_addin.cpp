/*
 * Registers and enables the built add-in, loads it by name through the registry and connects it to
 * an application. The order matters: Load finds only what registration has put in the registry.
 */
#include "mail_gui/connected_addin.h"

#include <gtest/gtest.h>

#include "trimora/environment.h"

namespace mailguitest {

void ConnectAddin(ConnectedAddin& addin)
{
    ASSERT_TRUE(mailclient::AddinHost::RegisterModule(TRIMORA_ADDIN_MODULE));
    ASSERT_EQ(GetTrimoraEnvironment()->SetMailAddinEnabled(true), S_OK);
    addin.window.Show();
    addin.application = mailclient::MailApplication::Create();
    addin.application->SetActiveWindow(&addin.window);
    const mailclient::HostOutcome loaded = addin.host.Load(*plat::NewFileRegistry(), u"PdfTrimoraOutlookAddin.Connect");
    ASSERT_TRUE(loaded) << loaded.reason;
    ASSERT_TRUE(addin.host.Connect(*addin.application.Get()));
}

}  // namespace mailguitest
