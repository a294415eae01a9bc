// The text an item shows for its status (and, when it failed, for its result).
#include <algorithm>

#include "engine/slimming/items/item_state.h"
#include "platform/format.h"

namespace {

// Short labels for the status display; ReasonOfResult has the longer sentences and covers more
// codes.
const char16_t* FailureText(HRESULT result) noexcept
{
    switch (result) {
    case TRIMORA_E_UNKNOWN_FORMAT: return u"不明なフォーマットです";
    case TRIMORA_E_PASSWORD_PROTECTED: return u"パスワードで保護されています";
    case E_ABORT: return u"キャンセルされました";
    case TRIMORA_E_NO_OVERWRITE: return u"ファイルの上書きを行いません";
    case TRIMORA_E_ORIGINAL_CHANGED: return u"処理中に元のファイルが変更されました";
    case TRIMORA_E_ARCHIVE_LIMIT: return u"圧縮ファイルが制限を超えています";
    case TRIMORA_E_ARCHIVE_DAMAGED: return u"圧縮ファイルが壊れています";
    case TRIMORA_E_UNPACK_NO_ROOM: return u"一時フォルダの空き容量が足りません";
    case TRIMORA_E_UNSAFE_ENTRY: return u"圧縮ファイルに安全でない名前があります";
    case E_FILENAME_EXCED_RANGE: return u"ファイル名が長すぎます";
    case TRIMORA_E_SOURCE_GONE: return u"ファイルが見つかりません";
    case TRIMORA_E_PDF_DAMAGED: return u"PDFが壊れています";
    case TRIMORA_E_PDF_NO_PAGE_TREE: return u"PDFのページが見つかりません";
    case TRIMORA_E_PDF_NOT_REWRITABLE: return u"PDFを書き直せません";
    // Null makes GetStatusText show the bare code instead: E_ACCESSDENIED has no label here and
    // appears as 失敗 (80070005).
    default: return nullptr;
    }
}

const char16_t* StatusText(DWORD status) noexcept
{
    switch (status) {
    case StatusReady: return u"準備完了";
    case StatusProcessing: return u"処理中...";
    case StatusStopping: return u"処理の中断中...";
    case StatusDone: return u"処理完了";
    case StatusExcluded: return u"データ除外";
    case StatusAlreadySlimmed: return u"トリモ済み";
    // StatusFailed ends up here too, but GetStatusText handles it before asking.
    default: return nullptr;
    }
}

}  // namespace

// GetFailureReason uses this when the run left no reason of its own. The result is never empty,
// since unlisted codes get a general sentence with their number.
std::u16string ReasonOfResult(HRESULT result)
{
    switch (result) {
    case TRIMORA_E_NO_OVERWRITE: return u"the result's name is taken by an existing file, which is kept";
    case TRIMORA_E_ORIGINAL_CHANGED: return u"the original was changed meanwhile; no result was written";
    case E_FILENAME_EXCED_RANGE: return u"the result's name would be too long";
    case TRIMORA_E_FILE_WRITE: return u"the result could not be written (no room left?)";
    case TRIMORA_E_UNKNOWN_FORMAT: return u"the content is not in a format the engine reads";
    case TRIMORA_E_SOURCE_GONE: return u"the file is gone (removed or renamed before its turn); nothing was written";
    case TRIMORA_E_PDF_DAMAGED: return u"the PDF is damaged (its cross-reference table is broken); it is not rewritten";
    case TRIMORA_E_PDF_NO_PAGE_TREE: return u"the PDF is damaged (its catalog or page tree cannot be found)";
    case TRIMORA_E_PDF_NOT_REWRITABLE: return u"the PDF cannot be written again as it is laid out";
    case TRIMORA_E_PASSWORD_PROTECTED: return u"the document is password protected";
    case TRIMORA_E_ARCHIVE_LIMIT:
        return u"the archive exceeds what is read (entries, sizes, compression ratio, folder depth or nesting)";
    case TRIMORA_E_ARCHIVE_DAMAGED:
        return u"the archive is damaged (its directory does not hold what its end record states)";
    case TRIMORA_E_UNPACK_NO_ROOM: return u"the temporary folder has no room to unpack it";
    case TRIMORA_E_UNSAFE_ENTRY: return u"an entry's name would leave the folder it is unpacked into";
    case TRIMORA_E_IMAGE_NOT_LOADABLE: return u"the image cannot be decoded";
    case E_ABORT: return u"cancelled";
    case E_ACCESSDENIED: return u"access to a file it needs was denied";
    case E_OUTOFMEMORY: return u"out of memory";
    default: break;
    }
    // The sentence has a fixed length, because the code is padded to eight hex digits: 77 units
    // and the closing zero, which fit in 96.
    char16_t text[96];
    plat::Format(text, sizeof text / sizeof text[0],
                 u"it could not be slimmed, and the step that failed gave no reason (0x%08x)",
                 static_cast<unsigned>(result));
    return text;
}

UINT ItemState::GetStatusText(char16_t* buffer, UINT capacity) const
{
    // Capacity 0 must be refused here: the next write needs room for one unit, and capacity - 1 at
    // the end would wrap round to a huge number.
    if (capacity == 0 || !buffer)
        return 0;
    // A status without a text, such as StatusNew, leaves this empty string and returns 0.
    buffer[0] = u'\0';
    // Status first, then result, without the mutex. Finish stores them the other way round, so a
    // failed status seen here comes with the result of that run and not an older one.
    const DWORD status = GetStatus();
    const HRESULT result = GetResultCode();
    int length = 0;
    if (status == StatusFailed) {
        // The result code matters only for a failed item; other statuses are shown by their name
        // alone.
        if (const char16_t* text = FailureText(result))
            length = plat::Format(buffer, capacity, u"%s", text);
        else
            length = plat::Format(buffer, capacity, u"失敗 (%x)", static_cast<unsigned>(result));
    } else if (const char16_t* text = StatusText(status)) {
        // A text that is too long is cut: with capacity 4, the four units of 処理完了 become three and
        // a closing zero, and 3 is returned. A negative length from the formatter is returned as
        // 0.
        length = plat::Format(buffer, capacity, u"%s", text);
    }
    // The formatter counts the whole text; what fits is capacity - 1 units.
    return length <= 0 ? 0 : std::min<UINT>(static_cast<UINT>(length), capacity - 1);
}
