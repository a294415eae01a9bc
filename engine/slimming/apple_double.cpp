/*
 * Decides from a file's first four bytes alone; its name plays no part, and a file that cannot be
 * opened gives false.
 */
#include "engine/slimming/apple_double.h"

#include <array>

#include "platform/file.h"

bool HoldsAppleDoubleData(std::u16string_view path) noexcept
{
    static constexpr std::array<char, 4> kSignature = {'\x00', '\x05', '\x16', '\x07'};
    plat::File file;
    if (!file.Open(path, false))
        return false;
    std::array<char, kSignature.size()> head{};
    return file.Read(head.data(), head.size()) == head.size() && head == kSignature;
}
