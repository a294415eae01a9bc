// Who the add-in is to the registry and the mail client: its class, type library and names.
#pragma once

#include <string_view>

#include "platform/com/class_factory.h"

namespace trimora_mail {

inline constexpr CLSID CLSID_Connect = {0x7B2F92E0, 0x7653, 0x4070, {0xBC, 0x00, 0xDD, 0x33, 0x66, 0xA7, 0xA0, 0x0B}};
// Registration puts this one identifier into both the class entry and the type library entry,
// which ties the two together.
inline constexpr GUID LIBID_AddinTypeLibrary = {
    0xA446E72B, 0x8424, 0x4ABB, {0x8D, 0x2C, 0x26, 0x0B, 0xE1, 0x1B, 0x58, 0xB0}};

inline constexpr std::u16string_view kProgId = u"PdfTrimoraOutlookAddin.Connect.1";
// The ProgID without its trailing version number, for clients that look the class up whatever its
// version.
inline constexpr std::u16string_view kVersionIndependentProgId = u"PdfTrimoraOutlookAddin.Connect";
inline constexpr std::u16string_view kClassDescription = u"Connect Class";
// COM's word for objects that are called on the thread of the apartment that created them.
inline constexpr std::u16string_view kThreadingModel = u"Apartment";
inline constexpr std::u16string_view kTypeLibraryName = u"PdfTrimoraOutlookAddinLib";
inline constexpr std::u16string_view kTypeLibraryVersion = u"1.0";
inline constexpr std::u16string_view kTypeLibraryHelpText = u"PdfTrimoraOutlookAddin 1.0 Type Library";
inline constexpr int kProjectNameId = 100;
inline constexpr std::u16string_view kProjectName = u"AddIn";

}  // namespace trimora_mail
