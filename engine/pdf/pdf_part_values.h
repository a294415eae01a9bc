// Reading values of PDF dictionaries: references followed through the document, names compared
// without their "/", array items counted with a reference as one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "trimora/com_ptr.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_value.h"

template <class I>
ComPtr<I> PartAs(IPdfPartBase* part)
{
    ComPtr<I> typed;
    if (part)
        part->QueryInterface(IidOf<I>(), typed.PutVoid());
    return typed;
}

// The key's value with a reference replaced by the value it names; empty when absent or
// unresolvable.
ComPtr<IPdfPartBase> ResolvedValue(IPdfDictionary* dictionary, const char* key, IPdfDocument* document) noexcept;

// The key's value resolved through the document: an indirect object gives its dictionary, a
// direct value itself when it is a dictionary. holder keeps the part alive; null when the key is
// absent or holds no dictionary.
IPdfDictionary* ResolvedDictionary(IPdfDictionary* dictionary, const char* key, IPdfDocument* document,
                                   ComPtr<IPdfPartBase>& holder) noexcept;

// The length of "n g R" when that is the whole text of the part, else 0.
UINT WholeReferenceLength(IPdfPartBase* part);

// A part as a dictionary: a dictionary itself, or the dictionary of an object (a stream's).
ComPtr<IPdfDictionary> DictionaryOfPart(IPdfPartBase* part) noexcept;

// The text of a name (without "/") or another bare scalar; empty for anything else.
std::string NameOfPart(IPdfPartBase* part);

// The part is a name equal to name (ASCII case folded, as PDF readers compare names).
bool PartIsName(IPdfPartBase* part, std::string_view name);

// One array item with any reference followed: its value, and the object a reference named.
struct ResolvedItem {
    ComPtr<IPdfPartBase> value;
    ComPtr<IPdfObject> object;
};

// The items of an array, a reference ("n g R") counting as one item and resolved through the
// document. False for an unresolvable reference or more than most items.
bool ArrayItems(IPdfArray* array, IPdfDocument* document, size_t most, std::vector<ResolvedItem>& items);

// The part read as a number; false for anything that is no number.
bool PartNumber(IPdfPartBase* part, double& value) noexcept;
