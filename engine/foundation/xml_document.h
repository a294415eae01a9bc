// XML documents read and written safely: the file's bytes go through our own file I/O (libxml2
// never sees a file name), the parser has no network, no DTD and no entity loading, and a save
// replaces the file only once the whole document is written and synced.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/types.h"

struct XmlDocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

// A settings or package part beyond this size is refused unread.
inline constexpr size_t kMaxXmlFileSize = size_t{64} << 20;

// Initialises the library once per process (any thread, any number of calls): the parser's
// global state and an external-entity loader that refuses everything. The functions below
// call it themselves; the library is never cleaned up while the process runs.
void InitXmlLibrary() noexcept;

// Why a document was refused, for callers that name the reason.
enum class XmlRefusal { None, Unreadable, TooLarge, NotWellFormed, Dtd, NoRoot, OutOfMemory };
// The reason as a predicate of the document: "declares a DTD", "is not well-formed XML".
const char* XmlRefusalText(XmlRefusal refusal) noexcept;

// Parses a document from memory. S_OK with doc set; E_FAIL for a document that is not
// well-formed, has no root element, or carries a DTD (an internal or external subset);
// E_OUTOFMEMORY. Parser messages go to the trace; why (when given) receives the reason.
HRESULT ParseXmlMemory(std::string_view bytes, XmlDocPtr& doc, XmlRefusal* why = nullptr) noexcept;

// Reads path (an engine path, taken literally) of at most maxBytes (never more than
// kMaxXmlFileSize) and parses it as ParseXmlMemory does. E_FAIL also for a missing, unreadable or
// too large file; E_INVALIDARG for an empty path.
HRESULT LoadXmlFile(std::u16string_view path, XmlDocPtr& doc, XmlRefusal* why = nullptr,
                    size_t maxBytes = kMaxXmlFileSize) noexcept;

// Serialises doc as the library's plain file save would (its own encoding, no formatting) and
// puts the bytes at path (taken literally) through a synced temporary file in path's folder
// and a rename. TRIMORA_E_FILE_WRITE when anything fails, the old file then left untouched;
// E_INVALIDARG for no document or an empty path. The folder must exist. A serialisation of
// more than maxBytes is not written (TRIMORA_E_FILE_WRITE), so that no file its reader would
// refuse replaces one it reads.
HRESULT SaveXmlFile(const xmlDoc* doc, std::u16string_view path, size_t maxBytes = SIZE_MAX) noexcept;
