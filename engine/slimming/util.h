// The engine's one utility object: stateless, not reference-counted, alive as long as the library.
#pragma once

#include "engine/slimming/passes/image/image_slimming.h"
#include "trimora/util.h"

class CTrimoraUtil final : public ITrimoraUtil {
public:
    constexpr CTrimoraUtil() = default;

    TrimoraDataType GetFileType(const char16_t* path, bool checkFolder) override;
    const char16_t* GetDefaultExtension(TrimoraDataType type) override;
    const char16_t* GetTypeName(TrimoraDataType type) override;
    const char16_t* GetTypeDescription(TrimoraDataType type) override;
    TrimoraDataType GetTypeByName(const char16_t* name) override;
    TrimoraDataType GetTypeByDescription(const char16_t* description) override;
    HRESULT Reserved(void** out, DWORD a, DWORD b, DWORD c) override;
    void FreeMemory(void* block) override;
    HRESULT SlimFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                     TrimoraDataType* newType, const CancelFlag* cancel) override;
    HRESULT CompressFolder(const char16_t* folder, const char16_t* zipPath, const TrimoraParam* record,
                           const CancelFlag* cancel) override;
    HRESULT ExtractArchive(const char16_t* zipPath, const char16_t* destination, const char16_t* subFolder,
                           const CancelFlag* cancel) override;
    HRESULT MakeTempPath(const char16_t* archivePath, IMemoryData** folder, const CancelFlag* cancel) override;
    HRESULT CreateGuid(GUID* out) override;
    HRESULT GuidToName(const GUID* guid, IMemoryData** name, DWORD reserved, GUID* guidOut) override;
    HRESULT FilterPathsByParams(IMemoryDataCollection* paths, ITrimoraParams* params) override;
    const char16_t* GetDeleteUrl() override;
    const char16_t* GetRecycleUrl() override;
    HRESULT SlimPdf(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                    const CancelFlag* cancel) override;
    HRESULT SlimImage(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                      TrimoraDataType* newType, const CancelFlag* cancel) override;

    // SlimFile into scratch, an empty temporary file of the caller's beside the output it may
    // become: the result is written there unflushed, since only the caller knows whether it is
    // kept, and flushes it before it replaces anything.
    HRESULT SlimIntoScratch(const char16_t* source, const char16_t* scratch, const TrimoraParam* record,
                            TrimoraDataType* newType, const CancelFlag* cancel);

private:
    HRESULT Slim(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                 TrimoraDataType* newType, const CancelFlag* cancel, ResultWrite write);
    // The image pass for an image type, else the PDF pass, from source into work.
    HRESULT RunPass(TrimoraDataType type, const char16_t* source, const char16_t* work, const TrimoraParam* record,
                    TrimoraDataType* newType, const CancelFlag* cancel, ResultWrite write);
    // Slims into a fresh temporary file beside destination, then puts it in place of destination
    // (which is source) only when the pass produced a result.
    HRESULT SlimInPlace(TrimoraDataType type, const char16_t* source, const char16_t* destination,
                        const TrimoraParam* record, TrimoraDataType* newType, const CancelFlag* cancel);
};

CTrimoraUtil& TheTrimoraUtil() noexcept;
