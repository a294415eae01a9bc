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
#include "engine/slimming/archives/container_refusal.h"
#include "engine/slimming/archives/container_run.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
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
#include "platform/temp_entry.h"
#include "platform/utf.h"
#include "trimora/exports.h"
#include "trimora/util.h"

namespace {

constexpr int kDisplayDpi = 96;

// The extensions a re-encoded picture can take.
constexpr const char* kImageExtensions[] = {".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".emf"};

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

class OfficeRun final : public ContainerRun {
public:
    OfficeRun(CTrimoraOfficeDocument& document, ITrimoraQueue* queue, QueueProgress* progress)
        : ContainerRun(document.State(), static_cast<ITrimoraOfficeDocument*>(&document), document.GetInnerQueue(),
                       queue, progress, {EventItemStatus, EventItemDone}, "Office package", false),
          m_document(document)
    {}

private:
    bool TakeSettings() override
    {
        m_list = m_document.GetDocumentTrimoraParams();
        return m_param && m_list;
    }

    HRESULT RefuseUnsettled() override { return Refuse(StatusExcluded, TRIMORA_S_EXCLUDED); }

    HRESULT RefuseAt(std::string_view step, const PackageRefusal& refusal)
    {
        return ContainerRun::RefuseAt(step, refusal.code, refusal.reason);
    }

    HRESULT Work() override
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
        ZipLayout layout;
        if (const HRESULT hr =
                UnpackIntoWorkFolder(m_source, m_queue->GetCancelFlagAddress(), m_work, &unpacking, &layout);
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
        if (const std::string* missing = MissingPart(layout))
            return ContainerRun::RefuseAt("list the parts", TRIMORA_E_NOT_FOUND, MissingEntryReason(*missing));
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
            ran = m_inner->ProcessReady(m_progress, true);
        }
        if (FAILED(ran) || Cancelled())
            return Fail(E_ABORT);

        const HRESULT relinked = RelinkRenamedImages();
        if (FAILED(relinked))
            return Fail(relinked);
        if (relinked == S_FALSE)
            return NotReduced(TRIMORA_S_NOT_PROCESSED);
        if (FAILED(m_relationships.SaveModified(m_files)) || FAILED(m_contentTypes.SaveIfModified(m_files)))
            return Fail(TRIMORA_E_FILE_WRITE);
        RemoveUnnamedOldImages();
        return PackAndPlace();
    }

    // The first file entry of the package's directory that is no part of the work folder (a
    // clean-up of old files took it); NULL when every one is.
    const std::string* MissingPart(const ZipLayout& layout) const
    {
        for (const ZipKeptEntry& entry : layout.entries)
            if (!entry.folder && !m_files.Find(entry.place))
                return &entry.place;
        return nullptr;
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
        std::string missing;
        const HRESULT packing =
            PackOfficeIntoTemporary(m_files, m_output, m_queue->GetCancelFlagAddress(), packed, &missing);
        if (packing == TRIMORA_E_NOT_FOUND && !missing.empty())
            return ContainerRun::RefuseAt("pack", packing, MissingEntryReason(missing));
        return PlacePacked(packing, packed, S_OK);
    }

    CTrimoraOfficeDocument& m_document;
    ComPtr<ITrimoraParams> m_list;
    PackageFiles m_files;
    PackageRelationships m_relationships;
    PackageContentTypes m_contentTypes;
    std::vector<std::string> m_renamed;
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
