/*
 * Opens the settings sheet over one of three sources and, after OK, writes the edited slots back
 * to that source. Each opener builds a local SheetUse and moves it into out as its last step, so a
 * failed open leaves out as it was. Loading fills current slots only; Commit chooses its path by
 * m_kind and reads edited slots only. The mail sheet works on a queue of its own, which reaches
 * the settings file only through SaveMailSettings, so its setters have to run before that call.
 */
#include "app/core/settings_sheet/sheet_use.h"

#include <optional>
#include <utility>

#include "app/core/settings_file.h"
#include "app/core/strings.h"
#include "app/core/unreadable_file.h"
#include "trimora/environment.h"

namespace trimora_app {

namespace {

using ListSetter = void (ITrimoraQueue::*)(ITrimoraParams*);
using PairSetter = void (ITrimoraQueue::*)(ITrimoraFileNameChanges*);

// In slot order.
constexpr std::array<ListSetter, kSheetListCount> kQueueListSetters{
    &ITrimoraQueue::SetTrimoraParams,
    &ITrimoraQueue::SetFolderFileTrimoraParams,
    &ITrimoraQueue::SetDocumentTrimoraParams,
};
// CommitSystem indexes this table with the SheetPair value, so entry 4 has to be the setter for
// ArchivedFileNameChanges. The six setters share one type, so a swapped pair would still compile
// and write rules to the wrong place.
constexpr std::array<PairSetter, kSheetPairCount> kQueuePairSetters{
    &ITrimoraQueue::SetFileNameChanges,         &ITrimoraQueue::SetFolderNameChanges,
    &ITrimoraQueue::SetFolderFileNameChanges,   &ITrimoraQueue::SetFolderFolderNameChanges,
    &ITrimoraQueue::SetArchivedFileNameChanges, &ITrimoraQueue::SetArchivedFolderNameChanges,
};

using FolderPairSetter = void (ITrimoraFolder::*)(ITrimoraFileNameChanges*);
// Each setter carries its slot, so the order is free here. The folder's own two name pairs are
// absent because CommitItem passes them together to SetFileNameChangesByKind.
constexpr std::array<std::pair<SheetPair, FolderPairSetter>, 4> kFolderContentSetters{{
    {SheetPair::FolderFileNameChanges, &ITrimoraFolder::SetFolderFileNameChanges},
    {SheetPair::FolderFolderNameChanges, &ITrimoraFolder::SetFolderFolderNameChanges},
    {SheetPair::ArchivedFileNameChanges, &ITrimoraFolder::SetArchivedFileNameChanges},
    {SheetPair::ArchivedFolderNameChanges, &ITrimoraFolder::SetArchivedFolderNameChanges},
}};

}  // namespace

HRESULT SheetUse::ForSystem(AppContext& context, SheetUse& out)
{
    if (!context.Queue())
        return E_INVALIDARG;
    SheetUse use;
    use.m_kind = SheetKind::System;
    use.m_queue = context.Queue();
    use.LoadQueue(*use.m_queue.Get());
    use.m_slots.SetAllConversions(context.AllConversions());
    out = std::move(use);
    return S_OK;
}

HRESULT SheetUse::ForMail(SheetUse& out)
{
    SheetUse use;
    use.m_kind = SheetKind::Mail;
    // The add-in page takes the place of the file name page at index 0; the other two keep their
    // positions.
    use.m_pages = {SheetPage::Addin, SheetPage::TargetTypes, SheetPage::Images};
    // Success without a queue is turned into E_OUTOFMEMORY, since the code below dereferences the
    // pointer.
    if (const HRESULT hr = CreateTrimoraQueue(use.m_queue.Put()); FAILED(hr) || !use.m_queue)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    const HRESULT loaded = environment->LoadMailSettings(use.m_queue.Get(), true);
    if (FAILED(loaded))
        return loaded;
    // S_FALSE alone does not set the flag. Something must also be at the path, so when there is no
    // file, Commit has nothing to put aside.
    use.m_mailFileUnreadable = loaded == S_FALSE && SomethingIsAt(MailSettingsFilePath());
    use.LoadQueue(*use.m_queue.Get());
    ComPtr<ITrimoraParams> all;
    if (const HRESULT hr = environment->CreateDefaultSettings(nullptr, all.Put()); FAILED(hr))
        return hr;
    use.m_slots.SetAllConversions(all.Get());
    // Only S_OK counts as on; S_FALSE and failure codes both show the switch as off.
    use.m_addinSwitch = environment->IsMailAddinEnabled() == S_OK;
    out = std::move(use);
    return S_OK;
}

HRESULT SheetUse::ForItem(AppContext& context, ITrimoraItem* item, SheetUse& out)
{
    if (!item)
        return E_INVALIDARG;
    SheetUse use;
    use.m_kind = SheetKind::Item;
    use.m_item = item;
    use.m_slots.SetAllConversions(context.AllConversions());
    SheetSlots& slots = use.m_slots;
    ComPtr<ITrimoraParams> list;
    ComPtr<ITrimoraFileNameChanges> files;
    ComPtr<ITrimoraFileNameChanges> folders;
    // An item that does not answer as a folder falls through to the single-file path below.
    // m_folder then stays empty, which is also how CommitItem tells the two apart.
    if (SUCCEEDED(use.m_item.As(use.m_folder)) && use.m_folder) {
        ITrimoraFolder& folder = *use.m_folder.Get();
        ComPtr<ITrimoraFileNameChanges> own;
        folder.GetFolderParams(list.Put(), own.Put(), nullptr, nullptr, false);
        slots.SetCurrent(SheetList::TrimoraParams, list.Get());
        // The page shows the pair the item itself uses; committing picks the slot of its kind.
        slots.SetCurrent(SheetPair::FileNameChanges, own.Get());
        slots.SetCurrent(SheetPair::FolderNameChanges, own.Get());
        // list, files and folders are filled again by later calls, so each result is stored in its
        // slot before the next getter runs.
        folder.GetFolderFileParams(list.Put(), files.Put(), folders.Put(), false, true);
        slots.SetCurrent(SheetList::FolderFileTrimoraParams, list.Get());
        slots.SetCurrent(SheetPair::FolderFileNameChanges, files.Get());
        slots.SetCurrent(SheetPair::FolderFolderNameChanges, folders.Get());
        folder.GetArchiveParams(nullptr, files.Put(), folders.Put(), false, true);
        slots.SetCurrent(SheetPair::ArchivedFileNameChanges, files.Get());
        slots.SetCurrent(SheetPair::ArchivedFolderNameChanges, folders.Get());
        // The document list is not loaded for a folder or archive, so its current slot stays null.
        out = std::move(use);
        return S_OK;
    }
    ComPtr<ITrimoraParam> param;
    item->GetEffectiveSettings(param.Put(), files.Put(), false);
    slots.SetCurrent(SheetPair::FileNameChanges, files.Get());
    // Slots hold lists, so the item's single record is wrapped in a new one. Without a record the
    // list slot stays null.
    if (param) {
        if (const HRESULT hr = CreateTrimoraParams(list.Put(), param.Get()); FAILED(hr))
            return hr;
        slots.SetCurrent(SheetList::TrimoraParams, list.Get());
    }
    out = std::move(use);
    return S_OK;
}

std::string_view SheetUse::Title() const noexcept
{
    switch (m_kind) {
    case SheetKind::System: return TextOf("sheet_common");
    case SheetKind::Mail: return TextOf("sheet_addin");
    case SheetKind::Item: return TextOf("sheet_item");
    }
    return {};
}

// Shared by the system and mail sheets. The same three pointers serve all four getters, so the
// SetCurrent calls after a getter must stay ahead of the next one.
void SheetUse::LoadQueue(ITrimoraQueue& queue)
{
    ComPtr<ITrimoraParams> list;
    ComPtr<ITrimoraFileNameChanges> files;
    ComPtr<ITrimoraFileNameChanges> folders;
    queue.GetFileParams(list.Put(), files.Put(), folders.Put());
    m_slots.SetCurrent(SheetList::TrimoraParams, list.Get());
    m_slots.SetCurrent(SheetPair::FileNameChanges, files.Get());
    m_slots.SetCurrent(SheetPair::FolderNameChanges, folders.Get());
    queue.GetFolderFileParams(list.Put(), files.Put(), folders.Put(), true);
    m_slots.SetCurrent(SheetList::FolderFileTrimoraParams, list.Get());
    m_slots.SetCurrent(SheetPair::FolderFileNameChanges, files.Get());
    m_slots.SetCurrent(SheetPair::FolderFolderNameChanges, folders.Get());
    // The list argument is null because SheetList has no slot for archives; only their two rule
    // pairs are kept.
    queue.GetArchiveParams(nullptr, files.Put(), folders.Put(), true);
    m_slots.SetCurrent(SheetPair::ArchivedFileNameChanges, files.Get());
    m_slots.SetCurrent(SheetPair::ArchivedFolderNameChanges, folders.Get());
    queue.GetDocumentParams(list.Put(), true);
    m_slots.SetCurrent(SheetList::DocumentTrimoraParams, list.Get());
}

HRESULT SheetUse::Commit()
{
    switch (m_kind) {
    case SheetKind::System: CommitSystem(); return S_OK;
    case SheetKind::Mail: return CommitMail();
    case SheetKind::Item: CommitItem(); return S_OK;
    }
    return S_OK;
}

void SheetUse::CommitSystem()
{
    ITrimoraQueue& queue = *m_queue.Get();
    // A slot no page has written has a null edited value and is skipped, so the queue keeps that
    // setting.
    for (size_t i = 0; i < kSheetListCount; ++i)
        if (ITrimoraParams* list = m_slots.Edited(static_cast<SheetList>(i)))
            (queue.*kQueueListSetters[i])(list);
    for (size_t i = 0; i < kSheetPairCount; ++i)
        if (ITrimoraFileNameChanges* pair = m_slots.Edited(static_cast<SheetPair>(i)))
            (queue.*kQueuePairSetters[i])(pair);
}

HRESULT SheetUse::CommitMail()
{
    ITrimoraQueue& queue = *m_queue.Get();
    // Other results of the pages (the folder-file list) have no use in the mail settings.
    if (ITrimoraParams* list = m_slots.Edited(SheetList::TrimoraParams))
        queue.SetTrimoraParams(list);
    if (ITrimoraParams* list = m_slots.Edited(SheetList::DocumentTrimoraParams))
        queue.SetDocumentTrimoraParams(list);
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    // Runs on each OK, even with unchanged pages. Its failure is held back so that saving is still
    // tried.
    const HRESULT switched = environment->SetMailAddinEnabled(m_addinSwitch);
    // The unreadable file has to be moved out of the way before SaveMailSettings. An empty keptAs
    // means that failed: the function returns without saving, and the flag stays set, so another
    // Commit would try again. Otherwise the flag is cleared and later commits save directly.
    if (m_mailFileUnreadable) {
        const std::string path = MailSettingsFilePath();
        if (const std::optional<KeptFile> kept = KeepUnreadableFile(path)) {
            m_notice =
                UnreadableFileNotice("mail_settings_unreadable_kept", "mail_settings_unreadable_not_kept", path, *kept);
            if (kept->keptAs.empty())
                return TRIMORA_E_FILE_WRITE;
        }
        m_mailFileUnreadable = false;
    }
    const HRESULT saved = environment->SaveMailSettings(&queue);
    // A failed switch wins over the save result: if switching fails and saving gives S_OK, the
    // caller gets the switching failure although the settings were saved.
    return FAILED(switched) ? switched : saved;
}

void SheetUse::CommitItem()
{
    // Done for files and folders alike, before the two kinds part ways.
    if (ITrimoraParams* list = m_slots.Edited(SheetList::TrimoraParams))
        m_item->SetParamFromList(list);
    if (!m_folder) {
        if (ITrimoraFileNameChanges* pair = m_slots.Edited(SheetPair::FileNameChanges))
            m_item->SetFileNameChanges(pair);
        return;
    }
    ITrimoraFolder& folder = *m_folder.Get();
    // Unlike the slots below, these two are passed without a check, so either argument can be null
    // when its page left it alone.
    folder.SetFileNameChangesByKind(m_slots.Edited(SheetPair::FileNameChanges),
                                    m_slots.Edited(SheetPair::FolderNameChanges), true);
    for (const auto& [slot, setter] : kFolderContentSetters)
        if (ITrimoraFileNameChanges* pair = m_slots.Edited(slot))
            (folder.*setter)(pair);
}

}  // namespace trimora_app
