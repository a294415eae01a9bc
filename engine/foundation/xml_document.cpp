#include "engine/foundation/xml_document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "platform/debug_output.h"
#include "platform/whole_file.h"
#include "trimora/result_codes.h"

namespace {

// Defence in depth: no option we pass loads entities, and this loader answers nothing even if
// something asked.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char*, xmlParserCtxtPtr) noexcept
{
    DebugPrintA("XML: external entity refused: %s\n", url != nullptr ? url : "(none)");
    return nullptr;
}

void TraceStructuredError(void*, xmlErrorPtr error) noexcept
{
    if (error == nullptr)
        return;
    DebugPrintA("XML: line %d: %s", error->line, error->message != nullptr ? error->message : "error\n");
}

void TraceGenericError(void*, const char* format, ...) noexcept
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0) {
        plat::DebugOutput(std::string_view("XML: "));
        plat::DebugOutput(std::string_view(buffer));
    }
}

// The error handlers are per thread in the library, so each call sets them for its own thread.
void PrepareThread() noexcept
{
    InitXmlLibrary();
    xmlSetStructuredErrorFunc(nullptr, TraceStructuredError);
    xmlSetGenericErrorFunc(nullptr, TraceGenericError);
}

struct ParserContextFree {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};

struct XmlBufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

// Options that could load, expand or fetch anything (NOENT, DTDLOAD, DTDATTR, DTDVALID,
// XINCLUDE, HUGE) stay off; whitespace is kept as written.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// What xmlReadMemory does, but the tree of a document that is not well-formed is handed back
// too (wellFormed false), so that one that stopped inside or after its DTD (an entity bomb) is
// refused for the DTD. NULL for an empty text. Throws std::bad_alloc.
XmlDocPtr ParseKeepingBrokenTree(std::string_view bytes, bool& wellFormed)
{
    wellFormed = false;
    if (bytes.empty())
        return nullptr;
    const std::unique_ptr<xmlParserCtxt, ParserContextFree> context(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
    if (!context)
        throw std::bad_alloc();
    xmlCtxtUseOptions(context.get(), kParseOptions);
    xmlParseDocument(context.get());
    XmlDocPtr parsed(context->myDoc);
    context->myDoc = nullptr;
    wellFormed = context->wellFormed != 0;
    return parsed;
}

}  // namespace

void InitXmlLibrary() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] {
            xmlInitParser();
            xmlSetExternalEntityLoader(RefuseExternalEntity);
        });
    } catch (...) {
        // call_once only throws when the thread library fails; the parser then initialises lazily.
    }
}

const char* XmlRefusalText(XmlRefusal refusal) noexcept
{
    switch (refusal) {
    case XmlRefusal::None: return "was read";
    case XmlRefusal::Unreadable: return "cannot be read";
    case XmlRefusal::TooLarge: return "is larger than such a document may be";
    case XmlRefusal::NotWellFormed: return "is not well-formed XML";
    case XmlRefusal::Dtd: return "declares a DTD";
    case XmlRefusal::NoRoot: return "has no root element";
    case XmlRefusal::OutOfMemory: return "does not fit in memory";
    }
    return "cannot be read";
}

HRESULT ParseXmlMemory(std::string_view bytes, XmlDocPtr& doc, XmlRefusal* why) noexcept
{
    XmlRefusal refusal = XmlRefusal::OutOfMemory;  // what a throw leaves
    const HRESULT hr = GuardedCall([&] {
        doc.reset();
        PrepareThread();
        if (bytes.size() > kMaxXmlFileSize) {
            DebugPrintA("XML: document of %zu bytes refused\n", bytes.size());
            refusal = XmlRefusal::TooLarge;
            return E_FAIL;
        }
        bool wellFormed = false;
        XmlDocPtr parsed = ParseKeepingBrokenTree(bytes, wellFormed);
        if (parsed && (parsed->intSubset != nullptr || parsed->extSubset != nullptr)) {
            DebugPrintA("XML: document with a DTD refused\n");
            refusal = XmlRefusal::Dtd;
            return E_FAIL;
        }
        if (!parsed || !wellFormed) {
            DebugPrintA("XML: document not well-formed\n");
            refusal = XmlRefusal::NotWellFormed;
            return E_FAIL;
        }
        if (xmlDocGetRootElement(parsed.get()) == nullptr) {
            DebugPrintA("XML: document without a root element\n");
            refusal = XmlRefusal::NoRoot;
            return E_FAIL;
        }
        doc = std::move(parsed);
        refusal = XmlRefusal::None;
        return S_OK;
    });
    if (why)
        *why = refusal;
    return hr;
}

HRESULT LoadXmlFile(std::u16string_view path, XmlDocPtr& doc, XmlRefusal* why, size_t maxBytes) noexcept
{
    XmlRefusal refusal = XmlRefusal::OutOfMemory;
    const HRESULT hr = GuardedCall([&] {
        doc.reset();
        if (path.empty()) {
            refusal = XmlRefusal::Unreadable;
            return E_INVALIDARG;
        }
        std::string bytes;
        const plat::FsError error = plat::ReadWholeFile(path, std::min(maxBytes, kMaxXmlFileSize), bytes);
        if (error != plat::FsError::Ok) {
            DebugPrintA("XML: file cannot be read (%s)\n", error == plat::FsError::TooLong ? "too large" : "error");
            refusal = error == plat::FsError::TooLong ? XmlRefusal::TooLarge : XmlRefusal::Unreadable;
            return E_FAIL;
        }
        return ParseXmlMemory(bytes, doc, &refusal);
    });
    if (why)
        *why = refusal;
    return hr;
}

HRESULT SaveXmlFile(const xmlDoc* doc, std::u16string_view path, size_t maxBytes) noexcept
{
    return GuardedCall(TRIMORA_E_FILE_WRITE, [&] {
        if (doc == nullptr || path.empty())
            return E_INVALIDARG;
        PrepareThread();
        std::unique_ptr<xmlBuffer, XmlBufferFree> buffer(xmlBufferCreate());
        if (!buffer)
            return TRIMORA_E_FILE_WRITE;
        // Grown by doubling: an exact-size buffer copies the whole document on every append.
        xmlBufferSetAllocationScheme(buffer.get(), XML_BUFFER_ALLOC_DOUBLEIT);
        xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), nullptr, 0);
        if (save == nullptr)
            return TRIMORA_E_FILE_WRITE;
        // The library takes a mutable document but does not change it while saving.
        const long saved = xmlSaveDoc(save, const_cast<xmlDoc*>(doc));
        const int closed = xmlSaveClose(save);
        if (saved < 0 || closed < 0) {
            DebugPrintA("XML: document could not be serialised\n");
            return TRIMORA_E_FILE_WRITE;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                                     static_cast<size_t>(xmlBufferLength(buffer.get())));
        if (bytes.size() > maxBytes) {
            DebugPrintA("XML: document of %zu bytes not written, more than %zu\n", bytes.size(), maxBytes);
            return TRIMORA_E_FILE_WRITE;
        }
        if (plat::ReplaceWholeFile(path, bytes) != plat::FsError::Ok) {
            DebugPrintA("XML: file could not be written\n");
            return TRIMORA_E_FILE_WRITE;
        }
        return S_OK;
    });
}
