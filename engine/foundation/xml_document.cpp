#include "engine/foundation/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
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

struct XmlBufferFree {
    void operator()(xmlBuffer* buffer) const noexcept { xmlBufferFree(buffer); }
};

// Options that could load, expand or fetch anything (NOENT, DTDLOAD, DTDATTR, DTDVALID,
// XINCLUDE, HUGE) stay off; whitespace is kept as written.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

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

HRESULT ParseXmlMemory(std::string_view bytes, XmlDocPtr& doc) noexcept
{
    return GuardedCall([&] {
        doc.reset();
        PrepareThread();
        if (bytes.size() > kMaxXmlFileSize) {
            DebugPrintA("XML: document of %zu bytes refused\n", bytes.size());
            return E_FAIL;
        }
        XmlDocPtr parsed(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
        if (!parsed) {
            DebugPrintA("XML: document not well-formed\n");
            return E_FAIL;
        }
        if (parsed->intSubset != nullptr || parsed->extSubset != nullptr) {
            DebugPrintA("XML: document with a DTD refused\n");
            return E_FAIL;
        }
        if (xmlDocGetRootElement(parsed.get()) == nullptr) {
            DebugPrintA("XML: document without a root element\n");
            return E_FAIL;
        }
        doc = std::move(parsed);
        return S_OK;
    });
}

HRESULT LoadXmlFile(std::u16string_view path, XmlDocPtr& doc) noexcept
{
    return GuardedCall([&] {
        doc.reset();
        if (path.empty())
            return E_INVALIDARG;
        std::string bytes;
        const plat::FsError error = plat::ReadWholeFile(path, kMaxXmlFileSize, bytes);
        if (error != plat::FsError::Ok) {
            DebugPrintA("XML: file cannot be read (%s)\n", error == plat::FsError::TooLong ? "too large" : "error");
            return E_FAIL;
        }
        return ParseXmlMemory(bytes, doc);
    });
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
