// The lossless path conversion of the platform layer, exported for programs.
#include "trimora/program_support.h"

#include "engine/foundation/guarded_call.h"
#include "platform/utf.h"

namespace trimora {

bool TextFromFsBytes(std::string_view bytes, std::u16string& out) noexcept
{
    const bool made = GuardedCall(false, [&] {
        out = plat::FromFsBytes(bytes);
        return true;
    });
    if (!made)
        out.clear();
    return made;
}

bool TextToFsBytes(std::u16string_view text, std::string& out) noexcept
{
    const bool made = GuardedCall(false, [&] { return plat::ToFsBytes(text, out); });
    if (!made)
        out.clear();  // nothing half-converted
    return made;
}

}  // namespace trimora
