// Settings files: an XML document whose root holds the queue element (its settings slots and
// items) and, for the desktop program, elements of its own. Read through the safe XML reader and
// written whole through a synced temporary file, so that a failed save leaves the old file.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <libxml/tree.h>

#include "trimora/queue.h"

inline constexpr char SettingsRootElementName[] = "TrimoraSettings";

// A larger settings file is refused before it is parsed. The nine settings slots take a few KiB
// and a stored item about half a KiB, so this holds some 9,000 items; parsing costs up to about
// 35 times the file's size in memory.
inline constexpr size_t kMaxSettingsFileSize = size_t{4} << 20;

// Called with the document's root: the reader after the queue has loaded, the writer before
// the queue element is added. A failure of either ends the operation with that result.
using SettingsRootReader = std::function<HRESULT(xmlNode* root)>;
using SettingsRootWriter = std::function<HRESULT(xmlNode* root)>;

// Loads the root's queue element (any root name) into queue. E_FAIL for a missing, unreadable,
// malformed or too large (over kMaxSettingsFileSize) file; TRIMORA_E_NOT_FOUND when the root holds no queue element; otherwise the
// queue's own result.
HRESULT LoadQueueFromSettingsFile(std::u16string_view path, ITrimoraQueue* queue,
                                  const SettingsRootReader& readRoot = nullptr) noexcept;

// Writes a new document (root "TrimoraSettings", the writer's children, then the queue saved with
// flags) to path, creating path's folder (private) when missing. The queue's or the writer's
// failure is returned with no file touched; TRIMORA_E_FILE_WRITE when the folder or the file
// cannot be written, or when the document would be larger than kMaxSettingsFileSize (it could
// not be read back), the previous file then intact.
HRESULT SaveQueueToSettingsFile(std::u16string_view path, ITrimoraQueue* queue, DWORD flags,
                                const SettingsRootWriter& writeRoot = nullptr) noexcept;
