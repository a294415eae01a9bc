#include "mailaddin/mail_queue.h"

#include <time.h>

#include <array>

#include "platform/format.h"
#include "platform/fs.h"
#include "trimora/environment.h"
#include "trimora/file_name_change.h"

namespace trimora_mail {

namespace {

// The texts are this add-in's own wording.
constexpr std::u16string_view kUnreadableBefore = u"メール用の設定ファイル「";
constexpr std::u16string_view kUnreadableAfter = u"」を読み込めないため、既定の設定で処理します。";
constexpr std::u16string_view kKeptBefore = u"元のファイルは「";
constexpr std::u16string_view kKeptAfter = u"」として残しました。";

// Extension types: 0 keeps the source's, 1 gives the output type's.
constexpr int32_t kKeepExtension = 0;
constexpr int32_t kNewTypeExtension = 1;

ComPtr<ITrimoraFileNameChanges> BesideTheSourcePair()
{
    ComPtr<ITrimoraFileNameChange> original;
    ComPtr<ITrimoraFileNameChange> output;
    ComPtr<ITrimoraFileNameChanges> pair;
    if (FAILED(
            CreateTrimoraFileNameChange(original.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr, kKeepExtension)) ||
        FAILED(
            CreateTrimoraFileNameChange(output.Put(), 0, FALSE, TRUE, nullptr, nullptr, nullptr, kNewTypeExtension)) ||
        FAILED(CreateTrimoraFileNameChanges(pair.Put(), original.Get(), output.Get())))
        return nullptr;
    return pair;
}

// The defaults hold their quality in the quality carrier (the record of type 0) only.
HRESULT ApplyCarriedQuality(ITrimoraQueue& queue)
{
    ComPtr<ITrimoraParams> params;
    queue.GetFileParams(params.Put(), nullptr, nullptr);
    ITrimoraParam* carrier = params ? params->FindByType(0, false) : nullptr;
    const TrimoraParam* record = carrier ? carrier->GetRecord(0) : nullptr;
    if (!record || record->NewQuality > 100)
        return E_FAIL;
    return ApplyTrimoraQuality(&queue, static_cast<int32_t>(record->NewQuality));
}

std::u16string SettingsFilePath(ITrimoraEnvironment& environment)
{
    std::array<char16_t, SettingsPathLimit + 1> path{};
    if (FAILED(environment.GetSettingsFilePath(path.data(), static_cast<UINT>(path.size()), MailSettingsFileName)))
        return {};
    return path.data();
}

// "<path>.unreadable-YYYYMMDD-HHMMSS" for now (local time).
std::u16string AsideName(const std::u16string& path)
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    std::array<char16_t, 32> stamp{};
    if (::localtime_r(&now, &local))
        plat::Format(stamp.data(), stamp.size(), u"%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return path + u".unreadable-" + stamp.data();
}

// The settings file that did not load, when one is there: moved aside (never over another file)
// so that what it holds is not lost to the next save of the settings; the user's notice.
std::u16string KeepUnreadableFile(ITrimoraEnvironment& environment)
{
    const std::u16string path = SettingsFilePath(environment);
    plat::FileInfo info;
    if (path.empty() || plat::Stat(path, info, false) == plat::FsError::NotFound)
        return {};
    std::u16string notice(kUnreadableBefore);
    notice += path;
    notice += kUnreadableAfter;
    const std::u16string aside = AsideName(path);
    for (int number = 1; number <= 100; ++number) {
        std::u16string candidate = aside;
        if (number > 1) {
            std::array<char16_t, 16> suffix{};
            plat::Format(suffix.data(), suffix.size(), u"-%d", number);
            candidate += suffix.data();
        }
        const plat::FsError moved = plat::MoveFile(path, candidate, false);
        if (moved == plat::FsError::Exists)
            continue;
        if (moved == plat::FsError::Ok) {
            notice += kKeptBefore;
            notice += candidate;
            notice += kKeptAfter;
        }
        break;
    }
    return notice;
}

// The naming of a send: for the saved attachments and the zip attachments themselves, the output
// beside its source (the new type's extension; a file of its name replaced) and the source kept;
// for what lies inside an archive, the engine's own rules for its private work folder.
HRESULT InstallMailNaming(ITrimoraQueue& queue)
{
    const ComPtr<ITrimoraFileNameChanges> files = BesideTheSourcePair();
    const ComPtr<ITrimoraFileNameChanges> folders = BesideTheSourcePair();
    if (!files || !folders)
        return E_OUTOFMEMORY;
    queue.SetFileNameChanges(files.Get());
    queue.SetFolderNameChanges(folders.Get());
    // The mail queue holds no folders; an archive's contents lie in its private work folder.
    queue.SetFolderFileNameChanges(nullptr);
    queue.SetFolderFolderNameChanges(nullptr);
    queue.SetArchivedFileNameChanges(nullptr);
    queue.SetArchivedFolderNameChanges(nullptr);
    return S_OK;
}

}  // namespace

MailQueue CreateMailQueue()
{
    MailQueue made;
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    ComPtr<ITrimoraQueue> queue;
    if (!environment || FAILED(CreateTrimoraQueue(queue.Put())) || !queue)
        return made;
    const HRESULT loaded = environment->LoadMailSettings(queue.Get(), true);
    if (FAILED(loaded))
        return made;
    if (loaded == S_FALSE) {
        made.notice = KeepUnreadableFile(*environment);
        if (FAILED(ApplyCarriedQuality(*queue.Get())))
            return made;
    }
    queue->Clear();
    if (FAILED(InstallMailNaming(*queue.Get())))
        return made;
    made.queue = std::move(queue);
    return made;
}

}  // namespace trimora_mail
