// The typed-object factory: the text of an indirect object becomes an object of the class that
// its /Type names. The value is found exactly as the object cut finds it (one tokenizer for
// the header and the value), so the factory and the object agree on where the value starts.
//
//   /Type    class                                   part type
//   XRef     cross-reference stream section          6
//   Page     page                                    7
//   Pages    page-tree node                          8
//   ObjStm   object stream                           2
//   other    plain indirect object                   2
//
// /Type must be a name, compared byte for byte; anything else (no /Type, a string, a
// reference, another case) gives the plain object. An object-stream member that names XRef
// or ObjStm is a plain object too: it cannot carry the stream data those classes read. Every creator clears *out first, hands
// out one reference on success and nothing on failure; a NULL out releases the object.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

// An object from its whole text ("n g obj" value [stream] "endobj"). length -1: up to the NUL
// (C literals only). flags bit 0: take the text by reference to owner (else it is copied).
// S_OK, or the failure of the text parse (E_INVALIDARG, E_OUTOFMEMORY).
HRESULT CreateObjectFromText(IPdfObject** out, IPdfDocument* document, INT64 position, const char* text, int32_t length,
                             IMemoryData* owner, DWORD flags) noexcept;

// An object-stream member from its bare value text, taken by reference to owner.
HRESULT CreateContainedObject(IPdfObject** out, IPdfDocument* document, int32_t streamNumber, int32_t index,
                              int32_t objectNumber, const char* text, int32_t length, IMemoryData* owner) noexcept;

// An object of the class /Type names, not yet parsed: S_OK; S_FALSE and a plain object when
// /Type names none of the classes (with a NULL out nothing is made then); E_OUTOFMEMORY.
HRESULT CreateObjectByType(IPdfObject** out, IPdfDictionary* dictionary, IPdfDocument* document) noexcept;
