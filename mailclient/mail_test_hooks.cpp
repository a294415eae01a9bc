#include "mailclient/mail_test_hooks.h"

#include "mailclient/mail_state.h"

namespace plat::mail {

void InjectFailureForTests(Mail& mail, MailCall kind, HRESULT result, int skip, int times)
{
    mail.m_state->failures.Arm(kind, result, skip, times);
}

}  // namespace plat::mail
