#include "engine/slimming/util.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/path_helpers.h"
#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/zip/zip_reader.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/data_type_table.h"
#include "engine/slimming/passes/image/image_slimming.h"
#include "engine/slimming/passes/pdf/pdf_slimming.h"
#include "engine/slimming/slim_step_hook.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/guid.h"
#include "platform/temp_entry.h"
#include "platform/utf.h"
#include "trimora/file_name_change.h"

namespace {

constinit CTrimoraUtil g_util;

std::u16string_view TextOf(const char16_t* text) noexcept
{
    return text ? std::u16string_view(text, plat::Length16(text)) : std::u16string_view();
}

// The path held by a collection entry: UTF-16 text over the data window, trailing zero
// units (a terminator inside the window) left out.
std::u16string_view PathOfEntry(IMemoryData* entry) noexcept
{
    if (!entry || !entry->GetConstData())
        return {};
    std::u16string_view text(static_cast<const char16_t*>(entry->GetConstData()), entry->GetSize() / 2);
    while (!text.empty() && text.back() == u'\0')
        text.remove_suffix(1);
    return text;
}

bool IsInPlace(const char16_t* source, const char16_t* destination)
{
    const std::u16string_view a = TextOf(source);
    const std::u16string_view b = TextOf(destination);
    return a == b || plat::IsSameFile(a, b);
}

// A successful pass's result in temp replaces destination, unless destination is no longer
// the file that was read. TRIMORA_S_NOT_PROCESSED wrote nothing, and an empty result is a
// writer's fault: either way the original stays.
HRESULT PublishInPlaceResult(HRESULT passResult, const std::u16string& temp, const char16_t* destination,
                             const char16_t* source, const plat::FileIdentity& read)
{
    if (passResult == TRIMORA_S_NOT_PROCESSED)
        return passResult;
    plat::FileInfo info;
    if (plat::Stat(temp, info, false) != plat::FsError::Ok || info.kind != plat::FileKind::File || info.size <= 0)
        return E_FAIL;
    if (const plat::FsError error = plat::PlaceResult(temp, TextOf(destination), true, TextOf(source), &read);
        error != plat::FsError::Ok)
        return ResultOfFsError(error);
    return passResult;
}

}  // namespace

CTrimoraUtil& TheTrimoraUtil() noexcept { return g_util; }

TrimoraDataType CTrimoraUtil::GetFileType(const char16_t* path, bool checkFolder)
{
    return DataTypeOfPath(TextOf(path), checkFolder);
}

const char16_t* CTrimoraUtil::GetDefaultExtension(TrimoraDataType type) { return DefaultExtensionOf(type); }

const char16_t* CTrimoraUtil::GetTypeName(TrimoraDataType type) { return ShortNameOf(type); }

const char16_t* CTrimoraUtil::GetTypeDescription(TrimoraDataType type) { return DisplayNameOf(type); }

TrimoraDataType CTrimoraUtil::GetTypeByName(const char16_t* name)
{
    return name ? DataTypeByShortName(TextOf(name)) : DataTypeUnsupported;
}

TrimoraDataType CTrimoraUtil::GetTypeByDescription(const char16_t* description)
{
    return description ? DataTypeByDisplayName(TextOf(description)) : DataTypeUnsupported;
}

HRESULT CTrimoraUtil::Reserved(void** out, DWORD, DWORD, DWORD)
{
    if (out)
        *out = nullptr;
    return S_OK;
}

void CTrimoraUtil::FreeMemory(void* block) { std::free(block); }

HRESULT CTrimoraUtil::SlimFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                               TrimoraDataType* newType, const CancelFlag* cancel)
{
    return Slim(source, destination, record, newType, cancel, ResultWrite::Durable);
}

HRESULT CTrimoraUtil::SlimIntoScratch(const char16_t* source, const char16_t* scratch, const TrimoraParam* record,
                                      TrimoraDataType* newType, const CancelFlag* cancel)
{
    return Slim(source, scratch, record, newType, cancel, ResultWrite::Scratch);
}

HRESULT CTrimoraUtil::Slim(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                           TrimoraDataType* newType, const CancelFlag* cancel, ResultWrite write)
try {
    if (newType)
        *newType = DataTypeUnsupported;
    if (!record || !source || !*source || !destination || !*destination)
        return E_INVALIDARG;
    // A record with a concrete target type decides the pass whatever the source's extension.
    TrimoraDataType type = record->TargetDataType;
    if (type == DataTypeUnsupported || type == DataTypeAny)
        type = DataTypeOfPath(TextOf(source), false);
    if (!IsPlainFileDataType(type))
        return E_FAIL;
    // The source is never overwritten while the pass still reads it, nor by a partial copy.
    const HRESULT result = IsInPlace(source, destination)
                               ? SlimInPlace(type, source, destination, record, newType, cancel)
                               : RunPass(type, source, destination, record, newType, cancel, write);
    if (FAILED(result) && newType)
        *newType = DataTypeUnsupported;  // no output, so no output type
    return result;
} catch (...) {
    // Any exception of a pass, out of memory included, is its failure.
    if (newType)
        *newType = DataTypeUnsupported;
    return E_FAIL;
}

HRESULT CTrimoraUtil::SlimInPlace(TrimoraDataType type, const char16_t* source, const char16_t* destination,
                                  const TrimoraParam* record, TrimoraDataType* newType, const CancelFlag* cancel)
{
    // What the pass reads: a file saved over it meanwhile is newer and must stay.
    plat::FileIdentity read;
    plat::IdentityOf(TextOf(source), read);
    // Hidden, so that a listing of the folder in the meantime does not offer it as a document.
    // Removed with whatever the pass left there, unless it was put in place.
    plat::TempFile work;
    plat::FsError created = work.Create(plat::FolderOf(TextOf(destination)));
    if (created == plat::FsError::Ok)
        created = work.CloseDescriptor();
    if (created != plat::FsError::Ok)
        return ResultOfFsError(created);
    const std::u16string temp = work.Path();
    // The work file is flushed when it is put in place, so the pass writes it as scratch.
    const HRESULT result = RunPass(type, source, temp.c_str(), record, newType, cancel, ResultWrite::Scratch);
    if (FAILED(result))
        return result;
    const HRESULT published = PublishInPlaceResult(result, temp, destination, source, read);
    if (SUCCEEDED(published) && published != TRIMORA_S_NOT_PROCESSED)
        work.Release();
    return published;
}

HRESULT CTrimoraUtil::RunPass(TrimoraDataType type, const char16_t* source, const char16_t* work,
                              const TrimoraParam* record, TrimoraDataType* newType, const CancelFlag* cancel,
                              ResultWrite write)
{
    const bool image = IsImageDataType(type);
    const SlimStep step = CurrentSlimStep();
    if (!image) {
        // The PDF pass decides no output type, so the step is handed none either.
        return step ? step(source, work, record, nullptr, cancel) : SlimPdf(source, work, record, cancel);
    }
    TrimoraDataType imageType = DataTypeUnsupported;
    const HRESULT result = step ? step(source, work, record, &imageType, cancel)
                                : SlimImageFile(source, work, record, &imageType, cancel, write);
    if (newType)
        *newType = imageType;
    return result;
}

HRESULT CTrimoraUtil::CompressFolder(const char16_t* folder, const char16_t* zipPath, const TrimoraParam*,
                                     const CancelFlag* cancel)
{
    if (!folder || !*folder || !zipPath || !*zipPath)
        return E_INVALIDARG;
    ZipWriteOptions options;
    options.cancel = cancel;
    return WriteZipOfFolder(TextOf(folder), TextOf(zipPath), options);
}

HRESULT CTrimoraUtil::ExtractArchive(const char16_t* zipPath, const char16_t* destination, const char16_t* subFolder,
                                     const CancelFlag* cancel)
{
    if (!zipPath || !*zipPath || !destination || !*destination)
        return E_INVALIDARG;
    return GuardedCall([&] {
        std::u16string target(TextOf(destination));
        if (subFolder && *subFolder) {
            if (target.back() != u'/')
                target += u'/';
            target += TextOf(subFolder);
        }
        CreateFolderLevels(target.c_str());
        return ExtractZip(TextOf(zipPath), target, NestedExtractOptions(cancel, false));
    });
}

HRESULT CTrimoraUtil::MakeTempPath(const char16_t* archivePath, IMemoryData** folder, const CancelFlag* cancel)
{
    if (folder)
        *folder = nullptr;
    if (!archivePath || !*archivePath)
        return E_INVALIDARG;
    return GuardedCall([&] {
        plat::TempFolder work;
        const HRESULT extracted = UnpackIntoWorkFolder(TextOf(archivePath), cancel, work);
        if (FAILED(extracted))
            return extracted;
        // Without anyone to take its path the folder could never be removed: it goes now.
        if (!folder)
            return extracted;
        const std::u16string path = work.Path();
        ComPtr<IMemoryPartData> text = MemoryPartDataFromWide(path.data(), static_cast<UINT>(path.size()));
        if (!text)
            return E_OUTOFMEMORY;
        work.Release();  // the caller's from now on
        *folder = text.Detach();
        return extracted;
    });
}

HRESULT CTrimoraUtil::CreateGuid(GUID* out)
{
    if (!out)
        return E_INVALIDARG;
    return plat::NewGuid(*out) ? S_OK : E_FAIL;
}

HRESULT CTrimoraUtil::GuidToName(const GUID* guid, IMemoryData** name, DWORD, GUID* guidOut)
{
    if (name)
        *name = nullptr;
    GUID value{};
    if (guid) {
        value = *guid;
    } else if (const HRESULT hr = CreateGuid(&value); FAILED(hr)) {
        return hr;
    }
    if (guidOut)
        *guidOut = value;
    if (!name)
        return S_OK;
    ComPtr<IMemoryPartData> text = GuidToNameData(&value);
    if (!text)
        return E_OUTOFMEMORY;
    *name = text.Detach();
    return S_OK;
}

HRESULT CTrimoraUtil::FilterPathsByParams(IMemoryDataCollection* paths, ITrimoraParams* params)
{
    if (!paths || !params)
        return E_INVALIDARG;
    // A path of no supported type stays only for a list that takes any type: the quality
    // carrier (target type 0) must not keep it.
    const bool takesAnyType = params->GetDefault() != nullptr;
    for (int32_t i = paths->GetCount(); i-- > 0;) {
        ComPtr<IMemoryData> entry(paths->GetItem(i));
        const TrimoraDataType type = DataTypeOfPath(PathOfEntry(entry.Get()), false);
        const bool keep = type == DataTypeUnsupported ? takesAnyType : params->FindByType(type, true) != nullptr;
        if (!keep)
            paths->Remove(entry.Get(), 0);
    }
    return S_OK;
}

const char16_t* CTrimoraUtil::GetDeleteUrl() { return FileNameChangeDeleteUrl; }

const char16_t* CTrimoraUtil::GetRecycleUrl() { return FileNameChangeRecycleUrl; }

HRESULT CTrimoraUtil::SlimPdf(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                              const CancelFlag* cancel)
{
    return SlimPdfFile(source, destination, record, cancel);
}

HRESULT CTrimoraUtil::SlimImage(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                                TrimoraDataType* newType, const CancelFlag* cancel)
{
    return SlimImageFile(source, destination, record, newType, cancel);
}

TRIMORA_API ITrimoraUtil* GetTrimoraUtil() { return &TheTrimoraUtil(); }
