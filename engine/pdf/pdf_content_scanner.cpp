/*
 * Splits a content stream into operators, handing out each with the operands collected before it.
 * Next reads tokens from m_p, stores operands through Push, and returns at the first regular word
 * that is neither a number nor one of the operand keywords. For "BI" it first moves past the whole
 * inline image with SkipInlineImage. Names and operands are views into the program text, which
 * must outlive them, and the operand span is good only until the following call to Next overwrites
 * the array.
 */
#include "engine/pdf/pdf_content_scanner.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool IsOperandKeyword(std::string_view word) noexcept { return word == "true" || word == "false" || word == "null"; }

// The extent of the array or dictionary that opens at token, never empty.
const char* CompoundEnd(const PdfToken& token, const char* end) noexcept
{
    const PdfValueExtent value = PdfScanValue(token.begin, end);
    // When no extent is found, the opening bracket alone is taken, so the scan still moves
    // forward.
    return value.end > token.begin ? value.end : token.end;
}

}  // namespace

// Checks the form by hand first, because from_chars would also accept words such as "inf" and
// "nan". "+.5" is parsed from its second character and gives 0.5; "-", "+-5" and "1.2.3" give
// nullopt.
std::optional<double> PdfContentNumber(std::string_view text) noexcept
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t digitsFrom = !text.empty() && text[0] == '+' ? 1 : 0;  // from_chars takes "-" but not "+"
    size_t digits = 0;
    size_t dots = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && ++dots == 1)
            continue;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const char* first = text.data() + digitsFrom;
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || stop != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void PdfContentScanner::Push(PdfTokenKind kind, const char* begin, const char* end) noexcept
{
    // When full, the oldest operand falls out and the others slide down. The ninth push moves
    // entries 1 to 7 to 0 to 6 and writes at 7, which keeps the oldest at index 0, where the span
    // starts.
    if (m_count == m_operands.size()) {
        for (size_t i = 1; i < m_count; ++i)
            m_operands[i - 1] = m_operands[i];
        --m_count;
    }
    m_operands[m_count++] = {kind, std::string_view(begin, static_cast<size_t>(end - begin))};
}

void PdfContentScanner::SkipInlineImage() noexcept
{
    while (m_p < m_end) {
        const PdfToken t = PdfNextToken(m_p, m_end);
        if (t.kind == PdfTokenKind::End)
            break;
        // Values are skipped whole so that an "ID" or "EI" inside an array or dictionary is not
        // taken for the image's own.
        if (t.kind == PdfTokenKind::DictOpen || t.kind == PdfTokenKind::ArrayOpen) {
            m_p = CompoundEnd(t, m_end);
            continue;
        }
        m_p = t.end;
        if (t.kind != PdfTokenKind::Regular)
            continue;
        if (t.Text() == "EI")
            return;  // no data at all: a broken image, but its end is plain
        if (t.Text() != "ID")
            continue;
        // One white-space byte follows ID; the samples end at the first "EI" that stands
        // between white space and a non-regular byte (or the end).
        const char* data = m_p < m_end && IsPdfWhiteSpace(static_cast<unsigned char>(*m_p)) ? m_p + 1 : m_p;
        // In "ID xEIy EI Q" the first "EI" follows "x" and is rejected; the second stands between
        // spaces, and scanning resumes before " Q". Reading q[-1] stays in range because data
        // begins after "ID".
        for (const char* q = data; q + 2 <= m_end; ++q) {
            if (q[0] != 'E' || q[1] != 'I' || q == t.end)
                continue;
            const bool before = IsPdfWhiteSpace(static_cast<unsigned char>(q[-1]));
            const bool after = q + 2 == m_end || !IsPdfRegular(static_cast<unsigned char>(q[2]));
            if (before && after) {
                m_p = q + 2;
                return;
            }
        }
        break;
    }
    // An image without a recognisable end takes the rest of the program with it, so its samples
    // are not read as operators.
    m_p = m_end;
}

bool PdfContentScanner::Next(PdfContentOperator& op) noexcept
{
    while (m_p < m_end) {
        const PdfToken t = PdfNextToken(m_p, m_end);
        switch (t.kind) {
        case PdfTokenKind::End: m_p = m_end; return false;
        case PdfTokenKind::Name:
        case PdfTokenKind::LiteralString:
        case PdfTokenKind::HexString:
            Push(t.kind, t.begin, t.end);
            m_p = t.end;
            continue;
        case PdfTokenKind::DictOpen:
        case PdfTokenKind::ArrayOpen:
            m_p = CompoundEnd(t, m_end);
            Push(t.kind, t.begin, m_p);
            continue;
        case PdfTokenKind::Regular: break;
        default:  // comments, and closing brackets that open nothing
            m_p = t.end;
            continue;
        }
        m_p = t.end;
        const std::string_view word = t.Text();
        // For "1 0 0 1 5 5 cm" six numbers are pushed here, and "cm" then leaves the loop with six
        // operands.
        if (PdfContentNumber(word) || IsOperandKeyword(word)) {
            Push(t.kind, t.begin, t.end);
            continue;
        }
        op.name = word;
        op.operands = std::span<const PdfContentOperand>(m_operands.data(), m_count);
        // Resets only the count; the entries stay in place for the span just handed out.
        m_count = 0;
        if (word == "BI") {
            op.operands = {};
            SkipInlineImage();
        }
        return true;
    }
    return false;
}
