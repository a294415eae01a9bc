// CTrimoraFolder: the item of a plain folder or a zip archive. Its run lists the files of the
// folder (or of the archive unpacked into a private work folder), slims each one as a child in
// the folder's own inner queue on the thread that runs the folder, and then mirrors the outputs
// into an output folder or packs the work folder again into a zip file.
//
// The folder's own lists, pairs, flags and depth sit under a small mutex of their own; the
// item part (names, status, result) is the shared item state.
#pragma once

#include <mutex>
#include <span>
#include <vector>

#include "engine/slimming/items/item_template.h"
#include "trimora/folder.h"

// The folder's own settings, as one snapshot.
struct FolderSettings {
    ComPtr<ITrimoraParams> trimoraParams;
    ComPtr<ITrimoraParams> folderFileParams;
    ComPtr<ITrimoraFileNameChanges> folderFileNameChanges;
    ComPtr<ITrimoraFileNameChanges> folderFolderNameChanges;
    ComPtr<ITrimoraFileNameChanges> archivedFileNameChanges;
    ComPtr<ITrimoraFileNameChanges> archivedFolderNameChanges;
};

class CTrimoraFolder final : public CTrimoraItemT<CTrimoraFolder, ITrimoraFolder> {
public:
    // An item for path owned by owner; the type is DataTypeFolder for a directory, else the
    // path's by extension. Settings are set by the caller afterwards.
    CTrimoraFolder(ITrimoraQueue* owner, const char16_t* path, const char16_t* outputFileName,
                   ComPtr<ITrimoraQueue> innerQueue);
    ~CTrimoraFolder() override;

    static std::span<const IID* const> AnsweredInterfaces() noexcept;
    static ComPtr<IUnknown> NewForText();

    // --- ITrimoraItem operations the folder replaces ---
    HRESULT Cancel() override;
    HRESULT ClearSettings() override;
    HRESULT SetParamFromList(ITrimoraParams* list) override;
    HRESULT ResolveSettings(bool force) override;

    // --- ITrimoraFolder ---
    void GetFolderParams(ITrimoraParams** params, ITrimoraFileNameChanges** pair, ITrimoraFileNameChanges** files,
                         ITrimoraFileNameChanges** folders, bool ownerOnly) override;
    void GetFolderFileParams(ITrimoraParams** params, ITrimoraFileNameChanges** files,
                             ITrimoraFileNameChanges** subFolders, bool ownerOnly, bool createDefault) override;
    void GetArchiveParams(ITrimoraParams** params, ITrimoraFileNameChanges** files, ITrimoraFileNameChanges** folders,
                          bool ownerOnly, bool createDefault) override;
    ITrimoraFileNameChanges* SetFileNameChangesByKind(ITrimoraFileNameChanges* forArchive,
                                                      ITrimoraFileNameChanges* forFolder, bool onlyIfGiven) override;
    HRESULT CompressFolder(const char16_t* folder, const char16_t* zipPath) override;
    HRESULT ExtractArchive(const char16_t* destination, const char16_t* unused) override;
    HRESULT MakeWorkFolder(IMemoryData** folder) override;
    int32_t GetChildCount() override;
    ComPtr<ITrimoraItem> GetChild(int32_t index) override;
    ComPtr<ITrimoraParams> GetTrimoraParams() override;
    void SetTrimoraParams(ITrimoraParams* params) override;
    ComPtr<ITrimoraParams> GetFolderFileTrimoraParams() override;
    void SetFolderFileTrimoraParams(ITrimoraParams* params) override;
    ComPtr<ITrimoraFileNameChanges> GetFolderFileNameChanges() override
    {
        return PairOf(&FolderSettings::folderFileNameChanges);
    }
    void SetFolderFileNameChanges(ITrimoraFileNameChanges* pair) override
    {
        ReplacePair(&FolderSettings::folderFileNameChanges, pair);
    }
    ComPtr<ITrimoraFileNameChanges> GetFolderFolderNameChanges() override
    {
        return PairOf(&FolderSettings::folderFolderNameChanges);
    }
    void SetFolderFolderNameChanges(ITrimoraFileNameChanges* pair) override
    {
        ReplacePair(&FolderSettings::folderFolderNameChanges, pair);
    }
    ComPtr<ITrimoraFileNameChanges> GetArchivedFileNameChanges() override
    {
        return PairOf(&FolderSettings::archivedFileNameChanges);
    }
    void SetArchivedFileNameChanges(ITrimoraFileNameChanges* pair) override
    {
        ReplacePair(&FolderSettings::archivedFileNameChanges, pair);
    }
    ComPtr<ITrimoraFileNameChanges> GetArchivedFolderNameChanges() override
    {
        return PairOf(&FolderSettings::archivedFolderNameChanges);
    }
    void SetArchivedFolderNameChanges(ITrimoraFileNameChanges* pair) override
    {
        ReplacePair(&FolderSettings::archivedFolderNameChanges, pair);
    }
    bool GetDelayFolderParams() override;
    void SetDelayFolderParams(bool delay) override;
    bool GetFolderOption() override;
    void SetFolderOption(bool option) override;
    ITrimoraQueue* GetInnerQueue() override { return m_innerQueue.Get(); }
    int32_t GetSubFolderDepth() override;
    void SetSubFolderDepth(int32_t depth) override;

    // --- Persistence and processing ---
    const char* GetElementName() override { return ElementName_TrimoraFolder; }
    HRESULT IsElementName(const char* name) override;
    HRESULT ProcessFile(ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue) override;

    // The item state, for the run.
    ItemState& State() noexcept { return m_state; }
    FolderSettings GetSettings();

private:
    using PairMember = ComPtr<ITrimoraFileNameChanges> FolderSettings::*;
    ComPtr<ITrimoraFileNameChanges> PairOf(PairMember member);
    void ReplacePair(PairMember member, ITrimoraFileNameChanges* pair);

    // The output kind the parameter gives the item's type; 0 without a parameter.
    TrimoraDataType OutputKind();

    ComPtr<ITrimoraQueue> m_innerQueue;
    std::mutex m_mutex;  // the members below
    FolderSettings m_settings;
    std::vector<ComPtr<ITrimoraItem>> m_children;
    bool m_delayFolderParams = true;
    bool m_folderOption = true;
    int32_t m_subFolderDepth = 0;
};
