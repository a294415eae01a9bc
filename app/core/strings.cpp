/*
 * Keeps the program's texts in one constant table and finds them by key or by resource number.
 * Both lookups walk the table from the top and return the first match, so a second row with the
 * same key would never be reached. A miss gives an empty view instead of an error. The table is
 * built at compile time and never changes, so lookups need no setup call or locking, can run from
 * static initialisers, and return views that stay valid until the program ends.
 */
#include "app/core/strings.h"

#include <algorithm>
#include <array>

namespace trimora_app {

namespace {

// Builds a row whose last field is false. An id of 0 means the text has no resource number and can
// be found by key only. With id 32771 and key "common_settings", for example, either lookup
// reaches the row; with id 0 and key "title", only TextOf does. The row stores views and copies no
// characters, so the arguments must outlive the table, as string literals do.
constexpr StringEntry E(int32_t id, std::string_view key, std::string_view text) { return {id, key, text, false}; }
// A text the resources do not give, written in the program's voice.
constexpr StringEntry Invented(int32_t id, std::string_view key, std::string_view text)
{
    // Differs from E only in the last field, which is true here. Neither lookup reads that field,
    // so callers get these texts like the others, and code that needs the difference has to walk
    // StringTable. The mark does not depend on the id: "look_default" has number 205 and is still
    // built this way.
    return {id, key, text, true};
}

// to_array counts the rows, so a new one needs no size change, but it does need an unused key and
// an unused nonzero id or 0. Placeholders are stored raw and the caller fills them: "%d * %d" with
// 640 and 480 becomes "640 * 480". Keep their number and order when rewording. Some descriptions
// hold a bare percent sign, as in "[%]", and must not be used as formats. In command labels, &
// marks the access key. The 10000 in "images_size_out_of_range" is plain text and has to follow
// ImageSettingsPage::kMaxSide.
constexpr auto kTable = std::to_array<StringEntry>({
    // Application and frame
    E(100, "ole_init_failed", "OLE の初期化に失敗しました。OLE ライブラリのバージョンが正しいことを確認してください。"),
    E(122, "status_pane", "ペイン 1"),
    E(157, "pane_output", "出力"),
    E(158, "pane_properties", "プロパティ"),
    E(231, "caption_button", "確認"),
    E(232, "caption_button_tip", "バーを非表示にします"),
    E(233, "caption_text", "これは、メッセージをユーザーに表示するキャプション バーです。"),
    E(234, "caption_image_tip", "重要"),
    E(235, "caption_image_description", "ここには、ユーザー宛ての情報メッセージが表示されます。"),
    E(313, "document_template",
      "PDFトリモラ\nTrimoraForm_2\nTrimoraForm_3\nTrimoraForm Files (*.trz)\n.trz\nTrimoraForm.Document\nTrimoraForm "
      "Document"),
    E(1025, "drop_hint", "ファイルやフォルダをドロップするか、追加してください"),
    E(57344, "application_name", "PdfTrimora"),
    E(0, "title", texts::kProductTitle),
    E(0, "pane_folders", "フォルダビュー"),
    E(0, "stop_button", "×"),
    // Ribbon
    E(0, "category_file", "ファイル"),
    E(0, "category_home", "ホーム"),
    E(0, "category_settings", "設定"),
    E(0, "panel_clipboard", "クリップボード"),
    E(0, "panel_panes", "操作パネルの表示"),
    E(0, "panel_tasks", "タスク"),
    E(0, "panel_targets", "処理対象ファイル"),
    E(0, "panel_view", "表示"),
    E(0, "panel_environment", "環境設定"),
    E(0, "menu_styles", "スタイル"),
    Invented(205, "look_default", "既定のスタイル"),
    E(215, "look_2007_blue", "Office 2007 (ブルー スタイル)(&B)"),
    E(216, "look_2007_black", "Office 2007 (ブラック スタイル)(&L)"),
    E(217, "look_2007_silver", "Office 2007 (シルバー スタイル)(&S)"),
    E(218, "look_2007_aqua", "Office 2007 (アクア スタイル)(&A)"),
    E(219, "look_windows_7", "Windows 7(&D)"),
    E(32803, "app_clear_all", "ファイルリストを全てクリア(&N)"),
    E(32789, "app_file_add", "ファイルの追加(&O)..."),
    E(32771, "common_settings", "共通設定"),
    E(32810, "addin_settings", "Outlookアドインの設定"),
    E(32811, "product_web", "製品サイト表示"),
    E(32812, "product_update", "製品の更新"),
    E(57664, "about", "バージョン情報"),
    E(57665, "exit", "アプリケーションの終了(&X)"),
    E(57670, "help", "PDFトリモラ ヘルプ (F1)"),
    E(57637, "paste", "貼り付け"),
    E(57635, "cut", "切り取り"),
    E(57634, "copy", "コピー"),
    E(57642, "select_all", "すべて選択"),
    E(32772, "folder_pane", "フォルダ指定パネル"),
    E(32773, "queue_start", "処理開始"),
    E(32781, "queue_stop", "処理停止"),
    E(32779, "queue_auto", "自動的に処理"),
    E(0, "file_add", "ファイルの追加"),
    E(32790, "folder_add", "フォルダの追加"),
    E(32787, "item_delete", "項目の削除"),
    E(59393, "status_bar", "ステータス バー"),
    E(32776, "log_window", "ログウインドウ"),
    E(32802, "property_autoshow", "プロパティを自動的に表示"),
    E(32777, "quality", "画質の指定"),
    E(0, "quality_ultra_high", "超高圧縮"),
    E(0, "quality_high", "高圧縮"),
    E(0, "quality_standard", "標準"),
    E(0, "quality_low", "低圧縮"),
    E(0, "quality_custom", "カスタム (%d)"),
    E(0, "sheet_common", "システム共通の環境設定"),
    E(0, "sheet_addin", "Outlookアドインの設定"),
    E(0, "sheet_item", "項目の個別設定"),
    // Status prompts and tooltips ("prompt\ntooltip")
    E(0, "prompt_queue_start", "指定されているファイル、フォルダを直ちにトリモラ処理します。\nトリモラ処理開始"),
    E(0, "prompt_queue_auto",
      "追加されたファイル、フォルダに対するトリモラ処理を自動的に順次実行します。\n自動トリモラ切り替え"),
    E(0, "prompt_quality", "共通の画質の指定を行います。個別に設定が指定されている項目は変更されません。\n画質の指定"),
    Invented(0, "prompt_queue_stop", "実行中のトリモラ処理を停止します。\nトリモラ処理停止"),
    Invented(0, "prompt_file_add", "トリモラ対象のファイルを追加します。\nファイルの追加"),
    Invented(0, "prompt_folder_add", "トリモラ対象のフォルダを追加します。\nフォルダの追加"),
    Invented(0, "prompt_item_delete", "選択されている項目をリストから消去します。\n項目の削除"),
    Invented(0, "prompt_clear_all",
             "トリモラ対象ファイルリスト、トリモラレポートを全てクリアします。\nファイルリストを全てクリア"),
    Invented(0, "prompt_common_settings", "システム共通の環境設定を行います。\n共通設定"),
    Invented(0, "prompt_addin_settings", "Outlookアドインの設定を行います。\nOutlookアドインの設定"),
    Invented(0, "prompt_property_autoshow",
             "項目を選択したときにプロパティを自動的に表示します。\nプロパティを自動的に表示"),
    Invented(0, "prompt_log_window", "処理ログを表示します。\nログウインドウ"),
    Invented(0, "prompt_folder_pane", "フォルダ指定パネルを表示します。\nフォルダ指定パネル"),
    Invented(0, "prompt_paste", "クリップボードのファイル、フォルダを追加します。\n貼り付け"),
    Invented(0, "prompt_copy", "選択されている項目のオリジナルファイルをクリップボードにコピーします。\nコピー"),
    Invented(0, "prompt_select_all", "リストの項目を全て選択します。\nすべて選択"),
    // Main view
    E(0, "tab_targets", "トリモラ対象ファイルリスト"),
    E(0, "tab_report", "トリモラレポート"),
    E(0, "column_file_name", "ファイル名"),
    E(0, "column_folder", "フォルダ"),
    E(0, "column_state", "状態"),
    E(0, "column_rate", "トリモ率"),
    E(0, "column_file_size", "ファイルサイズ"),
    E(0, "column_kind", "種別"),
    E(0, "column_original_size", "元サイズ"),
    E(0, "column_output_size", "出力サイズ"),
    E(0, "log_file_done", texts::kLogFileDone),
    E(0, "log_folder_begin", texts::kLogFolderBegin),
    E(0, "log_folder_done", texts::kLogFolderDone),
    Invented(0, "log_failure_reason", texts::kLogFailureReason),
    E(0, "log_all_done", texts::kLogAllDone),
    E(0, "log_worker_running", texts::kLogWorkerRunning),
    E(0, "caption_all_done_description", texts::kCaptionAllDoneDescription),
    E(0, "caption_information", texts::kCaptionInformationTitle),
    E(0, "state_empty", texts::kStateEmpty),
    E(0, "state_running", texts::kStateRunning),
    E(0, "state_can_start", texts::kStateCanStart),
    E(0, "state_initialising", texts::kStateInitialising),
    Invented(0, "state_closing", "処理を停止しています..."),
    // Item commands and context menu 320
    E(320, "context_menu", "項目コンテキストメニュー"),
    E(32794, "open_original", "オリジナルファイルを開く"),
    E(32795, "open_output", "出力ファイルを開く"),
    E(32786, "item_settings", "個別設定"),
    E(32798, "clear_item_settings", "個別設定を全てクリア"),
    E(32796, "reprocess", "再処理を行う"),
    E(0, "menu_item_delete", "選択項目の削除"),
    E(0, "menu_delete_files", "ファイルの削除"),
    E(32808, "delete_original", "オリジナルファイルの削除"),
    E(32809, "delete_output", "出力ファイルの削除"),
    E(32788, "properties", "プロパティ"),
    E(0, "folder_browse_title", "追加するフォルダを指定します"),
    Invented(0, "file_browse_title", "追加するファイルを指定します"),
    Invented(0, "browse_button", "参照..."),
    E(0, "ask_remove", texts::kAskRemove),
    E(0, "ask_clear_settings", texts::kAskClearSettings),
    E(0, "ask_clear_lists", texts::kAskClearLists),
    E(0, "no_original_to_delete", texts::kNoOriginalToDelete),
    E(0, "ask_recycle_originals", texts::kAskRecycleOriginals),
    E(0, "no_output_to_delete", texts::kNoOutputToDelete),
    E(0, "ask_delete_outputs", texts::kAskDeleteOutputs),
    // Log pane
    E(0, "log_first_line", texts::kLogFirstLine),
    // About box
    E(0, "about_caption", "バージョン情報 - PDFトリモラ"),
    E(1038, "about_product", "PDFトリモラ"),
    E(1040, "about_version_initial", "1.0.0.0"),
    E(0, "about_version_format", "Version %s"),
    E(0, "version_unknown", "不明"),
    E(0, "about_ok", "OK"),
    // Properties pane
    E(0, "prop_combo_application", "アプリケーション"),
    E(0, "prop_combo_properties_window", "プロパティ ウィンドウ"),
    Invented(0, "prompt_prop_expand_all", "すべてのグループを展開します。\nすべて展開"),
    Invented(0, "prompt_prop_alphabetical", "プロパティを名前の順に並べます。\nアルファベット順"),
    E(0, "prop_group_state", "状態"),
    E(0, "prop_status", "ステータス"),
    E(0, "prop_status_description", "アイテムの現在の状態を示します"),
    E(0, "prop_result_code", "結果コード"),
    E(0, "prop_result_code_description", "処理結果コード"),
    E(0, "prop_group_file", "ファイル情報"),
    E(0, "prop_data_type", "データの種類"),
    E(0, "prop_data_type_description", "データの種類"),
    E(0, "prop_file_name", "ファイル名"),
    E(0, "prop_file_name_description", "処理対象のオリジナルファイル名"),
    E(0, "prop_original_new_name", "処理済みファイル名"),
    E(0, "prop_original_new_name_description", "処理を行ったオリジナルファイルの新しいファイル名"),
    E(0, "prop_file_size", "ファイルサイズ"),
    E(0, "prop_file_size_description", "処理対象のオリジナルファイルサイズ"),
    E(0, "prop_output_folder", "出力フォルダ名"),
    E(0, "prop_output_folder_description", "処理結果の出力フォルダ名"),
    E(0, "prop_output_folder_title", "処理結果を出力するフォルダを指定します"),
    E(0, "prop_output_file", "出力ファイル名"),
    E(0, "prop_output_file_description", "処理結果の出力ファイル名"),
    E(0, "prop_output_size", "出力ファイルサイズ"),
    E(0, "prop_output_size_description", "処理結果の出力ファイルサイズ"),
    E(0, "prop_group_param", "処理パラメータ"),
    E(0, "prop_new_format", "保存フォーマット"),
    E(0, "prop_new_format_description", "データを保存する際のフォーマットを指定します"),
    E(0, "prop_min_size", "最小サイズ"),
    E(0, "prop_min_size_description",
      "トリモラ処理の対象にする最小ファイルサイズを指定します。この値以下のサイズの場合には、圧縮処理は行われません。"),
    E(0, "prop_min_rate", "最小圧縮率"),
    E(0, "prop_min_rate_description",
      "トリモラ処理の対象にする最小圧縮率[%]を指定します。この値以下の圧縮率の場合には、圧縮処理は行われません。"),
    E(0, "prop_quality", "クオリティ率"),
    E(0, "prop_quality_description", "圧縮処理時のクオリティ率[%]"),
    E(0, "prop_group_names", "ファイル名詳細"),
    E(0, "prop_group_original_names", "オリジナルファイル名詳細"),
    E(0, "prop_group_output_names", "出力ファイル名詳細"),
    E(0, "prop_has_change", "名前の変更を行う"),
    E(0, "prop_has_change_description", "名前の変更を行うか"),
    E(0, "prop_always_change", "処理基準に達しなくても処理する"),
    E(0, "prop_always_change_description",
      "トリモラ処理を行う際の処理基準に達しなくて圧縮がスキップされた場合も名前の変更を行うか"),
    E(0, "prop_overwrite", "上書きを行う"),
    E(0, "prop_overwrite_description", "名前が重複した場合に上書きを行うか"),
    E(0, "prop_path", "保存先パス"),
    E(0, "prop_path_description", "保存先のパス"),
    E(0, "prop_path_absolute", "パスはフルパスか"),
    E(0, "prop_path_absolute_description", "パスで指定されているパスはフルパスか"),
    E(0, "prop_prefix", "プレフィックス"),
    E(0, "prop_prefix_description", "名前の前に追加する文字"),
    E(0, "prop_suffix", "サフィックス"),
    E(0, "prop_suffix_description", "名前の後ろに追加する文字"),
    // Settings sheet
    E(314, "page_file_names", "ファイル名変更（簡易）"),
    E(0, "file_names_intro", "トリモラ処理を行ったファイルの保存名の規則を設定します"),
    E(0, "file_names_replace_original", "元のファイルを置き換えて保存する"),
    E(0, "file_names_allow_overwrite", "出力ファイルの上書きを許可する"),
    E(0, "file_names_affix_intro", "出力ファイル名を、元のファイル名に文字を付加して命名します"),
    E(0, "file_names_prefix", "ファイル名の先頭に付加する"),
    E(0, "file_names_suffix", "拡張子の前に付加する"),
    E(0, "file_names_move_intro", "元のファイルを指定したフォルダ内に移動します"),
    E(0, "file_names_delete_original", "元のファイルを削除"),
    E(0, "file_names_recycle_original", "ゴミ箱に入れる"),
    E(0, "file_names_output_folder_intro", "出力ファイルを指定フォルダに保存します"),
    E(317, "page_target_types", "データ変換設定（詳細）"),
    E(0, "target_types_intro", "トリモラ対象のデータ種別を指定できます"),
    E(0, "target_types_hint", "項目にチェックがついている種類のデータに対して処理を行います。"),
    E(0, "target_types_column_source", "変換対象のデータ種別"),
    E(0, "target_types_column_result", "変換後のデータ種別"),
    E(0, "target_types_any", "変換可能なデータ"),
    E(0, "target_types_unchanged", "変更無し"),
    E(316, "page_images", "画像変換設定"),
    E(0, "images_intro", "単体の画像ファイルを対象とする場合の振る舞いを指定します"),
    E(0, "images_resize", "画像サイズを変更する"),
    E(0, "images_keep_aspect", "縦横比率を維持する"),
    E(0, "images_size_preset", "サイズ指定"),
    E(0, "images_enter_size", "サイズを入力する"),
    E(0, "images_width", "幅"),
    E(0, "images_height", "高さ"),
    E(0, "images_custom_size", "(カスタム指定)"),
    E(0, "images_preset_format", "%d * %d"),
    Invented(0, "images_size_out_of_range", "幅と高さには 0 から 10000 までの整数を入力してください。"),
    E(325, "page_addin", "Outlookアドイン設定"),
    E(0, "addin_use", "Outlookアドインを利用する"),
    E(0, "addin_description",
      "Outlookアドインを有効にすると、Outlookを利用してメールを送信する際に、"
      "トリモラ可能なドキュメントを自動的にトリモラする事が出来ます。"),
    E(0, "addin_quality", "画質の設定"),
    E(0, "addin_versions", "このOutlookアドイン機能は、Outlook 2007/2010 に対応しています。"),
    Invented(0, "button_cancel", "キャンセル"),
    // Message boxes
    Invented(0, "message_caption", texts::kProductTitle),
    Invented(0, "context_failed", "PDFトリモラを初期化できませんでした。"),
    Invented(0, "instance_unreachable", "PDFトリモラは既に起動していますが、応答がありません。"),
    Invented(0, "usage",
             "使い方: PdfTrimora [ファイルまたはフォルダ...]\n"
             "PDFトリモラのウインドウを開き、指定したファイルやフォルダをトリモラ対象ファイルリストに追加します。\n"
             "既に起動しているときは、そのウインドウに追加します。\n"
             "\n"
             "  --help     この説明を表示して終了します\n"
             "  --version  バージョンを表示して終了します\n"),
    Invented(0, "button_yes", "はい"),
    Invented(0, "button_no", "いいえ"),
    Invented(0, "button_ok", "OK"),
    // Settings files that cannot be read or written
    Invented(0, "settings_unreadable_kept",
             "設定ファイル「%s」を読み込めなかったため、既定の設定で起動しました。\n"
             "読み込めなかったファイルは「%s」として残してあります。"),
    Invented(0, "settings_unreadable_not_kept",
             "設定ファイル「%s」を読み込めず、別の名前で残すこともできませんでした（%s）。\n"
             "既定の設定で起動しました。このファイルは終了時にも上書きしません。"),
    Invented(0, "mail_settings_unreadable_kept",
             "Outlookアドインの設定ファイル「%s」を読み込めなかったため、新しい設定で保存しました。\n"
             "読み込めなかったファイルは「%s」として残してあります。"),
    Invented(0, "mail_settings_unreadable_not_kept",
             "Outlookアドインの設定ファイル「%s」を読み込めず、別の名前で残すこともできなかったため、\n"
             "設定を保存しませんでした（%s）。"),
    Invented(0, "settings_save_failed",
             "設定ファイル「%s」を保存できませんでした（%s）。\n処理対象ファイルリストと設定は保存されていません。"),
    Invented(
        0, "settings_save_skipped",
        "読み込めなかった設定ファイル「%s」を上書きしないため、処理対象ファイルリストと設定は保存しませんでした。"),
});

}  // namespace

// Gives a read-only view of the whole table in source order, without copying. Since kTable is
// private to this source file, this is the way for other code to walk the rows, including those
// with id 0 and those made by Invented. The span has no owner to release and stays valid for the
// life of the program.
std::span<const StringEntry> StringTable() noexcept { return kTable; }

// Matches the whole key, byte for byte and case-sensitively, so "Sheet_item" does not find
// "sheet_item". SheetUse::Title relies on this lookup: for an item it asks for "sheet_item" and
// gets "項目の個別設定". Texts come back as stored, with line breaks, & marks and placeholders in place;
// a prompt row therefore returns prompt and tooltip together, and the caller splits them at the
// line break.
std::string_view TextOf(std::string_view key) noexcept
{
    // A linear scan, whose cost grows with the row's position and is highest for a key that is not
    // there. Code that needs a text repeatedly can keep the returned view. Capturing key by value
    // copies only the view, not its characters.
    const auto found = std::find_if(kTable.begin(), kTable.end(), [key](const StringEntry& e) { return e.key == key; });
    // The end check must come first, because end() points past the last row and may not be
    // dereferenced. A mistyped key shows up as a blank text, not as a failure; the view returned
    // then has size 0 and a null data pointer, which matters to code that hands data() to a C
    // function.
    return found == kTable.end() ? std::string_view{} : found->text;
}

// The numeric counterpart of TextOf: 57670 gives the same text as the key "help". It reaches only
// the rows with a nonzero id, so a row that code should find by number needs its number in the
// table. The result has the same lifetime and the same raw form as that of TextOf.
std::string_view TextOfResource(int32_t resourceId) noexcept
{
    // Zero marks rows without a number and occurs many times. Without this test the search would
    // stop at the first of them, "title", and answer the product title for an id that stands for
    // no resource.
    if (resourceId == 0)
        return {};
    // In the present table each nonzero id stands in one row only, so the result does not depend
    // on row order. The numbers are not sorted, 205 coming after 57344 for instance, so a binary
    // search would not work here.
    const auto found = std::find_if(kTable.begin(), kTable.end(),
                                    [resourceId](const StringEntry& e) { return e.resourceId == resourceId; });
    // An id that is not in the table, such as 1 or a negative number, ends here with an empty
    // view. The caller cannot tell this from the answer for 0.
    return found == kTable.end() ? std::string_view{} : found->text;
}

}  // namespace trimora_app
