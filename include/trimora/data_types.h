// Data-type codes of the slimming engine: the high word is the category, the low word the kind.
#pragma once

#include "trimora/types.h"

using TrimoraDataType = DWORD;

inline constexpr TrimoraDataType DataTypeUnsupported = 0;
inline constexpr TrimoraDataType DataTypeAny = 0xFFFFFFFF;

inline constexpr TrimoraDataType DataTypePdfCategory = 0x10000;
inline constexpr TrimoraDataType DataTypeImageCategory = 0x20000;
inline constexpr TrimoraDataType DataTypeContainerCategory = 0x40000;

inline constexpr TrimoraDataType DataTypeJpeg = 0x20001;
inline constexpr TrimoraDataType DataTypePng = 0x20002;
inline constexpr TrimoraDataType DataTypeBmp = 0x20004;
inline constexpr TrimoraDataType DataTypeGif = 0x20008;
inline constexpr TrimoraDataType DataTypeEmf = 0x20100;
inline constexpr TrimoraDataType DataTypePdf = 0x10001;
inline constexpr TrimoraDataType DataTypeFolder = 0x40001;
inline constexpr TrimoraDataType DataTypeZip = 0x40002;
inline constexpr TrimoraDataType DataTypeCab = 0x40004;
inline constexpr TrimoraDataType DataTypeLzh = 0x40008;
inline constexpr TrimoraDataType DataTypeDocx = 0x51002;
inline constexpr TrimoraDataType DataTypeXlsx = 0x52002;
inline constexpr TrimoraDataType DataTypePptx = 0x54002;

// The category tests. Image and PDF compare the category word exactly, so that container and
// Office codes (which share bits with both) never reach the image or PDF pass.
constexpr bool IsOfficeDataType(TrimoraDataType t) noexcept { return (t & 0x50002) == 0x50002; }
constexpr bool IsContainerDataType(TrimoraDataType t) noexcept { return (t & 0x40000) != 0 && t != DataTypeAny; }
constexpr bool IsZipDataType(TrimoraDataType t) noexcept { return (t & 0x40002) == 0x40002 && t != DataTypeAny; }
constexpr bool IsFolderDataType(TrimoraDataType t) noexcept { return t == DataTypeFolder; }
constexpr bool IsImageDataType(TrimoraDataType t) noexcept { return (t >> 16) == 0x0002; }
constexpr bool IsPdfDataType(TrimoraDataType t) noexcept { return (t >> 16) == 0x0001; }
// A type that a plain item can process: an image or a PDF.
constexpr bool IsPlainFileDataType(TrimoraDataType t) noexcept { return IsImageDataType(t) || IsPdfDataType(t); }

#include <atomic>

// The byte that file workers poll: non-zero means stop as soon as possible.
using CancelFlag = std::atomic<uint8_t>;
