// Code page 437, the original IBM PC character set that zip names without the UTF-8 flag were
// first written in. Every byte decodes, so it is the last resort of the name decoder.
#pragma once

#include <string>
#include <string_view>

// Appends bytes decoded as code page 437 (0x00-0x7F as ASCII) to out.
void AppendCp437(std::string_view bytes, std::u16string& out);
