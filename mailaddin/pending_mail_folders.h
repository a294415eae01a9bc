// The mail folders a send has made and not yet deleted, listed in the settings folder, so that
// the folders of a send cut short (a crash, a killed client) are deleted at the next connection.
#pragma once

#include <string>
#include <string_view>

namespace trimora_mail {

inline constexpr char16_t kPendingMailFoldersFileName[] = u"PendingMailFolders.txt";

// The list's path in the user's settings folder; empty when there is none.
std::u16string PendingMailFoldersPath();

// Adds or drops one folder (the list is rewritten atomically, under the lock of its change that
// every send and sweep takes, so that sends at once keep one another's entries); false when the
// list could not be written.
bool RecordPendingMailFolder(std::u16string_view folder) noexcept;
bool DropPendingMailFolder(std::u16string_view folder) noexcept;

// Deletes the listed folders whose send has ended: each only when it still is a mail folder
// (a mail folder's name, a real folder, no link, owned by this user), its process is gone and it
// lies directly in the temporary folder of this process; one made under another temporary folder
// stays listed for a sweep under that one. Nothing is ever followed through a link. The list
// keeps the folders of live processes, those of other temporary folders and those that could
// not be deleted.
void SweepPendingMailFolders() noexcept;

}  // namespace trimora_mail
