/*
 * Reads numbers, strings and raw bytes out of the source text of a PDF value, and keeps dictionary
 * entries as key and value pairs. The value getters parse the text anew on each call: ValueText
 * trims it, then numbers go through ReadNumber and strings in parentheses through LiteralBody and
 * the string decoder. The getters that hand out a buffer clear the out pointer first and return 0
 * for an empty text and -1 on failure. The entry collection is searched from front to back.
 */
#include "engine/pdf/pdf_value.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/text_numbers.h"
#include "engine/pdf/pdf_util.h"
#include "platform/digit_value.h"

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The body of a literal string value: after "(" up to its balancing ")", or to the end when
// the string is not closed.
struct Body {
    const char* begin;
    const char* end;
};

Body LiteralBody(std::string_view text) noexcept
{
    // The text must begin with "(", which is stepped over without a check; callers test the first
    // character.
    const char* begin = text.data() + 1;
    const char* end = text.data() + text.size();
    bool closed = false;
    const char* after = PdfLiteralStringEnd(begin, end, &closed);
    // For "(ab)" the scan stops just after the ")" at offset 4, so the body ends at 3. For the
    // unclosed "(ab" it ends at the text's end, also 3.
    return {begin, closed ? after - 1 : end};
}

// A number read as ParseDouble reads it; true when a digit or a sign was read.
bool ReadNumber(std::string_view text, double* value) noexcept
{
    if (text.empty())
        return false;
    UINT consumed = 0;
    const double v = ParseDouble(text.data(), static_cast<UINT>(text.size()), &consumed, 0.0);
    const std::string_view read = text.substr(0, consumed);
    // Consumed characters alone do not prove a number: a lone "." has neither digit nor sign and
    // is refused. On false, *value stays untouched.
    const bool any = std::any_of(read.begin(), read.end(), [](char c) { return IsDigit(c) || c == '-' || c == '+'; });
    if (any)
        *value = v;
    return any;
}

// UTF-16 units of narrow text: UTF-8 when it is valid, else each byte one unit.
ComPtr<IMemoryPartData> WidenText(const char* text, UINT length) noexcept
{
    ComPtr<IMemoryPartData> wide;
    if (CPdfUtil::PdfAnsiToWide(wide, text, length))
        return wide;
    wide = MemoryPartDataFromWideText(nullptr, length, 1);
    if (!wide)
        return nullptr;
    char16_t* units = static_cast<char16_t*>(wide->GetData());
    // The cast to unsigned char keeps high bytes from being sign-extended: 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    for (UINT i = 0; i < length; ++i)
        units[i] = static_cast<unsigned char>(text[i]);
    return wide;
}

// Passes the buffer's reference to the caller. With a null out the buffer is released on return
// and the result still comes back, so a caller can ask for the size alone.
int32_t HandOutPart(ComPtr<IMemoryPartData> data, IMemoryData** out, int32_t result) noexcept
{
    if (out)
        *out = data.Detach();
    return result;
}

}  // namespace

// Judges by the start of the text only and does not check what follows: "12 0 R" counts as an
// integer here. PdfIsReferenceText is the test for references.
int32_t PdfValueKindOf(std::string_view text) noexcept
{
    const char* p = CPdfUtil::PdfSkipSpace(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    if (!p || p == end)
        return PDF_VALUE_EMPTY;
    switch (*p) {
    case '(':
        // The bytes FE FF after the parenthesis mark a UTF-16 string; the length test comes first
        // so that both can be read.
        return end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xFE && static_cast<unsigned char>(p[2]) == 0xFF
                   ? PDF_VALUE_STRINGW
                   : PDF_VALUE_STRING;
    case '<': return end - p >= 3 && p[1] == '<' ? PDF_VALUE_DICTIONARY : PDF_VALUE_HEXSTRING;
    case '[': return PDF_VALUE_ARRAY;
    default: break;
    }
    // PDF numbers: an optional sign, digits, at most one ".", at least one digit.
    if (*p == '-' || *p == '+')
        ++p;
    const char* digits = p;
    while (p < end && IsDigit(*p))
        ++p;
    // Digits on both sides of the point are added up: "5." and "-.5" are reals with one digit
    // each, while "." and "+" have none and give PDF_VALUE_OTHER.
    size_t count = static_cast<size_t>(p - digits);
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && IsDigit(*p))
            ++p;
        count += static_cast<size_t>(p - fraction);
        return count ? PDF_VALUE_REAL : PDF_VALUE_OTHER;
    }
    return count ? PDF_VALUE_INTEGER : PDF_VALUE_OTHER;
}

bool PdfIsReferenceText(std::string_view text) noexcept
{
    if (text.empty())
        return false;
    UINT consumed = 0;
    if (CPdfUtil::PdfParseReference(text.data(), static_cast<UINT>(text.size()), nullptr, &consumed) < 0)
        return false;
    const char* end = text.data() + text.size();
    // Only white space may follow the reference: "12 0 R " passes, "12 0 R 5" does not.
    return CPdfUtil::PdfSkipSpace(text.data() + consumed, end) == end;
}

std::string_view CPdfValue::ValueText() const noexcept
{
    const std::string_view text = TextView();
    if (text.empty())
        return text;
    const char* end = text.data() + text.size();
    const char* begin = CPdfUtil::PdfSkipSpace(text.data(), end);
    end = CPdfUtil::PdfTrimEnd(begin, end);
    // The view borrows the part's text, so it must not be used after that text is replaced.
    return {begin, static_cast<size_t>(end - begin)};
}

int32_t CPdfValue::GetInteger(int32_t defaultValue, bool* usedDefault)
{
    // Keeps the low 32 bits instead of clamping: 3000000000 comes back as -1294967296. A negative
    // default survives the trip through 64 bits unchanged.
    return static_cast<int32_t>(static_cast<uint32_t>(GetInteger64(defaultValue, usedDefault)));
}

INT64 PdfReadInteger64(std::string_view text, INT64 defaultValue, bool* usedDefault) noexcept
{
    if (usedDefault)
        *usedDefault = true;
    double value = 0;
    // Truncation outside the 64-bit range would be undefined: such a text reads as no number.
    if (!ReadNumber(text, &value) || !(value > -0x1p63 && value < 0x1p63))
        return defaultValue;
    if (usedDefault)
        *usedDefault = false;
    // The fraction is cut towards zero: "12.9" gives 12 and "-12.9" gives -12.
    return static_cast<INT64>(value);
}

INT64 CPdfValue::GetInteger64(INT64 defaultValue, bool* usedDefault)
{
    return PdfReadInteger64(ValueText(), defaultValue, usedDefault);
}

double CPdfValue::GetReal(double defaultValue, bool* usedDefault)
{
    if (usedDefault)
        *usedDefault = true;
    double value = 0;
    // Unlike the integer readers, this needs no range test, since the double is returned without
    // conversion.
    if (!ReadNumber(ValueText(), &value))
        return defaultValue;
    if (usedDefault)
        *usedDefault = false;
    return value;
}

int32_t CPdfValue::CopyValueTextA(char* buffer, UINT size, int32_t, int32_t)
{
    const std::string_view text = ValueText();
    if (text.empty())
        return 0;
    if (text.front() == '(') {
        const Body body = LiteralBody(text);
        return static_cast<int32_t>(CPdfUtil::PdfCopyStringA(body.begin, body.end, buffer, size));
    }
    // The copy is cut to fit but the full length is returned, without the NUL. For "12345" and a
    // size of 4, the buffer gets "123" and a NUL, and the result is 5. A null buffer or size 0
    // only asks for the length.
    if (buffer && size) {
        const size_t n = std::min<size_t>(size - 1, text.size());
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int32_t>(text.size());
}

int32_t CPdfValue::CopyValueTextW(char16_t* buffer, UINT size, int32_t, int32_t)
{
    const std::string_view text = ValueText();
    if (text.empty())
        return 0;
    if (text.front() == '(') {
        const Body body = LiteralBody(text);
        return static_cast<int32_t>(CPdfUtil::PdfCopyStringW(body.begin, body.end, buffer, size));
    }
    if (buffer && size) {
        const size_t n = std::min<size_t>(size - 1, text.size());
        // Each byte becomes one UTF-16 unit with no UTF-8 decoding, unlike in GetStringW. The size
        // counts units, not bytes.
        for (size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        buffer[n] = 0;
    }
    return static_cast<int32_t>(text.size());
}

int32_t CPdfValue::GetString(IMemoryData** out, int32_t, int32_t)
{
    if (out)
        *out = nullptr;
    const std::string_view text = ValueText();
    if (text.empty())
        return 0;
    // Anything but a literal string is copied as written, so a hex string keeps its angle brackets
    // and digits.
    if (text.front() != '(') {
        ComPtr<IMemoryPartData> copy = MemoryPartDataFromAnsi(text.data(), static_cast<UINT>(text.size()));
        return copy ? HandOutPart(std::move(copy), out, static_cast<int32_t>(text.size())) : -1;
    }
    const Body body = LiteralBody(text);
    ComPtr<IMemoryPartData> decoded;
    bool twoByte = false;
    if (!CPdfUtil::PdfDecodeString(decoded, body.begin, body.end, &twoByte))
        return -1;
    if (twoByte) {
        ComPtr<IMemoryPartData> narrow;
        // The decoded size is in bytes and the conversion takes UTF-16 units: 6 bytes are 3 units.
        if (!CPdfUtil::PdfWideToAnsi(narrow, static_cast<const char16_t*>(decoded->GetConstData()),
                                     decoded->GetSize() / 2))
            return -1;
        decoded = std::move(narrow);
    }
    // Read before the move: inside the call, the order in which the arguments are evaluated is not
    // fixed.
    const int32_t size = static_cast<int32_t>(decoded->GetSize());
    return HandOutPart(std::move(decoded), out, size);
}

int32_t CPdfValue::GetStringW(IMemoryData** out, int32_t, int32_t)
{
    if (out)
        *out = nullptr;
    const std::string_view text = ValueText();
    if (text.empty())
        return 0;
    ComPtr<IMemoryPartData> wide;
    if (text.front() != '(') {
        wide = WidenText(text.data(), static_cast<UINT>(text.size()));
    } else {
        const Body body = LiteralBody(text);
        ComPtr<IMemoryPartData> decoded;
        bool twoByte = false;
        if (!CPdfUtil::PdfDecodeString(decoded, body.begin, body.end, &twoByte))
            return -1;
        // A two-byte string is already UTF-16 after decoding and is used directly; other text
        // still has to be widened.
        wide = twoByte ? std::move(decoded)
                       : WidenText(static_cast<const char*>(decoded->GetConstData()), decoded->GetSize());
    }
    if (!wide)
        return -1;
    // The result counts UTF-16 units, and is taken before the buffer is moved away.
    const int32_t units = static_cast<int32_t>(wide->GetSize() / 2);
    return HandOutPart(std::move(wide), out, units);
}

int32_t CPdfValue::GetStringBytes(IMemoryData** out)
{
    if (out)
        *out = nullptr;
    const std::string_view text = ValueText();
    if (text.empty())
        return 0;
    const bool literal = text.front() == '(';
    // Accepts literal and hex strings only; "<<" opens a dictionary. The size test lets a lone "<"
    // through as a hex string without digits.
    if (!literal && (text.front() != '<' || (text.size() > 1 && text[1] == '<')))
        return -1;

    const char* p = text.data() + 1;
    const char* end = text.data() + text.size();
    const UINT bodyLength = static_cast<UINT>(end - p);
    ComPtr<IMemoryPartData> bytes;
    BYTE* data = nullptr;
    if (out) {
        // An upper bound, as the exact count is known only after decoding. A literal step yields
        // at most one byte for at least one character, and hex needs two digits a byte, rounded
        // up: "<ABC>" has 4 characters after the "<", so 2 bytes.
        bytes = MemoryPartDataFromAnsiText(nullptr, literal ? bodyLength : (bodyLength + 1) / 2);
        if (!bytes)
            return -1;
        data = static_cast<BYTE*>(bytes->GetData());
    }
    UINT count = 0;
    if (literal) {
        // The raw decoded bytes: a UTF-16 marker is data here like any other byte.
        const Body body = LiteralBody(text);
        for (const char* q = body.begin; q < body.end;) {
            int produced = 0, consumed = 0;
            const int value = CPdfUtil::PdfDecodeStringChar(q, body.end, &produced, &consumed, false);
            // A step that consumes nothing would repeat forever.
            if (consumed <= 0)
                break;
            // A step may consume input without producing a byte; the position still moves on.
            if (produced == 1) {
                if (data)
                    data[count] = static_cast<BYTE>(value);
                ++count;
            }
            q += consumed;
        }
    } else {
        // Only 0-9, a-f and A-F are digits; everything else is skipped, ">" ends the string.
        bool high = true;
        for (; p < end && *p != '>'; ++p) {
            const int digit = plat::HexDigitValue(static_cast<unsigned char>(*p));
            if (digit < 0)
                continue;
            // The first digit of a pair fills the high half and counts the byte, the second
            // completes it at count - 1. An odd last digit thus gets a low half of 0: "<ABC>"
            // gives AB C0.
            if (high) {
                if (data)
                    data[count] = static_cast<BYTE>(digit << 4);
                ++count;
            } else if (data) {
                data[count - 1] = static_cast<BYTE>(data[count - 1] | digit);
            }
            high = !high;
        }
    }
    if (bytes) {
        // The size is cut to the bytes produced, and the NUL after them is not counted. When the
        // count reaches the requested length, as for an unclosed "<ABCD", the NUL lies just past
        // it, so the buffer needs room for one more byte.
        static_cast<BYTE*>(bytes->GetData())[count] = 0;
        bytes->SetSize(count);
    }
    return HandOutPart(std::move(bytes), out, static_cast<int32_t>(count));
}

int32_t CPdfValue::GetValueKind() { return PdfValueKindOf(TextView()); }

// The tail must hold key.size() + 1 bytes. The key pointer refers into the object's own allocation
// and lives as long as the entry does.
CPdfKeyValue::CPdfKeyValue(BYTE* tail, std::string_view key, IPdfPartBase* value) noexcept
    : m_key(reinterpret_cast<const char*>(tail)), m_value(value)
{
    // An empty view may carry a null pointer, which memcpy must not get even for 0 bytes.
    if (!key.empty())
        std::memcpy(tail, key.data(), key.size());
    tail[key.size()] = 0;
}

ComPtr<IPdfKeyValue> NewPdfKeyValue(std::string_view key, IPdfPartBase* value) noexcept
{
    return ComPtr<IPdfKeyValue>::Adopt(NewObjectWithTail<CPdfKeyValue>(key.size() + 1, key, value));
}

// The comparison is exact and case-sensitive, and the first of several equal keys wins. The entry
// is returned without an added reference.
IPdfKeyValue* CPdfKeyValueCollection::FindByKey(const char* key)
{
    if (!key)
        return nullptr;
    for (IPdfKeyValue* item : m_items)
        if (item && std::strcmp(item->GetKey(), key) == 0)
            return item;
    return nullptr;
}

// Compares pointers, not contents; a null value finds the first entry that has no value.
IPdfKeyValue* CPdfKeyValueCollection::FindByValue(IPdfPartBase* value)
{
    for (IPdfKeyValue* item : m_items)
        if (item && item->GetValue() == value)
            return item;
    return nullptr;
}

ComPtr<IPdfKeyValueCollection> NewPdfKeyValueCollection() noexcept
{
    return ComPtr<IPdfKeyValueCollection>::Adopt(NewObject<CPdfKeyValueCollection>());
}
