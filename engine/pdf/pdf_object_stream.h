// CPdfStreamObject: an object stream (/Type /ObjStm). Its decoded data is a header of /N
// pairs "number offset" in [0, /First), then the members' bare value texts, member i
// running from /First + offset i to the next member's start (the last one to the end).
//
// Reading checks the header against the data before anything is made: /N pairs of decimal
// integers, offsets strictly ascending and every member starting inside [/First, size).
// Data that decoded only in part (truncated, or whole but with a bad checksum) is accepted and
// reported with S_FALSE; a filter that is left undecoded makes the stream unreadable.
//
// A rebuild keeps every member of the header, in header order: the listed object of that
// number that lives in this stream, or else the member's old text. Each member is followed
// by a blank that the offsets count, so adjacent bare values never merge.
//
// The data is encoded once, by BuildFrom; writing the object never encodes it again, and
// /Length follows the stored bytes as for every object with stream data.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_object.h"

// One member of an object stream, as a range of the decoded data.
struct PdfObjectStreamMember {
    int32_t number = 0;
    size_t begin = 0;
    size_t end = 0;
};

// Reads the header of decoded data for /N count and /First first. S_OK with one member per
// pair; E_FAIL (members empty) when count or first is not positive or does not fit the data,
// the header holds fewer than count pairs or a word that is no unsigned decimal integer, an
// object number is 0 or beyond int32, or the offsets do not ascend strictly inside
// [first, size). Nothing is allocated by count: memory follows the header's own length.
HRESULT PdfReadObjectStreamHeader(std::string_view data, INT64 count, INT64 first,
                                  std::vector<PdfObjectStreamMember>& members) noexcept;

class CPdfStreamObject final : public CPdfObjectT<IPdfStreamObject> {
public:
    explicit CPdfStreamObject(IPdfDocument* document) noexcept : CPdfObjectT<IPdfStreamObject>(document) {}

    bool EncodesStreamOnWrite() override { return true; }

    // Every member, made by the typed-object factory over the decoded data. S_OK; S_FALSE
    // when the data was truncated or failed only its checksum; E_FAIL for a header that does
    // not fit the data; TRIMORA_E_UNKNOWN_FORMAT for data that cannot be decoded (a filter
    // left undecoded included). Nothing is handed out on failure.
    HRESULT GetObjects(IPdfPartCollection** out) override;
    HRESULT ReservedOperation(int32_t, int32_t) override { return S_OK; }
    // Rebuilds the stream data from every member of the header (the object of objects of that
    // number that lives in this stream, else the old text), then from objects of this stream
    // that the header does not list. A stream without members yet takes every object given.
    // Stores the data Flate-compressed when the stream had a /Filter, uncompressed otherwise,
    // and sets /Filter, /Length, /N and /First to match. Failures leave the object as it was:
    // E_FAIL or TRIMORA_E_UNKNOWN_FORMAT when the old data cannot be read, E_INVALIDARG for an
    // object with stream data among the objects of a new stream, E_OUTOFMEMORY.
    HRESULT BuildFrom(IPdfPartCollection* objects) override;
    // The candidates that live in this stream and are its members, in header order, then those
    // living here that the header does not list (all of them when the header cannot be read).
    // One per object number. Returns their number; out receives them.
    int32_t SelectObjects(IPdfPartCollection* candidates, IPdfPartCollection** out) override;
    INT64 GetObjectCount() override;

    // One member, by its index in the header (objectNumber -1 takes whatever is there) or, when
    // the index does not hold objectNumber, by number. Results as GetObjects; TRIMORA_E_NOT_FOUND
    // when the stream has no such member.
    HRESULT GetMember(int32_t index, int32_t objectNumber, IPdfObject** out) noexcept;

    // The last read of the data found it truncated or failing only its checksum.
    bool IsDataDamaged() const noexcept { return m_dataDamaged; }

private:
    struct Layout;
    HRESULT ReadLayout(Layout& layout) noexcept;
    HRESULT RebuildFrom(IPdfPartCollection* objects) noexcept;

    bool m_dataDamaged = false;
};

// A new object stream of the document, without text.
HRESULT NewPdfStreamObject(IPdfDocument* document, ComPtr<IPdfStreamObject>& out) noexcept;
