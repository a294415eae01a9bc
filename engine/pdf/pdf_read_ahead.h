// A copy of one stretch of a PDF file, read through the document's reader, for checks that look at
// many small pieces in file order (object headers, stream keywords). The reader's own window is
// narrowed to each piece it hands out, and copied apart whenever a parsed part still holds its buffer;
// a copy of its own keeps one read good for every piece inside it.
#pragma once

#include <string_view>
#include <vector>

#include "trimora/attached_document.h"

class PdfReadAhead {
public:
    // The file's bytes [position, position + length): from the copy when it holds them, else from a
    // new read of at least `ahead` bytes there (never past the end of the file). Empty when the file
    // has no such bytes or the read fails; valid until the next call or Clear.
    std::string_view Bytes(IAttachedDocument& reader, INT64 position, UINT length, UINT ahead) noexcept;
    void Clear() noexcept;

private:
    INT64 m_start = 0;
    std::vector<char> m_bytes;
};
