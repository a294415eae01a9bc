// The engine's one environment object: stateless, not reference-counted, alive as long as the
// library. Every call reads the settings folder, the registry or the settings file anew.
#pragma once

#include <string>

#include "trimora/environment.h"

class CTrimoraEnvironment final : public ITrimoraEnvironment {
public:
    constexpr CTrimoraEnvironment() = default;

    HRESULT GetSettingsFolder(char16_t* buffer, UINT capacity) override;
    HRESULT GetSettingsFilePath(char16_t* buffer, UINT capacity, const char16_t* fileName) override;
    HRESULT CreateDefaultSettings(ITrimoraQueue* queue, ITrimoraParams** allConversions) override;
    HRESULT LoadMailSettings(ITrimoraQueue* queue, bool createDefaultOnFailure) override;
    HRESULT SaveMailSettings(ITrimoraQueue* queue) override;
    HRESULT IsMailAddinEnabled() override;
    HRESULT SetMailAddinEnabled(bool enable) override;
    HRESULT Reserved(uintptr_t) override { return S_OK; }
};

CTrimoraEnvironment& TheTrimoraEnvironment() noexcept;

// The add-in key under the current user's hive and its texts.
inline constexpr char16_t MailAddinKey[] =
    u"Software\\Microsoft\\Office\\Outlook\\Addins\\PdfTrimoraOutlookAddin.Connect";
inline constexpr char16_t MailAddinDescription[] = u"PDFトリモラをOutlookに組み込みます";
inline constexpr char16_t MailAddinFriendlyName[] = u"PDFトリモラOutlookアドイン";
inline constexpr uint32_t MailAddinLoadBehavior = 3;

// The settings folder (ending in "/") and a file in it, as strings. E_FAIL when no home folder
// can be found or the path would exceed SettingsPathLimit (path then holds the path cut at the
// limit, or is empty); E_OUTOFMEMORY.
HRESULT SettingsFolderPath(std::u16string& path) noexcept;
HRESULT SettingsFilePath(const char16_t* fileName, std::u16string& path) noexcept;
