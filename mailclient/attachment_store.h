// The private folder that holds a mail's attachments: made (mode 0700) in the temporary folder on
// first use and removed with everything in it when the last holder lets it go. It holds the
// folder's lock for its whole life, so that a sweep tells a live store from a dead client's (gone
// once it is an hour old). It names its files itself, so the names attachments carry never reach
// the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com_results.h"
#include "platform/temp_entry.h"

namespace mailclient {

class AttachmentStore {
public:
    AttachmentStore() = default;
    AttachmentStore(const AttachmentStore&) = delete;
    AttachmentStore& operator=(const AttachmentStore&) = delete;

    // Copies the regular file at source into a new file of the store; storedPath receives its
    // path. S_OK, or a failure of the source or the store (STG_E_MEDIUMFULL when the temporary
    // folder has no room for it).
    HRESULT CopyIn(std::u16string_view source, std::string& storedPath);
    const std::string& Folder() const noexcept { return m_folder.FsPath(); }

private:
    HRESULT EnsureFolder();

    plat::TempFolder m_folder;
    uint64_t m_counter = 0;
};

// Writes the stored file's bytes to path as the platform replaces a file atomically (a synced
// temporary beside it renamed over it), so a link standing at path is replaced, never followed,
// and no partial file appears there. STG_E_MEDIUMFULL when path's file system has no room for it.
HRESULT SaveStoredFile(const std::string& storedPath, std::u16string_view path);

// The size of a stored file; -1 when it cannot be read.
int64_t StoredFileSize(const std::string& storedPath);

}  // namespace mailclient
