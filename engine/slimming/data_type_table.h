// The table that names every supported data-type code, and the lookups over it.
#pragma once

#include <span>
#include <string_view>

#include "trimora/data_types.h"

struct DataTypeEntry {
    TrimoraDataType code;
    const char16_t* shortName;
    const char16_t* displayName;
    const char16_t* extensions[3];  // with their dots; unused places are NULL
};

// Every entry in lookup order: the first entry that matches wins.
std::span<const DataTypeEntry> DataTypeEntries() noexcept;

// The entry whose code is exactly code; NULL when none.
const DataTypeEntry* FindDataTypeEntry(TrimoraDataType code) noexcept;

// The type of a path by its extension (from the last "." to the end, ASCII case ignored); 0 when
// there is no dot, a "/" follows it, or no entry knows it. With checkFolder an existing folder
// (links followed) is DataTypeFolder whatever its name.
TrimoraDataType DataTypeOfPath(std::u16string_view path, bool checkFolder) noexcept;

// The first extension of the entry for code; NULL for a folder or an unknown code.
const char16_t* DefaultExtensionOf(TrimoraDataType code) noexcept;
const char16_t* ShortNameOf(TrimoraDataType code) noexcept;
const char16_t* DisplayNameOf(TrimoraDataType code) noexcept;

// The first entry whose name equals the text ignoring case; 0 when none.
TrimoraDataType DataTypeByShortName(std::u16string_view name) noexcept;
TrimoraDataType DataTypeByDisplayName(std::u16string_view name) noexcept;
