/*
 * Answers TRUE whatever the reason, with no setup or teardown.
 */
#include "engine/foundation/library_entry_point.h"

BOOL LibraryEntryPoint(LibraryEntryReason /*reason*/) noexcept { return TRUE; }
