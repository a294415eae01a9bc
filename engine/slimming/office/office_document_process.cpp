// One run of an Office document item. Nothing of the user's is touched until the end: the
// package is unpacked into a private work folder, its pictures are slimmed there as image items,
// every relationship that names a picture whose name changed is pointed at the new name (in
// every part of the package, visited or not), the content types follow, the old picture goes
// only once nothing names it, and the package is packed again beside its output, read back, and
// used only when smaller — over the original only while that is still the file that was read.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/foundation/file_helpers.h"
#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/container_output.h"
#include "engine/slimming/items/guarded_run.h"
#include "engine/slimming/items/run_sources.h"
#include "engine/slimming/office/compound_file.h"
#include "engine/slimming/office/content_types.h"
#include "engine/slimming/office/office_document_item.h"
#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/office_packing.h"
#include "engine/slimming/office/office_walker.h"
#include "engine/slimming/office/package_files.h"
#include "engine/slimming/office/package_paths.h"
#include "engine/slimming/office/package_refusal.h"
#include "engine/slimming/office/package_relationships.h"
#include "engine/slimming/queue/queue.h"
#include "platform/fs.h"
#include "platform/utf.h"
#include "platform/temp_entry.h"
#include "trimora/exports.h"
#include "trimora/util.h"

namespace {

constexpr int kDisplayDpi = 96;

// The extensions a re-encoded picture can take.
constexpr const char* kImageExtensions[] = {".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".emf"};

bool Exists(const std::u16string& path)
{
    plat::FileInfo info;
    return !path.empty() && plat::Stat(path, info, false) == plat::FsError::Ok;
}

// The record an image is slimmed with: the list's, with its target size when it was measured
// (an image or document record; a plain record has no size fields and stays as it is).
ComPtr<ITrimoraParam> RecordFor(ITrimoraParam* listed, const DisplaySize& size)
{
    const TrimoraParam* record = listed->GetRecord(0);
    if (!size.Measured() || !record || size.width > INT32_MAX || size.height > INT32_MAX)
        return ComPtr<ITrimoraParam>(listed);
    const DWORD width = static_cast<DWORD>(size.width);
    const DWORD height = static_cast<DWORD>(size.height);
    ComPtr<ITrimoraParam> sized;
    if (record->cbSize == sizeof(TrimoraParamForImage)) {
        TrimoraParamForImage copy = *static_cast<const TrimoraParamForImage*>(record);
        copy.Flags |= ParamFlagTargetSize;
        copy.NewWidth = width;
        copy.NewHeight = height;
        CreateTrimoraParam(sized.Put(), &copy);
    } else if (record->cbSize == sizeof(TrimoraParamForDocument)) {
        TrimoraParamForDocument copy = *static_cast<const TrimoraParamForDocument*>(record);
        copy.Flags |= ParamFlagTargetSize;
        copy.NewImageWidth = width;
        copy.NewImageHeight = height;
        CreateTrimoraParam(sized.Put(), &copy);
    }
    return sized ? sized : ComPtr<ITrimoraParam>(listed);
}

// A record that keeps a picture in a format the image pass never writes (a GIF under the "any
// image, same type" record) would only fail it: such a picture is left as it is.
bool SelectsWritableFormat(TrimoraDataType newType) noexcept
{
    constexpr TrimoraDataType kWritten = DataTypeJpeg | DataTypePng | DataTypeBmp | DataTypeEmf;
    return IsImageDataType(newType) && (newType & kWritten & 0xFFFF) != 0;
}

// A package is signed when its own relationships name a digital-signature origin.
bool IsSigned(const PackageRelationships& relationships)
{
    const RelationshipsPart* package = relationships.Package();
    return package && package->NamesSignatureOrigin();
}

class OfficeRun {
public:
    OfficeRun(CTrimoraOfficeDocument& document, ITrimoraQueue* queue, QueueProgress* progress)
        : m_document(document),
          m_state(document.State()),
          m_queue(queue),
          m_progress(progress),
          m_source(m_state.GetOriginalFileName()),
          m_inner(static_cast<CTrimoraQueue*>(document.GetInnerQueue()))
    {}

    HRESULT Execute()
    {
        m_inner->SetCancel(false);
        m_state.BeginProcessing();
        m_state.SetOriginalFileSize(GetFileSize64(m_source.c_str()));
        plat::IdentityOf(m_source, m_read);
        m_document.ResolveSettings(false);
        m_state.UpdateFileNames(false, false);
        m_param = m_state.GetParam();
        m_pair = m_state.GetFileNameChanges();
        m_list = m_document.GetDocumentTrimoraParams();
        ITrimoraFileNameChange* originalRule = m_pair ? m_pair->GetOriginalNameChange() : nullptr;
        ITrimoraFileNameChange* outputRule = m_pair ? m_pair->GetOutputNameChange() : nullptr;
        if (!m_param || !m_list || !originalRule || !outputRule)
            return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED);
        m_originalRule = originalRule;
        m_output = m_state.GetOutputFileName();
        m_placing.emplace(m_source, m_output, m_param.Get(), originalRule, outputRule, m_read);
        if (outputRule->HasChange() && !outputRule->IsOverwrite() && Exists(m_output) &&
            !m_placing->IsOutputTheSource())
            return Refuse(StatusFailed, TRIMORA_E_NO_OVERWRITE);

        m_queue->Notify(EventItemStatus, S_OK, Self(), m_progress, nullptr);
        HRESULT result = Work();
        m_work.Remove();
        if (m_status == StatusFailed || m_status == StatusExcluded)
            return End(m_status, result, result);
        m_state.Finish(m_status, result);
        if (m_status == StatusDone || (m_status == StatusAlreadySlimmed && m_originalRule->IsAlwaysChange()))
            result = m_placing->ApplyOriginalRule(m_pair.Get(), false);
        return Announce(result);
    }

    HRESULT Abandon(HRESULT hr) noexcept
    {
        m_work.Remove();
        m_state.Finish(StatusFailed, hr);
        m_queue->Notify(EventItemDone, hr, Self(), m_progress, nullptr);
        return hr;
    }

private:
    ITrimoraItem* Self() { return static_cast<ITrimoraOfficeDocument*>(&m_document); }

    bool Cancelled() const { return m_state.GetStatus() == StatusStopping || m_queue->IsCancelled(); }

    HRESULT Fail(HRESULT hr)
    {
        m_status = StatusFailed;
        return hr;
    }

    // A package that is not read: one trace line, and the reason for the item's end event.
    HRESULT RefuseAt(std::string_view step, const PackageRefusal& refusal)
    {
        TracePackageRefusal(m_source, step, refusal);
        m_reason = plat::FromFsBytes(refusal.reason);
        return Fail(refusal.code);
    }

    HRESULT Work()
    {
        OfficeApp app;
        if (!OfficeAppOf(m_state.GetDataType(), app))
            return Fail(E_FAIL);
        PackageRefusal why;
        const CompoundFileKind kind = ExamineCompoundFile(m_source, &why.reason);
        if (kind != CompoundFileKind::NotCompound) {
            why.code = kind == CompoundFileKind::Encrypted ? TRIMORA_E_PASSWORD_PROTECTED : TRIMORA_E_UNKNOWN_FORMAT;
            return RefuseAt("examine the compound file", why);
        }
        if (Cancelled())
            return Fail(E_ABORT);
        ZipExtractSummary unpacking;
        if (const HRESULT hr = UnpackIntoWorkFolder(m_source, m_queue->GetCancelFlagAddress(), m_work, &unpacking);
            FAILED(hr)) {
            if (hr == E_ABORT || (hr != TRIMORA_E_UNPACK_NO_ROOM && unpacking.refusal.empty()))
                return Fail(hr);  // cancelled, or a write that failed
            why.code = hr;
            why.reason = unpacking.refusal;
            if (hr == TRIMORA_E_UNPACK_NO_ROOM)
                plat::ToFsBytes(UnpackRoomReason(unpacking), why.reason);
            return RefuseAt("unpack", why);
        }
        if (FAILED(m_files.Index(m_work.Path(), &why)))
            return RefuseAt("list the parts", why);
        if (FAILED(m_relationships.Load(m_files, &why)))
            return RefuseAt("read the relationships", why);
        if (FAILED(m_contentTypes.Load(m_files, &why)))
            return RefuseAt("read the content types", why);
        if (IsSigned(m_relationships)) {
            m_status = StatusExcluded;  // a changed picture would break the signature
            return TRIMORA_S_EXCLUDED;
        }
        OfficeWalker walker(app, m_files, m_relationships, kDisplayDpi);
        if (FAILED(walker.FindMainPart(&why)))
            return RefuseAt("find the main part", why);
        std::vector<PackageImage> images;
        if (const HRESULT hr = walker.CollectImages(images, &why); FAILED(hr))
            return why.code == hr ? RefuseAt("read the visited parts", why) : Fail(hr);

        m_inner->Clear();
        const int32_t added = QueueImages(images);
        if (m_progress)
            m_progress->total += added;
        if (Cancelled())
            return Fail(E_ABORT);
        HRESULT ran = S_OK;
        {
            std::unordered_set<std::u16string> sources;
            for (const std::string& part : m_files.Names())
                sources.insert(m_files.PathOf(part));
            const RunSourcesScope scope(std::move(sources));
            ran = m_inner->ProcessReady(m_progress);
        }
        if (FAILED(ran) || Cancelled())
            return Fail(E_ABORT);

        const HRESULT relinked = RelinkRenamedImages();
        if (FAILED(relinked))
            return Fail(relinked);
        if (relinked == S_FALSE)
            return Conclude(m_placing->NotReduced(TRIMORA_S_NOT_PROCESSED));
        if (FAILED(m_relationships.SaveModified(m_files)) || FAILED(m_contentTypes.SaveIfModified(m_files)))
            return Fail(TRIMORA_E_FILE_WRITE);
        RemoveUnnamedOldImages();
        return PackAndPlace();
    }

    // One image item per picture, with the list's record for its type (vector EMF only under a
    // record that names EMF itself); pictures whose type has no record, or whose record writes
    // nothing, are left as they are.
    int32_t QueueImages(const std::vector<PackageImage>& images)
    {
        int32_t added = 0;
        for (const PackageImage& image : images) {
            const std::u16string path = m_files.PathOf(image.part);
            const TrimoraDataType type = GetTrimoraUtil()->GetFileType(path.c_str(), false);
            ITrimoraParam* listed =
                type == DataTypeEmf ? m_list->FindByType(type, false) : m_list->FindByType(type, true);
            if (!listed || !SelectsWritableFormat(listed->GetNewDataType(type)))
                continue;
            ComPtr<ITrimoraItem> child;
            if (FAILED(m_inner->CreateItemForPath(child.Put(), path.c_str(), nullptr, -1)) || !child)
                continue;
            const ComPtr<ITrimoraParam> record = RecordFor(listed, image.size);
            child->SetParam(record.Get());
            if (const ComPtr<ITrimoraFileNameChanges> fresh = FreshNamePairFor(image.part))
                child->SetFileNameChanges(fresh.Get());
            if (m_inner->Insert(child.Get(), -1, 0, nullptr) >= 0)
                ++added;
        }
        return added;
    }

    // A picture whose name under another image type is taken by another part (logo.png beside
    // logo.jpg) gets a fresh stem for its result (logo_1.jpg), so that it never lands on that part.
    ComPtr<ITrimoraFileNameChanges> FreshNamePairFor(const std::string& part) const
    {
        const size_t dot = part.rfind('.');
        const size_t slash = part.rfind('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return nullptr;
        const std::string stem = part.substr(0, dot);
        const auto taken = [&](const std::string& candidateStem) {
            for (const char* extension : kImageExtensions)
                if (const std::string* found = m_files.Find(candidateStem + extension);
                    found && FoldPartName(*found) != FoldPartName(part))
                    return true;
            return false;
        };
        if (!taken(stem))
            return nullptr;
        for (int n = 1; n < 1000; ++n) {
            const std::u16string suffix = u"_" + plat::FromFsBytes(std::to_string(n));
            if (taken(stem + "_" + std::to_string(n)))
                continue;
            ComPtr<ITrimoraFileNameChange> output;
            ComPtr<ITrimoraFileNameChanges> pair;
            if (FAILED(
                    CreateTrimoraFileNameChange(output.Put(), 0, FALSE, FALSE, nullptr, nullptr, suffix.c_str(), 1)) ||
                FAILED(CreateTrimoraFileNameChanges(pair.Put(), nullptr, output.Get())))
                return nullptr;
            return pair;
        }
        return nullptr;
    }

    // Every picture slimmed under a new name: each relationship that names its old part, in any
    // part of the package, now names the new one, and the content types give the new part its
    // type. S_FALSE when no picture was slimmed at all.
    HRESULT RelinkRenamedImages()
    {
        bool anyDone = false;
        const int32_t count = m_inner->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            ITrimoraItem* child = m_inner->GetItem(i);
            if (!child || child->GetStatus() != StatusDone || FAILED(child->GetResultCode()))
                continue;
            anyDone = true;
            const std::string oldPart = m_files.PartNameOf(child->GetOriginalFileName());
            const std::string newPart = m_files.PartNameOf(child->GetOutputFileName());
            if (oldPart.empty() || newPart.empty())
                return E_FAIL;
            if (oldPart == newPart)
                continue;  // slimmed in place
            const size_t dot = newPart.rfind('.');
            const std::optional<std::string_view> mime = MimeTypeOfExtension(
                dot == std::string::npos ? std::string_view() : std::string_view(newPart).substr(dot));
            if (!mime)
                return E_FAIL;  // a part without a content type would make the package invalid
            m_files.Add(newPart);
            m_relationships.Rename(oldPart, newPart);
            if (FAILED(m_contentTypes.Rename(oldPart, newPart, *mime)))
                return E_FAIL;
            m_renamed.push_back(oldPart);
        }
        return anyDone ? S_OK : S_FALSE;
    }

    // The relationships saved point every reference to an old picture, in any part, at its new
    // name: nothing names the old one any more.
    void RemoveUnnamedOldImages()
    {
        for (const std::string& oldPart : m_renamed)
            if (plat::DeleteFile(m_files.PathOf(oldPart)) == plat::FsError::Ok)
                m_files.Remove(oldPart);
    }

    HRESULT PackAndPlace()
    {
        plat::TempFile packed;
        if (const HRESULT hr = PackOfficeIntoTemporary(m_files, m_output, m_queue->GetCancelFlagAddress(), packed);
            FAILED(hr))
            return Fail(hr);
        if (Cancelled())
            return Fail(E_ABORT);
        INT64 packedSize = -1;
        const ContainerOutput::Outcome outcome =
            m_placing->PlacePacked(packed, m_state.GetOriginalFileSize(), S_OK, packedSize);
        m_state.SetOutputFileSize(packedSize);
        return Conclude(outcome);
    }

    HRESULT Conclude(const ContainerOutput::Outcome& outcome)
    {
        m_status = outcome.status;
        return outcome.result;
    }

    // Refusals before the work: both events without progress.
    HRESULT Refuse(DWORD status, HRESULT code)
    {
        m_state.Finish(status, code);
        m_queue->Notify(EventItemStatus, code, Self(), nullptr, nullptr);
        m_queue->Notify(EventItemDone, m_state.GetResultCode(), Self(), nullptr, nullptr);
        return code;
    }

    HRESULT End(DWORD status, HRESULT result, HRESULT returned)
    {
        m_state.Finish(status, result);
        return Announce(returned);
    }

    // A refused package's end event carries the reason.
    HRESULT Announce(HRESULT returned)
    {
        m_queue->Notify(EventItemDone, returned, Self(), m_progress, m_reason.empty() ? nullptr : m_reason.c_str());
        return returned;
    }

    CTrimoraOfficeDocument& m_document;
    ItemState& m_state;
    ITrimoraQueue* m_queue;
    QueueProgress* m_progress;
    std::u16string m_source;
    CTrimoraQueue* m_inner;
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;
    ComPtr<ITrimoraParams> m_list;
    ITrimoraFileNameChange* m_originalRule = nullptr;  // held by m_pair
    std::u16string m_output;
    plat::FileIdentity m_read;
    std::optional<ContainerOutput> m_placing;
    plat::TempFolder m_work;
    PackageFiles m_files;
    PackageRelationships m_relationships;
    PackageContentTypes m_contentTypes;
    std::vector<std::string> m_renamed;
    std::u16string m_reason;  // why the package was refused
    DWORD m_status = StatusFailed;
};

}  // namespace

HRESULT CTrimoraOfficeDocument::ProcessFile(ITrimoraQueue* queue, QueueProgress* progress, bool /*viaQueue*/)
{
    if (!queue)
        return E_UNEXPECTED;
    const ComPtr<ITrimoraQueue> queueHold(queue);
    const ComPtr<ITrimoraItem> selfHold(static_cast<ITrimoraOfficeDocument*>(this));
    return ExecuteGuarded<OfficeRun>(m_state, *this, queue, progress);
}
