// The buffered file reader: random access to one file through a sliding window held in a
// memory part data buffer, and a forward search that grows the window step by step.
#pragma once

#include <string>

#include "engine/foundation/unknown_impl.h"
#include "platform/file.h"
#include "trimora/attached_document.h"

// Terms: the buffer's first byte lies at the buffer offset in the file; its first valid-length
// bytes hold file data; the window is the buffer's part (window start = buffer offset + part
// offset). The position is the file position after the last read, where the file stands.
class CAttachedDocument : public CUnknownT<IAttachedDocument> {
public:
    CAttachedDocument() = default;

    HRESULT Open(const char16_t* path, bool writable) override;
    HRESULT Reserved1(UINT, UINT) override { return E_NOTIMPL; }
    HRESULT Close() override;
    HRESULT LoadWindow(INT64 offset, UINT size, int32_t origin) override;
    HRESULT ExtendWindow(UINT length) override;
    HRESULT Find(const char* pattern, UINT patternLength, UINT maxLength, INT64 start, const char* openPattern,
                 UINT openLength, int32_t nesting) override;
    HRESULT FindNested(INT64 offset, const char* pattern, UINT patternLength, UINT maxLength, int32_t origin,
                       INT64 start, const char* openPattern, UINT openLength, int32_t nesting) override;
    HRESULT MoveWindowStart(INT64 delta, bool flag) override;
    bool IsInWindow(INT64 position, UINT length) override;
    HRESULT DetachWindow(IMemoryPartData** out) override;
    HRESULT ReleaseWindow(bool free) override;
    HRESULT Reserved2(UINT, UINT, UINT) override { return E_NOTIMPL; }
    INT64 ResolvePosition(INT64 offset, int32_t origin, bool* usedPosition, bool* clampedToStart) override;
    const char16_t* GetPath() override { return m_path.empty() ? nullptr : m_path.c_str(); }
    INT64 GetFileSize() override { return m_fileSize; }
    bool IsWritable() override { return m_writable; }
    void Reserved3(UINT) override {}
    UINT GetWindowStep() override { return m_windowStep; }
    void SetWindowStep(UINT step) override { m_windowStep = step; }
    IMemoryPartData* GetWindow() override { return m_buffer.Get(); }
    INT64 GetPosition() override { return m_position; }
    INT64 GetWindowOffset() override;
    const BYTE* GetWindowData() override;
    const BYTE* GetWindowData2() override { return GetWindowData(); }
    const BYTE* GetWindowData3() override { return GetWindowData(); }
    const BYTE* GetWindowData4() override { return GetWindowData(); }
    UINT GetWindowLength() override { return m_buffer ? m_buffer->GetSize() : 0; }
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}

    // Up to size bytes of the open file at offset, read past the window and without moving it or
    // the position; safe beside the window's use on another thread. False for a read error or
    // no open file; read tells how many bytes came (fewer: the file ends there).
    bool ReadAt(INT64 offset, BYTE* buffer, size_t size, size_t& read) const noexcept;

    // The open file is still as it was opened (its identity): nothing wrote, truncated or
    // renamed it since. False when no file is open. sizeNow, when given, receives its size now
    // (-1 when unknown).
    bool IsAsOpened(INT64* sizeNow = nullptr) const noexcept;

    // How many buffers the reader has allocated so far; lets tests check the growth policy.
    uint64_t BufferAllocations() const noexcept { return m_bufferAllocations; }

private:
    INT64 WindowStart() noexcept;
    // Makes the buffer able to hold capacity bytes from the window start on, keeping the first
    // kept bytes of the window at its start; afterwards the buffer offset is the window start.
    HRESULT PrepareBuffer(UINT capacity, UINT kept) noexcept;
    // Sets the window inside the valid bytes, first taking a private copy of a buffer that a
    // caller also holds, so that what the caller holds never changes.
    HRESULT SetWindow(UINT partOffset, UINT length) noexcept;
    // The end of a read: end-of-file, then error, then success.
    HRESULT ReadResult() const noexcept;

    std::u16string m_path;
    INT64 m_fileSize = 0;
    bool m_writable = false;
    UINT m_windowStep = 0;
    INT64 m_position = 0;
    INT64 m_bufferOffset = 0;
    ComPtr<IMemoryPartData> m_buffer;
    UINT m_validLength = 0;
    plat::File m_file;
    plat::FileIdentity m_opened;
    uint64_t m_bufferAllocations = 0;
};
