// The engine's stateless utility object: data-type lookups, slimming one file, archives,
// temporary names. It has no reference count and lives as long as the library.
#pragma once

#include "trimora/api.h"
#include "trimora/data_types.h"
#include "trimora/memory_data.h"
#include "trimora/param.h"

struct ITrimoraUtil {
    // By extension (ignoring case); with checkFolder an existing folder is DataTypeFolder.
    virtual TrimoraDataType GetFileType(const char16_t* path, bool checkFolder) = 0;
    virtual const char16_t* GetDefaultExtension(TrimoraDataType type) = 0;  // NULL: none
    virtual const char16_t* GetTypeName(TrimoraDataType type) = 0;
    virtual const char16_t* GetTypeDescription(TrimoraDataType type) = 0;
    virtual TrimoraDataType GetTypeByName(const char16_t* name) = 0;
    virtual TrimoraDataType GetTypeByDescription(const char16_t* description) = 0;
    virtual HRESULT Reserved(void** out, DWORD a, DWORD b, DWORD c) = 0;
    virtual void FreeMemory(void* block) = 0;
    // Slims source into destination by the record's type (or the source's when that is 0 or
    // any); newType receives the output's type (0 for PDF). The same path for both replaces
    // the source only after a successful slimming.
    virtual HRESULT SlimFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                             TrimoraDataType* newType, const CancelFlag* cancel) = 0;
    virtual HRESULT CompressFolder(const char16_t* folder, const char16_t* zipPath, const TrimoraParam* record,
                                   const CancelFlag* cancel) = 0;
    virtual HRESULT ExtractArchive(const char16_t* zipPath, const char16_t* destination, const char16_t* subFolder,
                                   const CancelFlag* cancel) = 0;
    virtual HRESULT MakeTempPath(const char16_t* archivePath, IMemoryData** folder, const CancelFlag* cancel) = 0;
    virtual HRESULT CreateGuid(GUID* out) = 0;
    virtual HRESULT GuidToName(const GUID* guid, IMemoryData** name, DWORD reserved, GUID* guidOut) = 0;
    virtual HRESULT FilterPathsByParams(IMemoryDataCollection* paths, ITrimoraParams* params) = 0;
    virtual const char16_t* GetDeleteUrl() = 0;
    virtual const char16_t* GetRecycleUrl() = 0;
    virtual HRESULT SlimPdf(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                            const CancelFlag* cancel) = 0;
    virtual HRESULT SlimImage(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                              TrimoraDataType* newType, const CancelFlag* cancel) = 0;

protected:
    ~ITrimoraUtil() = default;
};

TRIMORA_API ITrimoraUtil* GetTrimoraUtil();
