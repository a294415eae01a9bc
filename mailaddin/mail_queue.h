// The queue one send slims its attachments in: the mail settings, with the add-in's own naming in
// place of whatever naming the settings file stores and none of the items stored with them.
#pragma once

#include <string>

#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_mail {

struct MailQueue {
    ComPtr<ITrimoraQueue> queue;  // null when none could be made
    // For the user when the settings file could not be read (it was kept beside under another
    // name, and the defaults are used); empty otherwise.
    std::u16string notice;
};

// The mail settings file loaded into a new queue. Without a file (or with one that cannot be
// read) the defaults are used at the quality their carrier holds, applied to every record as the
// desktop program applies it. Whatever the file says, an output is written beside the saved copy
// it comes from, replacing only there, and the saved copy stays where it is: the mail's folder is
// the only place a send writes into.
MailQueue CreateMailQueue();

}  // namespace trimora_mail
