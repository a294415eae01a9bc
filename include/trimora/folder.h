// Folder and archive items: a plain folder, or a zip archive unpacked into a private work
// folder, whose files are slimmed one by one as children in the item's own inner queue and
// then either mirrored into an output folder or packed again into a zip file.
//
// The folder keeps its own parameter lists and rule pairs for its contents; what it lacks it
// takes from its owner queue when it is processed. Its own lists, flags and depth are not part
// of its saved form.
#pragma once

#include <cstdint>

#include "trimora/item.h"
#include "trimora/memory_data.h"

struct ITrimoraQueue;

struct ITrimoraFolder : ITrimoraItem {
    static constexpr const IID& kIid = IID_ITrimoraFolder;

    // --- Settings as the item resolves them (each out optional, one reference or NULL) ---
    // The folder item's own list and pair; the owner's file and folder pairs on request. With
    // ownerOnly the folder's own values are not looked at.
    virtual void GetFolderParams(ITrimoraParams** params, ITrimoraFileNameChanges** pair,
                                 ITrimoraFileNameChanges** files, ITrimoraFileNameChanges** folders,
                                 bool ownerOnly) = 0;
    // The settings for the contents when the output is a folder, then when it is an archive.
    virtual void GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                     ITrimoraFileNameChanges** subFolders, bool ownerOnly, bool createDefault) = 0;
    virtual void GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                                  ITrimoraFileNameChanges** folders, bool ownerOnly, bool createDefault) = 0;
    // Gives the item forFolder when it is a plain folder, else forArchive; with onlyIfGiven a
    // missing pair changes nothing. Returns the pair chosen (no reference).
    virtual ITrimoraFileNameChanges* SetFileNameChangesByKind(ITrimoraFileNameChanges* forArchive,
                                                              ITrimoraFileNameChanges* forFolder, bool onlyIfGiven) = 0;

    // --- Archive operations (E_FAIL unless the item is a zip archive) ---
    // Packs folder's tree into zipPath (written beside it, renamed into place when complete).
    virtual HRESULT CompressFolder(const char16_t* folder, const char16_t* zipPath) = 0;
    // Unpacks the item's archive below destination (made when missing).
    virtual HRESULT ExtractArchive(const char16_t* destination, const char16_t* unused) = 0;
    // Unpacks the item's archive into a new private folder under the temporary folder and hands
    // out its path; on failure nothing is handed out and the folder is removed.
    virtual HRESULT MakeWorkFolder(IMemoryData** folder) = 0;

    // --- Children collection (processing keeps its children in the inner queue instead) ---
    virtual int32_t GetChildCount() = 0;
    virtual ComPtr<ITrimoraItem> GetChild(int32_t index) = 0;  // NULL outside the collection

    // --- Plain settings access ---
    virtual ComPtr<ITrimoraParams> GetTrimoraParams() = 0;
    virtual void SetTrimoraParams(ITrimoraParams* params) = 0;
    virtual ComPtr<ITrimoraParams> GetFolderFileTrimoraParams() = 0;
    virtual void SetFolderFileTrimoraParams(ITrimoraParams* params) = 0;
    virtual ComPtr<ITrimoraFileNameChanges> GetFolderFileNameChanges() = 0;
    virtual void SetFolderFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual ComPtr<ITrimoraFileNameChanges> GetFolderFolderNameChanges() = 0;
    virtual void SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual ComPtr<ITrimoraFileNameChanges> GetArchivedFileNameChanges() = 0;
    virtual void SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual ComPtr<ITrimoraFileNameChanges> GetArchivedFolderNameChanges() = 0;
    virtual void SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair) = 0;
    virtual bool GetDelayFolderParams() = 0;
    virtual void SetDelayFolderParams(bool delay) = 0;
    virtual bool GetFolderOption() = 0;
    virtual void SetFolderOption(bool option) = 0;
    // The queue that holds the children of the last run; it lives as long as the folder item
    // and is never started. No reference added.
    virtual ITrimoraQueue* GetInnerQueue() = 0;
    // How many levels of sub-folders the listing descends: 0 only the container's own files,
    // n > 0 n levels, negative the whole tree.
    virtual int32_t GetSubFolderDepth() = 0;
    virtual void SetSubFolderDepth(int32_t depth) = 0;

protected:
    ~ITrimoraFolder() = default;
};
