// What lies outside a queue: the settings folder and files, the default settings, and whether the
// mail client loads the add-in. One stateless instance lives as long as the engine library.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "trimora/api.h"
#include "trimora/param.h"
#include "trimora/queue.h"

inline constexpr char16_t SettingsFileName[] = u"TrimoraSettings.xml";
inline constexpr char16_t MailSettingsFileName[] = u"TrimoraSettingsForMail.xml";
// Longest path the environment hands out, in code units without the terminator.
inline constexpr UINT SettingsPathLimit = 4095;

// No reference counting: callers never release the instance.
struct ITrimoraEnvironment {
    // The settings folder with its trailing "/". Capacity in code units, the terminator included;
    // capacity 0: E_FAIL, nothing written; too small: E_FAIL with a truncated, terminated path.
    virtual HRESULT GetSettingsFolder(char16_t* buffer, UINT capacity) = 0;
    // A file in the settings folder; fileName NULL: SettingsFileName. Buffer rules as above.
    virtual HRESULT GetSettingsFilePath(char16_t* buffer, UINT capacity, const char16_t* fileName) = 0;
    // Builds the default lists and pairs; hands them to the queue when given; *allConversions
    // (when given) receives the list of all conversions with one reference.
    virtual HRESULT CreateDefaultSettings(ITrimoraQueue* queue, ITrimoraParams** allConversions) = 0;
    // The mail settings file into the queue. On failure with createDefaultOnFailure the queue gets
    // the defaults and the result is S_FALSE.
    virtual HRESULT LoadMailSettings(ITrimoraQueue* queue, bool createDefaultOnFailure) = 0;
    // The queue with all its items into the mail settings file (written whole or not at all).
    virtual HRESULT SaveMailSettings(ITrimoraQueue* queue) = 0;
    // S_OK when the mail client is set to load the add-in, else S_FALSE.
    virtual HRESULT IsMailAddinEnabled() = 0;
    // true writes the add-in key with its three values; false deletes the key (S_FALSE when missing).
    virtual HRESULT SetMailAddinEnabled(bool enable) = 0;
    virtual HRESULT Reserved(uintptr_t unused) = 0;  // S_OK, nothing else

protected:
    ~ITrimoraEnvironment() = default;
};

TRIMORA_API ITrimoraEnvironment* GetTrimoraEnvironment();

// Applies one quality to the queue's three parameter lists as the desktop program does: the file
// list re-qualified (a plain copy when nothing needs it) with its quality carrier, the record for
// type 0, replaced by a new last one holding the quality; the folder-file and document lists
// (created with their defaults when missing) replaced by their re-qualified copies when any.
// E_INVALIDARG for a NULL queue or a quality outside 0..100.
TRIMORA_API HRESULT ApplyTrimoraQuality(ITrimoraQueue* queue, int32_t quality);

// The nine settings slots stored in a settings file (the desktop program's or the mail add-in's
// form, at any path) replace the queue's: each slot the file holds replaces the queue's, the others
// stay. Stored items are never taken and the queue's items are untouched. The file is read through
// the engine's safe XML reader (no network, no DTD, no entities). E_INVALIDARG for NULL arguments;
// TRIMORA_E_NOT_FOUND when the root holds no queue element; E_FAIL for an unreadable or malformed
// file or a queue element that does not load.
TRIMORA_API HRESULT LoadTrimoraQueueSettings(ITrimoraQueue* queue, const char16_t* path);

struct _xmlNode;

namespace trimora {

// The largest settings file the engine reads.
inline constexpr size_t SettingsFileSizeLimit = size_t{4} << 20;

// Called with a settings file's root element once the queue has loaded from it.
using SettingsRootReader = std::function<HRESULT(_xmlNode* root)>;

// Reads a settings file (at any path) as the engine reads its own: a file larger than
// SettingsFileSizeLimit is refused before anything is parsed, and the document goes through the safe XML reader (no
// network, no DTD, no entities). The root may have any name; the queue loads from its queue
// element (the settings slots and the stored items), then readRoot, when given, reads the root.
// E_INVALIDARG for a NULL queue or an empty path; E_FAIL for a missing, unreadable, malformed or
// too large file, or one with a DTD; TRIMORA_E_NOT_FOUND when the root holds no queue element;
// otherwise the queue's or the reader's result.
TRIMORA_CXX_API HRESULT LoadSettingsFile(std::u16string_view path, ITrimoraQueue* queue,
                                         const SettingsRootReader& readRoot = nullptr) noexcept;

}  // namespace trimora
