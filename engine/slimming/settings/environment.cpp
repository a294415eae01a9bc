/*
 * Finds the settings folder and the files in it, loads and saves the mail settings, and switches
 * the mail add-in's registry key on and off. Two free functions build paths as strings,
 * SettingsFilePath on top of SettingsFolderPath, and both stop at SettingsPathLimit. The class
 * methods either copy such a path into the caller's buffer through CopyOut or pass it to the
 * settings file functions. Nothing is kept between calls, so the methods need no set order.
 */
#include "engine/slimming/settings/environment.h"

#include <algorithm>
#include <memory>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/settings/default_settings.h"
#include "engine/slimming/settings/settings_file.h"
#include "platform/app_data.h"
#include "platform/registry.h"

namespace {

// constinit has the object ready before any run-time initialiser runs, so other static objects may
// call it while they are being set up.
constinit CTrimoraEnvironment g_environment;

// Cuts path at SettingsPathLimit; E_FAIL when anything was cut.
HRESULT WithinLimit(std::u16string& path)
{
    // Counts code units without a terminator; a path of exactly SettingsPathLimit passes uncut.
    if (path.size() <= SettingsPathLimit)
        return S_OK;
    path.resize(SettingsPathLimit);
    return E_FAIL;
}

// The caller's buffer contract: capacity in code units, the terminator included. Capacity 0:
// E_FAIL, nothing written. Too small: E_FAIL with the path cut and terminated. A path that
// could not be made whole (pathResult failed) is handed out as far as it goes, with E_FAIL.
HRESULT CopyOut(const std::u16string& path, HRESULT pathResult, char16_t* buffer, UINT capacity)
{
    // Tested before the pointer, so a null buffer with capacity 0 gives E_FAIL, not E_INVALIDARG.
    // It also keeps capacity - 1 below from wrapping round.
    if (capacity == 0)
        return E_FAIL;
    if (!buffer)
        return E_INVALIDARG;
    // One unit is kept for the terminator. A path of 10 units with capacity 8 has 7 copied, the
    // terminator at index 7 and E_FAIL; capacity 11 is the smallest that gives S_OK.
    const size_t copied = std::min<size_t>(path.size(), capacity - 1);
    std::copy_n(path.data(), copied, buffer);
    buffer[copied] = u'\0';
    // An earlier failure wins even when the text fits, so a path cut at the limit is not reported
    // as whole.
    if (FAILED(pathResult))
        return pathResult;
    return path.size() < capacity ? S_OK : E_FAIL;
}

}  // namespace

CTrimoraEnvironment& TheTrimoraEnvironment() noexcept { return g_environment; }

HRESULT SettingsFolderPath(std::u16string& path) noexcept
{
    return GuardedCall([&] {
        path = plat::GetSettingsFolder(true);
        if (path.empty())
            return E_FAIL;
        return WithinLimit(path);
    });
}

HRESULT SettingsFilePath(const char16_t* fileName, std::u16string& path) noexcept
{
    // A failed folder returns before anything is appended, so back() below never meets an empty
    // string.
    if (const HRESULT hr = SettingsFolderPath(path); FAILED(hr))
        return hr;
    return GuardedCall([&] {
        if (path.back() != u'/')
            path += u'/';
        path += fileName ? fileName : SettingsFileName;
        // Checked again because the folder alone may fit while folder and name together do not.
        return WithinLimit(path);
    });
}

HRESULT CTrimoraEnvironment::GetSettingsFolder(char16_t* buffer, UINT capacity)
{
    std::u16string path;
    // CopyOut runs even when this fails, so a usable buffer still gets a terminated string, cut or
    // empty.
    const HRESULT hr = SettingsFolderPath(path);
    return CopyOut(path, hr, buffer, capacity);
}

HRESULT CTrimoraEnvironment::GetSettingsFilePath(char16_t* buffer, UINT capacity, const char16_t* fileName)
{
    std::u16string path;
    const HRESULT hr = SettingsFilePath(fileName, path);
    return CopyOut(path, hr, buffer, capacity);
}

HRESULT CTrimoraEnvironment::CreateDefaultSettings(ITrimoraQueue* queue, ITrimoraParams** allConversions)
{
    return ApplyDefaultSettings(queue, allConversions);
}

// Gives the load's own success code when the file was read, and S_FALSE when the defaults took its
// place. Callers that care must tell the two apart, as SUCCEEDED accepts both.
HRESULT CTrimoraEnvironment::LoadMailSettings(ITrimoraQueue* queue, bool createDefaultOnFailure)
{
    if (!queue)
        return E_INVALIDARG;
    std::u16string path;
    HRESULT hr = SettingsFilePath(MailSettingsFileName, path);
    if (SUCCEEDED(hr))
        hr = LoadQueueFromSettingsFile(path, queue);
    if (SUCCEEDED(hr) || !createDefaultOnFailure)
        return hr;
    // When the defaults fail too, their error is returned and the load's error is dropped.
    if (const HRESULT made = ApplyDefaultSettings(queue, nullptr); FAILED(made))
        return made;
    return S_FALSE;
}

HRESULT CTrimoraEnvironment::SaveMailSettings(ITrimoraQueue* queue)
{
    if (!queue)
        return E_INVALIDARG;
    std::u16string path;
    if (const HRESULT hr = SettingsFilePath(MailSettingsFileName, path); FAILED(hr))
        return hr;
    return SaveQueueToSettingsFile(path, queue, 0, nullptr);
}

// S_OK means enabled. A missing registry, key or value, a type other than REG_DWORD and any number
// but MailAddinLoadBehavior all give S_FALSE: a stored 3 is enabled, a stored 2 is not.
HRESULT CTrimoraEnvironment::IsMailAddinEnabled()
{
    return GuardedCall([] {
        const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
        plat::RegValue value;
        uint32_t number = 0;
        const bool enabled = registry &&
                             registry->QueryValue(plat::RegHive::CurrentUser, MailAddinKey, u"LoadBehavior", value) ==
                                 plat::RegResult::Ok &&
                             value.type == plat::REG_DWORD && plat::RegValueDword(value, number) &&
                             number == MailAddinLoadBehavior;
        return enabled ? S_OK : S_FALSE;
    });
}

HRESULT CTrimoraEnvironment::SetMailAddinEnabled(bool enable)
{
    return GuardedCall([enable] {
        const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
        if (!registry)
            return E_FAIL;
        constexpr plat::RegHive hive = plat::RegHive::CurrentUser;
        if (!enable) {
            switch (registry->DeleteKey(hive, MailAddinKey)) {
            case plat::RegResult::Ok: return S_OK;
            // Nothing was there to delete, so switching off twice is a success, told apart by
            // S_FALSE.
            case plat::RegResult::NotFound: return S_FALSE;
            default: return E_FAIL;
            }
        }
        if (registry->CreateKey(hive, MailAddinKey) != plat::RegResult::Ok)
            return E_FAIL;
        // The answer says whether the key could be made; the three values are then written
        // whatever each write gives.
        registry->SetValue(hive, MailAddinKey, u"Description", plat::REG_SZ,
                           plat::RegStringBytes(MailAddinDescription));
        registry->SetValue(hive, MailAddinKey, u"FriendlyName", plat::REG_SZ,
                           plat::RegStringBytes(MailAddinFriendlyName));
        // IsMailAddinEnabled tests this name, type and number, so the two methods must change
        // together.
        registry->SetValue(hive, MailAddinKey, u"LoadBehavior", plat::REG_DWORD,
                           plat::RegDwordBytes(MailAddinLoadBehavior));
        return S_OK;
    });
}

TRIMORA_API ITrimoraEnvironment* GetTrimoraEnvironment() { return &TheTrimoraEnvironment(); }
