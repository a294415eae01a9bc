#include "engine/pdf/pdf_object_factory.h"

#include <cstring>
#include <string_view>

#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_object_stream.h"
#include "engine/pdf/pdf_page.h"
#include "engine/pdf/pdf_xref_section.h"

namespace {

enum class ObjectClass { Plain, XRef, Page, Pages, ObjectStream };

// The class that the dictionary text's /Type names. Only a name counts, byte for byte; a
// reference is not resolved.
ObjectClass ClassOfType(std::string_view dictText) noexcept
{
    const auto range = PdfFindTopLevelValue(dictText.data(), dictText.data() + dictText.size(), "Type");
    if (!range)
        return ObjectClass::Plain;
    const std::string_view type = dictText.substr(range->begin, range->size());
    if (type == "/XRef")
        return ObjectClass::XRef;
    if (type == "/Page")
        return ObjectClass::Page;
    if (type == "/Pages")
        return ObjectClass::Pages;
    if (type == "/ObjStm")
        return ObjectClass::ObjectStream;
    return ObjectClass::Plain;
}

template <class T>
HRESULT Make(IPdfDocument* document, ComPtr<IPdfObject>& out) noexcept
{
    T* object = NewObject<T>(document);
    if (!object)
        return E_OUTOFMEMORY;
    out.Attach(static_cast<IPdfObject*>(object));
    return S_OK;
}

// S_OK and the object of the class; S_FALSE and a plain object for the plain class.
HRESULT MakeOfClass(ObjectClass objectClass, IPdfDocument* document, ComPtr<IPdfObject>& out) noexcept
{
    switch (objectClass) {
    case ObjectClass::XRef: return Make<CPdfXRef>(document, out);
    case ObjectClass::Page: return Make<CPdfPageObject>(document, out);
    case ObjectClass::Pages: return Make<CPdfPagesObject>(document, out);
    case ObjectClass::ObjectStream: return Make<CPdfStreamObject>(document, out);
    case ObjectClass::Plain: break;
    }
    const HRESULT hr = Make<CPdfObject>(document, out);
    return FAILED(hr) ? hr : S_FALSE;
}

std::string_view TextOf(IPdfDictionary* dictionary) noexcept
{
    if (!dictionary || !dictionary->GetConstText())
        return {};
    return {dictionary->GetConstText(), dictionary->GetDataLength()};
}

// The text's length, -1 taken up to its NUL; -2 for a length that cannot be.
int32_t TextLength(const char* text, int32_t length) noexcept
{
    if (length == -1)
        return text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (length < 0 || (!text && length > 0))
        return -2;
    return length;
}

// The class for the object whose value starts in [text, end), as the object cut finds it;
// headerless is true for object-stream members, whose text is the value alone.
ObjectClass ClassOfText(const char* text, const char* end, bool headerless) noexcept
{
    int kind = 0;
    const PdfByteRange value = headerless ? PdfCutValue(text, end, &kind) : PdfCutObjectValue(text, end, &kind);
    if (kind != kPdfValueDictionary)
        return ObjectClass::Plain;
    const ObjectClass objectClass = ClassOfType({text + value.begin, value.size()});
    // A member of an object stream has no stream data of its own, so it can be neither a
    // cross-reference stream nor an object stream.
    if (headerless && (objectClass == ObjectClass::XRef || objectClass == ObjectClass::ObjectStream))
        return ObjectClass::Plain;
    return objectClass;
}

HRESULT HandOut(ComPtr<IPdfObject>& object, IPdfObject** out) noexcept
{
    if (out)
        *out = object.Detach();
    return S_OK;
}

}  // namespace

HRESULT CreateObjectByType(IPdfObject** out, IPdfDictionary* dictionary, IPdfDocument* document) noexcept
{
    if (out)
        *out = nullptr;
    const ObjectClass objectClass = ClassOfType(TextOf(dictionary));
    // No match and nobody to take the plain object: nothing is made.
    if (!out && objectClass == ObjectClass::Plain)
        return S_FALSE;
    ComPtr<IPdfObject> object;
    const HRESULT hr = MakeOfClass(objectClass, document, object);
    if (FAILED(hr))
        return hr;
    HandOut(object, out);
    return hr;
}

HRESULT CreateObjectFromText(IPdfObject** out, IPdfDocument* document, INT64 position, const char* text, int32_t length,
                             IMemoryData* owner, DWORD flags) noexcept
{
    if (out)
        *out = nullptr;
    length = TextLength(text, length);
    if (length < 0)
        return E_INVALIDARG;
    ComPtr<IPdfObject> object;
    const HRESULT made = MakeOfClass(ClassOfText(text, text + length, false), document, object);
    if (FAILED(made))
        return made;
    const HRESULT hr = object->SetText(position, text, length, owner, (flags & 1) != 0);
    if (FAILED(hr))
        return hr;
    return HandOut(object, out);
}

HRESULT CreateContainedObject(IPdfObject** out, IPdfDocument* document, int32_t streamNumber, int32_t index,
                              int32_t objectNumber, const char* text, int32_t length, IMemoryData* owner) noexcept
{
    if (out)
        *out = nullptr;
    length = TextLength(text, length);
    if (length < 0)
        return E_INVALIDARG;
    ComPtr<IPdfObject> object;
    const HRESULT made = MakeOfClass(ClassOfText(text, text + length, true), document, object);
    if (FAILED(made))
        return made;
    const HRESULT hr = object->SetObjectText(streamNumber, index, objectNumber, text, length, owner, true);
    if (FAILED(hr))
        return hr;
    return HandOut(object, out);
}
