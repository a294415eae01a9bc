/*
 * Cuts one value out of a longer text and wraps it in a dictionary, array or value part that
 * points into the same buffer. NewPart does the shared work: it finds the extent, reports kind and
 * next, then passes the range to MakePart, which picks the class. NewPdfValueOver goes straight to
 * MakePart because its caller already knows both ends. Parts made under a parent share its owner,
 * so the buffer outlives the parent if need be.
 */
#include "engine/pdf/pdf_part_factory.h"

#include "engine/pdf/pdf_array.h"
#include "engine/pdf/pdf_dictionary.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_value.h"

namespace {

// An empty range (text == end) passes. Refusing reversed ones also keeps the length from being -1,
// which SetTextRange would take as a request for strlen.
bool ValidRange(const char* text, const char* end) noexcept { return text && end && text <= end; }

template <class T>
HRESULT MakeOver(const char* text, const char* textEnd, IMemoryData* owner, INT64 offset, IPdfPartBase** out) noexcept
{
    auto part = ComPtr<T>::Adopt(NewObject<T>());
    if (!part)
        return E_OUTOFMEMORY;
    // By reference: the part stores the pointer and the owner, not a copy. With a null owner
    // nothing here keeps the bytes alive, so the caller must.
    const HRESULT hr = part->SetText(offset, text, static_cast<int32_t>(textEnd - text), owner, true);
    if (FAILED(hr))
        return hr;
    *out = static_cast<IPdfPartBase*>(part.Detach());
    return S_OK;
}

HRESULT MakePart(int kind, const char* text, const char* textEnd, IMemoryData* owner, INT64 offset,
                 IPdfPartBase** out) noexcept
{
    // Checked before the class is chosen, because MakeOver narrows the length to int32_t.
    if (textEnd - text > INT32_MAX)
        return E_INVALIDARG;
    switch (kind) {
    case kPdfValueDictionary: return MakeOver<CPdfDictionary>(text, textEnd, owner, offset, out);
    case kPdfValueArray: return MakeOver<CPdfArray>(text, textEnd, owner, offset, out);
    default: return MakeOver<CPdfValue>(text, textEnd, owner, offset, out);
    }
}

INT64 OffsetInParent(IPdfPartBase* parent, const char* text) noexcept
{
    // With a parent at offset 1000, text 12 bytes into it gives 1012. Text outside the parent's
    // current bytes gives 0; the position just behind its last byte still counts as inside.
    const char* start = parent->GetConstText();
    if (!start || text < start || text > start + parent->GetDataLength())
        return 0;
    return parent->GetOffset() + (text - start);
}

// The tokens of one line: textEnd after the last token before a line end, next after that
// line end. Leading white space and line ends are skipped first.
const char* LineValueEnd(const char* text, const char* end, const char** textEnd) noexcept
{
    const char* q = CPdfUtil::PdfSkipSpace(text, end);
    // last moves only past tokens that are not comments, so "12 0 R \n/Next" gives a textEnd right
    // after "R" and returns the position of "/Next".
    const char* last = q;
    while (q < end) {
        if (IsPdfWhiteSpace(static_cast<unsigned char>(*q))) {
            if (IsPdfLineEndByte(static_cast<unsigned char>(*q))) {
                *textEnd = last;
                return q + CPdfUtil::PdfLineEndLength(q, end);
            }
            ++q;
            continue;
        }
        const PdfToken token = PdfNextToken(q, end);
        if (token.kind == PdfTokenKind::End)
            break;
        if (token.kind != PdfTokenKind::Comment)
            last = token.end;
        q = token.end;
    }
    *textEnd = last;
    return end;
}

// For "12 0 R /B 3\n", Line takes everything up to "3", while Run stops before "/B" and takes "12
// 0 R".
enum class BareRule { Line, Run };

HRESULT NewPart(const char* text, const char* end, IMemoryData* owner, INT64 offset, BareRule rule, IPdfPartBase** out,
                int32_t* kind, const char** next) noexcept
{
    if (out)
        *out = nullptr;
    if (kind)
        *kind = kPdfItemValue;
    if (next)
        *next = text;
    if (!ValidRange(text, end))
        return E_INVALIDARG;

    int extentKind = kPdfValueBare;
    const char* extentEnd = CPdfUtil::PdfFindValueEnd(text, end, &extentKind);
    const char* textEnd = extentEnd;
    const char* after = extentEnd;
    // The end found by PdfFindValueEnd is used only for delimited values; a bare one is measured
    // again by its rule.
    if (extentKind == kPdfValueBare) {
        if (rule == BareRule::Line) {
            after = LineValueEnd(text, end, &textEnd);
        } else {
            const char* q = CPdfUtil::PdfSkipSpaceAndComments(text, end);
            // The run would stop at once on a name's own slash. Stepping over it makes "/Type
            // /Page" end after "Type", with next at the second slash. The part's text still starts
            // at text, so it keeps the slash.
            if (q < end && *q == '/')
                ++q;
            after = PdfBareRunEnd(q, end, &textEnd);
        }
    }
    if (kind)
        *kind = extentKind == kPdfValueBare ? kPdfItemValue : extentKind;
    // Set before the part is made, so next has moved on even when MakePart fails; callers must
    // check the result before they walk further.
    if (next)
        *next = after;
    if (!out)
        return S_OK;
    return MakePart(extentKind, text, textEnd, owner, offset, out);
}

}  // namespace

const char* PdfBareRunEnd(const char* p, const char* end, const char** textEnd) noexcept
{
    // The run's limit is found first and then bounds the tokenizer, so no token crosses the
    // delimiter. A run without tokens gives textEnd == p.
    const char* run = CPdfUtil::PdfSkipText(p, end);
    const char* last = p;
    for (const char* q = p; q < run;) {
        const PdfToken token = PdfNextToken(q, run);
        if (token.kind == PdfTokenKind::End)
            break;
        if (token.kind != PdfTokenKind::Comment)
            last = token.end;
        q = token.end;
    }
    if (textEnd)
        *textEnd = last;
    return run;
}

HRESULT NewPdfPart(const char* text, const char* end, IMemoryData* owner, INT64 offset, IPdfPartBase** out,
                   const char** next) noexcept
{
    return NewPart(text, end, owner, offset, BareRule::Line, out, nullptr, next);
}

HRESULT NewPdfSubPart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out,
                      const char** next) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    return NewPart(text, end, parent->GetOwner(), OffsetInParent(parent, text), BareRule::Line, out, nullptr, next);
}

HRESULT NewPdfItemPart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out, int32_t* kind,
                       const char** next) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    return NewPart(text, end, parent->GetOwner(), OffsetInParent(parent, text), BareRule::Run, out, kind, next);
}

HRESULT NewPdfValuePart(const char* text, IPdfPartBase* parent, const char* end, IPdfPartBase** out,
                        const char** next) noexcept
{
    return NewPdfItemPart(text, parent, end, out, nullptr, next);
}

// No extent is searched, so the result is a CPdfValue even if the text begins with "<<" or "[".
HRESULT NewPdfValueOver(const char* text, const char* textEnd, IPdfPartBase* parent, IPdfPartBase** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!ValidRange(text, textEnd))
        return E_INVALIDARG;
    IMemoryData* owner = parent ? parent->GetOwner() : nullptr;
    const INT64 offset = parent ? OffsetInParent(parent, text) : 0;
    return MakePart(kPdfValueBare, text, textEnd, owner, offset, out);
}
