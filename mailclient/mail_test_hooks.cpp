/*
 * Reaches, as a friend of Mail, into its shared state to arm failures and override reported sizes.
 */
#include "mailclient/mail_test_hooks.h"

#include "mailclient/mail_state.h"
#include "mailclient/stored_attachment.h"

namespace mailclient {

void InjectFailureForTests(Mail& mail, MailCall kind, HRESULT result, int skip, int times)
{
    mail.m_state->failures.Arm(kind, result, skip, times);
}

bool SetReportedSizeForTests(Mail& mail, int32_t index, int32_t size)
{
    // With two attachments, 0 and 3 are refused before the list is touched.
    if (index < 1 || static_cast<size_t>(index) > mail.m_state->attachments.size())
        return false;
    mail.m_state->attachments[static_cast<size_t>(index - 1)]->SetReportedSize(size);
    return true;
}

}  // namespace mailclient
