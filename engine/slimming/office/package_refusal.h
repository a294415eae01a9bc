// Why an Office package is refused: the code and the reason (which names the part concerned), for
// the one trace line a refusal leaves and the text of the item's end event.
#pragma once

#include <string>
#include <string_view>

#include "engine/foundation/xml_document.h"
#include "trimora/result_codes.h"

struct PackageRefusal {
    HRESULT code = S_OK;
    std::string reason;  // names the part when there is one
};

// Fills why (when given) and answers code.
HRESULT RefusePackage(PackageRefusal* why, HRESULT code, std::string reason);
// A part that could not be read as XML: "part word/document.xml declares a DTD"; maxBytes, when
// given, is the size it was held to.
HRESULT RefuseXmlPart(PackageRefusal* why, HRESULT loaded, const std::string& part, XmlRefusal refusal,
                      size_t maxBytes = 0);
