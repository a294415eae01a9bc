// C strings as libxml2's names and values (xmlChar is unsigned char).
#pragma once

#include <libxml/xmlstring.h>

namespace testsupport {

inline const xmlChar* XmlText(const char* text) noexcept { return reinterpret_cast<const xmlChar*>(text); }

}  // namespace testsupport
