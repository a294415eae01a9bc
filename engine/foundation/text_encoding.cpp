/*
 * Converts text between UTF-8, wide text and code page 932, mostly through iconv. The
 * block-returning conversions open a descriptor in ConvertOnce and run IconvConvertData, which
 * collects the bytes in a ConversionOutput that grows on demand. The code page 932 pair cuts its
 * text into runs around a few characters iconv lacks and sends each run through that same routine.
 * WideTextToAnsiData and AnsiTextToWideData first try a direct conversion and substitute malformed
 * input only when that fails. Failure is reported as a null block or false.
 */
#include "engine/foundation/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "engine/foundation/guarded_call.h"
#include "platform/utf.h"

void IconvHandle::Close() noexcept
{
    // The member is set to None before the old descriptor is closed, so a second Close does
    // nothing.
    if (m_descriptor != None())
        iconv_close(std::exchange(m_descriptor, None()));
}

// A failed iconv_open still yields a handle, so callers test it before use.
IconvHandle OpenIconv(const char* to, const char* from) noexcept { return IconvHandle(iconv_open(to, from)); }

void CloseIconvHandle(IconvHandle& handle) noexcept { handle.Close(); }

namespace {

// Block sizes are passed as UINT, so room and zero tail together must stay within 32 bits.
constexpr size_t kMaxCapacity = std::numeric_limits<UINT>::max();
constexpr size_t kFlushGrowth = 100;
constexpr size_t kConversionFailed = static_cast<size_t>(-1);

char* BlockOf(const ComPtr<IMemoryPartData>& data) { return static_cast<char*>(data->GetBuffer()); }

// The output block of IconvConvertData: `room` bytes for the conversion, then the zero tail.
class ConversionOutput {
public:
    bool Start(size_t room, UINT zeroTail) noexcept
    {
        // Must be set before Resize, which subtracts the tail from the largest allowed room.
        m_zeroTail = zeroTail;
        return Resize(room);
    }

    // Grows the room to newRoom (clamped to what 32 bits hold), keeping the bytes produced.
    bool Grow(size_t newRoom) noexcept { return Resize(std::min(newRoom, kMaxCapacity - m_zeroTail)); }

    // Runs one iconv call into the free room; the bytes it writes count as produced.
    size_t Convert(iconv_t cd, char** in, size_t* inLeft) noexcept
    {
        // The write position is worked out anew for each call, because Grow replaces the block and
        // would leave a stored pointer dangling.
        char* at = BlockOf(m_data) + m_produced;
        size_t outLeft = m_room - m_produced;
        const size_t result = iconv(cd, in, inLeft, &at, &outLeft);
        // The count is updated even when iconv fails. After E2BIG the bytes already written are
        // therefore kept and the next call continues behind them.
        m_produced = static_cast<size_t>(at - BlockOf(m_data));
        return result;
    }

    size_t Room() const noexcept { return m_room; }

    ComPtr<IMemoryPartData> Finish() noexcept
    {
        // The tail goes right after the produced bytes, not at the end of the room, and fits even
        // when the room is full. The reported size leaves it out: two ASCII letters as UTF-16 give
        // size 4 with the terminator beyond it. The block is moved out, so nothing may be
        // converted afterwards.
        std::memset(BlockOf(m_data) + m_produced, 0, m_zeroTail);
        m_data->SetSize(static_cast<UINT>(m_produced));
        return std::move(m_data);
    }

private:
    bool Resize(size_t room) noexcept
    {
        // A request that does not enlarge an existing block is refused. This ends the retry loop
        // once Grow is clamped at the maximum, or when doubling a room of 0 gives 0 again.
        if (room > kMaxCapacity - m_zeroTail || (m_data && room <= m_room))
            return false;
        const void* kept = m_data ? m_data->GetConstBuffer() : nullptr;
        // The new block is filled from the old one, so m_data must stay alive until the copy is
        // made. If allocation fails, the old block and its room are unchanged.
        ComPtr<IMemoryPartData> next =
            NewMemoryPartData(static_cast<UINT>(room), kept, static_cast<UINT>(m_produced), m_zeroTail, true);
        if (!next)
            return false;
        m_data = std::move(next);
        m_room = room;
        return true;
    }

    ComPtr<IMemoryPartData> m_data;
    size_t m_room = 0;
    size_t m_produced = 0;
    UINT m_zeroTail = 0;
};

// Opens a descriptor for this call only and converts the input through it.
ComPtr<IMemoryPartData> ConvertOnce(const char* to, const char* from, const void* input, size_t length,
                                    UINT zeroTail) noexcept
{
    // kWholeText is a marker, not a length, and larger values would be cut by the cast to UINT.
    if (length >= kWholeText)
        return nullptr;
    IconvHandle cd = OpenIconv(to, from);
    if (!cd)
        return nullptr;
    return IconvConvertData(cd.Get(), input, static_cast<UINT>(length), zeroTail);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 with '?' for each unpaired surrogate.
std::string Utf8WithQuestionMarks(std::u16string_view text)
{
    std::string out, piece;
    size_t start = 0;
    // Appends the pending range from start up to end. The scan below calls it only at an unpaired
    // surrogate and at the end of the text.
    const auto takeValid = [&](size_t end) {
        plat::Utf16ToUtf8(text.substr(start, end - start), piece);  // surrogate-free: cannot fail
        out += piece;
    };
    for (size_t i = 0; i < text.size();) {
        // A proper pair is stepped over as a whole, so its low half is never judged alone. A high
        // surrogate in last place fails the bounds test and counts as unpaired.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            i += 2;
            continue;
        }
        if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
            // The valid text before the surrogate must go out before its '?'. For "a", 0xD800, "b"
            // the result is "a?b".
            takeValid(i);
            out.push_back('?');
            start = ++i;
            continue;
        }
        ++i;
    }
    takeValid(text.size());
    return out;
}

// The length a UTF-8 sequence starting with this byte would have; 1 for a byte that starts none.
size_t Utf8SequenceLength(unsigned char lead)
{
    // 0xC0, 0xC1 and bytes above 0xF4 start no well-formed sequence and fall through to 1. The
    // length is only what the lead byte announces; the caller still has the whole sequence
    // checked.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Wide text with U+FFFD for each byte that is not part of a well-formed UTF-8 sequence.
std::u16string WidenReplacingInvalid(std::string_view text)
{
    std::u16string out, piece;
    // UTF-16 never needs more units than UTF-8 needs bytes, so this reserve is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
        // The length test comes first because substr would silently shorten a sequence cut off at
        // the end. On failure only one byte is consumed, so a valid character behind it survives:
        // E2 82 41 gives two U+FFFD and then "A".
        if (length <= text.size() - i && plat::Utf8ToUtf16(text.substr(i, length), piece)) {
            out += piece;
            i += length;
            continue;
        }
        out.push_back(u'\xFFFD');
        ++i;
    }
    return out;
}

// Code page 932 single bytes that iconv lacks, with the characters Windows gives them.
struct SingleByteExtra {
    unsigned char byte;
    char16_t unit;
};
// The table is searched in both directions, so each byte and each unit may appear only once. None
// of the bytes may be a lead byte, or Cp932ToWide would step over it as half of a pair.
constexpr SingleByteExtra kCp932Extras[] = {
    {0x80, u'\u0080'}, {0xA0, u'\uF8F0'}, {0xFD, u'\uF8F1'}, {0xFE, u'\uF8F2'}, {0xFF, u'\uF8F3'},
};

const SingleByteExtra* ExtraForByte(unsigned char byte)
{
    for (const SingleByteExtra& extra : kCp932Extras)
        if (extra.byte == byte)
            return &extra;
    return nullptr;
}

const SingleByteExtra* ExtraForUnit(char16_t unit)
{
    for (const SingleByteExtra& extra : kCp932Extras)
        if (extra.unit == unit)
            return &extra;
    return nullptr;
}

bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Converts one run through the descriptor and appends the result to out.
template <class Out, class In>
bool AppendConverted(iconv_t cd, std::basic_string_view<In> run, Out& out)
{
    // An empty run is normal, for example when the text starts with an extra byte. It must not
    // reach IconvConvertData, which rejects the null pointer an empty view may hold.
    if (run.empty())
        return true;
    const size_t bytes = run.size() * sizeof(In);
    if (bytes >= kWholeText)
        return false;
    // No zero tail is needed because the bytes are copied into a string that keeps its own
    // terminator.
    ComPtr<IMemoryPartData> part = IconvConvertData(cd, run.data(), static_cast<UINT>(bytes), 0);
    if (!part)
        return false;
    const size_t units = part->GetSize() / sizeof(typename Out::value_type);
    const size_t at = out.size();
    out.resize(at + units);
    std::memcpy(out.data() + at, part->GetConstData(), units * sizeof(typename Out::value_type));
    return true;
}

}  // namespace

ComPtr<IMemoryPartData> IconvConvertData(iconv_t descriptor, const void* input, UINT inputLength,
                                         UINT zeroTail) noexcept
{
    // An inputLength of 0 with a valid pointer is accepted and gives an empty block with its zero
    // tail.
    if (descriptor == IconvHandle::None() || !input || inputLength == kWholeText)
        return nullptr;
    // Four bytes of output per input byte cover every conversion used here; growth is a guard.
    size_t room;
    // The multiplication can overflow only where size_t is 32 bits wide. Elsewhere Start refuses
    // the excess: 1073741824 input bytes ask for 4294967296, which is past the 32-bit limit.
    if (__builtin_mul_overflow(static_cast<size_t>(inputLength), size_t{4}, &room))
        return nullptr;
    ConversionOutput output;
    if (!output.Start(room, zeroTail))
        return nullptr;

    // Callers may pass one descriptor through several conversions, so a state left by an earlier
    // run, even a failed one, must not leak into this one.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    char* in = const_cast<char*>(static_cast<const char*>(input));  // iconv does not write it
    size_t inLeft = inputLength;
    // iconv advances in and inLeft past what it consumed, so after E2BIG the next round resumes
    // there. Any other error, such as an invalid or incomplete sequence, discards the whole
    // result.
    while (output.Convert(descriptor, &in, &inLeft) == kConversionFailed) {
        if (errno != E2BIG || !output.Grow(output.Room() * 2))
            return nullptr;
    }
    // Emit the closing shift sequence; only a full output is worth a second try.
    if (output.Convert(descriptor, nullptr, nullptr) == kConversionFailed && errno == E2BIG &&
        output.Grow(output.Room() + kFlushGrowth))
        output.Convert(descriptor, nullptr, nullptr);
    return output.Finish();
}

ComPtr<IMemoryPartData> Utf8ToWideDataN(const char* text, UINT length) noexcept
{
    if (!text)
        return nullptr;
    const size_t count = length == kWholeText ? std::strlen(text) : length;
    // Two zero bytes end the wide text as one UTF-16 terminator.
    return ConvertOnce(kWideEncoding, kUtf8Encoding, text, count, 2);
}

ComPtr<IMemoryPartData> Utf8ToWideData(const char* text) noexcept { return Utf8ToWideDataN(text, kWholeText); }

ComPtr<IMemoryPartData> Cp932ToUtf8Data(const char* text) noexcept
{
    if (!text)
        return nullptr;
    // The text goes through UTF-16 so that Cp932ToWide can handle the extra single bytes. The
    // strings may throw on allocation, and this function is noexcept, hence the guarded call.
    return GuardedCall(nullptr, [&]() -> ComPtr<IMemoryPartData> {
        std::u16string wide;
        std::string utf8;
        if (!Cp932ToWide(text, wide) || !plat::Utf16ToUtf8(wide, utf8) || utf8.size() >= kWholeText)
            return nullptr;
        return MemoryPartDataFromAnsi(utf8.data(), static_cast<UINT>(utf8.size()));
    });
}

ComPtr<IMemoryPartData> WideToUtf8Data(const char16_t* text) noexcept
{
    if (!text)
        return nullptr;
    size_t bytes;
    // iconv counts bytes, so the unit count is doubled with an overflow check.
    if (__builtin_mul_overflow(plat::Length16(text), sizeof(char16_t), &bytes))
        return nullptr;
    return ConvertOnce(kUtf8Encoding, kWideEncoding, text, bytes, 1);
}

ComPtr<IMemoryPartData> WideTextToAnsiData(const char16_t* text) noexcept
{
    if (!text)
        return nullptr;
    ComPtr<IMemoryPartData> data;
    // The substituting path below runs only when this conversion fails, so well-formed text
    // normally avoids the extra string copies.
    if (WideToAnsiData(data, text, kWholeText))
        return data;
    return GuardedCall(nullptr, [&]() -> ComPtr<IMemoryPartData> {
        const std::string narrow = Utf8WithQuestionMarks(text);
        if (narrow.size() >= kWholeText)
            return nullptr;
        return MemoryPartDataFromAnsi(narrow.data(), static_cast<UINT>(narrow.size()));
    });
}

ComPtr<IMemoryPartData> AnsiTextToWideData(const char* text, UINT length) noexcept
{
    if (!text)
        return nullptr;
    ComPtr<IMemoryPartData> data;
    // As in WideTextToAnsiData, substitution is the second choice: here each byte outside a
    // well-formed sequence becomes U+FFFD.
    if (AnsiToWideData(data, text, length))
        return data;
    return GuardedCall(nullptr, [&]() -> ComPtr<IMemoryPartData> {
        const size_t count = length == kWholeText ? std::strlen(text) : length;
        const std::u16string wide = WidenReplacingInvalid(std::string_view(text, count));
        // The limit is halved because each unit takes two bytes and the byte size must stay in the
        // 32-bit range.
        if (wide.size() >= kWholeText / 2)
            return nullptr;
        return MemoryPartDataFromWide(wide.data(), static_cast<UINT>(wide.size()));
    });
}

bool Cp932ToWide(std::string_view bytes, std::u16string& out) noexcept
{
    try {
        // Runs are appended to out, so it must start empty. It is also cleared on every failure
        // after this point, so no partial text is left behind.
        out.clear();
        IconvHandle cd = OpenIconv(kWideEncoding, kCp932Encoding);
        if (!cd)
            return false;
        // Cut the text into runs at the extra single bytes, stepping by whole characters so
        // that a trail byte 0x80 or 0xA0 stays with its lead.
        size_t runStart = 0;
        size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            // The lead test must come before the lookup of extra bytes. If the lead is the last
            // byte, i ends one past the size; the lone lead then goes to iconv with the final run
            // and is rejected as incomplete.
            if (IsCp932LeadByte(byte)) {
                i += 2;
                continue;
            }
            const SingleByteExtra* extra = ExtraForByte(byte);
            if (!extra) {
                ++i;
                continue;
            }
            // Converts the text before the extra byte, which keeps the output in order: for 41 80
            // 42, "A" goes out, then U+0080, then "B". A break here leaves i below the size, which
            // the test after the loop reads as failure.
            if (!AppendConverted(cd.Get(), bytes.substr(runStart, i - runStart), out))
                break;
            out.push_back(extra->unit);
            runStart = ++i;
        }
        if (i >= bytes.size() && AppendConverted(cd.Get(), bytes.substr(runStart), out))
            return true;
    } catch (...) {
    }
    out.clear();
    return false;
}

bool WideToCp932(std::u16string_view text, std::string& out) noexcept
{
    try {
        out.clear();
        IconvHandle cd = OpenIconv(kCp932Encoding, kWideEncoding);
        if (!cd)
            return false;
        bool converted = true;
        size_t runStart = 0;
        for (size_t i = 0; i < text.size() && converted; ++i) {
            // Units can be examined one by one because no extra unit is a surrogate, so a cut
            // never splits a pair.
            const SingleByteExtra* extra = ExtraForUnit(text[i]);
            if (!extra)
                continue;
            // After a failure the byte below is still appended, but the loop then stops and out is
            // cleared at the end.
            converted = AppendConverted(cd.Get(), text.substr(runStart, i - runStart), out);
            out.push_back(static_cast<char>(extra->byte));
            runStart = i + 1;
        }
        if (converted)
            converted = AppendConverted(cd.Get(), text.substr(runStart), out);
        // Each character's bytes are complete, so the text decodes back character by
        // character: comparing the whole text checks every character's round trip.
        std::u16string back;
        // Catches characters that iconv accepts but maps to bytes which decode to something else;
        // one such character fails the whole text. An empty text passes with an empty result.
        if (converted && Cp932ToWide(out, back) && back == text)
            return true;
    } catch (...) {
    }
    out.clear();
    return false;
}
