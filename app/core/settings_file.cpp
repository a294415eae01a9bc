/*
 * Moves the queue and two switches of the application context to and from an XML settings file.
 * Loading leaves the parsing and the queue to the engine and reads the switches in a callback on
 * the root element. Saving builds a new document, lets the queue add its own element, rewrites
 * unfinished items in that tree, and replaces the file with the dumped text. The XML handles free
 * what libxml2 allocated, also on early returns.
 */
#include "app/core/settings_file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/core/bool_text.h"
#include "trimora/environment.h"
#include "trimora/program_support.h"
#include "trimora/serializable.h"

namespace trimora_app {

namespace {

// SaveAsChild gets both masks joined, so unfinished items are written too; StoreUnfinishedAsReady
// then uses the second mask to find them.
constexpr DWORD kSavedStatusMask = StatusReady | StatusFailed;
constexpr DWORD kUnfinishedStatusMask = StatusProcessing | StatusStopping;

// Frees the whole tree, so nodes linked into the document must not be freed on their own.
struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Strings that libxml2 hands out go back through xmlFree, its own allocator's counterpart.
struct XmlCharFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharFree>;

const xmlChar* X(const char* text) noexcept { return reinterpret_cast<const xmlChar*>(text); }

// The type is tested first, so text nodes such as the white space between elements never match.
bool NameIs(const xmlNode* node, const char* name) noexcept
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

// Looks at direct children only; a null parent gives null, which lets lookups be chained without
// checks.
xmlNode* FirstChildNamed(xmlNode* parent, const char* name) noexcept
{
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (NameIs(child, name))
            return child;
    return nullptr;
}

// A missing attribute reads as false.
bool GetBoolAttribute(xmlNode* element, const char* name)
{
    const XmlText text(xmlGetProp(element, X(name)));
    return text && ParseBoolText(reinterpret_cast<const char*>(text.get()));
}

ComPtr<ITrimoraXmlSerializable> XmlOf(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraXmlSerializable> xml;
    if (queue)
        queue->QueryInterface(IidOf<ITrimoraXmlSerializable>(), xml.PutVoid());
    return xml;
}

// Eight digits with leading zeros: 0x2A is stored as "0000002a".
void SetHex(xmlNode* element, const char* name, DWORD value)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%08x", static_cast<unsigned>(value));
    xmlSetProp(element, X(name), X(text.data()));
}

// Items the worker had not finished are stored as waiting to be processed.
void StoreUnfinishedAsReady(xmlNode* queueElement)
{
    xmlNode* list = FirstChildNamed(queueElement, "QueueItems");
    for (xmlNode* item = list ? list->children : nullptr; item; item = item->next) {
        if (item->type != XML_ELEMENT_NODE)
            continue;
        const XmlText status(xmlGetProp(item, X("Status")));
        if (!status)
            continue;
        // The text is read as hexadecimal, the form SetHex writes; text without hex digits gives 0
        // and the item is left alone.
        const unsigned long value = std::strtoul(reinterpret_cast<const char*>(status.get()), nullptr, 16);
        if ((value & kUnfinishedStatusMask) == 0)
            continue;
        // xmlSetProp replaces an existing attribute. The result code changes along with the
        // status, so that the two still fit together when loaded.
        SetHex(item, "Status", StatusReady);
        SetHex(item, "ResultCode", static_cast<DWORD>(ItemNotProcessedResult));
    }
}

}  // namespace

namespace {

std::string SettingsFilePathOf(const char16_t* fileName)
{
    // The capacity is passed in UTF-16 units, not bytes. A failed lookup or conversion ends in an
    // empty path, which LoadSettings and WriteSettingsFile turn away.
    std::array<char16_t, SettingsPathLimit + 1> buffer{};
    if (FAILED(GetTrimoraEnvironment()->GetSettingsFilePath(buffer.data(), static_cast<UINT>(buffer.size()), fileName)))
        return {};
    std::string bytes;
    if (!trimora::TextToFsBytes(buffer.data(), bytes))
        return {};
    return bytes;
}

}  // namespace

std::string DefaultSettingsFilePath() { return SettingsFilePathOf(nullptr); }

std::string MailSettingsFilePath() { return SettingsFilePathOf(MailSettingsFileName); }

// With an empty path, no queue or a path that does not convert, the default outcome is returned
// and the context stays untouched.
SettingsLoadResult LoadSettings(AppContext& context, const std::string& path)
{
    SettingsLoadResult outcome;
    std::u16string enginePath;
    if (path.empty() || !context.Queue() || !trimora::TextFromFsBytes(path, enginePath))
        return outcome;
    // The engine's own reading: its size cap before parsing, no network, DTD or entities.
    outcome.result = trimora::LoadSettingsFile(enginePath, context.Queue(), [&context](xmlNode* root) {
        // A file without this element leaves both switches as they are, whereas an element without
        // one of the attributes turns that switch off.
        if (xmlNode* environment = FirstChildNamed(root, "Environment")) {
            context.SetAutoProperty(GetBoolAttribute(environment, "IsAutoProperty"));
            context.SetAutoQueue(GetBoolAttribute(environment, "IsAutoQueue"));
        }
        return S_OK;
    });
    // Evaluated after loading, because the switch may just have come from the file; a failed load
    // does not start the queue.
    outcome.startQueue = SUCCEEDED(outcome.result) && context.IsAutoQueue();
    return outcome;
}

namespace {

// Everything up to the size check happens in memory, so a failure there leaves the existing file
// alone and error at the caller's value.
HRESULT WriteSettingsFile(const AppContext& context, const std::string& path, int& error)
{
    const ComPtr<ITrimoraXmlSerializable> queue = XmlOf(context.Queue());
    if (path.empty() || !queue)
        return E_INVALIDARG;
    const DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = doc ? xmlNewNode(nullptr, X("TrimoraSettings")) : nullptr;
    if (!root)
        return E_OUTOFMEMORY;
    // From here the document owns the root and everything added below it, so the later returns
    // need no cleanup.
    xmlDocSetRootElement(doc.get(), root);
    xmlNode* environment = xmlNewChild(root, nullptr, X("Environment"), nullptr);
    if (!environment)
        return E_OUTOFMEMORY;
    xmlSetProp(environment, X("IsAutoQueue"), X(BoolText(context.IsAutoQueue()).data()));
    xmlSetProp(environment, X("IsAutoProperty"), X(BoolText(context.IsAutoProperty()).data()));
    xmlNode* queueElement = nullptr;
    if (const HRESULT hr = queue->SaveAsChild(root, nullptr, &queueElement, kSavedStatusMask | kUnfinishedStatusMask);
        FAILED(hr))
        return hr;
    // When SaveAsChild hands back no element, the queue's element is looked up by name instead.
    // This must come before the dump, or the unfinished states would reach the file.
    StoreUnfinishedAsReady(queueElement ? queueElement : FirstChildNamed(root, "TrimoraQueue"));

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    // Takes ownership before the check, so the text is also freed when size is not positive.
    const XmlText held(text);
    if (!text || size <= 0)
        return E_OUTOFMEMORY;
    // A file the next start would refuse unread never replaces one it reads.
    if (static_cast<size_t>(size) > trimora::SettingsFileSizeLimit) {
        error = EFBIG;
        return TRIMORA_E_FILE_WRITE;
    }
    // A folder that already exists is no error. The code in made is not examined; the write that
    // follows decides the result.
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    return trimora::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(size)), &error);
}

}  // namespace

// The caller may pass null for error. Otherwise it is set on each call, to 0 when no error number
// was reported, so an older value does not linger.
HRESULT SaveSettings(const AppContext& context, const std::string& path, int* error)
{
    int failure = 0;
    const HRESULT hr = WriteSettingsFile(context, path, failure);
    if (error)
        *error = failure;
    return hr;
}

}  // namespace trimora_app
