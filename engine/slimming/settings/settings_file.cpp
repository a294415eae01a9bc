/*
 * Loads a queue from an XML settings file and saves it to one, with optional callbacks for further
 * elements under the same root. The public functions check their arguments and run Load or Save
 * inside GuardedCall. Load goes from bytes to document to queue and then to the root reader. Save
 * builds the whole document in memory, writer's elements first and queue second, and only then
 * touches the disk. Both reach the queue through its XML interface, and both pass the same size
 * cap.
 */
#include "engine/slimming/settings/settings_file.h"

#include <string>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "engine/foundation/xml_document.h"
#include "platform/app_data.h"
#include "platform/folder_of.h"
#include "platform/whole_file.h"
#include "trimora/result_codes.h"
#include "trimora/serializable.h"

namespace {

const xmlChar* XmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Gives null when the queue has no XML form; Load and Save both turn that into E_FAIL.
ComPtr<ITrimoraXmlSerializable> XmlFormOf(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraXmlSerializable> form;
    if (FAILED(queue->QueryInterface(IID_ITrimoraXmlSerializable, form.PutVoid())))
        form.Reset();
    return form;
}

// The file's bytes, read only when it is within the settings cap (checked on its size first).
HRESULT ReadSettingsBytes(std::u16string_view path, std::string& bytes)
{
    // Both failure branches return E_FAIL, so only the debug trace tells an oversized file from an
    // unreadable one.
    switch (plat::ReadWholeFile(path, kMaxSettingsFileSize, bytes)) {
    case plat::FsError::Ok: return S_OK;
    case plat::FsError::TooLong:
        DebugPrintA("settings file refused: larger than %zu bytes (or its name is too long)\n", kMaxSettingsFileSize);
        return E_FAIL;
    default: DebugPrintA("settings file cannot be read\n"); return E_FAIL;
    }
}

HRESULT Load(std::u16string_view path, ITrimoraQueue* queue, const SettingsRootReader& readRoot)
{
    std::string bytes;
    if (const HRESULT hr = ReadSettingsBytes(path, bytes); FAILED(hr))
        return hr;
    XmlDocPtr doc;
    // Out of memory and invalid argument pass through unchanged; the other parse failures become
    // E_FAIL, the one code callers see for a malformed file.
    if (const HRESULT hr = ParseXmlMemory(bytes, doc); FAILED(hr))
        return hr == E_OUTOFMEMORY || hr == E_INVALIDARG ? hr : E_FAIL;
    bytes = std::string();  // the parsed document is all that is needed from here
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return E_FAIL;
    const ComPtr<ITrimoraXmlSerializable> form = XmlFormOf(queue);
    if (!form)
        return E_FAIL;
    // The queue is filled before readRoot runs, so when readRoot fails the queue already holds the
    // loaded settings.
    if (const HRESULT hr = form->LoadFromChild(root, nullptr, 0); FAILED(hr))
        return hr;
    // Calling an empty std::function throws, so the callback is tested first; without one, the
    // queue's success is the result.
    return readRoot ? readRoot(root) : S_OK;
}

HRESULT Save(std::u16string_view path, ITrimoraQueue* queue, DWORD flags, const SettingsRootWriter& writeRoot)
{
    InitXmlLibrary();
    XmlDocPtr doc(xmlNewDoc(XmlText("1.0")));
    if (!doc)
        return E_OUTOFMEMORY;
    xmlNode* root = xmlNewNode(nullptr, XmlText(SettingsRootElementName));
    if (!root)
        return E_OUTOFMEMORY;
    // From here the document owns root and frees it, so the early returns below need no cleanup of
    // their own.
    xmlDocSetRootElement(doc.get(), root);
    if (writeRoot) {
        if (const HRESULT hr = writeRoot(root); FAILED(hr))
            return hr;
    }
    const ComPtr<ITrimoraXmlSerializable> form = XmlFormOf(queue);
    if (!form)
        return E_FAIL;
    if (const HRESULT hr = form->SaveAsChild(root, nullptr, nullptr, flags); FAILED(hr))
        return hr;
    // The folder is created only after the writer and the queue have succeeded, so their failures
    // leave the disk untouched. A path without a folder part skips this step.
    const std::u16string folder = plat::FolderOf(path);
    if (!folder.empty() && !plat::CreatePrivateFolders(folder))
        return TRIMORA_E_FILE_WRITE;
    return SaveXmlFile(doc.get(), path, kMaxSettingsFileSize);
}

}  // namespace

HRESULT LoadQueueFromSettingsFile(std::u16string_view path, ITrimoraQueue* queue,
                                  const SettingsRootReader& readRoot) noexcept
{
    if (!queue || path.empty())
        return E_INVALIDARG;
    // An exception leaving a noexcept function ends the process, so the work that can throw, such
    // as string growth, runs inside GuardedCall.
    return GuardedCall([&] { return Load(path, queue, readRoot); });
}

HRESULT SaveQueueToSettingsFile(std::u16string_view path, ITrimoraQueue* queue, DWORD flags,
                                const SettingsRootWriter& writeRoot) noexcept
{
    if (!queue || path.empty())
        return E_INVALIDARG;
    return GuardedCall([&] { return Save(path, queue, flags, writeRoot); });
}
