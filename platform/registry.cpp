/*
 * Provides the registry interface twice over RegDocument, once on hive files and once in memory.
 * The file form keeps no document between calls: it loads and parses the file, then runs a small
 * lambda on the result, and a change holds the file lock from before the load until the rewrite.
 * The memory form parses its two texts at the start and guards both documents with one mutex. The
 * free functions at the end convert between raw value bytes and text or numbers.
 */
#include "platform/registry.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/app_data.h"
#include "platform/change_lock.h"
#include "platform/registry_document.h"
#include "platform/utf.h"
#include "platform/whole_file.h"

namespace plat {
namespace {

constexpr std::string_view kUserHive = "HKEY_CURRENT_USER";
constexpr std::string_view kMachineHive = "HKEY_LOCAL_MACHINE";
// A hive is a handful of keys; anything near this size is not one of ours.
constexpr size_t kMaxHiveFile = size_t{16} << 20;

std::string_view HiveName(RegHive hive) noexcept { return hive == RegHive::CurrentUser ? kUserHive : kMachineHive; }

// The folder is joined as it stands, so it has to end in a slash: "/u/app/" gives
// "/u/app/registry/HKCU.reg". An empty folder gives an empty name, which LoadHive and Change
// answer with IoError.
std::u16string HiveFile(const std::u16string& settingsFolder, RegHive hive)
{
    if (settingsFolder.empty())
        return {};
    return settingsFolder + (hive == RegHive::CurrentUser ? u"registry/HKCU.reg" : u"registry/HKLM.reg");
}

// A missing file is an empty hive.
RegResult LoadHive(const std::u16string& file, RegHive hive, RegDocument& document)
{
    // No file name is an error, unlike a named file that does not exist yet.
    if (file.empty())
        return RegResult::IoError;
    std::string text;
    switch (ReadWholeFile(file, kMaxHiveFile, text)) {
    case FsError::Ok: break;
    case FsError::NotFound: text.clear(); break;
    case FsError::TooLong: return RegResult::Damaged;
    // Other read errors must not pass for an empty hive: Change would then replace the file with
    // one that holds only the new data.
    default: return RegResult::IoError;
    }
    return RegDocument::Parse(text, HiveName(hive), document);
}

class FileRegistry final : public IRegistry {
public:
    FileRegistry() = default;
    FileRegistry(std::u16string userFile, std::u16string machineFile)
        : fixed_(true), userFile_(std::move(userFile)), machineFile_(std::move(machineFile))
    {}

    RegResult OpenKey(RegHive hive, std::u16string_view path) override
    {
        return Read(hive, [&](const RegDocument& document) {
            return document.HasKey(path) ? RegResult::Ok : RegResult::NotFound;
        });
    }
    RegResult QueryValue(RegHive hive, std::u16string_view path, std::u16string_view name, RegValue& value) override
    {
        // Cleared before the load, so a hive that cannot be read does not leave the caller's old
        // value in place.
        value = RegValue();
        return Read(hive, [&](const RegDocument& document) { return document.Query(path, name, value); });
    }
    RegResult CreateKey(RegHive hive, std::u16string_view path) override
    {
        // The document sets the flag itself here, so creating a key that already has its own entry
        // does not rewrite the file.
        return Change(hive, [&](RegDocument& document, bool& changed) { return document.CreateKey(path, changed); });
    }
    RegResult SetValue(RegHive hive, std::u16string_view path, std::u16string_view name, DWORD type,
                       std::span<const uint8_t> bytes) override
    {
        return Change(hive, [&](RegDocument& document, bool& changed) {
            // Set before the outcome is known, which is harmless because Change looks at the flag
            // only after an Ok. Setting a value to what it already holds still rewrites the file.
            changed = true;
            return document.SetValue(path, name, type, bytes);
        });
    }
    RegResult DeleteKey(RegHive hive, std::u16string_view path) override
    {
        return Change(hive, [&](RegDocument& document, bool& changed) {
            changed = true;
            return document.DeleteKey(path);
        });
    }
    RegResult DeleteValue(RegHive hive, std::u16string_view path, std::u16string_view name) override
    {
        return Change(hive, [&](RegDocument& document, bool& changed) {
            changed = true;
            return document.DeleteValue(path, name);
        });
    }

private:
    std::u16string FileOf(RegHive hive, bool forWriting) const
    {
        if (fixed_)
            return hive == RegHive::CurrentUser ? userFile_ : machineFile_;
        const std::u16string folder =
            hive == RegHive::CurrentUser ? GetSettingsFolder(forWriting) : GetMachineSettingsFolder();
        return HiveFile(folder, hive);
    }

    // Reads without the change lock and relies on the file being replaced by a rename, so it meets
    // either the old text or the new one. Exceptions become result codes because the function is
    // noexcept.
    template <class Reader>
    RegResult Read(RegHive hive, Reader reader) noexcept
    try {
        RegDocument document;
        if (const RegResult result = LoadHive(FileOf(hive, false), hive, document); result != RegResult::Ok)
            return result;
        return reader(document);
    } catch (const std::bad_alloc&) {
        return RegResult::NoMemory;
    } catch (...) {
        return RegResult::IoError;
    }

    template <class Changer>
    RegResult Change(RegHive hive, Changer changer) noexcept
    try {
        if (hive != RegHive::CurrentUser)
            return RegResult::ReadOnly;
        const std::u16string file = FileOf(hive, true);
        // The folder has to exist before the lock is taken, as the lock file sits beside the hive.
        // "/a/b/HKCU.reg" asks for "/a/b"; a bare name or a file directly under "/" needs no
        // folder.
        const size_t slash = file.rfind(u'/');
        if (file.empty() ||
            (slash != std::u16string::npos && slash > 0 && !CreatePrivateFolders(file.substr(0, slash))))
            return RegResult::IoError;
        // One change at a time: "<file>.lock" held while the hive is read and written again.
        ChangeLock lock;
        // Taken before the load: two writers that both read the old text would each write it back
        // with only their own change, and the later would undo the earlier.
        if (!lock.Take(file))
            return RegResult::IoError;
        RegDocument document;
        if (const RegResult result = LoadHive(file, hive, document); result != RegResult::Ok)
            return result;
        bool changed = false;
        // A refused change, or one that altered nothing, returns before the file is touched.
        if (const RegResult result = changer(document, changed); result != RegResult::Ok || !changed)
            return result;
        return ReplaceWholeFile(file, document.Serialise()) == FsError::Ok ? RegResult::Ok : RegResult::IoError;
    } catch (const std::bad_alloc&) {
        return RegResult::NoMemory;
    } catch (...) {
        return RegResult::IoError;
    }

    // True when both file names were given to the constructor; FileOf then answers those and never
    // asks for the settings folders.
    bool fixed_ = false;
    std::u16string userFile_;
    std::u16string machineFile_;
};

class MemoryRegistry final : public IRegistry {
public:
    // Parse resets the document it fills, so this may be called again to start over. A failure in
    // the user's text returns before the machine's text is looked at.
    RegResult Start(std::string_view userText, std::string_view machineText)
    {
        if (const RegResult result = RegDocument::Parse(userText, kUserHive, user_); result != RegResult::Ok)
            return result;
        return RegDocument::Parse(machineText, kMachineHive, machine_);
    }

    RegResult OpenKey(RegHive hive, std::u16string_view path) override
    {
        std::lock_guard lock(mutex_);
        return Of(hive).HasKey(path) ? RegResult::Ok : RegResult::NotFound;
    }
    RegResult QueryValue(RegHive hive, std::u16string_view path, std::u16string_view name, RegValue& value) override
    {
        std::lock_guard lock(mutex_);
        return Of(hive).Query(path, name, value);
    }
    RegResult CreateKey(RegHive hive, std::u16string_view path) override
    {
        std::lock_guard lock(mutex_);
        // Needed only for the call; there is no file to write back.
        bool changed = false;
        return hive == RegHive::CurrentUser ? user_.CreateKey(path, changed) : RegResult::ReadOnly;
    }
    RegResult SetValue(RegHive hive, std::u16string_view path, std::u16string_view name, DWORD type,
                       std::span<const uint8_t> bytes) override
    {
        std::lock_guard lock(mutex_);
        return hive == RegHive::CurrentUser ? user_.SetValue(path, name, type, bytes) : RegResult::ReadOnly;
    }
    RegResult DeleteKey(RegHive hive, std::u16string_view path) override
    {
        std::lock_guard lock(mutex_);
        return hive == RegHive::CurrentUser ? user_.DeleteKey(path) : RegResult::ReadOnly;
    }
    RegResult DeleteValue(RegHive hive, std::u16string_view path, std::u16string_view name) override
    {
        std::lock_guard lock(mutex_);
        return hive == RegHive::CurrentUser ? user_.DeleteValue(path, name) : RegResult::ReadOnly;
    }

private:
    // Gives read access only, and the caller must already hold mutex_. Changes name user_ directly
    // after checking the hive.
    const RegDocument& Of(RegHive hive) const { return hive == RegHive::CurrentUser ? user_ : machine_; }

    std::mutex mutex_;
    RegDocument user_;
    RegDocument machine_;
};

}  // namespace

std::unique_ptr<IRegistry> NewFileRegistry() { return std::make_unique<FileRegistry>(); }

std::u16string CurrentUserRegistryFile() { return HiveFile(GetSettingsFolder(false), RegHive::CurrentUser); }

std::unique_ptr<IRegistry> NewFileRegistry(std::u16string currentUserFile, std::u16string machineFile)
{
    return std::make_unique<FileRegistry>(std::move(currentUserFile), std::move(machineFile));
}

// Seed texts that are not text files leave that hive empty.
std::unique_ptr<IRegistry> NewMemoryRegistry(std::string_view currentUserText, std::string_view machineText)
{
    auto registry = std::make_unique<MemoryRegistry>();
    // The second start parses two empty texts, which succeeds and sets both documents up anew with
    // their hive names.
    if (registry->Start(currentUserText, machineText) != RegResult::Ok)
        registry->Start({}, {});
    return registry;
}

std::vector<uint8_t> RegStringBytes(std::u16string_view text)
{
    // The extra unit stays zero and is the terminator: "ab" gives 6 bytes, 4 of text and 2 of
    // zero.
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

std::vector<uint8_t> RegDwordBytes(uint32_t value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

bool RegValueText(const RegValue& value, std::u16string& text)
{
    text.clear();
    if (value.type != REG_SZ || value.bytes.size() % 2 != 0)
        return false;
    text.resize(value.bytes.size() / 2);
    std::memcpy(text.data(), value.bytes.data(), value.bytes.size());
    // With no zero unit, find answers npos, the largest size, so min keeps the whole text. The 6
    // bytes of "ab" become 3 units and are cut to 2.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return true;
}

bool RegValueDword(const RegValue& value, uint32_t& number)
{
    number = 0;
    // The size is checked before the copy, which reads exactly 4 bytes. On false the number stays
    // 0.
    if (value.type != REG_DWORD || value.bytes.size() != sizeof number)
        return false;
    std::memcpy(&number, value.bytes.data(), sizeof number);
    return true;
}

}  // namespace plat
