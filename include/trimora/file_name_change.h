// File-name rules: one rule turns a source path into a new path (or says delete or recycle);
// a pair holds the rule for the original and the rule for the output of one kind of work.
//
// Paths are absolute file-system paths with "/" as the only separator; names compare
// case-sensitively, and "the same file" also means the same device and inode.
#pragma once

#include "trimora/api.h"
#include "trimora/data_types.h"
#include "trimora/memory_data.h"
#include "trimora/unknown.h"

inline constexpr const char16_t* FileNameChangeDeleteUrl = u"filenamechange://delete";
inline constexpr const char16_t* FileNameChangeRecycleUrl = u"filenamechange://recycle";

// What a rule does with a path (MakeNewName's result).
enum NameDisposition : int32_t {
    NameDispositionUnusable = 0,  // no usable name (a relative Path, a path too long)
    NameDispositionSame = 1,
    NameDispositionNew = 2,
    NameDispositionDelete = 3,
    NameDispositionRecycle = 4,
};

struct ITrimoraFileNameChange : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraFileNameChange;
    // Also reached as ICompareObject::Compare; 0 unless flags has COLLECTION_FIND_COMPARE.
    virtual int32_t Compare(IUnknown* other, DWORD flags) = 0;
    // newName (optional) receives the UTF-16 path followed by a zero unit, one reference.
    virtual int32_t MakeNewName(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** newName,
                                TrimoraDataType dataType, bool isFolder) = 0;
    virtual bool CanApply(const char16_t* source, DWORD reserved, const char16_t* folder, TrimoraDataType dataType) = 0;
    // Renames, moves, deletes or recycles source; S_FALSE when nothing is to be done, else the
    // result of that operation.
    virtual HRESULT Apply(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** newName,
                          TrimoraDataType dataType, bool isFolder, int32_t* disposition) = 0;
    virtual bool HasChange() = 0;  // Path, Prefix or Suffix is set
    virtual bool IsAlwaysChange() = 0;
    virtual bool IsOverwrite() = 0;
    virtual const char16_t* GetPath() = 0;  // NULL when empty
    virtual bool IsPathAbsolute() = 0;
    virtual const char16_t* GetPrefix() = 0;
    virtual const char16_t* GetSuffix() = 0;
    virtual int32_t GetNewExtNameType() = 0;  // 0 keep, 1 replace, 2 append

protected:
    ~ITrimoraFileNameChange() = default;
};

struct ITrimoraFileNameChanges : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraFileNameChanges;
    virtual int32_t Compare(IUnknown* other, DWORD flags) = 0;
    // The original's name (original rule, no folder, type 0) and the output's name; returns the
    // original's disposition.
    virtual int32_t MakeNames(const char16_t* source, DWORD reserved, const char16_t* folder,
                              IMemoryData** originalNewName, IMemoryData** outputNewName, TrimoraDataType dataType,
                              bool isFolder) = 0;
    virtual bool CanApply(const char16_t* source, DWORD reserved, const char16_t* folder, TrimoraDataType dataType) = 0;
    // Applies the original rule to source once its output exists (the output named by the
    // output rule for folder and dataType).
    virtual HRESULT Apply(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** originalNewName,
                          TrimoraDataType dataType, bool isFolder, int32_t* disposition) = 0;
    // As Apply, for an output written at outputPath: S_FALSE when the output is the source (by
    // name, ignoring case, or by file identity); E_FAIL when delete or recycle is asked and no
    // output exists, or when the original would be moved onto the output.
    virtual HRESULT ApplyWithOutput(const char16_t* source, const char16_t* outputPath, bool isFolder,
                                    IMemoryData** originalNewName, int32_t* disposition) = 0;
    virtual ITrimoraFileNameChange* GetOriginalNameChange() = 0;  // no reference added
    virtual ITrimoraFileNameChange* GetOutputNameChange() = 0;
    virtual bool IsExcludeOutputFileName() = 0;

protected:
    ~ITrimoraFileNameChanges() = default;
};

// Of each BOOL only the low byte counts; a NULL text is empty.
TRIMORA_API HRESULT CreateTrimoraFileNameChange(ITrimoraFileNameChange** out, DWORD reserved, BOOL isAlwaysChange,
                                                BOOL isOverwrite, const char16_t* path, const char16_t* prefix,
                                                const char16_t* suffix, int32_t newExtNameType);
// A missing original rule becomes an empty rule keeping the extension, a missing output rule an
// empty rule that gives the new type's extension.
TRIMORA_API HRESULT CreateTrimoraFileNameChanges(ITrimoraFileNameChanges** out, ITrimoraFileNameChange* original,
                                                 ITrimoraFileNameChange* output);
