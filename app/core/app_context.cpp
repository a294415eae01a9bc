/*
 * Sets up the queue with its conversion lists and changes the quality across them. Initialize
 * fills the lists from one table, makes the naming rules and stores the results in the members
 * only after its last check. The quality has no member of its own: it sits in a type 0 record in
 * the file list, where GetCurrentQuality looks it up. ApplyQuality needs the queue, so Initialize
 * must have succeeded before it. The trace callback uses no context state.
 */
#include "app/core/app_context.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/core/display_text.h"
#include "app/core/strings.h"
#include "trimora/environment.h"
#include "trimora/file_name_change.h"

namespace trimora_app {

namespace {

enum class Kind { Record, Image, Document };
// Names the queue list that gets a row in addition to the list of all conversions.
// DocumentListOnly is the exception, since such a row stays out of the full list.
enum class Also { FileList, DocumentList, None, DocumentListOnly };

struct DefaultRecord {
    Kind kind;
    TrimoraDataType target;
    TrimoraDataType newType;
    int32_t minRate;
    Also also;
};

// Rows are added in this order. BMP shows why Also is needed: both of its rows are in the full
// list, but the file list gets the one to PNG and the document list the one to JPEG. The PNG row
// without a new type is in the full list alone.
constexpr std::array<DefaultRecord, 12> kDefaultRecords{{
    {Kind::Record, DataTypeFolder, 0, 0, Also::FileList},
    {Kind::Image, DataTypeJpeg, 0, 5, Also::FileList},
    {Kind::Image, DataTypeBmp, DataTypeJpeg, 5, Also::DocumentList},
    {Kind::Image, DataTypeBmp, DataTypePng, 5, Also::FileList},
    {Kind::Image, DataTypePng, DataTypeJpeg, 5, Also::FileList},
    {Kind::Image, DataTypePng, 0, 5, Also::None},
    {Kind::Image, DataTypeImageCategory, 0, 5, Also::DocumentListOnly},
    {Kind::Document, DataTypePdf, 0, 5, Also::FileList},
    {Kind::Record, DataTypeZip, 0, 5, Also::FileList},
    {Kind::Document, DataTypeDocx, 0, 5, Also::FileList},
    {Kind::Document, DataTypeXlsx, 0, 5, Also::FileList},
    {Kind::Document, DataTypePptx, 0, 5, Also::FileList},
}};

// The largest record kind, zeroed, with the prefix filled for kind.
struct RecordStorage {
    TrimoraParamForImage image;
    // The pointer leads into this object, so it must not be used after the storage is gone.
    const TrimoraParam* Get() const noexcept { return &image; }
};

RecordStorage MakeRecord(Kind kind, TrimoraDataType target, TrimoraDataType newType, int32_t minRate, DWORD quality)
{
    RecordStorage storage;
    // Fields not set below must read as zero, including those past the common prefix that a larger
    // kind covers with its cbSize.
    std::memset(static_cast<void*>(&storage.image), 0, sizeof storage.image);
    TrimoraParam& record = storage.image;
    switch (kind) {
    // Each case gives the size of its own struct, not of the storage, which is as large as the
    // image record for every kind.
    case Kind::Record:
        record.cbSize = sizeof(TrimoraParam);
        record.ClassName = TrimoraParam_ClassName;
        break;
    case Kind::Image:
        record.cbSize = sizeof(TrimoraParamForImage);
        record.ClassName = TrimoraParamForImage_ClassName;
        break;
    case Kind::Document:
        record.cbSize = sizeof(TrimoraParamForDocument);
        record.ClassName = TrimoraParamForDocument_ClassName;
        break;
    }
    record.TargetDataType = target;
    record.NewDataType = newType;
    record.TrimoraMinRate = minRate;
    record.NewQuality = quality;
    return storage;
}

ComPtr<ITrimoraFileNameChange> NewRule(const char16_t* suffix, int32_t extType, bool overwrite)
{
    ComPtr<ITrimoraFileNameChange> rule;
    CreateTrimoraFileNameChange(rule.Put(), 0, FALSE, overwrite ? TRUE : FALSE, nullptr, nullptr, suffix, extType);
    return rule;
}

ComPtr<ITrimoraFileNameChanges> NewPair(ITrimoraFileNameChange* original, ITrimoraFileNameChange* output)
{
    ComPtr<ITrimoraFileNameChanges> pair;
    CreateTrimoraFileNameChanges(pair.Put(), original, output);
    return pair;
}

}  // namespace

HRESULT AppContext::Initialize()
{
    // Reset before anything can fail, so both switches are off even after a failed call.
    m_isAutoQueue = false;
    m_isAutoProperty = false;
    ComPtr<ITrimoraParams> fileList;
    ComPtr<ITrimoraParams> documentList;
    ComPtr<ITrimoraParams> all;
    for (ComPtr<ITrimoraParams>* list : {&fileList, &documentList, &all})
        if (const HRESULT hr = CreateTrimoraParams(list->Put(), nullptr); FAILED(hr))
            return hr;
    // This record exists to carry the quality. On the first call there is no queue, so
    // GetCurrentQuality gives QualityHigh, which is 35. On a later call the old queue is still in
    // place, and its quality is carried over.
    const RecordStorage carrier = MakeRecord(Kind::Record, 0, 0, 0, static_cast<DWORD>(GetCurrentQuality()));
    if (const HRESULT hr = fileList->AddNew(carrier.Get(), nullptr); FAILED(hr))
        return hr;

    // All pairs share one rule for the original. The output rule differs: files and folders get
    // the ".trimmed" suffix, while the pair used for what is inside a folder adds no suffix and
    // allows overwriting.
    const ComPtr<ITrimoraFileNameChange> keep = NewRule(nullptr, 0, false);
    const ComPtr<ITrimoraFileNameChange> trimmed = NewRule(u".trimmed", 1, true);
    const ComPtr<ITrimoraFileNameChange> inPlace = NewRule(nullptr, 1, true);
    const ComPtr<ITrimoraFileNameChanges> filePair = NewPair(keep.Get(), trimmed.Get());
    const ComPtr<ITrimoraFileNameChanges> folderPair = NewPair(keep.Get(), trimmed.Get());
    const ComPtr<ITrimoraFileNameChanges> inPlacePair = NewPair(keep.Get(), inPlace.Get());
    // NewPair does not pass on the creator's result, so an empty pointer is the sign of failure
    // here, and it is reported as lack of memory whatever the cause.
    if (!filePair || !folderPair || !inPlacePair)
        return E_OUTOFMEMORY;

    for (const DefaultRecord& d : kDefaultRecords) {
        // Table records start with quality 0. A later ApplyQuality is what gives them a real one.
        const RecordStorage record = MakeRecord(d.kind, d.target, d.newType, d.minRate, 0);
        if (d.also == Also::DocumentListOnly) {
            if (const HRESULT hr = documentList->AddNew(record.Get(), nullptr); FAILED(hr))
                return hr;
            continue;
        }
        ComPtr<ITrimoraParam> param;
        if (const HRESULT hr = all->AddNew(record.Get(), param.Put()); FAILED(hr))
            return hr;
        // The second list is given the param that AddNew just handed out, rather than a new record
        // made from the same row.
        ITrimoraParams* also = d.also == Also::FileList       ? fileList.Get()
                               : d.also == Also::DocumentList ? documentList.Get()
                                                              : nullptr;
        if (also)
            if (const HRESULT hr = also->Add(param.Get()); FAILED(hr))
                return hr;
    }

    ComPtr<ITrimoraQueue> queue;
    if (const HRESULT hr = CreateTrimoraQueue(queue.Put()); FAILED(hr))
        return hr;
    queue->SetTrimoraParams(fileList.Get());
    queue->SetDocumentTrimoraParams(documentList.Get());
    queue->SetFileNameChanges(filePair.Get());
    queue->SetFolderNameChanges(folderPair.Get());
    queue->SetFolderFileNameChanges(inPlacePair.Get());
    queue->SetFolderFolderNameChanges(inPlacePair.Get());
    queue->SetCallback(&QueueEventTrace);
    // The members change only here, after the last return on failure, so a failed call leaves the
    // earlier list and queue in place.
    m_allConversions = all;
    m_queue = queue;
    return S_OK;
}

int32_t AppContext::GetCurrentQuality(ITrimoraParams* list) const
{
    // Both ways of getting a list end in this one holder, which keeps the list alive while its
    // record is read below.
    ComPtr<ITrimoraParams> held(list);
    if (!held) {
        if (!m_queue)
            return QualityHigh;
        m_queue->GetFileParams(held.Put(), nullptr, nullptr);
    }
    // Type 0 is how Initialize stored the carrier.
    ITrimoraParam* carrier = held ? held->FindByType(0, false) : nullptr;
    const TrimoraParam* record = carrier ? carrier->GetRecord(0) : nullptr;
    // A hostile settings file may store anything; only a JPEG quality counts.
    if (!record || record->NewQuality > 100)
        return QualityHigh;
    // NewQuality is unsigned, so the single upper bound above also catches a stored -1, which
    // reads as 4294967295.
    return static_cast<int32_t>(record->NewQuality);
}

HRESULT AppContext::ApplyQuality(int32_t quality)
{
    if (!m_queue || quality < 0 || quality > 100)
        return E_INVALIDARG;
    ComPtr<ITrimoraParams> requalified;
    // The list is replaced rather than edited, so a raw pointer taken earlier from AllConversions
    // may no longer be valid. When nothing was copied, the old list stays.
    if (RequalifyParams(m_allConversions.Get(), quality, requalified) > 0)
        m_allConversions = requalified;
    return ApplyTrimoraQuality(m_queue.Get(), quality);
}

void AppContext::Shutdown() noexcept
{
    // The worker has to be stopped while the queue is still held. Both members are empty
    // afterwards, so a second call does nothing.
    if (m_queue)
        m_queue->Stop(20000, true);
    m_queue.Reset();
    m_allConversions.Reset();
}

int32_t RequalifyParams(ITrimoraParams* source, int32_t quality, ComPtr<ITrimoraParams>& out)
{
    // Cleared first so that a list from an earlier call cannot pass for the result.
    out.Reset();
    return RequalifyTrimoraParams(source, quality, out.Put());
}

std::string FormatQueueEventTrace(DWORD code, HRESULT result, std::u16string_view message)
{
    std::array<char, 32> hex{};
    std::snprintf(hex.data(), hex.size(), "%x", static_cast<unsigned>(code));
    // The order matters: the code takes the first "%x", the result takes the next, and the message
    // goes in last, so a directive inside the message is not replaced. Code 16 with E_FAIL gives
    // "10" and "80004005".
    std::string line = ReplaceFirst(texts::kQueueEventTrace, "%x", hex.data());
    std::snprintf(hex.data(), hex.size(), "%x", static_cast<unsigned>(result));
    line = ReplaceFirst(line, "%x", hex.data());
    return ReplaceFirst(line, "%s", DisplayText(message));
}

HRESULT QueueEventTrace(DWORD code, HRESULT result, ITrimoraQueue*, ITrimoraItem*, QueueProgress*, const char16_t* text)
{
    // Looked up again at each event. The callback returns S_OK whether or not it writes.
    const char* debug = std::getenv("TRIMORA_DEBUG");
    if (!debug || std::string_view(debug) != "1")
        return S_OK;
    const std::string line =
        FormatQueueEventTrace(code, result, text ? std::u16string_view(text) : std::u16string_view());
    std::fwrite(line.data(), 1, line.size(), stderr);
    return S_OK;
}

}  // namespace trimora_app
