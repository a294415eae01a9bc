#include "mailaddin/dialog/dialog_texts.h"

namespace trimora_mail::dialog_texts {

std::u16string NotTargetRowName(int32_t count)
{
    std::u16string name(kNotTargetRowFormat);
    const size_t mark = name.find(u"%d");
    const std::string digits = std::to_string(count);
    return name.replace(mark, 2, std::u16string(digits.begin(), digits.end()));
}

}  // namespace trimora_mail::dialog_texts
