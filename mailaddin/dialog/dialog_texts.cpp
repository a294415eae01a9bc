/*
 * Builds the dialog texts that carry a number, a name or a result code from the fixed wording in
 * the header.
 */
#include "mailaddin/dialog/dialog_texts.h"

#include <array>

#include "platform/format.h"

namespace trimora_mail::dialog_texts {

namespace {

// format with its "%d" replaced by number.
std::u16string WithNumber(std::u16string_view format, int64_t number)
{
    std::u16string text(format);
    const size_t mark = text.find(u"%d");
    const std::string digits = std::to_string(number);
    // The format must contain "%d": otherwise mark is npos and replace throws std::out_of_range.
    return text.replace(mark, 2, std::u16string(digits.begin(), digits.end()));
}

}  // namespace

std::u16string NotTargetRowName(int32_t count) { return WithNumber(kNotTargetRowFormat, count); }

std::u16string UnsavedStatus(UnsavedCause cause, HRESULT result)
{
    switch (cause) {
    case UnsavedCause::TempFolderFull: return std::u16string(kUnsavedTempFull);
    case UnsavedCause::TempFolderNotWritable: return std::u16string(kUnsavedTempNotWritable);
    case UnsavedCause::Other: break;
    }
    std::array<char16_t, 16> code{};
    // The cast prints a negative HRESULT as eight hex digits: " (0x80004005)" takes 13 characters
    // and the terminator, within the 16.
    plat::Format(code.data(), code.size(), u" (0x%08X)", static_cast<unsigned>(result));
    return std::u16string(kUnsavedOther) + code.data();
}

std::u16string UnsavedLine(const UnsavedAttachment& unsaved)
{
    return std::u16string(kUnsavedNameBefore) + unsaved.name + std::u16string(kUnsavedNameAfter) +
           UnsavedStatus(unsaved.cause, unsaved.result);
}

std::u16string StopWaitText(std::u16string_view names, int seconds)
{
    // The wording for known names starts with a particle that needs a name before it, so an empty
    // list takes the other format.
    if (names.empty())
        return WithNumber(kStopWait, seconds);
    return std::u16string(names) + WithNumber(kStopWaitFor, seconds);
}

}  // namespace trimora_mail::dialog_texts
