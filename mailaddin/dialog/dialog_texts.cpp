#include "mailaddin/dialog/dialog_texts.h"

namespace trimora_mail::dialog_texts {

namespace {

// format with its "%d" replaced by number.
std::u16string WithNumber(std::u16string_view format, int64_t number)
{
    std::u16string text(format);
    const size_t mark = text.find(u"%d");
    const std::string digits = std::to_string(number);
    return text.replace(mark, 2, std::u16string(digits.begin(), digits.end()));
}

}  // namespace

std::u16string NotTargetRowName(int32_t count) { return WithNumber(kNotTargetRowFormat, count); }

std::u16string StopWaitText(std::u16string_view names, int seconds)
{
    if (names.empty())
        return WithNumber(kStopWait, seconds);
    return std::u16string(names) + WithNumber(kStopWaitFor, seconds);
}

}  // namespace trimora_mail::dialog_texts
