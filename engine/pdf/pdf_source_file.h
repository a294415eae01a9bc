// The opened file a document was loaded from, read at offsets from any thread: stream data that
// objects leave in the file is read later from this same descriptor, never from the path again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/foundation/attached_document.h"

class PdfSourceFile {
public:
    // size: the file's size when it was loaded; every range read must lie within it.
    PdfSourceFile(ComPtr<CAttachedDocument> reader, INT64 size) noexcept : m_reader(std::move(reader)), m_size(size) {}

    // Exactly out.size() bytes at offset. S_OK; TRIMORA_E_ORIGINAL_CHANGED when the range is not
    // within the file as it was loaded or the file now ends before it (it was shortened), either
    // noting its reason with the range, or when the file is no longer as it was opened (written,
    // renamed or its mode changed since: what was read may be of another version than what the
    // load read); E_FAIL for a read error, with its reason.
    HRESULT ReadAt(INT64 offset, std::span<BYTE> out) const noexcept;
    INT64 Size() const noexcept { return m_size; }
    // A read found the file changed since the load: it is not the one that was loaded.
    bool Changed() const noexcept { return m_changed.load(std::memory_order_relaxed); }

private:
    ComPtr<CAttachedDocument> m_reader;
    INT64 m_size;
    mutable std::atomic<bool> m_changed{false};
};

// Where an object's stream data lies in its source file.
struct PdfStreamInFile {
    std::shared_ptr<const PdfSourceFile> file;
    INT64 offset = 0;
    UINT length = 0;
};
