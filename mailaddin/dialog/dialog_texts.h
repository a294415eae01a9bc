// The texts of the attachment progress dialog, as the user sees them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mailaddin/dialog_runner.h"

namespace trimora_mail::dialog_texts {

inline constexpr std::u16string_view kCaption = u"PDFトリモラ - 添付ファイル処理";
inline constexpr std::u16string_view kIntro =
    u"送信しようとしているメールには、トリモラ可能な添付ファイルが含まれています。";
inline constexpr std::u16string_view kInstruction =
    u"トリモラ処理を行うファイルをチェックし、送信を押してください。チェックを解除するとそのまま送信されます。";
inline constexpr std::u16string_view kStatusLabel = u"ステータス";
inline constexpr std::u16string_view kStatusPlaceholder = u"スタティック";
inline constexpr std::u16string_view kProgressLabel = u"処理進捗";
inline constexpr std::u16string_view kSendButton = u"送信";
inline constexpr std::u16string_view kCancelButton = u"キャンセル";
inline constexpr std::u16string_view kSendAsIsButton = u"そのまま送信";
inline constexpr std::u16string_view kSendAsIsNote = u"トリモラを行わずにそのまま送信します";

inline constexpr std::u16string_view kNameColumn = u"名前";
inline constexpr std::u16string_view kOriginalSizeColumn = u"オリジナルサイズ";
inline constexpr std::u16string_view kTrimmedSizeColumn = u"トリモラサイズ";
inline constexpr std::u16string_view kStatusColumn = u"ステータス";

// The status line.
inline constexpr std::u16string_view kRunning = u"トリモラを行っています...";
inline constexpr std::u16string_view kDonePressSend = u"トリモラ処理が完了しました。送信をしてください。";
inline constexpr std::u16string_view kDoneSending = u"トリモラ処理が完了しました。メールの送信を開始します...";
inline constexpr std::u16string_view kSending = u"メールの送信を開始します...";
inline constexpr std::u16string_view kWaitingForIdle = u"トリモラ処理の完了を待機しています...";
inline constexpr std::u16string_view kCancelling = u"キャンセルを行っています...";
inline constexpr std::u16string_view kStopping = u"停止を行っています...";

// The rows.
inline constexpr std::u16string_view kRowWaiting = u"待機中...";
inline constexpr std::u16string_view kRowProcessing = u"処理中...";
inline constexpr std::u16string_view kNoSize = u"---";
inline constexpr std::u16string_view kNotTargetRowFormat = u"トリモラ対象外のファイル %d 件";
inline constexpr std::u16string_view kNotTargetStatus = u"トリモラ対象外";

// Invented for this add-in: why a target attachment goes as it is, unslimmed.
inline constexpr std::u16string_view kUnsavedTempFull = u"一時フォルダーがいっぱいのため、そのまま送信します";
inline constexpr std::u16string_view kUnsavedTempNotWritable = u"一時フォルダーに書き込めないため、そのまま送信します";
inline constexpr std::u16string_view kUnsavedOther = u"トリモラの準備ができないため、そのまま送信します";
// Before and after a name in the line that tells it without the dialog.
inline constexpr std::u16string_view kUnsavedNameBefore = u"添付ファイル「";
inline constexpr std::u16string_view kUnsavedNameAfter = u"」は";

// Invented for this add-in: the scripted dialog gave up waiting for the end.
inline constexpr std::u16string_view kGaveUp = u"添付ファイルの処理が終わらないまま止まったため、送信を中止しました。";

// Invented for this add-in: what a stop still waits for, and how long at most.
inline constexpr std::u16string_view kStopWaitFor = u"の処理が止まるのを待っています（あと %d 秒）";
inline constexpr std::u16string_view kStopWait = u"処理が止まるのを待っています（あと %d 秒）";

// The caption of the box that tells why a send was stopped.
inline constexpr std::u16string_view kReportCaption = u"PDFトリモラ";

// "トリモラ対象外のファイル %d 件" for count.
std::u16string NotTargetRowName(int32_t count);
// The unsaved row's status: its cause's text, with the result code when the cause is another.
std::u16string UnsavedStatus(UnsavedCause cause, HRESULT result);
// "添付ファイル「name」は" + UnsavedStatus, for a line of its own.
std::u16string UnsavedLine(const UnsavedAttachment& unsaved);
// names (empty: none known) + "の処理が止まるのを待っています（あと seconds 秒）".
std::u16string StopWaitText(std::u16string_view names, int seconds);

}  // namespace trimora_mail::dialog_texts
