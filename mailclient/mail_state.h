// What a mail and its attachment objects share: the attachments in their order, the store of
// their files and the failures injected into the object model's calls.
#pragma once

#include <memory>
#include <vector>

#include "mailclient/attachment_store.h"
#include "mailclient/mail.h"
#include "mailclient/mail_test_hooks.h"

namespace mailclient {

class StoredAttachment;

struct MailState {
    std::vector<ComPtr<StoredAttachment>> attachments;
    // Shared with the attachment objects, which may outlive the mail.
    std::shared_ptr<AttachmentStore> store = std::make_shared<AttachmentStore>();
    FailureInjection failures;
};

}  // namespace mailclient
