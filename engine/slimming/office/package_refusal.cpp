#include "engine/slimming/office/package_refusal.h"

HRESULT RefusePackage(PackageRefusal* why, HRESULT code, std::string reason)
{
    if (why) {
        why->code = code;
        why->reason = std::move(reason);
    }
    return code;
}

HRESULT RefuseXmlPart(PackageRefusal* why, HRESULT loaded, const std::string& part, XmlRefusal refusal, size_t maxBytes)
{
    // A part that is no XML the engine reads makes a package it cannot read; memory is memory.
    const HRESULT code = loaded == E_OUTOFMEMORY ? E_OUTOFMEMORY : TRIMORA_E_UNKNOWN_FORMAT;
    if (refusal == XmlRefusal::TooLarge && maxBytes > 0)
        return RefusePackage(
            why, code,
            "part " + part + " is larger than " + std::to_string(maxBytes >> 20) + " MiB, more than such a part needs");
    return RefusePackage(why, code, "part " + part + " " + XmlRefusalText(refusal));
}
