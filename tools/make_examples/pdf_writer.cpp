/*
 * Collects a PDF in one string and notes the byte position at which each object starts. Numbers
 * come from Reserve, so objects can refer to each other before they are written, in whatever
 * order. Finish comes last and turns the noted positions into the cross-reference table.
 */
#include "tools/make_examples/pdf_writer.h"

#include <cstdio>

namespace examples {

PdfWriter::PdfWriter()
{
    // The comment of high bytes marks the file as binary for transfer programs.
    m_bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
}

uint32_t PdfWriter::Reserve()
{
    m_offsets.push_back(0);
    return static_cast<uint32_t>(m_offsets.size());
}

bool PdfWriter::BeginObject(uint32_t number)
{
    // Zero can mean not written because the header already occupies the start of the file.
    if (number == 0 || number > m_offsets.size() || m_offsets[number - 1] != 0)
        return false;
    m_offsets[number - 1] = m_bytes.size();
    m_bytes += std::to_string(number) + " 0 obj\n";
    return true;
}

bool PdfWriter::Object(uint32_t number, std::string_view body)
{
    if (!BeginObject(number))
        return false;
    m_bytes += body;
    m_bytes += "\nendobj\n";
    return true;
}

bool PdfWriter::Stream(uint32_t number, std::string_view entries, std::span<const uint8_t> data)
{
    if (!BeginObject(number))
        return false;
    m_bytes += "<< ";
    m_bytes += entries;
    m_bytes += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    m_bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    m_bytes += "\nendstream\nendobj\n";
    return true;
}

bool PdfWriter::Finish(uint32_t root, uint32_t info)
{
    // Checked before anything is appended, so a refused call leaves the bytes as they were.
    for (const size_t offset : m_offsets)
        if (offset == 0)
            return false;
    const size_t table = m_bytes.size();
    // One more than the objects, for the free entry 0 that heads the table.
    const size_t size = m_offsets.size() + 1;
    m_bytes += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f\r\n";
    char entry[24];
    for (const size_t offset : m_offsets) {
        // Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n and the
        // two-byte line end.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
        m_bytes += entry;
    }
    m_bytes += "trailer\n<< /Size " + std::to_string(size) + " /Root " + Ref(root) + " /Info " + Ref(info) +
               " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return true;
}

std::string Ref(uint32_t number) { return std::to_string(number) + " 0 R"; }

std::string LiteralString(std::string_view text)
{
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

}  // namespace examples
