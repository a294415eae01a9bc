// The lossless path conversion of the platform layer, exported for programs.
#include "trimora/program_support.h"

#include <new>

#include "platform/utf.h"

namespace trimora {

bool TextFromFsBytes(std::string_view bytes, std::u16string& out) noexcept
{
    try {
        out = plat::FromFsBytes(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

bool TextToFsBytes(std::u16string_view text, std::string& out) noexcept
{
    try {
        return plat::ToFsBytes(text, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace trimora
