/*
 * Loads and saves a queue as a child element of an XML file's root, with optional callbacks for
 * whatever else the root holds. The two public functions check queue and path, then run Load or
 * Save inside GuardedCall. Loading fills the queue before it calls readRoot; saving calls
 * writeRoot before it adds the queue, and turns to the file only once the whole tree is built.
 */
#include "engine/slimming/settings_file.h"

#include <string>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/guarded_call.h"
#include "platform/app_data.h"
#include "trimora/result_codes.h"
#include "trimora/serializable.h"

namespace {

const xmlChar* XmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

ComPtr<ITrimoraXmlSerializable> XmlFormOf(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraXmlSerializable> form;
    if (FAILED(queue->QueryInterface(IID_ITrimoraXmlSerializable, form.PutVoid())))
        form.Reset();
    return form;
}

// The folder part of path ("" when it names none), without the trailing "/".
std::u16string FolderOf(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    // "a/b/c.xml" gives "a/b"; "c.xml" and "/c.xml" both give "", for which Save creates no
    // folder.
    if (slash == std::u16string_view::npos || slash == 0)
        return {};
    return std::u16string(path.substr(0, slash));
}

HRESULT Load(std::u16string_view path, ITrimoraQueue* queue, const SettingsRootReader& readRoot)
{
    XmlDocPtr doc;
    // Out of memory and a bad argument keep their codes; every other failure to load the file
    // becomes E_FAIL.
    if (const HRESULT hr = LoadXmlFile(path, doc); FAILED(hr))
        return hr == E_OUTOFMEMORY || hr == E_INVALIDARG ? hr : E_FAIL;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return E_FAIL;
    const ComPtr<ITrimoraXmlSerializable> form = XmlFormOf(queue);
    if (!form)
        return E_FAIL;
    if (const HRESULT hr = form->LoadFromChild(root, nullptr, 0); FAILED(hr))
        return hr;
    // The queue is already loaded by now, and a failure from readRoot does not undo that. root
    // belongs to doc, which ends with this function, so the callback must not keep it.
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
    // From here doc owns root, so the early returns below need not free it.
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
    // Reached only with a complete tree, so a queue that fails to save creates no folder.
    const std::u16string folder = FolderOf(path);
    if (!folder.empty() && !plat::CreatePrivateFolders(folder))
        return TRIMORA_E_FILE_WRITE;
    return SaveXmlFile(doc.get(), path);
}

}  // namespace

HRESULT LoadQueueFromSettingsFile(std::u16string_view path, ITrimoraQueue* queue,
                                  const SettingsRootReader& readRoot) noexcept
{
    if (!queue || path.empty())
        return E_INVALIDARG;
    return GuardedCall([&] { return Load(path, queue, readRoot); });
}

HRESULT SaveQueueToSettingsFile(std::u16string_view path, ITrimoraQueue* queue, DWORD flags,
                                const SettingsRootWriter& writeRoot) noexcept
{
    if (!queue || path.empty())
        return E_INVALIDARG;
    return GuardedCall([&] { return Save(path, queue, flags, writeRoot); });
}
