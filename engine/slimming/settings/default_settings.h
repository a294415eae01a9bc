// The settings a queue starts from when no settings file says otherwise, and the list of every
// conversion the settings pages offer.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"
#include "trimora/queue.h"

// The quality the default quality carrier holds.
inline constexpr DWORD DefaultSettingsQuality = 35;

struct DefaultSettings {
    ComPtr<ITrimoraParams> fileParams;  // the queue's TrimoraParams, quality carrier first
    ComPtr<ITrimoraParams> allConversions;  // every conversion, without the carrier
    ComPtr<ITrimoraParams> documentParams;  // images inside documents
    ComPtr<ITrimoraFileNameChanges> fileNameChanges;
    ComPtr<ITrimoraFileNameChanges> folderNameChanges;  // a second pair over the same two rules
};

// Builds a fresh set of default objects. E_OUTOFMEMORY (out left empty) when one cannot be made.
HRESULT BuildDefaultSettings(DefaultSettings& out) noexcept;

// Builds the defaults and sets the queue's TrimoraParams, DocumentTrimoraParams, FileNameChanges
// and FolderNameChanges (when a queue is given); the other five slots are left as they are.
// *allConversions, when given, receives the all-conversions list (NULL on failure).
HRESULT ApplyDefaultSettings(ITrimoraQueue* queue, ITrimoraParams** allConversions) noexcept;
