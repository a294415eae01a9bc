// CPdfUtil: the lexical operations and small text services that every PDF part is parsed with,
// as one static class over its concerns: the lexer (pdf_lexer.h states the rules every scan
// follows), literal strings, text services and the image loader. A caller that needs only one
// concern may include its header and name its class instead.
#pragma once

#include "engine/foundation/memory_data.h"
#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_image_loader.h"
#include "engine/pdf/pdf_lexer.h"
#include "engine/pdf/pdf_literal_strings.h"
#include "engine/pdf/pdf_text_services.h"
#include "engine/pdf/pdf_tokenizer.h"

class CPdfUtil : public PdfLexer, public PdfLiteralStrings, public PdfTextServices, public PdfImageLoader {
public:
    CPdfUtil() = delete;
};
