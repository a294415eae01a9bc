// A small registry of keys and typed values in place of the Windows one: the current user's
// hive is a file of ours that may be changed, the machine's hive a file that is only read.
//
// Key paths are "\"-separated ("Software\Vendor\Product"; "" is the hive's root) and, like
// value names, compared ignoring case and stored as first written. Values are raw bytes with
// a type, as RegQueryValueExW / RegSetValueExW see them:
// - REG_SZ: UTF-16 units in host byte order. SetValue takes the text up to its first zero unit
//   (or the end); QueryValue answers the text followed by one zero unit, so the size counts the
//   terminating zero in UTF-16 bytes as a wide query reports it. The file holds the text as UTF-8.
// - REG_DWORD: exactly 4 bytes; REG_QWORD: exactly 8 bytes (host byte order);
//   REG_BINARY: any bytes.
//
// Result codes are RegResult; callers map them onto their own results (NotFound -> S_FALSE
// where "already absent" is an answer, everything else but Ok -> E_FAIL).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat {

enum RegType : DWORD { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4, REG_QWORD = 11 };

enum class RegHive { CurrentUser, LocalMachine };

enum class RegResult {
    Ok,
    NotFound,  // no such key, or no such value under it
    HasSubKeys,  // DeleteKey on a key that still has sub-keys
    ReadOnly,  // a change asked of the machine's hive
    InvalidArgument,  // an empty path component, a type not kept, a size that does not fit the type,
    // text that cannot be stored (ill-formed UTF-16, a line break)
    Damaged,  // the hive's file cannot be taken as text (binary, UTF-16, too large): refused, never rewritten
    IoError,  // the hive's file or its folder could not be read or written
    NoMemory,
};

struct RegValue {
    DWORD type = 0;
    std::vector<uint8_t> bytes;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // Ok when the key exists.
    virtual RegResult OpenKey(RegHive hive, std::u16string_view path) = 0;
    virtual RegResult QueryValue(RegHive hive, std::u16string_view path, std::u16string_view name, RegValue& value) = 0;
    // Creates the key with its missing parents; Ok when it exists already.
    virtual RegResult CreateKey(RegHive hive, std::u16string_view path) = 0;
    // Creates or replaces one value ("" is the key's default value) of an existing key.
    virtual RegResult SetValue(RegHive hive, std::u16string_view path, std::u16string_view name, DWORD type,
                               std::span<const uint8_t> bytes) = 0;
    // Removes a key with its values; HasSubKeys while it has sub-keys. The root cannot be removed.
    virtual RegResult DeleteKey(RegHive hive, std::u16string_view path) = 0;
    virtual RegResult DeleteValue(RegHive hive, std::u16string_view path, std::u16string_view name) = 0;
};

// The hives' files, <settings folder>registry/HKCU.reg and <machine folder>registry/HKLM.reg,
// found anew at every call. Every change reads, changes and rewrites the user's file under an
// exclusive flock on the sibling "HKCU.reg.lock", through a synced temporary file and a rename.
std::unique_ptr<IRegistry> NewFileRegistry();
// The same over two given files.
std::unique_ptr<IRegistry> NewFileRegistry(std::u16string currentUserFile, std::u16string machineFile);
// The user's hive file of NewFileRegistry(); empty when there is no settings folder.
std::u16string CurrentUserRegistryFile();
// Held in memory, for tests of the layers above; each hive starts from a file text. The
// machine's hive refuses changes as the file-backed one does.
std::unique_ptr<IRegistry> NewMemoryRegistry(std::string_view currentUserText = {}, std::string_view machineText = {});

// The bytes of the common value types, as SetValue takes them.
std::vector<uint8_t> RegStringBytes(std::u16string_view text);
std::vector<uint8_t> RegDwordBytes(uint32_t value);
// A REG_SZ value's text (without the terminating zero); false for another type or an odd size.
bool RegValueText(const RegValue& value, std::u16string& text);
// A REG_DWORD value of exactly 4 bytes.
bool RegValueDword(const RegValue& value, uint32_t& number);

}  // namespace plat
