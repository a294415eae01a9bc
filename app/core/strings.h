// Every Japanese text of the desktop program, in one table. Texts with a resource id carry it;
// texts the program's resources do not give are marked invented.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trimora_app {

struct StringEntry {
    int32_t resourceId;  // 0 when the text has no resource id
    std::string_view key;
    std::string_view text;  // UTF-8
    bool invented;
};

// The whole table, in resource order.
std::span<const StringEntry> StringTable() noexcept;
// The text of a key; empty when the key is not in the table.
std::string_view TextOf(std::string_view key) noexcept;
// The text of a resource id; empty when none.
std::string_view TextOfResource(int32_t resourceId) noexcept;

// Texts the core itself composes.
namespace texts {
inline constexpr std::string_view kProductTitle = "PDFトリモラ";
inline constexpr std::string_view kStateEmpty = "ファイル/フォルダを追加できます";
inline constexpr std::string_view kStateRunning = "処理中...";
inline constexpr std::string_view kStateCanStart = "処理を開始できます";
inline constexpr std::string_view kStateInitialising = "初期化中...";
inline constexpr std::string_view kProgressFormat = " (%d/%d件)";
inline constexpr std::string_view kNoValue = "---";
inline constexpr std::string_view kLogFirstLine = "処理ログ";
inline constexpr std::string_view kLogFileDone = "ファイルの処理が完了しました [File:%s]";
inline constexpr std::string_view kLogFolderBegin = "フォルダの処理を開始します [File:%s]";
inline constexpr std::string_view kLogFolderDone = "フォルダの処理が完了しました [File:%s]";
// Invented: the line after a failed item's end line, followed by "：" and its reason.
inline constexpr std::string_view kLogFailureReason = "処理に失敗しました [File:%s]";
inline constexpr std::string_view kLogAllDone = "すべてのファイルの処理が完了しました";
inline constexpr std::string_view kLogWorkerRunning = "準備ができているファイルの処理を開始します...";
inline constexpr std::string_view kCaptionAllDone = "すべてのファイルの処理が完了しました";
inline constexpr std::string_view kCaptionAllDoneDescription = "トリモラ結果を確認してください。";
inline constexpr std::string_view kCaptionInformationTitle = "情報";
inline constexpr std::string_view kAskRemove = "選択されている %d 件の項目をリストから消去します。\r\nよろしいですか？";
inline constexpr std::string_view kAskClearSettings =
    "選択されている %d 件の項目の設定を全てクリアします。\r\nよろしいですか？";
inline constexpr std::string_view kAskClearLists =
    "トリモラ対象ファイルリスト、トリモラレポートを全てクリアします。\r\nよろしいですか？";
inline constexpr std::string_view kNoOriginalToDelete = "オリジナルファイルを削除可能な項目がありません";
inline constexpr std::string_view kAskRecycleOriginals =
    "選択されている %d 件の項目のオリジナルファイルをゴミ箱に移動します。\r\nよろしいですか？";
inline constexpr std::string_view kNoOutputToDelete = "出力ファイルを削除可能な項目がありません";
inline constexpr std::string_view kAskDeleteOutputs =
    "選択されている %d 件の項目の出力ファイルを削除します。\r\nよろしいですか？";
inline constexpr std::string_view kQueueEventTrace = "キューイベント[%x] code:%x msg:%s\n";
}  // namespace texts

}  // namespace trimora_app
