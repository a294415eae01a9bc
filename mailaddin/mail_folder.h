// The private folder one send saves its attachments into: $TMPDIR (else /tmp) joined with the
// 32 lowercase hexadecimal digits of a new GUID, mode 0700. Listed as pending while it exists and
// deleted with everything in it when its owner ends.
#pragma once

#include <string>
#include <string_view>

#include "trimora/result_codes.h"

namespace trimora_mail {

// A mail folder's own name: 32 lowercase hexadecimal digits.
bool IsMailFolderName(std::u16string_view name);

class MailFolder {
public:
    MailFolder() = default;
    MailFolder(const MailFolder&) = delete;
    MailFolder& operator=(const MailFolder&) = delete;
    ~MailFolder() { Delete(); }

    // Makes a new folder (never through a link): S_OK, else why none could be made
    // (STG_E_MEDIUMFULL: no room in the temporary folder; E_ACCESSDENIED: it cannot be written).
    HRESULT Create();
    // Deletes the folder with everything in it (links removed, never followed).
    void Delete() noexcept;
    // Without a trailing '/'; empty before Create.
    const std::u16string& Path() const noexcept { return m_path; }

private:
    std::u16string m_path;
};

}  // namespace trimora_mail
