// Packing an unpacked Office package again: as Office writes its packages, without folder
// entries and with every entry dated 1 January 1980, "[Content_Types].xml" first and the
// package's relationships second, then every other part in the listing's order.
#pragma once

#include <string>

#include "engine/slimming/office/package_files.h"
#include "platform/temp_entry.h"
#include "trimora/data_types.h"

// Into a new temporary file beside outputPath; on success the temporary is the caller's to check
// and put in place, on failure it is gone. A part whose file is no longer there is
// TRIMORA_E_NOT_FOUND, with its name in missing.
HRESULT PackOfficeIntoTemporary(const PackageFiles& files, std::u16string_view outputPath, const CancelFlag* cancel,
                                plat::TempFile& packed, std::string* missing = nullptr) noexcept;
