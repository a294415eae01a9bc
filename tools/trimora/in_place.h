// Items of --in-place that must keep their own name: a file reached through a symbolic link, so
// that the link keeps working, and an image whose extension is not its type's usual one (such as
// "photo.jpeg"), which a result would otherwise rename. Such an item keeps its type as well, so
// its result always replaces it under its own name.
#pragma once

#include <string>

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"
#include "trimora/queue.h"

namespace trimora_cli {

// The item's own parameter and rule pair; each is null where the queue's serves.
struct ItemSettings {
    ComPtr<ITrimoraParam> param;
    ComPtr<ITrimoraFileNameChanges> pair;
};

// absolute is the file itself (any link already resolved).
bool MustKeepName(const std::string& absolute, TrimoraDataType type, bool throughLink);

// The queue's parameter for type without its change of type, and the pair that keeps the name.
// The queue's settings are complete by now.
HRESULT KeepNameSettings(ITrimoraQueue* queue, TrimoraDataType type, ItemSettings& settings);

// After an item of --in-place is done: empty when exactly its result remains, else why the
// original is still there beside a result under another name.
std::string LeftOriginal(const std::string& absolute, const std::u16string& output);

}  // namespace trimora_cli
