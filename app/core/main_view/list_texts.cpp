#include "app/core/main_view/list_texts.h"

#include <array>
#include <cstdio>

#include "app/core/display_text.h"
#include "app/core/main_view/icon_table.h"
#include "app/core/strings.h"
#include "trimora/util.h"

namespace trimora_app {

namespace {

std::string FixedTwo(double value, const char* unit)
{
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f %s", value, unit);
    return buffer.data();
}

std::string NameColumn(ITrimoraItem& item, const std::u16string& path)
{
    const std::string name = DisplayText(FileNamePart(path));
    return item.GetDataType() == DataTypeFolder ? "(" + name + ")" : name;
}

std::string Int128Text(__int128 value)
{
    const bool negative = value < 0;
    unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

}  // namespace

std::string FormatFileSizeText(int64_t size, std::string_view unknownText)
{
    if (size < 0)
        return std::string(unknownText);
    const auto bytes = static_cast<uint64_t>(size);
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * 1024;
    constexpr uint64_t kGiB = kMiB * 1024;
    constexpr uint64_t kTiB = kGiB * 1024;
    if (bytes > kTiB)
        return FixedTwo(static_cast<double>(bytes) / static_cast<double>(kTiB), "TB");
    if (bytes > kGiB)
        return FixedTwo(static_cast<double>(bytes) / static_cast<double>(kGiB), "GB");
    if (bytes > kMiB)
        return FixedTwo(static_cast<double>(bytes) / static_cast<double>(kMiB), "MB");
    if (bytes > kKiB)
        return FixedTwo(static_cast<double>(bytes) / static_cast<double>(kKiB), "KB");
    return std::to_string(bytes) + " Bytes";
}

std::string RateText(int64_t originalSize, int64_t outputSize, DWORD status)
{
    if (originalSize <= 0 || outputSize < 0 || status == StatusAlreadySlimmed)
        return std::string(texts::kNoValue);
    // 128 bits: sizes read back from a settings file may be anything up to the 64-bit limit.
    const __int128 percent = static_cast<__int128>(outputSize) * 100 / originalSize;
    const __int128 rate = 100 - percent;
    return Int128Text(rate) + "%";
}

std::string StatusTextOf(ITrimoraItem& item) { return DisplayText(StatusTextWithReason(item)); }

TargetRowTexts TargetRowOf(ITrimoraItem& item)
{
    const std::u16string path = item.GetOriginalFileName();
    const int64_t original = item.GetOriginalFileSize();
    const int64_t output = item.GetOutputFileSize();
    const DWORD status = item.GetStatus();
    const char16_t* kind = GetTrimoraUtil()->GetTypeDescription(item.GetDataType());
    return TargetRowTexts{
        .fileName = NameColumn(item, path),
        .folder = DisplayText(FolderPart(path)),
        .state = StatusTextOf(item),
        .rate = RateText(original, output, status),
        .size = FormatFileSizeText(original, texts::kNoValue),
        .kind = kind ? DisplayText(kind) : std::string{},
        .icon = RowIconOf(item.GetDataType()),
    };
}

ReportRowTexts ReportRowOf(ITrimoraItem& item, std::u16string_view shownPath)
{
    const std::u16string path = shownPath.empty() ? item.GetOriginalFileName() : std::u16string(shownPath);
    const int64_t original = item.GetOriginalFileSize();
    const int64_t output = item.GetOutputFileSize();
    const DWORD status = item.GetStatus();
    // An already slim file keeps no output: the size it holds is that of a refused candidate.
    std::string outputSize = status == StatusAlreadySlimmed ? std::string(texts::kNoValue)
                             : output < 0                   ? StatusTextOf(item)
                                                            : FormatFileSizeText(output);
    return ReportRowTexts{
        .fileName = NameColumn(item, path),
        .folder = DisplayText(FolderPart(path)),
        .rate = RateText(original, output, status),
        .originalSize = FormatFileSizeText(original, texts::kNoValue),
        .outputSize = std::move(outputSize),
        .icon = RowIconOf(item.GetDataType()),
    };
}

}  // namespace trimora_app
