// Operators of a PDF content stream with the operands that stand before each of them.
//
// Strings, arrays and dictionaries are single operands, so that nothing inside them is ever
// taken for an operator; comments are skipped; an inline image (BI ... ID data EI) is one
// operator "BI" whose binary samples are never read as tokens. The scanner reads only
// [begin, end), never allocates and keeps a fixed number of the latest operands: operators
// need at most six, and a flood of operands cannot grow memory.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/pdf/pdf_tokenizer.h"

struct PdfContentOperand {
    PdfTokenKind kind = PdfTokenKind::End;  // Regular for numbers and keywords; ArrayOpen, DictOpen for those
    std::string_view text;  // the whole operand, "/" of a name included
};

struct PdfContentOperator {
    std::string_view name;
    // The latest operands before the operator, oldest first; at most kPdfContentKeptOperands.
    std::span<const PdfContentOperand> operands;
};

inline constexpr size_t kPdfContentKeptOperands = 8;

class PdfContentScanner {
public:
    explicit PdfContentScanner(std::string_view program) noexcept
        : m_p(program.data()), m_end(program.data() + program.size())
    {}

    // The next operator; false at the end of the program.
    bool Next(PdfContentOperator& op) noexcept;

    // Bytes not yet scanned.
    size_t Remaining() const noexcept { return static_cast<size_t>(m_end - m_p); }

private:
    void Push(PdfTokenKind kind, const char* begin, const char* end) noexcept;
    // From just after "BI": past the "EI" that ends the inline image, or the end.
    void SkipInlineImage() noexcept;

    const char* m_p;
    const char* m_end;
    std::array<PdfContentOperand, kPdfContentKeptOperands> m_operands{};
    size_t m_count = 0;
};

// A PDF number ([+-] digits with at most one ".", at least one digit); nullopt for any other text
// and for values outside the range of double.
std::optional<double> PdfContentNumber(std::string_view text) noexcept;
