/*
 * Reads numbers and switches without ever reporting an error: text that fits neither a word nor a
 * number is simply false.
 */
#include "app/core/bool_text.h"

#include <array>
#include <limits>

namespace trimora_app {

namespace {

// The word must be lower case, since only the text is folded. An empty text would match every
// word, so ParseBoolText handles it first. "o" matches "on", but "of" does not.
bool IsStartOf(std::string_view text, std::string_view word) noexcept
{
    if (text.size() > word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

}  // namespace

int64_t ParseInt64Text(std::string_view text, bool& used) noexcept
{
    used = false;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    uint64_t value = 0;
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        used = true;
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // The test comes before the multiplication, so the product cannot pass kLimit. Once the
        // limit is reached, further digits leave it there.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;  // saturates
    }
    const auto magnitude = static_cast<int64_t>(value);
    // The magnitude is at most the int64 maximum, so the negation cannot overflow.
    return negative ? -magnitude : magnitude;
}

bool ParseBoolText(std::string_view text) noexcept
{
    if (text.empty())
        return false;
    for (std::string_view word : std::array<std::string_view, 3>{"true", "yes", "on"})
        if (IsStartOf(text, word))
            return true;
    bool used = false;
    const int64_t value = ParseInt64Text(text, used);
    return used && value != 0;
}

}  // namespace trimora_app
