// Text between double quotes with every '"' and '\' escaped by a backslash, as both the registry
// file and a MIME header's quoted string write it.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline std::string BackslashQuoted(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace plat
