/*
 * Decodes the data of a PDF object stream, splits it into its member objects, and rebuilds that
 * data when members change. The decoded data starts with pairs of object number and offset, and
 * the member texts follow from the byte that /First names. ReadLayout does the decoding and has
 * PdfReadObjectStreamHeader check the pairs; listing, single lookup, selection and rebuilding all
 * start from the Layout it fills. Texts in a Layout are views, so its owner buffer has to outlive
 * them, and members handed out receive that owner. BuildFrom wraps RebuildFrom and puts the
 * earlier text back when a rebuild fails.
 */
#include "engine/pdf/pdf_object_stream.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "trimora/result_codes.h"

namespace {

// Unsigned decimal digits whose value is at most most; nullopt for anything else.
std::optional<uint64_t> Decimal(std::string_view digits, uint64_t most) noexcept
{
    // Nineteen digits at most give 9999999999999999999, which still fits in 64 bits, so the loop
    // cannot overflow and the range test can wait until the end. A longer run is refused even when
    // it is only leading zeros.
    if (digits.empty() || digits.size() > 19)
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > most)
        return std::nullopt;
    return value;
}

// The next word of the header, comments skipped; an empty view at the end or for a token
// that is no bare word.
std::string_view NextWord(const char*& p, const char* end) noexcept
{
    // p moves past the token read even when it is no bare word, so a caller that gets an empty
    // view has to stop rather than retry.
    PdfToken token = PdfNextToken(p, end);
    while (token.kind == PdfTokenKind::Comment)
        token = PdfNextToken(token.end, end);
    // A token with a null end leaves p at end, so that the next call does not start from a null
    // pointer.
    p = token.end ? token.end : end;
    return token.kind == PdfTokenKind::Regular ? token.Text() : std::string_view();
}

// The view borrows the dictionary's own text and is for use before the dictionary is changed; a
// null dictionary or null text gives an empty view.
std::string_view DictionaryText(IPdfDictionary* dictionary) noexcept
{
    if (!dictionary || !dictionary->GetConstText())
        return {};
    return {dictionary->GetConstText(), dictionary->GetDataLength()};
}

// The object as a member of the stream numbered self, or null.
IPdfObject* LivingIn(IPdfObject* object, int32_t self) noexcept
{
    // A negative self matches nothing, not even an object that reports the same negative stream
    // number.
    if (!object || self < 0 || object->GetObjectStreamNumber() != self || object->GetObjectNumber() <= 0)
        return nullptr;
    return object;
}

// The candidates that live in the stream, the first of each number, in list order.
struct LivingMembers {
    // Both containers hold borrowed pointers without a reference, so the collection must keep its
    // objects while they are in use.
    std::vector<IPdfObject*> inOrder;
    std::unordered_map<int32_t, IPdfObject*> byNumber;

    void Collect(IPdfPartCollection* objects, int32_t self)
    {
        if (!objects)
            return;
        const int32_t n = objects->GetCount();
        for (int32_t i = 0; i < n; ++i) {
            IPdfObject* object = LivingIn(objects->GetObjectAt(i), self);
            // emplace refuses a number already present, which keeps the list and the map in step:
            // a later duplicate enters neither.
            if (object && byNumber.emplace(object->GetObjectNumber(), object).second)
                inOrder.push_back(object);
        }
    }
};

// One member of a rebuilt stream: a listed object's value, or old member text.
struct RebuildPiece {
    int32_t number = 0;
    IPdfPartBase* value = nullptr;  // borrowed from a listed object; may be null (no value)
    std::string_view oldText;
    // A listed object without a value has an empty oldText too, so its length is 0 and it is
    // written as an empty text.
    size_t Length() const { return value ? value->GetTextLength() : oldText.size(); }
};

// The value of an old member's text, without the white space and comments around it.
std::string_view OldValueText(std::string_view member) noexcept
{
    // Kind 0 means the member holds no value, for example only a comment; the rebuilt stream then
    // gets an empty text for it.
    int kind = 0;
    const PdfByteRange range = PdfCutValue(member.data(), member.data() + member.size(), &kind);
    if (kind == 0)
        return {};
    return member.substr(range.begin, range.size());
}

}  // namespace

namespace {

// Expects first to lie inside data and count to be bounded already, as the caller checks. The
// vector may throw, so it has to run inside GuardedCall.
HRESULT ReadHeaderPairs(std::string_view data, INT64 count, INT64 first, std::vector<PdfObjectStreamMember>& members)
{
    members.reserve(static_cast<size_t>(count));
    const char* p = data.data();
    const char* headerEnd = data.data() + first;
    // The largest offset that still leaves a byte for the member: with 100 bytes of data and first
    // 20 it is 79, which puts begin at 99.
    const uint64_t mostOffset = data.size() - static_cast<uint64_t>(first) - 1;
    for (INT64 i = 0; i < count; ++i) {
        const auto number = Decimal(NextWord(p, headerEnd), std::numeric_limits<int32_t>::max());
        const auto offset = Decimal(NextWord(p, headerEnd), mostOffset);
        if (!number || *number == 0 || !offset)
            return E_FAIL;
        const size_t begin = static_cast<size_t>(first) + static_cast<size_t>(*offset);
        // Starts must rise strictly. That gives each member at least one byte and lets the next
        // start serve as its end; equal or descending offsets refuse the whole header.
        if (!members.empty() && begin <= members.back().begin)
            return E_FAIL;
        members.push_back({static_cast<int32_t>(*number), begin, data.size()});
    }
    // The last member keeps the end of the data set above. With first 8, offsets 0 and 10 and 30
    // bytes of data, the members are [8, 18) and [18, 30).
    for (size_t i = 0; i + 1 < members.size(); ++i)
        members[i].end = members[i + 1].begin;
    return S_OK;
}

}  // namespace

// Succeeds for the whole header or not at all. The same number may appear twice; callers decide
// which entry counts. As an example of the size bound, first 7 admits two pairs, since (7 + 1) / 4
// is 2 and "1 0 2 5" fills those 7 bytes.
HRESULT PdfReadObjectStreamHeader(std::string_view data, INT64 count, INT64 first,
                                  std::vector<PdfObjectStreamMember>& members) noexcept
{
    members.clear();
    if (count <= 0 || first <= 0 || static_cast<uint64_t>(first) >= data.size())
        return E_FAIL;
    // A pair takes at least four bytes ("1 0 "), the last one three: /N never decides how
    // much is allocated, the header's length does.
    if (static_cast<uint64_t>(count) > (static_cast<uint64_t>(first) + 1) / 4)
        return E_FAIL;
    const HRESULT result = GuardedCall(E_OUTOFMEMORY, [&] { return ReadHeaderPairs(data, count, first, members); });
    // Pairs read before the bad one are dropped, so a failure leaves no partial list.
    if (FAILED(result))
        members.clear();
    return result;
}

// data points into the buffer that owner holds, and the members are ranges within data, so views
// from TextOf need owner kept alive.
struct CPdfStreamObject::Layout {
    ComPtr<IMemoryData> owner;  // holds the decoded bytes
    std::string_view data;
    std::vector<PdfObjectStreamMember> members;
    bool damaged = false;

    std::string_view TextOf(const PdfObjectStreamMember& m) const noexcept
    {
        return data.substr(m.begin, m.end - m.begin);
    }
};

// Returns S_OK for intact data and S_FALSE when the data is damaged but its header could still be
// read; callers use SUCCEEDED or FAILED, so damaged data is still listed.
HRESULT CPdfStreamObject::ReadLayout(Layout& layout) noexcept
{
    IPdfDictionary* dictionary = GetStreamDictionary();
    if (!dictionary)
        return E_FAIL;
    const INT64 count = dictionary->GetInteger("N", 0, nullptr, GetDocument(), 0);
    const INT64 first = dictionary->GetInteger("First", 0, nullptr, GetDocument(), 0);
    if (count <= 0 || first <= 0)
        return E_FAIL;

    const char* raw = GetConstStreamPointer();
    const UINT rawSize = raw ? GetStreamLength() : 0;
    // This wrapper only refers to the raw bytes and does not keep them alive, which is why the
    // unfiltered case below needs another owner.
    ComPtr<IMemoryData> stored = NewMemoryDataByRef(const_cast<char*>(raw ? raw : ""), rawSize);
    if (!stored)
        return E_OUTOFMEMORY;
    PdfDocumentResolver resolver(GetDocument(), GetObjectNumber());
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    const HRESULT hr = PdfDecodeStream(stored.Get(), DictionaryText(dictionary), report, decoded, &resolver);
    if (FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : TRIMORA_E_UNKNOWN_FORMAT;
    // Members parsed from still-encoded bytes would be garbage.
    if (report.firstUndecoded >= 0)
        return TRIMORA_E_UNKNOWN_FORMAT;
    // Getting the same buffer back means nothing was decoded, so the bytes are still the object's
    // raw stream data.
    if (decoded.Get() == stored.Get()) {
        // No filter: the members share the object's own buffer when the data lies in it.
        IMemoryData* own = GetOwner();
        const char* ownBegin = own ? static_cast<const char*>(own->GetConstData()) : nullptr;
        // The whole raw range must lie inside the owner's buffer; otherwise holding that owner
        // would not keep these bytes alive, and they are copied instead.
        if (ownBegin && raw >= ownBegin && raw + rawSize <= ownBegin + own->GetSize()) {
            layout.owner = ComPtr<IMemoryData>(own);
        } else {
            NewMemoryData(layout.owner, raw, rawSize, rawSize);
            if (!layout.owner)
                return E_OUTOFMEMORY;
            // raw has to follow the copy, or the views would point at memory that layout.owner
            // does not hold.
            raw = static_cast<const char*>(layout.owner->GetConstData());
        }
        layout.data = std::string_view(raw ? raw : "", rawSize);
    } else {
        layout.owner = std::move(decoded);
        layout.data = std::string_view(static_cast<const char*>(layout.owner->GetConstData()), layout.owner->GetSize());
    }
    // Member lengths are handed on as int32.
    if (layout.data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return E_FAIL;
    if (const HRESULT header = PdfReadObjectStreamHeader(layout.data, count, first, layout.members); FAILED(header))
        return header;
    layout.damaged = report.truncated || report.checksumOnly;
    // Set only once the header has been read, so a failed read leaves the flag from an earlier
    // one.
    m_dataDamaged = layout.damaged;
    return layout.damaged ? S_FALSE : S_OK;
}

// With a null out the layout is still read and its result returned, which makes the call a check
// of the stream. Otherwise the collection is handed out only when every member was made; one
// failure gives up the whole list.
HRESULT CPdfStreamObject::GetObjects(IPdfPartCollection** out)
{
    if (out)
        *out = nullptr;
    Layout layout;
    const HRESULT hr = ReadLayout(layout);
    if (FAILED(hr) || !out)
        return hr;
    const int32_t self = GetObjectNumber();
    if (self < 0)
        return E_FAIL;  // members of an unnumbered stream could not name it
    ComPtr<IPdfPartCollection> collection = NewPdfPartCollection();
    if (!collection)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < layout.members.size(); ++i) {
        const PdfObjectStreamMember& m = layout.members[i];
        ComPtr<IPdfObject> member;
        const std::string_view text = layout.TextOf(m);
        // Each member is told its position in the header and takes its text by reference to
        // layout.owner, which outlives this Layout through the members.
        const HRESULT made = CreateContainedObject(member.Put(), GetDocument(), self, static_cast<int32_t>(i), m.number,
                                                   text.data(), static_cast<int32_t>(text.size()), layout.owner.Get());
        if (FAILED(made))
            return made;
        if (collection->Insert(member.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    *out = collection.Detach();
    // Passes on S_FALSE, so the caller learns that the members came from damaged data.
    return hr;
}

HRESULT CPdfStreamObject::GetMember(int32_t index, int32_t objectNumber, IPdfObject** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    Layout layout;
    const HRESULT hr = ReadLayout(layout);
    if (FAILED(hr))
        return hr;
    const int32_t self = GetObjectNumber();
    if (self < 0)
        return E_FAIL;
    size_t at = layout.members.size();
    // The index is a hint that has to agree with the number, unless the number is -1. If index 2
    // holds object 9 but 7 is asked for, the search below takes the first entry numbered 7. An
    // unusable index together with -1 finds nothing, because header numbers are positive.
    if (index >= 0 && static_cast<size_t>(index) < layout.members.size() &&
        (objectNumber == -1 || layout.members[static_cast<size_t>(index)].number == objectNumber)) {
        at = static_cast<size_t>(index);
    } else {
        for (size_t i = 0; i < layout.members.size() && at == layout.members.size(); ++i)
            if (layout.members[i].number == objectNumber)
                at = i;
    }
    if (at == layout.members.size())
        return TRIMORA_E_NOT_FOUND;
    const std::string_view text = layout.TextOf(layout.members[at]);
    const HRESULT made =
        CreateContainedObject(out, GetDocument(), self, static_cast<int32_t>(at), layout.members[at].number,
                              text.data(), static_cast<int32_t>(text.size()), layout.owner.Get());
    // A successful creation still reports S_FALSE when the stream data was damaged.
    return FAILED(made) ? made : hr;
}

// Returns the number of candidates that live in this stream, or -1 on failure; a null out only
// counts. Header order comes first, then the candidates' own order: a header listing 5 and 3 with
// candidates 3, 9 and 5 gives 5, 3, 9.
int32_t CPdfStreamObject::SelectObjects(IPdfPartCollection* candidates, IPdfPartCollection** out)
{
    return GuardedCall(-1, [&]() -> int32_t {
        ComPtr<IPdfPartCollection> selected;
        if (out) {
            *out = nullptr;
            selected = NewPdfPartCollection();
            if (!selected)
                return -1;
        }
        LivingMembers living;
        living.Collect(candidates, GetObjectNumber());
        std::vector<IPdfObject*> picked;
        std::unordered_set<int32_t> taken;
        Layout layout;
        // An unreadable stream is no failure here; the later loop then picks all the living
        // candidates.
        if (SUCCEEDED(ReadLayout(layout))) {
            for (const PdfObjectStreamMember& m : layout.members) {
                const auto found = living.byNumber.find(m.number);
                // taken keeps a number that the header lists twice from being picked twice, and
                // tells the next loop which ones are done.
                if (found != living.byNumber.end() && taken.insert(m.number).second)
                    picked.push_back(found->second);
            }
        }
        // Members the header does not list (or every member when it cannot be read), so that
        // a change to one of them is never passed over.
        for (IPdfObject* object : living.inOrder)
            if (taken.insert(object->GetObjectNumber()).second)
                picked.push_back(object);
        if (selected)
            for (IPdfObject* object : picked)
                if (selected->Insert(object, -1, 0, nullptr) < 0)
                    return -1;
        if (out)
            *out = selected.Detach();
        return static_cast<int32_t>(picked.size());
    });
}

// The count is what /N claims, not checked against the header; 0 without a dictionary.
INT64 CPdfStreamObject::GetObjectCount()
{
    IPdfDictionary* dictionary = GetStreamDictionary();
    return dictionary ? dictionary->GetInteger("N", 0, nullptr, GetDocument(), 0) : 0;
}

HRESULT CPdfStreamObject::BuildFrom(IPdfPartCollection* objects)
{
    // Every step of a rebuild can fail after the dictionary was touched: keep the text to put
    // back, so that a failure leaves the object as it was.
    ComPtr<IMemoryData> before;
    if (const HRESULT hr = GetTextData(before.Put()); FAILED(hr))
        return hr;
    // Flag and offset are read before the rebuild, since both are needed to restore the object
    // afterwards.
    const bool wasModified = IsModified();
    const INT64 offset = GetOffset();
    const HRESULT hr = RebuildFrom(objects);
    if (FAILED(hr)) {
        SetText(offset, static_cast<const char*>(before->GetConstData()), static_cast<int32_t>(before->GetSize()),
                before.Get(), true);
        // Comes after SetText so that the earlier flag stands whatever setting the text does to
        // it.
        SetModified(wasModified);
    }
    return hr;
}

HRESULT CPdfStreamObject::RebuildFrom(IPdfPartCollection* objects) noexcept
{
    return GuardedCall([&] {
        IPdfDictionary* dictionary = GetDictionary();
        if (!dictionary)
            return E_FAIL;
        std::vector<RebuildPiece> pieces;
        // Declared outside the branches because pieces hold views into its data until the copy
        // loop has run.
        Layout layout;
        // Both must be zero: a stream that claims members or has data goes through ReadLayout, and
        // fails if that cannot read it, rather than being overwritten as new.
        const bool fresh = GetObjectCount() == 0 && GetStreamLength() == 0;
        if (fresh) {
            // A new stream: the objects given, as they are listed.
            std::unordered_set<int32_t> numbers;
            const int32_t n = objects ? objects->GetCount() : 0;
            for (int32_t i = 0; i < n; ++i) {
                IPdfObject* object = objects->GetObjectAt(i);
                if (!object)
                    continue;
                const char* keyword = object->GetKeyword();
                // An object stream member needs a positive number and no stream data. The keyword
                // test also catches an object whose stream is empty, which the size alone would
                // miss. One unfit or repeated object refuses the whole list.
                if (object->GetObjectNumber() <= 0 || object->GetStreamSize() != 0 || (keyword && *keyword) ||
                    !numbers.insert(object->GetObjectNumber()).second)
                    return E_INVALIDARG;
                pieces.push_back({object->GetObjectNumber(), object->GetValuePart(), {}});
            }
            if (pieces.empty())
                return E_INVALIDARG;
        } else {
            if (const HRESULT hr = ReadLayout(layout); FAILED(hr))
                return hr;
            LivingMembers living;
            living.Collect(objects, GetObjectNumber());
            std::unordered_set<int32_t> taken;
            // Old members keep their order. A listed object of the same number replaces the old
            // text, and the rest are carried over, so leaving an object out of the list does not
            // remove it.
            for (const PdfObjectStreamMember& m : layout.members) {
                if (!taken.insert(m.number).second)
                    continue;  // a number listed twice: its first definition is the one read
                const auto found = living.byNumber.find(m.number);
                if (found != living.byNumber.end())
                    pieces.push_back({m.number, found->second->GetValuePart(), {}});
                else
                    pieces.push_back({m.number, nullptr, OldValueText(layout.TextOf(m))});
            }
            // Living objects that the old header did not name are appended after the old members.
            for (IPdfObject* object : living.inOrder)
                if (taken.insert(object->GetObjectNumber()).second)
                    pieces.push_back({object->GetObjectNumber(), object->GetValuePart(), {}});
        }

        // Header pairs, then each text followed by a blank that its offset span includes.
        std::string header;
        // Offsets count from the end of the header. Object 5 with "<<>>" and object 8 with "12"
        // give the header "5 0 8 5 ", a body of 5 + 3 bytes and a total of 16. The blank after
        // each text makes offsets rise even past an empty text, which ReadHeaderPairs requires.
        uint64_t body = 0;
        for (const RebuildPiece& piece : pieces) {
            header.append(std::to_string(piece.number)).append(" ").append(std::to_string(body)).append(" ");
            body += piece.Length() + 1;
        }
        const uint64_t total = header.size() + body;
        // The total is handed to SetStreamData as an int32, and ReadLayout refuses larger data as
        // well.
        if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return E_OUTOFMEMORY;
        ComPtr<IMemoryData> data;
        NewMemoryData(data, nullptr, 0, static_cast<UINT>(total));
        if (!data)
            return E_OUTOFMEMORY;
        char* cursor = static_cast<char*>(data->GetData());
        std::memcpy(cursor, header.data(), header.size());
        cursor += header.size();
        for (const RebuildPiece& piece : pieces) {
            const size_t length = piece.Length();
            if (piece.value) {
                UINT copied = 0;
                // The header offsets were computed from the announced lengths, so a copy of
                // another size would shift every member after it.
                if (FAILED(piece.value->CopyText(cursor, static_cast<UINT>(length), &copied)) || copied != length)
                    return E_FAIL;
            } else if (length) {
                std::memcpy(cursor, piece.oldText.data(), length);
            }
            cursor += length;
            *cursor++ = ' ';
        }

        // The data is stored under exactly the filter applied to it: Flate when the stream had
        // any /Filter (a chain of other filters would no longer describe it), none otherwise.
        if (dictionary->HasKey("Filter") == S_OK) {
            if (const HRESULT hr = dictionary->SetValueText("Filter", "/FlateDecode", -1, PDF_SEPARATOR_VALUE);
                FAILED(hr))
                return hr;
            // The old parameters belong to the filters just replaced and would be applied to the
            // new Flate data.
            dictionary->RemoveKey("DecodeParms", nullptr, -1, false);
        }
        if (const HRESULT hr = dictionary->SetInteger("N", static_cast<INT64>(pieces.size()), PDF_SEPARATOR_VALUE);
            FAILED(hr))
            return hr;
        // The header's last blank is counted, so /First names the first byte of the first member,
        // 8 in the example above.
        if (const HRESULT hr = dictionary->SetInteger("First", static_cast<INT64>(header.size()), PDF_SEPARATOR_VALUE);
            FAILED(hr))
            return hr;
        if (const HRESULT hr = SetStreamData(data->GetConstData(), static_cast<int32_t>(total), "stream"); FAILED(hr))
            return hr;
        // The flag described the data that was just replaced.
        m_dataDamaged = false;
        return S_OK;
    });
}

HRESULT NewPdfStreamObject(IPdfDocument* document, ComPtr<IPdfStreamObject>& out) noexcept
{
    // Attach takes over the new object's reference; a failed allocation leaves out empty.
    out.Attach(NewObject<CPdfStreamObject>(document));
    return out ? S_OK : E_OUTOFMEMORY;
}
