// mailhost enable | disable: the add-in switched on or off through the engine's environment, as
// the desktop program's add-in settings page switches it.
#pragma once

namespace mailhost {

// The exit status: 0 done, 1 when the add-in key cannot be written or removed (why on standard
// error).
int SwitchAddin(bool enable);

}  // namespace mailhost
