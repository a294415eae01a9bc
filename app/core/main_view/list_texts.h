// The texts of the target and report lists: sizes, reduction rate, and whole rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trimora/item.h"

namespace trimora_app {

// "%d Bytes" up to 1024 bytes, then "%.2f KB", "MB", "GB", "TB" (steps of 1024, strict
// comparisons). An unknown (negative) size gives unknownText.
std::string FormatFileSizeText(int64_t size, std::string_view unknownText = "---");

// "75%", "-20%"; "---" when a size is unknown, the original is empty, or the item was already slim.
std::string RateText(int64_t originalSize, int64_t outputSize, DWORD status);

// The item's status text from the engine (empty for a status without text), with a failure's reason.
std::string StatusTextOf(ITrimoraItem& item);

struct TargetRowTexts {
    std::string fileName;  // "(name)" for a folder item
    std::string folder;
    std::string state;
    std::string rate;
    std::string size;
    std::string kind;
    std::optional<int> icon;
};

struct ReportRowTexts {
    std::string fileName;
    std::string folder;
    std::string rate;
    std::string originalSize;
    std::string outputSize;  // the status text while the output size is unknown
    std::optional<int> icon;
};

TargetRowTexts TargetRowOf(ITrimoraItem& item);
// shownPath: where the report says the item is (a child inside an archive or document shown
// below its container); the item's own original path when empty.
ReportRowTexts ReportRowOf(ITrimoraItem& item, std::u16string_view shownPath = {});

}  // namespace trimora_app
