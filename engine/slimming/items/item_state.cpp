/*
 * Holds the shared state of a work item: its names, sizes, settings, and how its last run ended.
 * Changing a setting or the output folder recomputes the names from the item's own settings, and
 * the owner queue is asked only for what the item lacks. A run starts with BeginProcessing, may be
 * turned to stopping by Cancel, and ends in Finish. Calls to the queue and to the naming rules are
 * made outside m_mutex, on copies taken under it.
 */
#include "engine/slimming/items/item_state.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "trimora/program_support.h"
#include "trimora/util.h"

std::u16string NameText(IMemoryData* name)
{
    if (!name || !name->GetConstData())
        return {};
    const auto* text = static_cast<const char16_t*>(name->GetConstData());
    // Whole units only, so an odd last byte is ignored, and a buffer without a zero is read just
    // to its end. Ten bytes holding a, b, 0, c, d are five units and give "ab".
    const size_t units = name->GetSize() / sizeof(char16_t);
    return std::u16string(text, std::find(text, text + units, u'\0'));
}

// The same text exported for programs.
bool trimora::TextOfName(IMemoryData* name, std::u16string& out) noexcept
{
    // A null name still counts as read and gives an empty text with true; false means the guarded
    // call fell back.
    const bool read = GuardedCall(false, [&] {
        out = NameText(name);
        return true;
    });
    if (!read)
        out.clear();
    return read;
}

ItemState::ItemState(ITrimoraQueue* owner, const char16_t* path, INT64 originalSize, const char16_t* outputFileName,
                     ITrimoraParam* param)
{
    if (owner)
        m_owner = owner->GetWeakRef();
    if (path)
        m_originalFileName = path;
    const TrimoraDataType type = path ? GetTrimoraUtil()->GetFileType(path, false) : DataTypeUnsupported;
    m_dataType.store(type);
    // Without a parameter the new type equals the source type. No choice is marked yet, so
    // NamingType may still ask a parameter later.
    m_newDataType.store(param ? param->GetNewDataType(type) : type);
    // A name given by the caller turns automatic naming off, and UpdateFileNames then keeps it
    // unless forced. An empty name counts as none given.
    if (outputFileName && *outputFileName) {
        m_outputFileName = outputFileName;
        m_autoOutputFileName.store(false);
    }
    // Only -1 together with a path asks for measuring. A size of 0 is taken as a real size.
    m_originalSize.store(originalSize == -1 && path ? GetFileSize64(path) : originalSize);
}

bool ItemState::MatchesPath(const char16_t* path, DWORD flags) const
{
    return GuardedCall(false, [&]() -> bool {
        if (!path)
            return false;
        std::u16string own = GetOriginalFileName();
        std::u16string other = path;
        // Both sides get a closing slash, so "/a/b" matches "/a/b/". Apart from that the
        // comparison is exact, including case.
        if (flags & MatchAsFolderFlag) {
            if (own.empty() || own.back() != u'/')
                own += u'/';
            if (other.empty() || other.back() != u'/')
                other += u'/';
        }
        return own == other;
    });
}

HRESULT ItemState::Cancel()
{
    // Under the mutex that Finish takes, so a cancel never lands on an item that has just
    // finished; the exchanges keep a concurrent SetStatus from being overwritten.
    std::lock_guard lock(m_mutex);
    DWORD status = m_status.load();
    // S_FALSE tells the caller that the status was left as it was.
    if ((status & 0xF0) == 0)
        return S_FALSE;
    if (status == StatusProcessing)
        return m_status.compare_exchange_strong(status, StatusStopping) ? S_OK : S_FALSE;
    // Stopping already: the worker is still inside the item, and its end writes the result. A
    // second stop (a caller that asks again while it waits) changes nothing.
    return S_OK;
}

HRESULT ItemState::ClearSettings()
{
    // Passing null also sets the matching delay flag and recomputes the names, now from the
    // owner's settings. The result is S_OK even when no names could be made.
    SetParam(nullptr);
    SetFileNameChanges(nullptr);
    return S_OK;
}

HRESULT ItemState::SetParamFromList(ITrimoraParams* list)
{
    const TrimoraDataType type = GetDataType();
    if (type == DataTypeUnsupported)
        return E_FAIL;
    if (!list)
        return E_INVALIDARG;
    // If the list gives null for this type, the item's own parameter is cleared and its delay flag
    // set, as in ClearSettings.
    SetParam(list->FindByType(type, true));
    return S_OK;
}

void ItemState::GetEffectiveSettings(ITrimoraParam** param, ITrimoraFileNameChanges** pair, bool ownerOnly)
{
    // Cleared first because the code below reads them back to learn what is still missing.
    if (param)
        *param = nullptr;
    if (pair)
        *pair = nullptr;
    if (!ownerOnly) {
        std::lock_guard lock(m_mutex);
        if (param && m_param)
            m_param.CopyTo(param);
        if (pair && m_pair)
            m_pair.CopyTo(pair);
    }
    // Only what is still missing is asked of the owner.
    const bool needParam = param && !*param;
    const bool needPair = pair && !*pair;
    if (!needParam && !needPair)
        return;
    // When the queue can no longer be reached, whatever is missing stays null; the caller must
    // check for that.
    const ComPtr<ITrimoraQueue> owner = GetOwner();
    if (!owner)
        return;
    ComPtr<ITrimoraParams> params;
    ComPtr<ITrimoraFileNameChanges> files;
    ComPtr<ITrimoraFileNameChanges> folders;
    owner->GetFileParams(needParam ? params.Put() : nullptr, needPair ? files.Put() : nullptr,
                         needPair ? folders.Put() : nullptr);
    const TrimoraDataType type = GetDataType();
    // Folders are named by their own rule pair. Detach hands the reference to the caller, and the
    // pair not picked is released here.
    if (needPair)
        *pair = (IsFolderDataType(type) ? folders : files).Detach();
    if (needParam && params)
        HandOut(params->FindByType(type, true), param);
}

HRESULT ItemState::ResolveSettings(bool force)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        // force skips only this early exit. A setting the item already has is kept by the checks
        // below.
        if (!force && GetParam() && GetFileNameChanges())
            return S_FALSE;
        ComPtr<ITrimoraParam> param;
        ComPtr<ITrimoraFileNameChanges> pair;
        GetEffectiveSettings(param.Put(), pair.Put(), false);
        if (!GetParam() && param)
            SetParam(param.Get());
        if (!GetFileNameChanges() && pair)
            SetFileNameChanges(pair.Get());
        return S_OK;
    });
}

// Picks between the stored new type and the one the parameter gives; DataTypeUnsupported as a
// stored type falls back to the source type.
TrimoraDataType ItemState::NamingType(ITrimoraParam* param) const
{
    const TrimoraDataType type = GetDataType();
    const TrimoraDataType newType = GetNewDataType();
    if (m_newTypeChosen.load())
        return newType != DataTypeUnsupported ? newType : type;
    // A PDF is slimmed into a PDF: naming it by its own type gives the same output name
    // before and after the slimming, whatever parameter it was given.
    if (IsPdfDataType(type))
        return type;
    // The parameter is asked only when the source type says too little or the stored new type adds
    // nothing to it. A stored new type that differs from a known source type wins without asking.
    if (param && (type == DataTypeUnsupported || type == DataTypeAny || type == newType || newType == 0))
        return param->GetNewDataType(type);
    return newType != DataTypeUnsupported ? newType : type;
}

HRESULT ItemState::UpdateFileNames(bool freeze, bool force)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        ComPtr<ITrimoraParam> param;
        ComPtr<ITrimoraFileNameChanges> pair;
        GetEffectiveSettings(param.Put(), pair.Put(), false);
        if (!pair)
            return E_FAIL;
        std::u16string source;
        std::u16string folder;
        {
            // Copied so that MakeNames runs without the mutex.
            std::lock_guard lock(m_mutex);
            source = m_originalFileName;
            folder = m_outputPath;
        }
        ComPtr<IMemoryData> originalNew;
        ComPtr<IMemoryData> output;
        pair->MakeNames(source.c_str(), 0, folder.empty() ? nullptr : folder.c_str(), originalNew.Put(), output.Put(),
                        NamingType(param.Get()), false);
        // Both texts are built before any member changes, so a failed allocation leaves the old
        // names in place.
        std::u16string originalNewText = NameText(originalNew.Get());
        std::u16string outputText = NameText(output.Get());

        std::lock_guard lock(m_mutex);
        m_originalNewFileName = std::move(originalNewText);
        // freeze has an effect only when the name is written here: it then keeps later unforced
        // calls from replacing it. force alone writes the name once and leaves the automatic flag
        // as it was.
        if (m_autoOutputFileName.load() || force) {
            m_outputFileName = std::move(outputText);
            if (freeze)
                m_autoOutputFileName.store(false);
        }
        return S_OK;
    });
}

HRESULT ItemState::UpdateOutputFileSize(bool updateNames)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        // The outcome is ignored: if no new name can be made, the stored one is measured.
        if (updateNames)
            UpdateFileNames(false, false);
        const std::u16string output = GetOutputFileName();
        if (output.empty())
            return E_FAIL;
        if (IsFolderDataType(GetDataType()))
            return S_FALSE;
        const INT64 size = GetFileSize64(output.c_str());
        // A negative size is stored as well, so a missing output does not keep the size of an
        // earlier one.
        m_outputSize.store(size);
        return size < 0 ? E_FAIL : S_OK;
    });
}

void ItemState::SetOwner(ITrimoraQueue* owner)
{
    // Declared before the lock, so the previous link, swapped into it, is released after the mutex
    // is free.
    std::shared_ptr<IQueueWeakRef> link = owner ? owner->GetWeakRef() : nullptr;
    std::lock_guard lock(m_mutex);
    m_owner.swap(link);
}

ComPtr<ITrimoraQueue> ItemState::GetOwner() const
{
    std::shared_ptr<IQueueWeakRef> link;
    {
        std::lock_guard lock(m_mutex);
        link = m_owner;
    }
    // Null both when no owner was set and when Acquire gives none, so callers must test the result
    // each time.
    return link ? ComPtr<ITrimoraQueue>::Adopt(link->Acquire()) : nullptr;
}

std::u16string ItemState::GetOriginalFileName() const
{
    // An empty string can mean that no name is stored or that the copy failed. The three getters
    // below work the same way.
    return GuardedCall(std::u16string(), [&]() -> std::u16string {
        std::lock_guard lock(m_mutex);
        return m_originalFileName;
    });
}

std::u16string ItemState::GetOriginalNewFileName() const
{
    return GuardedCall(std::u16string(), [&]() -> std::u16string {
        std::lock_guard lock(m_mutex);
        return m_originalNewFileName;
    });
}

std::u16string ItemState::GetOutputFileName() const
{
    return GuardedCall(std::u16string(), [&]() -> std::u16string {
        std::lock_guard lock(m_mutex);
        return m_outputFileName;
    });
}

std::u16string ItemState::GetOutputPath() const
{
    return GuardedCall(std::u16string(), [&]() -> std::u16string {
        std::lock_guard lock(m_mutex);
        return m_outputPath;
    });
}

HRESULT ItemState::SetOutputPath(const char16_t* folder)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        {
            // This scope must close before UpdateFileNames, which locks the same non-recursive
            // mutex and would otherwise deadlock. The folder stays stored even if naming then
            // fails.
            std::lock_guard lock(m_mutex);
            m_outputPath = folder ? folder : u"";
        }
        return UpdateFileNames(false, false);
    });
}

ComPtr<ITrimoraParam> ItemState::GetParam() const
{
    std::lock_guard lock(m_mutex);
    return m_param;
}

ComPtr<ITrimoraFileNameChanges> ItemState::GetFileNameChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_pair;
}

HRESULT ItemState::SetParam(ITrimoraParam* param)
{
    // After the swap this holds the previous parameter, which is released at the end of the
    // function, outside the mutex. The returned code is about the names only; the parameter is set
    // either way.
    ComPtr<ITrimoraParam> old(param);
    {
        std::lock_guard lock(m_mutex);
        std::swap(old, m_param);
    }
    m_delayParam.store(param == nullptr);
    return UpdateFileNames(false, false);
}

HRESULT ItemState::SetFileNameChanges(ITrimoraFileNameChanges* pair)
{
    ComPtr<ITrimoraFileNameChanges> old(pair);
    {
        std::lock_guard lock(m_mutex);
        std::swap(old, m_pair);
    }
    m_delayPair.store(pair == nullptr);
    return UpdateFileNames(false, false);
}

void ItemState::BeginProcessing()
{
    std::lock_guard lock(m_mutex);
    // Drops the choice of the last run. The result code, the sizes and the names keep their values
    // until something writes them.
    m_newTypeChosen.store(false);
    m_failureReason.clear();
    m_status.store(StatusProcessing);
}

bool ItemState::MeasureSource(plat::FileIdentity* read)
{
    const std::u16string source = GetOriginalFileName();
    // For a folder the stored size is left alone.
    if (!read)
        return !plat::IsGone(source);
    // The size stored when the item was made may be stale or unknown.
    SetOriginalFileSize(GetFileSize64(source.c_str()));
    // Only NotFound counts as gone. Another error still returns true, and the run goes on.
    return plat::IdentityOf(source, *read) != plat::FsError::NotFound;
}

void ItemState::Finish(DWORD status, HRESULT result, std::u16string reason) noexcept
{
    std::lock_guard lock(m_mutex);
    m_failureReason.swap(reason);
    // Stored before the status, so a reader without the lock that sees the final status also finds
    // its result. GetStatusText relies on this by reading them in the opposite order.
    m_result.store(result);
    m_status.store(status);
}

std::u16string ItemState::GetFailureReason() const
{
    std::lock_guard lock(m_mutex);
    // A reason kept from a failed run is hidden as soon as the status is something else.
    if (m_status.load() != StatusFailed)
        return {};
    return m_failureReason.empty() ? ReasonOfResult(m_result.load()) : m_failureReason;
}

void ItemState::ChooseNewDataType(TrimoraDataType type)
{
    // The names are not recomputed here; the choice shows at the next UpdateFileNames.
    m_newDataType.store(type);
    m_newTypeChosen.store(true);
}

ItemStoredFields ItemState::GetStoredFields() const
{
    ItemStoredFields fields;
    // One lock for the whole copy keeps names and settings consistent with each other. The new
    // data type, the failure reason and the user value are not part of the snapshot.
    std::lock_guard lock(m_mutex);
    fields.status = m_status.load();
    fields.result = m_result.load();
    fields.dataType = m_dataType.load();
    fields.originalFileName = m_originalFileName;
    fields.originalNewFileName = m_originalNewFileName;
    fields.outputFileName = m_outputFileName;
    fields.outputPath = m_outputPath;
    fields.originalSize = m_originalSize.load();
    fields.outputSize = m_outputSize.load();
    fields.autoOutputFileName = m_autoOutputFileName.load();
    fields.delayParam = m_delayParam.load();
    fields.delayPair = m_delayPair.load();
    fields.param = m_param;
    fields.pair = m_pair;
    return fields;
}

void ItemState::SetStoredFields(ItemStoredFields fields) noexcept
{
    std::lock_guard lock(m_mutex);
    m_status.store(fields.status);
    m_result.store(fields.result);
    m_dataType.store(fields.dataType);
    // Swapping allocates nothing, which lets this function be noexcept.
    m_originalFileName.swap(fields.originalFileName);
    m_originalNewFileName.swap(fields.originalNewFileName);
    m_outputFileName.swap(fields.outputFileName);
    m_outputPath.swap(fields.outputPath);
    m_originalSize.store(fields.originalSize);
    m_outputSize.store(fields.outputSize);
    m_autoOutputFileName.store(fields.autoOutputFileName);
    m_delayParam.store(fields.delayParam);
    m_delayPair.store(fields.delayPair);
    // The previous settings are released when fields goes, after the lock.
    std::swap(m_param, fields.param);
    std::swap(m_pair, fields.pair);
}
