// Result codes of the whole engine: the standard values and the engine's own (facility 4).
#pragma once

#include "trimora/types.h"

constexpr HRESULT MakeResult(uint32_t bits) noexcept { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = MakeResult(0x00000000);
inline constexpr HRESULT S_FALSE = MakeResult(0x00000001);
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_PENDING = MakeResult(0x8000000A);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
// A storage's answer when its medium (the file system) has no room left.
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeResult(0x80030070);
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE): a name too long for the file system.
inline constexpr HRESULT E_FILENAME_EXCED_RANGE = MakeResult(0x800700CE);

inline constexpr HRESULT TRIMORA_S_END_OF_FILE = MakeResult(0x000403E8);
inline constexpr HRESULT TRIMORA_S_IMAGE_SKIPPED = MakeResult(0x0004044C);
inline constexpr HRESULT TRIMORA_S_NOT_PROCESSED = MakeResult(0x000407D0);
inline constexpr HRESULT TRIMORA_S_EXCLUDED = MakeResult(0x000407DA);
inline constexpr HRESULT TRIMORA_E_NO_OVERWRITE = MakeResult(0x80041004);
// The original was replaced or changed while it was slimmed; the newer file is kept.
inline constexpr HRESULT TRIMORA_E_ORIGINAL_CHANGED = MakeResult(0x80041005);
// An archive exceeds what the engine reads: entries, sizes, ratio, overlapping entries, nesting.
inline constexpr HRESULT TRIMORA_E_ARCHIVE_LIMIT = MakeResult(0x80041006);
// An archive whose directory cannot be read whole: its end records, or a directory that does not
// hold what they state.
inline constexpr HRESULT TRIMORA_E_ARCHIVE_DAMAGED = MakeResult(0x80041007);
// The folder an archive is unpacked into (the temporary folder, for a work folder) has too little
// room left for it.
inline constexpr HRESULT TRIMORA_E_UNPACK_NO_ROOM = MakeResult(0x80041008);
// An archive entry whose name would leave the folder it is unpacked into (absolute, a drive, a
// ".." part) or holds a control character.
inline constexpr HRESULT TRIMORA_E_UNSAFE_ENTRY = MakeResult(0x80041009);
// The file to slim is no longer at its path: removed or renamed after it was listed.
inline constexpr HRESULT TRIMORA_E_SOURCE_GONE = MakeResult(0x8004100A);
// A PDF whose cross-reference data is broken: refused, or read only by walking the file (such a
// file is never rewritten).
inline constexpr HRESULT TRIMORA_E_PDF_DAMAGED = MakeResult(0x8004100B);
// A PDF whose catalog or page tree cannot be found from its trailer.
inline constexpr HRESULT TRIMORA_E_PDF_NO_PAGE_TREE = MakeResult(0x8004100C);
// A PDF whose pieces cannot be laid out and written again (what was written does not check).
inline constexpr HRESULT TRIMORA_E_PDF_NOT_REWRITABLE = MakeResult(0x8004100D);
inline constexpr HRESULT TRIMORA_E_NO_MORE_ITEMS = MakeResult(0x80041068);
inline constexpr HRESULT TRIMORA_E_NOT_FOUND = MakeResult(0x80041072);
inline constexpr HRESULT TRIMORA_E_PASSWORD_PROTECTED = MakeResult(0x800412C0);
inline constexpr HRESULT TRIMORA_E_UNKNOWN_FORMAT = MakeResult(0x80041324);
inline constexpr HRESULT TRIMORA_E_FILE_WRITE = MakeResult(0x800413EC);
inline constexpr HRESULT TRIMORA_E_IMAGE_NOT_LOADABLE = MakeResult(0x80041450);
