// Encoding a cross-reference stream: records in field widths that hold every value, /W and /Index.
#include "engine/pdf/pdf_xref_section.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/foundation/guarded_call.h"

namespace {

// Bytes needed to write value big-endian (0 for 0).
int BytesFor(uint64_t value) noexcept
{
    // Each pass takes off one byte, so 255 gives 1 and 256 gives 2; a uint64_t never gives more
    // than 8.
    int n = 0;
    while (value) {
        ++n;
        value >>= 8;
    }
    return n;
}

// {1, 3, 0} becomes "[1 3 0]". The strings can throw when memory runs out, so a noexcept caller
// has to guard the call.
std::string NumberArrayText(std::initializer_list<INT64> numbers)
{
    std::string text = "[";
    for (INT64 n : numbers) {
        if (text.size() > 1)
            text += ' ';
        text += std::to_string(n);
    }
    return text + "]";
}

}  // namespace

// Widths that hold every value of the list, never narrower than the source's.
bool CPdfXRef::WidthsFor(PdfXRefWidths& widths) noexcept
{
    // The three cases below must pick the same f2 and f3 as EncodeEntries does for the same entry.
    // If they drift apart, the widths no longer cover the values and the encoding refuses the
    // record.
    int needed[3] = {0, 0, 0};
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* e = m_entries->GetItem(i);
        if (!e)
            continue;
        uint64_t f2 = 0;
        uint64_t f3 = 0;
        if (!e->IsInUse()) {
            // Types 0 and 2 must be written out, so one such entry makes the type field a byte
            // wide. A list of plain in-use entries leaves it at the source's width, which may be
            // 0.
            needed[0] = std::max(needed[0], 1);
            f2 = e->GetPosition() > 0 ? static_cast<uint64_t>(e->GetPosition()) : 0;
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        } else if (e->GetStreamNumber() >= 0) {
            needed[0] = std::max(needed[0], 1);
            f2 = static_cast<uint64_t>(e->GetStreamNumber());
            f3 = static_cast<uint64_t>(std::max(e->GetStreamIndex(), 0));
        } else {
            if (e->GetPosition() < 0)
                return false;  // an object without a place cannot be listed
            f2 = static_cast<uint64_t>(e->GetPosition());
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        }
        needed[1] = std::max(needed[1], BytesFor(f2));
        needed[2] = std::max(needed[2], BytesFor(f3));
    }
    // For source widths 1 2 1 and a largest offset of 70000, which takes 3 bytes, needed is 0 3 0
    // and the result 1 3 1. When an entry fails above, widths is left as it was passed.
    for (size_t i = 0; i < 3; ++i)
        widths[i] = std::max(m_widths[i], needed[i]);
    return true;
}

HRESULT CPdfXRef::EncodeEntries(void* buffer, UINT size, UINT* written) noexcept
{
    // Cleared first, so that each failure below reports 0 bytes.
    if (written)
        *written = 0;
    const size_t recordWidth = static_cast<size_t>(m_widths[0] + m_widths[1] + m_widths[2]);
    const int32_t count = m_entries->GetCount();
    // put does not look at the buffer's end, so this one check has to cover the whole loop. The
    // product is taken in 64 bits so that it cannot wrap before it is compared with size.
    if (uint64_t{static_cast<uint32_t>(count)} * recordWidth > size || (!buffer && count > 0))
        return E_FAIL;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t at = 0;
    const auto put = [&](int width, uint64_t value) {
        // Width 2 refuses 65536, as 65536 >> 16 is 1, and width 0 takes nothing but 0. Shifting by
        // 64 bits would be undefined, so from width 8 up the test is left out; every value fits
        // there.
        if (width < 8 && (value >> (8 * width)) != 0)
            return false;  // never truncated
        // High byte first: 0x1234 in width 3 is written as 00 12 34, and width 0 writes nothing.
        for (int b = width - 1; b >= 0; --b)
            out[at++] = static_cast<unsigned char>(value >> (8 * b));
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* e = m_entries->GetItem(i);
        // WidthsFor passes over a null entry, but here it has to fail: the record count includes
        // it, and a skipped record would shift all later ones against /Index.
        if (!e)
            return E_FAIL;
        uint64_t type = 1;
        uint64_t f2 = 0;
        uint64_t f3 = 0;
        if (!e->IsInUse()) {
            type = 0;
            f2 = e->GetPosition() > 0 ? static_cast<uint64_t>(e->GetPosition()) : 0;
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        } else if (e->GetStreamNumber() >= 0) {
            type = 2;
            f2 = static_cast<uint64_t>(e->GetStreamNumber());
            f3 = static_cast<uint64_t>(std::max(e->GetStreamIndex(), 0));
        } else {
            if (e->GetPosition() < 0)
                return E_FAIL;
            f2 = static_cast<uint64_t>(e->GetPosition());
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        }
        // A type field of width 0 means type 1 for every record.
        if (m_widths[0] == 0 && type != 1)
            return E_FAIL;
        if ((m_widths[0] > 0 && !put(m_widths[0], type)) || !put(m_widths[1], f2) || !put(m_widths[2], f3))
            return E_FAIL;
    }
    if (written)
        *written = static_cast<UINT>(at);
    return S_OK;
}

HRESULT CPdfXRef::PrepareStream(IMemoryData** encoded) noexcept
{
    // On this early return encoded is not touched, so a caller that needs to know whether
    // something was encoded must set it to null beforehand.
    if (EntriesUnchanged())
        return S_OK;  // the records as read still hold
    IPdfDictionary* dictionary = GetDictionary();
    if (!dictionary)
        return E_FAIL;
    // Has to come before the widths, the total and the runs, which are all worked out from the
    // list as it stands after this call.
    m_entries->RemoveDuplicates(false, 0);  // sorted by number; the newest of a number kept
    PdfXRefWidths widths{};
    if (!WidthsFor(widths))
        return E_FAIL;
    // EncodeEntries reads the member and not the local copy, so the new widths must be in place
    // before it runs.
    m_widths = widths;
    const uint64_t recordWidth = static_cast<uint64_t>(widths[0] + widths[1] + widths[2]);
    const uint64_t total = recordWidth * static_cast<uint64_t>(m_entries->GetCount());
    // The length goes to SetStreamData as an int32_t, so a larger total could not be passed on.
    if (total > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    ComPtr<IMemoryData> records;
    NewMemoryData(records, nullptr, 0, static_cast<UINT>(total));
    if (!records)
        return E_OUTOFMEMORY;
    UINT written = 0;
    if (const HRESULT hr = EncodeEntries(records->GetData(), records->GetSize(), &written); FAILED(hr))
        return hr;

    std::vector<PdfXRefNumberRun> runs;
    if (!PdfXRefNumberRuns(m_entries.Get(), runs))
        return E_OUTOFMEMORY;
    // Building the strings may throw, and an exception that left this noexcept function would end
    // the process.
    if (const HRESULT described = GuardedCall(
            E_OUTOFMEMORY,
            [&]() -> HRESULT {
                const std::string w = NumberArrayText({widths[0], widths[1], widths[2]});
                if (const HRESULT hr = dictionary->SetValueText("W", w.data(), static_cast<int32_t>(w.size()), nullptr);
                    FAILED(hr))
                    return hr;
                if (runs.empty()) {
                    // Without runs an /Index from an earlier state must not stay, as it would
                    // describe records that are no longer there.
                    if (const HRESULT hr = dictionary->RemoveKey("Index", nullptr, 0, false); FAILED(hr))
                        return hr;
                } else {
                    // First number and count of each run in turn: runs of 3 from 0 and of 1 from 7
                    // give "[0 3 7 1]".
                    std::string index = "[";
                    for (const PdfXRefNumberRun& run : runs) {
                        if (index.size() > 1)
                            index += ' ';
                        index += std::to_string(run.first) + " " + std::to_string(run.count);
                    }
                    index += "]";
                    if (const HRESULT hr = dictionary->SetValueText("Index", index.data(),
                                                                    static_cast<int32_t>(index.size()), nullptr);
                        FAILED(hr))
                        return hr;
                }
                return S_OK;
            });
        described != S_OK)
        return described;
    if (const HRESULT hr = RaiseSize(dictionary); FAILED(hr))
        return hr;

    // Encoded by /Filter (without a predictor) with /Length set, through the template.
    m_inStreamWrite = true;
    const HRESULT hr = Base::SetStreamData(records->GetConstData(), static_cast<int32_t>(written), nullptr);
    // Lowered before the result is looked at, so that a failed write does not leave the flag set.
    m_inStreamWrite = false;
    if (FAILED(hr))
        return hr;
    // Reached only once the stream data is stored; a failure above returns with the earlier
    // snapshot still in place.
    TakeSnapshot();
    if (encoded) {
        ComPtr<IMemoryData> stored;
        // Copies the data as the stream now holds it, after any filter, and not the plain records.
        // The caller gets its own reference and must release it.
        NewMemoryData(stored, GetStreamPointer(), Base::GetStreamLength(), Base::GetStreamLength());
        if (!stored)
            return E_OUTOFMEMORY;
        *encoded = stored.Detach();
    }
    return S_OK;
}
