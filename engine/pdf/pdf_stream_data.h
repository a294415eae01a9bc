// The stream-data services of indirect objects, shared by every object class: decoding the
// raw bytes through the stream dictionary, encoding new bytes and bringing /Filter,
// /DecodeParms and /Length in line with them, resolving stream-dictionary references through
// the document with a guard against cycles, and reading numbers and files.
#pragma once

#include <optional>
#include <string>

#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

// Resolves /Length and filter references through a document. Only direct values of objects
// without stream data count; a number already being resolved on this thread (a cycle) and
// chains deeper than a few objects are no answer.
class PdfDocumentResolver final : public PdfLengthResolver, public PdfValueTextResolver {
public:
    // self: the number of the object being cut (-1 for none); it never resolves.
    PdfDocumentResolver(IPdfDocument* document, int self) noexcept : m_document(document), m_self(self) {}
    std::optional<uint64_t> ResolveLength(int number, int generation) noexcept override;
    std::optional<std::string> ResolveValueText(int number, int generation) noexcept override;

private:
    IPdfDocument* m_document;
    int m_self;
};

// The raw bytes decoded by the dictionary (null: no filters). out always owns its bytes (raw
// bytes are copied). S_OK; S_FALSE when a filter was left undecoded (DCTDecode, ...) or the
// data was truncated or failed only its checksum; TRIMORA_E_UNKNOWN_FORMAT when decoding gave
// nothing; E_OUTOFMEMORY.
HRESULT PdfDecodeObjectStream(const char* raw, UINT size, IPdfDictionary* dictionary, IPdfDocument* document,
                              ComPtr<IMemoryData>& out) noexcept;

// Encodes data for the dictionary and rewrites its /Filter (exactly what was applied),
// /DecodeParms (only for kept filters) and /Length. encoded receives the bytes to store.
HRESULT PdfEncodeObjectStream(IMemoryData* data, IPdfDictionary* dictionary, IPdfDocument* document,
                              ComPtr<IMemoryData>& encoded) noexcept;

// An optional "-" and decimal digits at the start of [p, p + size); consumed 0 gives the default.
INT64 PdfParseStreamInteger(const char* p, UINT size, INT64 defaultValue, int32_t* consumed) noexcept;

// value in radix 2 to 36 (lowercase digits; a "-" only in radix 10); empty for a bad radix.
std::string PdfIntegerText(INT64 value, int radix);

// The whole file at a UTF-8 path; TRIMORA_E_FILE_WRITE when it cannot be measured, opened or
// read, E_OUTOFMEMORY, E_INVALIDARG for a file of 4 GiB or more.
HRESULT PdfReadWholeFile(const char* path, ComPtr<IMemoryData>& out) noexcept;

// The line end that objects are written with: the document's, "\r\n" without one. Never empty.
std::string_view PdfWriteLineEnd(IPdfDocument* document) noexcept;
