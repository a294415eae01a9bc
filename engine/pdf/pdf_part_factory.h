// Factories that make a part of the right class over a piece of text inside an existing
// buffer (by reference), and report the position just behind the piece so that callers can
// walk a text value by value. Every range is [text, end): end is always given, so a factory
// never reads past a window. With a null out nothing is made and only the position is found.
//
// Extent: after white space and comments, "<<" makes a dictionary up to its balancing ">>",
// "[" an array up to its "]", "(" and "<" a string value up to its closing delimiter; the
// part's text begins at text itself. Anything else is a bare value whose extent depends on
// the factory (see below). Results: S_OK, E_INVALIDARG for a missing or reversed range,
// E_OUTOFMEMORY.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "trimora/pdf_part.h"

// Part kinds reported by NewPdfItemPart (the part-type codes).
inline constexpr int32_t kPdfItemValue = 3;
inline constexpr int32_t kPdfItemArray = 4;
inline constexpr int32_t kPdfItemDictionary = 5;

// End of the bare run at p: the next delimiter ()<>[]{}/ outside a comment, or end. textEnd
// (may be null) receives the end of the run's last token, so that trailing white space and
// comments are not part of the value.
const char* PdfBareRunEnd(const char* p, const char* end, const char** textEnd) noexcept;

// A bare value runs over the tokens of its line; next is just after that line's end.
HRESULT NewPdfPart(const char* text, const char* end, IMemoryData* owner, INT64 offset, IPdfPartBase** out,
                   const char** next) noexcept;
// As NewPdfPart with the parent's owner, and an offset relative to the parent's.
HRESULT NewPdfSubPart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out,
                      const char** next) noexcept;
// A bare value (after one leading "/") runs to the next delimiter, so a reference's three
// tokens are one value; next is where that run stopped. kind: 5, 4 or 3.
HRESULT NewPdfItemPart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out, int32_t* kind,
                       const char** next) noexcept;
HRESULT NewPdfValuePart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out,
                        const char** next) noexcept;
// A scalar value over exactly [text, textEnd), sharing the parent's owner.
HRESULT NewPdfValueOver(const char* text, const char* textEnd, IPdfPartBase* parent, IPdfPartBase** out) noexcept;
