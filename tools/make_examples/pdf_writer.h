// A small PDF writer: numbered objects and streams in order, then one classic cross-reference
// table whose offsets are the exact byte positions written, and the trailer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace examples {

class PdfWriter {
public:
    PdfWriter();

    // A new object number, to be written later with Object or Stream.
    uint32_t Reserve();
    // "N 0 obj body endobj" for a reserved number not written yet; false otherwise.
    bool Object(uint32_t number, std::string_view body);
    // A stream object: entries are the dictionary's entries other than /Length, which is added
    // with the exact size of data.
    bool Stream(uint32_t number, std::string_view entries, std::span<const uint8_t> data);
    // The cross-reference table and trailer; false when a reserved object was never written.
    bool Finish(uint32_t root, uint32_t info);

    const std::string& Bytes() const noexcept { return m_bytes; }

private:
    bool BeginObject(uint32_t number);

    std::string m_bytes;
    std::vector<size_t> m_offsets;  // index = object number - 1; 0 = not written yet
};

// A PDF reference "N 0 R".
std::string Ref(uint32_t number);
// A PDF literal string with ( ) and \ escaped; text is ASCII.
std::string LiteralString(std::string_view text);

}  // namespace examples
