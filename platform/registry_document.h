// One hive in the ".reg" export text form, parsed for lookups and changes and written back
// with everything it did not understand kept as it stood.
//
//   [HKEY_CURRENT_USER\Software\Vendor\Product]
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:00000003
//   "Blob"=hex:01,02,ff
//   "Big"=hex(b):01,00,00,00,00,00,00,00
//   @="the default value"
//
// Lines before the first key, comments, blank lines, other value types, deletion entries,
// keys of another hive and any line that does not parse are kept verbatim where they stood.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace plat {

class RegDocument {
public:
    // hiveName is the header prefix, e.g. "HKEY_CURRENT_USER". Damaged for text that is not a
    // UTF-8 text file (a zero byte, a UTF-16 byte-order mark); NoMemory when out of memory.
    static RegResult Parse(std::string_view text, std::string_view hiveName, RegDocument& out);
    std::string Serialise() const;

    bool HasKey(std::u16string_view path) const;
    RegResult Query(std::u16string_view path, std::u16string_view name, RegValue& value) const;
    // changed tells whether the text now differs (a key that exists already changes nothing).
    RegResult CreateKey(std::u16string_view path, bool& changed);
    RegResult SetValue(std::u16string_view path, std::u16string_view name, DWORD type, std::span<const uint8_t> bytes);
    RegResult DeleteKey(std::u16string_view path);
    RegResult DeleteValue(std::u16string_view path, std::u16string_view name);

private:
    struct Entry {
        std::string text;  // the line(s) as written, without the final line end
        bool isValue = false;
        std::string name;  // UTF-8, as first written
        std::u16string foldedName;
        DWORD type = 0;
        std::vector<uint8_t> data;  // REG_SZ: the UTF-8 text without terminator
    };
    struct Block {
        std::string header;  // the "[...]" line as written
        bool ours = false;  // a key of this hive (else kept, never matched)
        std::u16string path;  // as first written
        std::u16string foldedPath;
        std::vector<Entry> entries;
    };

    Block* FindBlock(const std::u16string& foldedPath);
    Block& AppendBlock(std::u16string_view path, const std::u16string& foldedPath);
    bool HasSubKeys(const std::u16string& foldedPath) const;

    std::string hiveName_;
    bool byteOrderMark_ = false;
    std::vector<std::string> prologue_;
    std::vector<Block> blocks_;
};

// The case fold used for key and value names.
std::u16string FoldRegName(std::u16string_view name);

}  // namespace plat
