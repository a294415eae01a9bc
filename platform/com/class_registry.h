// Registration of in-process classes and type libraries in our registry, and the look-ups a
// host makes to find a class's module.
//
// The classes root is the current user's "Software\Classes" (the per-user registration of
// Windows); look-ups read the current user's keys first, then the machine's.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/class_factory.h"
#include "platform/registry.h"

namespace plat::com {

inline constexpr std::u16string_view kClassesRoot = u"Software\\Classes";

// "{7B2F92E0-7653-4070-BC00-DD3366A7A00B}": upper-case hexadecimal digits in braces.
std::u16string GuidText(const GUID& guid);
// The same form back (either case); false for anything else.
bool ParseGuidText(std::u16string_view text, GUID& guid);

struct ClassRegistration {
    CLSID clsid{};
    std::u16string description;  // the default value of the ProgID and class keys
    std::u16string progId;  // versioned, "Vendor.Class.1"
    std::u16string versionIndependentProgId;  // "Vendor.Class", whose CurVer names progId
    std::u16string modulePath;  // InprocServer32
    std::u16string threadingModel;  // "Apartment"
    GUID typeLib{};
};

struct TypeLibRegistration {
    GUID libid{};
    std::u16string version;  // "1.0"
    std::u16string helpText;
    std::u16string modulePath;
};

// Writes the ProgID keys and the class key (replaced whole). S_OK, or REGDB_E_WRITEREGDB.
HRESULT RegisterInprocServer(IRegistry& registry, const ClassRegistration& entry);
// Removes what RegisterInprocServer wrote; the "CLSID" key itself stays. Absent keys are fine.
HRESULT UnregisterInprocServer(IRegistry& registry, const ClassRegistration& entry);
// "TypeLib\{libid}\<version>" with its help text, "0\linux" = module path and "FLAGS" = "0".
HRESULT RegisterTypeLibrary(IRegistry& registry, const TypeLibRegistration& entry);
// Removes the version's key, and the library's key once no version is left.
HRESULT UnregisterTypeLibrary(IRegistry& registry, const TypeLibRegistration& entry);

// The class a ProgID names: through its CurVer when it has one, then its CLSID sub-key.
// REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING when it is not registered or not readable.
HRESULT ClassIdFromProgId(IRegistry& registry, std::u16string_view progId, CLSID& clsid);
// The class's InprocServer32 module path; REGDB_E_CLASSNOTREG when there is none.
HRESULT InprocServerPath(IRegistry& registry, const CLSID& clsid, std::u16string& path);

}  // namespace plat::com
