// The dialog's icon, drawn: a letter with a paper clip.
#pragma once

#include <wx/icon.h>

namespace trimora_mail {

inline constexpr int kDialogIconSize = 32;

wxIcon DrawDialogIcon();

}  // namespace trimora_mail
