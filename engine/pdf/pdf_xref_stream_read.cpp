// Reading a cross-reference stream: the text after it trimmed, its records decoded by /W and /Index.
#include "engine/pdf/pdf_xref_section.h"

#include <limits>
#include <string_view>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_filter_chain.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_xref_keywords.h"
#include "platform/debug_output.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_value.h"

using xref_section::Find;
using xref_section::kStartXRefWord;
using xref_section::StartsWith;

namespace {

constexpr std::string_view kEofWord = "%%EOF";
constexpr int kMaxFieldWidth = 8;

// Just after the next line end at or after p, or end.
const char* PastLineEnd(const char* p, const char* end) noexcept
{
    while (p < end && !IsPdfLineEndByte(static_cast<unsigned char>(*p)))
        ++p;
    return p + PdfLineEndLengthAt(p, end);
}

// Item integers of an array value of the dictionary, read in one walk; usedDefault entries
// are marked by the flags.
bool ArrayIntegers(IPdfDictionary* dictionary, const char* key, std::vector<INT64>& values, std::vector<bool>& present,
                   bool& found) noexcept
{
    values.clear();
    present.clear();
    found = false;
    ComPtr<IPdfPartBase> part;
    if (dictionary->GetValue(key, part.Put(), nullptr, 0, false) != S_OK || !part)
        return true;
    if (part->GetPartType() != PDF_PART_ARRAY)
        return false;
    found = true;
    ComPtr<IPdfPartCollection> items;
    if (FAILED(static_cast<IPdfArray*>(part.Get())->GetItems(items.Put(), 1)) || !items)
        return true;
    return GuardedCall(false, [&] {
        const int32_t count = items->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            ComPtr<IPdfValue> value;
            IPdfPartBase* item = items->GetItem(i);
            bool usedDefault = true;
            INT64 v = 0;
            if (item && SUCCEEDED(item->QueryInterface(IID_IPdfValue, value.PutVoid())) && value)
                v = value->GetInteger64(0, &usedDefault);
            values.push_back(v);
            present.push_back(!usedDefault);
        }
        return true;
    });
}

}  // namespace

HRESULT CPdfXRef::ReadStream(INT64 offset, const char* text, int32_t length, IMemoryData* owner,
                             bool byReference) noexcept
{
    if (const HRESULT hr = Base::SetText(offset, text, length, owner, byReference); FAILED(hr))
        return hr;
    if (const HRESULT hr = TrimStreamTrailing(); FAILED(hr))
        return hr;
    const char* keyword = GetKeyword();
    if (!Base::GetDictionary() || !keyword || std::string_view(keyword) != "stream")
        return TRIMORA_E_UNKNOWN_FORMAT;
    return ReadRecords();
}

// The text after "endobj" keeps only "startxref", its number and "%%EOF" with one line end
// (or, without "startxref", only white space and comments): the rest is not the section's.
HRESULT CPdfXRef::TrimStreamTrailing() noexcept
{
    IMemoryData* trailing = GetTrailingData();
    const char* text = GetConstText();
    const char* end = TextEnd();
    if (!trailing || !text || trailing->GetSize() > GetDataLength())
        return S_OK;
    const char* start = end - trailing->GetSize();
    const char* p = PdfSkipWhiteSpaceAndCommentBytes(start, end);
    const char* keep = p;
    if (StartsWith(p, end, kStartXRefWord)) {
        if (const char* eof = Find(p + kStartXRefWord.size(), end, kEofWord)) {
            keep = eof + kEofWord.size();
            keep += PdfLineEndLengthAt(keep, end);
        } else {
            keep = PastLineEnd(PastLineEnd(p, end), end);
        }
    }
    if (keep == end)
        return S_OK;
    // Cut again over the shorter text, so that the pieces describe exactly the section.
    ComPtr<IMemoryData> owner(GetOwner());
    return Base::SetText(GetOffset(), text, static_cast<int32_t>(keep - text), owner.Get(), true);
}

HRESULT CPdfXRef::ReadRecords() noexcept
{
    IPdfDictionary* dictionary = Base::GetDictionary();
    std::vector<INT64> values;
    std::vector<bool> present;
    bool found = false;

    // /W: a missing array or element gives 1, 2, 1; a width of 0 leaves the field out.
    if (!ArrayIntegers(dictionary, "W", values, present, found))
        return TRIMORA_E_UNKNOWN_FORMAT;
    const PdfXRefWidths defaults{1, 2, 1};
    int recordWidth = 0;
    for (size_t i = 0; i < 3; ++i) {
        const INT64 w = i < values.size() && present[i] ? values[i] : defaults[i];
        if (w < 0 || w > kMaxFieldWidth)
            return TRIMORA_E_UNKNOWN_FORMAT;
        m_widths[i] = static_cast<int>(w);
        recordWidth += m_widths[i];
    }
    if (recordWidth == 0)
        return TRIMORA_E_UNKNOWN_FORMAT;

    // Ranges: /Index pairs up to the first pair without a first number, else 0 and /Size.
    std::vector<PdfXRefNumberRun> ranges;
    constexpr INT64 kMaxNumber = std::numeric_limits<int32_t>::max();
    if (const HRESULT read =
            GuardedCall(E_OUTOFMEMORY,
                        [&]() -> HRESULT {
                            if (!ArrayIntegers(dictionary, "Index", values, present, found))
                                return TRIMORA_E_UNKNOWN_FORMAT;
                            if (found) {
                                for (size_t k = 0; k < values.size(); k += 2) {
                                    if (!present[k])
                                        break;
                                    const INT64 first = values[k];
                                    const INT64 count = k + 1 < values.size() && present[k + 1] ? values[k + 1] : 0;
                                    if (first == -1)
                                        break;
                                    if (count <= 0)
                                        continue;
                                    if (first < 0 || first > kMaxNumber || count - 1 > kMaxNumber - first)
                                        return TRIMORA_E_UNKNOWN_FORMAT;
                                    ranges.push_back({static_cast<int32_t>(first), static_cast<int32_t>(count)});
                                }
                            } else {
                                bool usedDefault = true;
                                const INT64 size = dictionary->GetInteger("Size", 1, &usedDefault, nullptr, 0);
                                if (size > kMaxNumber + 1)
                                    return TRIMORA_E_UNKNOWN_FORMAT;
                                if (size > 0)
                                    ranges.push_back({0, static_cast<int32_t>(size)});
                            }
                            return S_OK;
                        });
        read != S_OK)
        return read;

    // The records; data that cannot be decoded fails the section.
    ComPtr<IMemoryData> stored =
        NewMemoryDataByRef(const_cast<char*>(GetStreamPointer() ? GetStreamPointer() : ""), Base::GetStreamLength());
    if (!stored)
        return E_OUTOFMEMORY;
    PdfDocumentResolver resolver(GetDocument(), GetObjectNumber());
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    const HRESULT decodeResult =
        PdfDecodeStream(stored.Get(), std::string_view(dictionary->GetConstText(), dictionary->GetDataLength()), report,
                        decoded, &resolver);
    if (decodeResult == E_OUTOFMEMORY)
        return decodeResult;
    if (FAILED(decodeResult) || !decoded || !report.complete) {
        plat::DebugOutput(std::string_view("XRef stream read error.\n"));
        return TRIMORA_E_UNKNOWN_FORMAT;
    }
    const auto* data = static_cast<const unsigned char*>(decoded->GetConstData());
    const size_t dataSize = decoded->GetSize();
    size_t at = 0;
    const auto field = [&](int width, uint64_t absent) {
        if (width == 0)
            return absent;
        uint64_t v = 0;
        for (int b = 0; b < width; ++b)
            v = (v << 8) | data[at++];
        return v;
    };
    for (const PdfXRefNumberRun& range : ranges) {
        for (int32_t j = 0; j < range.count; ++j) {
            if (dataSize - at < static_cast<size_t>(recordWidth)) {
                plat::DebugOutput(std::string_view("XRef stream read error.\n"));
                return TRIMORA_E_UNKNOWN_FORMAT;
            }
            const uint64_t type = field(m_widths[0], 1);
            const uint64_t f2 = field(m_widths[1], 0);
            uint64_t f3 = field(m_widths[2], 0);
            // A free record's generation beyond the largest a PDF allows marks the number as never
            // to be used again, which 65535 says as well.
            if (type == 0 && f3 > 65535)
                f3 = 65535;
            ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry();
            if (!entry)
                return E_OUTOFMEMORY;
            if (type > 2 || f2 > static_cast<uint64_t>(std::numeric_limits<INT64>::max()) ||
                f3 > static_cast<uint64_t>(kMaxNumber) || (type == 2 && f2 > static_cast<uint64_t>(kMaxNumber))) {
                plat::DebugOutput(std::string_view("XRefStream Unknown entry.\n"));
                return TRIMORA_E_UNKNOWN_FORMAT;
            }
            if (type == 2) {
                entry->SetStreamNumber(static_cast<int32_t>(f2));
                entry->SetStreamIndex(static_cast<int32_t>(f3));
            } else {
                // Free entries keep their next-free number in the position, as classic lines do.
                entry->SetOffset(static_cast<INT64>(f2));
                entry->SetPosition(static_cast<INT64>(f2));
                entry->SetGeneration(static_cast<int32_t>(f3));
                // An in-use entry at offset 0 points at the header, never at an object.
                entry->SetInUse(type == 1 && f2 != 0);
            }
            entry->SetIndex(j);
            entry->SetObjectNumber(range.first + j);
            if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}
