// The line-based key=value text form of the settings objects and items. Each line is
// "<Prefix>.<Key>=<value>" ended by CR LF, the "ClassName" line first, and one empty line ends
// the text. The wide form is UTF-16 units, the narrow form UTF-8 bytes; both are handled here as
// 16-bit units, a narrow text one byte per unit, so that every class writes and reads its keys
// once for both forms.
//
// A text value escapes "=", CR and LF as =3D, =0D and =0A, so that no value can begin a line or
// a field of its own; a held object (a rule in a pair, a list in a queue) is its own text,
// quoted-printable on one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trimora/memory_data.h"
#include "trimora/serializable.h"

enum class TextForm { Wide, Narrow };

// Narrow only when the narrow bit is set alone; neither or both bits mean wide.
constexpr TextForm TextFormOf(DWORD flags) noexcept
{
    return (flags & (TextSerializeWide | TextSerializeNarrow)) == TextSerializeNarrow ? TextForm::Narrow
                                                                                      : TextForm::Wide;
}
constexpr DWORD FormFlag(TextForm form) noexcept
{
    return form == TextForm::Narrow ? TextSerializeNarrow : TextSerializeWide;
}
// What a writer hands to the writers of the objects it holds.
constexpr DWORD HandedDownFlags(DWORD flags) noexcept { return flags & ~DWORD{0xFFFF}; }

class KeyValueWriter {
public:
    KeyValueWriter(TextForm form, std::string_view prefix) : m_form(form), m_prefix(prefix) {}

    TextForm Form() const noexcept { return m_form; }

    // The value up to its first zero character. E_INVALIDARG when the narrow form cannot carry
    // the text (an unpaired surrogate).
    HRESULT Text(std::string_view key, std::u16string_view value);
    void Hex(std::string_view key, DWORD value);
    void Decimal(std::string_view key, int32_t value);
    void Size(std::string_view key, INT64 size);  // unsigned: -1 is 18446744073709551615
    void Bool(std::string_view key, bool value);
    // A value that is already in the form's characters and holds no line break.
    void Encoded(std::string_view key, std::u16string_view value);

    // The held object's text as the value; an absent object writes an empty value.
    HRESULT Held(std::string_view key, IUnknown* object, DWORD flags);
    // As Held, but an absent object writes no line.
    HRESULT HeldWhenPresent(std::string_view key, IUnknown* object, DWORD flags);

    // The text with its closing empty line in a new buffer; none is made when out is NULL.
    HRESULT Finish(IMemoryData** out);

private:
    void Line(std::string_view key, std::u16string_view value);

    TextForm m_form;
    std::string m_prefix;
    std::u16string m_text;
};

// The quoted-printable text of object in form: S_FALSE and nothing for no object, E_FAIL for an
// object without a text form, or the failure of its own writer.
HRESULT EncodeNestedObject(IUnknown* object, TextForm form, DWORD flags, std::u16string& encoded);

class KeyValueReader {
public:
    // A text in form's characters, length -1 meaning up to the first zero; E_INVALIDARG for a NULL
    // text with another length than 0 or a negative length other than -1.
    // cutAtBracketLine ends the text before its first line that begins with "[".
    HRESULT Open(TextForm form, const void* text, int32_t length, std::string_view prefix, bool cutAtBracketLine);

    TextForm Form() const noexcept { return m_form; }

    // The rest of the first line that holds the key in any of its "="-separated fields, ASCII
    // case ignored; none when no line holds it.
    std::optional<std::u16string_view> Value(std::string_view key) const;

    // Missing keys read as empty, 0 or false; a text ends at its first zero character, as the
    // writer writes it. E_INVALIDARG for a narrow text that is not UTF-8.
    HRESULT Text(std::string_view key, std::u16string& out) const;
    DWORD Hex(std::string_view key) const;
    int32_t Decimal(std::string_view key) const;
    bool Bool(std::string_view key) const;  // true/yes/on or their beginnings, or a number other than 0
    bool FlagNumber(std::string_view key) const;  // a number other than 0 only
    // The decoded text of a held object (empty when the key is missing).
    std::u16string Held(std::string_view key) const;

private:
    TextForm m_form = TextForm::Wide;
    std::string m_prefix;
    std::u16string m_text;
};

// Reads units, text of form, into object through its text form (E_FAIL when it has none).
HRESULT ReadNestedObject(IUnknown* object, TextForm form, std::u16string_view units);

// The number in text in radix: an optional "-", digits up to the first other character,
// wrapping in 64 bits; 0 without digits.
INT64 ParseInt64RadixW(std::u16string_view text, int radix) noexcept;
