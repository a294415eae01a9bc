/*
 * Builds and parses the key=value text through which objects save and restore their fields. The
 * writer gathers lines in one string of 16-bit units, and Finish turns them into a wide or narrow
 * buffer. The reader keeps its own copy of the text, made by Open, and scans it from the start for
 * each key asked for. Held objects go through the same form recursively: the writer encodes their
 * finished text into one value, and the reader decodes that value for ReadNestedObject to pass on.
 * Open must come before the value getters, and Finish comes last.
 */
#include "engine/slimming/settings/text/key_value_text.h"

#include <cstring>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"
#include "engine/foundation/text_search.h"
#include "engine/slimming/settings/text/quoted_printable.h"
#include "platform/digit_value.h"
#include "platform/utf.h"
#include "trimora/com_ptr.h"

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";

// For ASCII only: where char is signed, a byte of 0x80 or more would widen to a unit such as
// 0xFFE9.
std::u16string WidenAscii(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// UTF-16 text as the form's units: itself, or its UTF-8 bytes one per unit.
bool ToFormUnits(TextForm form, std::u16string_view text, std::u16string& units)
{
    if (form == TextForm::Wide) {
        units.assign(text);
        return true;
    }
    std::string utf8;
    if (!plat::Utf16ToUtf8(text, utf8))
        return false;
    units.assign(utf8.size(), u'\0');
    // The cast to unsigned char stops sign extension: byte 0xC3 becomes unit 0x00C3, not 0xFFC3.
    for (size_t i = 0; i < utf8.size(); ++i)
        units[i] = static_cast<unsigned char>(utf8[i]);
    return true;
}

// The inverse of ToFormUnits. A narrow unit is cut back to its byte, and the result is false when
// those bytes do not convert from UTF-8.
bool FromFormUnits(TextForm form, std::u16string_view units, std::u16string& text)
{
    if (form == TextForm::Wide) {
        text.assign(units);
        return true;
    }
    std::string utf8(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        utf8[i] = static_cast<char>(units[i]);
    return plat::Utf8ToUtf16(utf8, text);
}

// "a=b" followed by CR LF becomes "a=3Db=0D=0A". Working on units after the UTF-8 conversion is
// sound because the bytes of a multi-byte character are all 0x80 or more and never equal one of
// these three.
void AppendEscapedText(std::u16string& out, std::u16string_view units)
{
    for (const char16_t c : units) {
        if (c == u'=')
            out.append(u"=3D");
        else if (c == u'\r')
            out.append(u"=0D");
        else if (c == u'\n')
            out.append(u"=0A");
        else
            out.push_back(c);
    }
}

// Only the last digit ignores case, so "=3d" and "=0a" are accepted too; the first digit of all
// three escapes is a number.
bool IsEscapeOf(std::u16string_view rest, char16_t high, char16_t low) noexcept
{
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; };
    return rest.size() >= 3 && rest[0] == u'=' && rest[1] == high && upper(rest[2]) == low;
}

// Undoes AppendEscapedText; any other "=" is kept, as texts without escapes hold it.
std::u16string UnescapeText(std::u16string_view value)
{
    std::u16string out;
    out.reserve(value.size());
    // One pass, with no second look at decoded output. The text "=0D" is written as "=3D0D"; here
    // "=3D" gives "=", then "0" and "D" are copied, and the original returns instead of a carriage
    // return.
    for (size_t i = 0; i < value.size(); ++i) {
        const std::u16string_view rest = value.substr(i);
        if (IsEscapeOf(rest, u'3', u'D')) {
            out.push_back(u'=');
            // Two here and one from the loop step over the three units of the escape.
            i += 2;
        } else if (IsEscapeOf(rest, u'0', u'D')) {
            out.push_back(u'\r');
            i += 2;
        } else if (IsEscapeOf(rest, u'0', u'A')) {
            out.push_back(u'\n');
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept
{
    // Equal sizes are checked first, so the comparison by a.size() stays inside both views.
    return a.size() == b.size() && EqualsNoCaseAsciiN(a.data(), b.data(), a.size());
}

// A text value ends at its first zero character, as its holder's C string would.
std::u16string_view UpToZero(std::u16string_view text) noexcept { return text.substr(0, text.find(u'\0')); }

bool IsLineEnd(char16_t c) noexcept { return c == u'\r' || c == u'\n'; }

// The text up to its first line that begins with "[": before the first LF "[", or failing
// that the first CR "[".
std::u16string_view CutAtBracketLine(std::u16string_view text) noexcept
{
    // A "[" at the very start of the text has no line break before it and does not cut. In "a",
    // CR, LF, "[b" the cut falls before the LF and leaves the CR, which Value takes as a line end.
    size_t cut = text.find(u"\n[");
    if (cut == std::u16string_view::npos)
        cut = text.find(u"\r[");
    return cut == std::u16string_view::npos ? text : text.substr(0, cut);
}

}  // namespace

// Works in unsigned arithmetic throughout, so overflow wraps instead of being undefined. "-12" in
// radix 10 gathers 12, and ~12 + 1 is the 64-bit pattern of -12. A lone "-" gives 0.
INT64 ParseInt64RadixW(std::u16string_view text, int radix) noexcept
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative)
        ++i;
    UINT64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        const int digit = plat::DigitValue(c);
        // Stops at the first character that is no digit in this radix: "1f" is 31 in radix 16 but
        // 1 in radix 10.
        if (digit < 0 || digit >= radix)
            break;
        value = value * static_cast<UINT64>(radix) + static_cast<UINT64>(digit);
    }
    return static_cast<INT64>(negative ? ~value + 1 : value);
}

// --- writing ---------------------------------------------------------------------------------

void KeyValueWriter::Line(std::string_view key, std::u16string_view value)
{
    // The value is appended as it stands. Callers must have escaped or encoded it, since a raw CR
    // or LF would start a new line for the reader.
    m_text.append(WidenAscii(m_prefix)).push_back(u'.');
    m_text.append(WidenAscii(key)).push_back(u'=');
    m_text.append(value).append(kLineEnd);
}

// Cuts at the zero, converts to the form's units, then escapes. A failed conversion returns before
// Line, so no partial line is left in the text.
HRESULT KeyValueWriter::Text(std::string_view key, std::u16string_view value)
{
    std::u16string units;
    if (!ToFormUnits(m_form, UpToZero(value), units))
        return E_INVALIDARG;
    std::u16string escaped;
    AppendEscapedText(escaped, units);
    Line(key, escaped);
    return S_OK;
}

void KeyValueWriter::Hex(std::string_view key, DWORD value)
{
    // Always eight digits, filled from the right with the lowest four bits first: 0x1A becomes
    // "0000001a".
    std::u16string digits(8, u'0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        digits[static_cast<size_t>(i)] = u"0123456789abcdef"[value & 0xF];
    Line(key, digits);
}

void KeyValueWriter::Decimal(std::string_view key, int32_t value) { Line(key, WidenAscii(std::to_string(value))); }

void KeyValueWriter::Size(std::string_view key, INT64 size)
{
    Line(key, WidenAscii(std::to_string(static_cast<UINT64>(size))));
}

void KeyValueWriter::Bool(std::string_view key, bool value) { Line(key, value ? u"1" : u"0"); }

void KeyValueWriter::Encoded(std::string_view key, std::u16string_view value) { Line(key, value); }

HRESULT KeyValueWriter::Held(std::string_view key, IUnknown* object, DWORD flags)
{
    std::u16string encoded;
    // An absent object gives S_FALSE, which is no failure, so the line is still written with an
    // empty value.
    const HRESULT hr = EncodeNestedObject(object, m_form, flags, encoded);
    if (FAILED(hr))
        return hr;
    Line(key, encoded);
    return S_OK;
}

HRESULT KeyValueWriter::HeldWhenPresent(std::string_view key, IUnknown* object, DWORD flags)
{
    return object ? Held(key, object, flags) : S_OK;
}

HRESULT KeyValueWriter::Finish(IMemoryData** out)
{
    // The last line already ends in CR LF, so one more makes the closing empty line. It goes into
    // m_text itself, so a second call would add another.
    m_text.append(kLineEnd);
    if (!out)
        return S_OK;
    ComPtr<IMemoryPartData> buffer;
    if (m_form == TextForm::Wide) {
        buffer = MemoryPartDataFromWide(m_text.data(), static_cast<UINT>(m_text.size()));
    } else {
        std::string bytes(m_text.size(), '\0');
        // Each narrow unit holds one byte value, so the cast loses nothing as long as callers of
        // Encoded keep to that as well.
        for (size_t i = 0; i < m_text.size(); ++i)
            bytes[i] = static_cast<char>(m_text[i]);
        buffer = MemoryPartDataFromAnsi(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    if (!buffer)
        return E_OUTOFMEMORY;
    *out = buffer.Detach();
    return S_OK;
}

// Asks the object for its own text in the same form and encodes that text, line breaks included,
// into a single value. An object that holds others repeats this inside its own writer, so each
// level of nesting is encoded once more.
HRESULT EncodeNestedObject(IUnknown* object, TextForm form, DWORD flags, std::u16string& encoded)
{
    encoded.clear();
    if (!object)
        return S_FALSE;
    ComPtr<ITrimoraSerializable> serializable;
    if (FAILED(object->QueryInterface(IID_ITrimoraSerializable, serializable.PutVoid())) || !serializable)
        return E_FAIL;
    ComPtr<IMemoryData> text;
    // The low 16 bits of the flags are cleared before the form's flag is added, so the form given
    // here decides, not form bits left in the caller's flags.
    const DWORD handed = HandedDownFlags(flags) | FormFlag(form);
    if (const HRESULT hr = serializable->Serialize(text.Put(), handed); FAILED(hr))
        return hr;
    // A success that returns no buffer counts as a failure, because the data is read just below.
    if (!text)
        return E_FAIL;
    const auto* bytes = static_cast<const unsigned char*>(text->GetConstData());
    const size_t size = text->GetSize();
    std::u16string units;
    if (form == TextForm::Wide) {
        // The size is in bytes, so it is halved for 16-bit units; an odd last byte is dropped.
        units.resize(size / 2);
        std::memcpy(units.data(), bytes, units.size() * 2);
    } else {
        units.assign(bytes, bytes + size);
    }
    AppendQuotedPrintable(encoded, units);
    return S_OK;
}

// --- reading ---------------------------------------------------------------------------------

HRESULT KeyValueReader::Open(TextForm form, const void* text, int32_t length, std::string_view prefix,
                             bool cutAtBracketLine)
{
    // The old text is cleared before the arguments are checked, so after a failed Open each key
    // reads as missing instead of giving values from the text before.
    m_form = form;
    m_prefix = prefix;
    m_text.clear();
    if (length < -1)
        return E_INVALIDARG;
    if (!text)
        return length == 0 ? S_OK : E_INVALIDARG;
    if (form == TextForm::Wide) {
        // Copied unit by unit: the caller's text need not be aligned.
        const auto* bytes = static_cast<const unsigned char*>(text);
        const auto unitAt = [bytes](size_t i) {
            char16_t unit;
            std::memcpy(&unit, bytes + 2 * i, 2);
            return unit;
        };
        // In the wide form length counts 16-bit units, not bytes. For -1 this first value is
        // meaningless, and the loop below replaces it with the count up to the zero.
        size_t count = static_cast<size_t>(length);
        if (length == -1)
            for (count = 0; unitAt(count) != u'\0'; ++count) {
            }
        m_text.resize(count);
        std::memcpy(m_text.data(), bytes, count * 2);
    } else {
        const auto* bytes = static_cast<const unsigned char*>(text);
        const size_t count = length == -1 ? std::strlen(static_cast<const char*>(text)) : static_cast<size_t>(length);
        m_text.assign(bytes, bytes + count);
    }
    if (cutAtBracketLine)
        m_text.resize(CutAtBracketLine(m_text).size());
    return S_OK;
}

// The view returned points into m_text, so it must not be used after the next Open or after the
// reader is gone.
std::optional<std::u16string_view> KeyValueReader::Value(std::string_view key) const
{
    std::u16string fullKey = WidenAscii(m_prefix);
    fullKey.push_back(u'.');
    fullKey.append(WidenAscii(key));
    const std::u16string_view text = m_text;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
            ++lineEnd;
        const std::u16string_view line = text.substr(lineStart, lineEnd - lineStart);
        // With the key "P.Key", the line "A=P.Key=5=6" fails on field "A", matches the second
        // field and returns "5=6". The <= lets an empty field at the end of the line be compared
        // too; the loop then ends because fieldStart passes the size.
        for (size_t fieldStart = 0; fieldStart <= line.size();) {
            const size_t fieldEnd = std::min(line.find(u'=', fieldStart), line.size());
            // A match in the last field has no "=" after it and gives an empty value, which
            // differs from the nullopt of a missing key.
            if (EqualsIgnoringAsciiCase(line.substr(fieldStart, fieldEnd - fieldStart), fullKey))
                return fieldEnd < line.size() ? line.substr(fieldEnd + 1) : std::u16string_view();
            fieldStart = fieldEnd + 1;
        }
        // Steps over one line-end character. A CR LF pair therefore yields an empty line between
        // the two, which cannot match because the full key has at least its dot.
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

HRESULT KeyValueReader::Text(std::string_view key, std::u16string& out) const
{
    out.clear();
    const std::optional<std::u16string_view> value = Value(key);
    if (!value)
        return S_OK;
    // Undoes the writer's steps in reverse: escapes first, then UTF-8. The escapes stand for
    // single units of the form, so they must be gone before the bytes are converted.
    return FromFormUnits(m_form, UpToZero(UnescapeText(*value)), out) ? S_OK : E_INVALIDARG;
}

DWORD KeyValueReader::Hex(std::string_view key) const
{
    // Parsed in 64 bits and cut to the low 32, so "ffffffff" gives 0xFFFFFFFF without passing
    // through a signed 32-bit value.
    return static_cast<DWORD>(ParseInt64RadixW(Value(key).value_or(u""), 16));
}

int32_t KeyValueReader::Decimal(std::string_view key) const
{
    // Cutting to 32 bits lets unsigned spellings in: "4294967295" and "-1" both read as -1.
    // Parameters rely on this pattern, as they store DWORD fields through Decimal.
    return static_cast<int32_t>(static_cast<DWORD>(ParseInt64RadixW(Value(key).value_or(u""), 10)));
}

bool KeyValueReader::Bool(std::string_view key) const
{
    const std::u16string_view value = Value(key).value_or(u"");
    // The length goes along because the view ends inside m_text, with no zero after it.
    return ParseBoolW(value.data(), static_cast<UINT>(value.size()));
}

bool KeyValueReader::FlagNumber(std::string_view key) const
{
    // Words have no leading digits and parse as 0, so "true" is false here although Bool accepts
    // it.
    return ParseInt64RadixW(Value(key).value_or(u""), 10) != 0;
}

std::u16string KeyValueReader::Held(std::string_view key) const
{
    const std::optional<std::u16string_view> value = Value(key);
    // The units stay in the reader's form, so they must go to ReadNestedObject with the same form.
    return value ? DecodeQuotedPrintableUnits(*value, m_form == TextForm::Wide) : std::u16string();
}

// The rule pair's reader takes E_FAIL as the sign to try a new object, so other failures should
// keep their own codes.
HRESULT ReadNestedObject(IUnknown* object, TextForm form, std::u16string_view units)
{
    ComPtr<ITrimoraSerializable> serializable;
    if (!object || FAILED(object->QueryInterface(IID_ITrimoraSerializable, serializable.PutVoid())) || !serializable)
        return E_FAIL;
    // Deserialize takes a signed 32-bit length, so a longer text is refused before the cast could
    // turn it negative.
    if (units.size() > INT32_MAX)
        return E_INVALIDARG;
    const auto length = static_cast<int32_t>(units.size());
    if (form == TextForm::Wide)
        return serializable->Deserialize(units.data(), length, TextSerializeWide);
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<char>(units[i]);
    return serializable->Deserialize(bytes.data(), length, TextSerializeNarrow);
}
