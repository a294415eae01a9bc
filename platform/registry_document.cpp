/*
 * Keeps one hive as an editable text. Parse splits it into prologue lines and blocks, one for each
 * bracketed header, and an entry holds its raw lines beside the decoded name, type and data.
 * Serialise writes only the raw lines, so what was not understood or not changed comes back as it
 * was, and an edit has to renew both forms together. Lookups compare folded paths and names in
 * blocks marked as ours. Inside, strings are UTF-8 and numbers little-endian; Query and SetValue
 * convert to and from what callers use.
 */
#include "platform/registry_document.h"

#include <algorithm>
#include <bit>
#include <new>

#include "platform/case_fold.h"
#include "platform/digit_value.h"
#include "platform/quoted_text.h"
#include "platform/utf.h"

namespace plat {
namespace {

constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// Dropping '\r' lets files with CRLF line ends parse like those with LF. Only the view shrinks;
// the raw line stored for writing keeps its '\r'.
std::string_view TrimEnd(std::string_view text) noexcept
{
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimStart(std::string_view text) noexcept
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

bool EqualsAsciiIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool HasLineBreakOrZero(std::u16string_view text) noexcept
{
    // The length is given because the zero is one of the characters searched for; without it the
    // literal would end before the zero.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// A key path as "\"-separated components, each non-empty and storable; "" is the root.
bool CheckKeyPath(std::u16string_view path)
{
    if (path.empty())
        return true;
    if (HasLineBreakOrZero(path))
        return false;
    // The converted text is thrown away. The call only shows whether the path can be written as
    // UTF-8, which AppendBlock later relies on.
    std::string ignored;
    if (!Utf16ToUtf8(path, ignored))
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(u'\\', start);
        // The first test catches an empty component at the front or in the middle, as in "\a" or
        // "a\\b". The second catches one at the end: for "a\" the next start is 2, which is the
        // size.
        if (end == start || start == path.size())
            return false;
        if (end == std::u16string_view::npos)
            return true;
        start = end + 1;
    }
}

// "A\B\C" gives "A\B", and a top-level "A" gives "", the root.
std::u16string ParentOf(std::u16string_view path)
{
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

// A "quoted" text with \\ and \" escapes starting at text[0]; the rest after the closing quote
// is left in text. False for any other escape or a missing closing quote.
bool ReadQuoted(std::string_view& text, std::string& out)
{
    if (text.empty() || text.front() != '"')
        return false;
    out.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            text.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"'))
                return false;
            // Takes the escaped character along with its backslash, so the quote in \" is not seen
            // by the next round as the closing one.
            out += text[++i];
            continue;
        }
        out += c;
    }
    return false;
}

// "01,ab,ff": bytes of one or two hex digits each, blanks allowed around them.
bool ReadHexList(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    text = TrimEnd(TrimStart(text));
    // An empty list is valid and means a value of no bytes. An empty item is not, so "01," fails
    // at what follows the comma.
    if (text.empty())
        return true;
    for (;;) {
        const size_t comma = text.find(',');
        // For the last item comma is npos, and substr then takes all that is left.
        const std::string_view item = TrimEnd(TrimStart(text.substr(0, comma)));
        if (item.empty() || item.size() > 2)
            return false;
        int value = 0;
        for (const char c : item) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return false;
            // "1f" runs through 1 and then 1 * 16 + 15 = 31. Two digits at most keep the value
            // within a byte.
            value = value * 16 + digit;
        }
        out.push_back(static_cast<uint8_t>(value));
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

// Writes two digits a byte on a single line however long the data is: the bytes 1 and 171 give
// "01,ab".
std::string HexList(std::span<const uint8_t> bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) noexcept
{
    return text.substr(0, prefix.size()) == prefix;
}

// The value part of a logical line (continuations already joined): type and bytes.
bool ReadData(std::string_view text, DWORD& type, std::vector<uint8_t>& data)
{
    if (!text.empty() && text.front() == '"') {
        std::string value;
        std::u16string ignored;
        // Only blanks may follow the closing quote, and the text must be valid UTF-8 because Query
        // converts it later without looking at the result.
        if (!ReadQuoted(text, value) || !TrimEnd(text).empty() || !Utf8ToUtf16(value, ignored))
            return false;
        type = REG_SZ;
        data.assign(value.begin(), value.end());
        return true;
    }
    if (StartsWith(text, "dword:")) {
        const std::string_view digits = TrimEnd(text.substr(6));
        // Eight digits are what 32 bits can hold. Fewer are accepted: "dword:1f" is 31 and is
        // stored as the bytes 1f 00 00 00.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t number = 0;
        for (const char c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0)
                return false;
            number = number * 16 + static_cast<uint32_t>(digit);
        }
        type = REG_DWORD;
        data.clear();
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(number >> (8 * i)));
        return true;
    }
    if (StartsWith(text, "hex:")) {
        type = REG_BINARY;
        return ReadHexList(text.substr(4), data);
    }
    if (StartsWith(text, "hex(b):")) {
        type = REG_QWORD;
        // A list that reads well but is not 8 bytes long is refused, so the line stays as raw text
        // and is not offered as a value.
        return ReadHexList(text.substr(7), data) && data.size() == 8;
    }
    return false;
}

// A value line: "Name"=data or @=data. False leaves the line to be kept as it stands.
bool ReadValueLine(std::string_view line, std::string& name, DWORD& type, std::vector<uint8_t>& data)
{
    if (line.empty())
        return false;
    if (line.front() == '@') {
        // An empty name stands for the default value. A line that starts with "" reads the same
        // way, and ValueLine writes it as @ once it is changed.
        name.clear();
        line.remove_prefix(1);
    } else if (!ReadQuoted(line, name)) {
        return false;
    }
    std::u16string ignored;
    if (line.empty() || line.front() != '=' || !Utf8ToUtf16(name, ignored))
        return false;
    line.remove_prefix(1);
    return ReadData(line, type, data);
}

std::string DataText(DWORD type, std::span<const uint8_t> data)
{
    switch (type) {
    case REG_SZ: return BackslashQuoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Reads data[0] to data[3] unchecked; ReadData and SetValue both see to it that a REG_DWORD
    // entry has 4 bytes. They are joined lowest first and printed highest digit first, so 1f 00 00
    // 00 becomes "dword:0000001f".
    case REG_DWORD: {
        uint32_t number = 0;
        for (size_t i = 0; i < 4; ++i)
            number |= static_cast<uint32_t>(data[i]) << (8 * i);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string out = "dword:";
        for (int shift = 28; shift >= 0; shift -= 4)
            out += kHex[(number >> shift) & 0x0F];
        return out;
    }
    case REG_QWORD: return "hex(b):" + HexList(data);
    default: return "hex:" + HexList(data);
    }
}

std::string ValueLine(std::string_view name, DWORD type, std::span<const uint8_t> data)
{
    return (name.empty() ? std::string("@") : BackslashQuoted(name)) + "=" + DataText(type, data);
}

// Stored little-endian in the file whatever the host; values travel in host order.
std::vector<uint8_t> HostOrder(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

// Works unit by unit, so the folded text is as long as the original. The result is for comparing
// only; files get the spelling as written.
std::u16string FoldRegName(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& unit : out)
        unit = UpperCaseUnit(unit);
    return out;
}

RegResult RegDocument::Parse(std::string_view text, std::string_view hiveName, RegDocument& out)
try {
    // The result is reset first, so a text refused as damaged leaves an empty document that
    // already knows its hive name.
    out = RegDocument();
    out.hiveName_ = hiveName;
    if (text.find('\0') != std::string_view::npos || StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF"))
        return RegResult::Damaged;
    if (StartsWith(text, kByteOrderMark)) {
        // Remembered so that Serialise can put the mark back, and removed from the text so that it
        // does not become part of the first line.
        out.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        // A final line break adds no empty line: "a\nb\n" gives two lines. Serialise ends each
        // line with a break, so a last line without one gains it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view trimmed = TrimEnd(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            Block block;
            block.header = line;
            std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
            const size_t slash = inner.find('\\');
            std::u16string path;
            // The part before the first backslash must name this hive and the rest must be a valid
            // path. A header for another hive, one such as "[-HKEY_CURRENT_USER\A]", or one with
            // nothing after the backslash still starts a block, but it is kept only as text.
            if (EqualsAsciiIgnoringCase(inner.substr(0, slash), hiveName) &&
                (slash == std::string_view::npos || Utf8ToUtf16(inner.substr(slash + 1), path)) &&
                (slash == std::string_view::npos || !path.empty()) && CheckKeyPath(path)) {
                block.ours = true;
                // Folded before the path is moved away on the next line.
                block.foldedPath = FoldRegName(path);
                block.path = std::move(path);
            }
            out.blocks_.push_back(std::move(block));
            continue;
        }
        // Lines ahead of the first header belong to no key and are kept apart.
        if (out.blocks_.empty()) {
            out.prologue_.emplace_back(line);
            continue;
        }
        Entry entry;
        entry.text = line;
        std::string logical(TrimEnd(line));
        // Long hex data goes on over lines that end in "\".
        const size_t equals = logical.find("=hex");
        while (equals != std::string::npos && !logical.empty() && logical.back() == '\\' && i + 1 < lines.size()) {
            logical.pop_back();
            entry.text += '\n';
            entry.text += lines[++i];
            logical += TrimStart(TrimEnd(lines[i]));
        }
        Block& block = out.blocks_.back();
        // Comments, blank lines, unknown types and lines under foreign headers fail here and stay
        // with isValue false, which keeps them out of lookups and value deletion.
        if (block.ours && ReadValueLine(logical, entry.name, entry.type, entry.data)) {
            std::u16string name;
            // The result can be ignored because ReadValueLine has already converted the same name
            // successfully.
            Utf8ToUtf16(entry.name, name);
            entry.isValue = true;
            entry.foldedName = FoldRegName(name);
        }
        block.entries.push_back(std::move(entry));
    }
    return RegResult::Ok;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

std::string RegDocument::Serialise() const
{
    std::string out;
    if (byteOrderMark_)
        out += kByteOrderMark;
    for (const std::string& line : prologue_)
        out += line + "\n";
    for (const Block& block : blocks_) {
        out += block.header + "\n";
        for (const Entry& entry : block.entries)
            out += entry.text + "\n";
    }
    return out;
}

// Answers the first block when a key is written more than once. The pointer does not outlast
// AppendBlock, since growing the vector can move the blocks.
RegDocument::Block* RegDocument::FindBlock(const std::u16string& foldedPath)
{
    for (Block& block : blocks_)
        if (block.ours && block.foldedPath == foldedPath)
            return &block;
    return nullptr;
}

bool RegDocument::HasKey(std::u16string_view path) const
{
    if (!CheckKeyPath(path))
        return false;
    if (path.empty())
        return true;
    // A longer path counts only when a separator follows the prefix at once: "Software\X" shows
    // that "Software" exists, but not that "Soft" does.
    const std::u16string folded = FoldRegName(path);
    for (const Block& block : blocks_) {
        if (!block.ours)
            continue;
        // A key also exists through a sub-key written without its parent.
        if (block.foldedPath == folded ||
            (block.foldedPath.size() > folded.size() && block.foldedPath.starts_with(folded) &&
             block.foldedPath[folded.size()] == u'\\'))
            return true;
    }
    return false;
}

bool RegDocument::HasSubKeys(const std::u16string& foldedPath) const
{
    for (const Block& block : blocks_)
        if (block.ours && block.foldedPath.size() > foldedPath.size() && block.foldedPath.starts_with(foldedPath) &&
            block.foldedPath[foldedPath.size()] == u'\\')
            return true;
    return false;
}

// Expects a path that passed CheckKeyPath and has no block yet. The returned reference holds until
// blocks_ next changes size.
RegDocument::Block& RegDocument::AppendBlock(std::u16string_view path, const std::u16string& foldedPath)
{
    // Keys are set apart by a blank line, as an export writes them.
    if (blocks_.empty() && prologue_.empty())
        prologue_.emplace_back(kFileHeader);
    // Looks at the last line of the document. A last block without entries ends in its own header
    // line, so it needs the gap too.
    const bool needsGap =
        blocks_.empty() ? !TrimEnd(prologue_.back()).empty()
                        : (blocks_.back().entries.empty() || !TrimEnd(blocks_.back().entries.back().text).empty());
    if (needsGap) {
        if (blocks_.empty())
            prologue_.emplace_back();
        else
            blocks_.back().entries.push_back(Entry());
    }
    std::string pathText;
    Utf16ToUtf8(path, pathText);
    Block block;
    // "Software\X" gives "[HKEY_CURRENT_USER\Software\X]", and the root gives the hive name alone
    // in brackets.
    block.header = "[" + hiveName_ + (path.empty() ? "" : "\\" + pathText) + "]";
    block.ours = true;
    block.path = path;
    block.foldedPath = foldedPath;
    // The empty entry is the blank line that closes the key. SetValue puts new values before it.
    block.entries.push_back(Entry());
    blocks_.push_back(std::move(block));
    return blocks_.back();
}

RegResult RegDocument::Query(std::u16string_view path, std::u16string_view name, RegValue& value) const
try {
    value = RegValue();
    if (!CheckKeyPath(path))
        return RegResult::InvalidArgument;
    const std::u16string foldedPath = FoldRegName(path);
    const std::u16string foldedName = FoldRegName(name);
    const Entry* found = nullptr;
    // The search goes through the whole document because a key may have several blocks, and the
    // last match decides across them as well.
    for (const Block& block : blocks_) {
        if (!block.ours || block.foldedPath != foldedPath)
            continue;
        for (const Entry& entry : block.entries)
            if (entry.isValue && entry.foldedName == foldedName)
                found = &entry;  // the last one wins, as an import would leave it
    }
    if (found == nullptr)
        return RegResult::NotFound;
    value.type = found->type;
    if (found->type == REG_SZ) {
        std::u16string text;
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(found->data.data()), found->data.size()), text);
        // Adds the terminating zero, which the stored text does not have.
        value.bytes = RegStringBytes(text);
    } else if (found->type == REG_DWORD || found->type == REG_QWORD) {
        value.bytes = HostOrder(found->data);
    } else {
        value.bytes = found->data;
    }
    return RegResult::Ok;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

RegResult RegDocument::CreateKey(std::u16string_view path, bool& changed)
try {
    changed = false;
    if (!CheckKeyPath(path))
        return RegResult::InvalidArgument;
    if (path.empty())
        return RegResult::Ok;
    // Each level gets its own key, so removing a sub-key never takes its parents with it.
    for (size_t end = path.find(u'\\');; end = path.find(u'\\', end + 1)) {
        const std::u16string_view level = path.substr(0, end);
        const std::u16string folded = FoldRegName(level);
        // Asks for a block of its own, not HasKey, which would also accept a parent known only
        // through a sub-key.
        if (FindBlock(folded) == nullptr) {
            AppendBlock(level, folded);
            changed = true;
        }
        if (end == std::u16string_view::npos)
            break;
    }
    return RegResult::Ok;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

RegResult RegDocument::SetValue(std::u16string_view path, std::u16string_view name, DWORD type,
                                std::span<const uint8_t> bytes)
try {
    if (!CheckKeyPath(path) || HasLineBreakOrZero(name))
        return RegResult::InvalidArgument;
    std::string nameText;
    if (!Utf16ToUtf8(name, nameText))
        return RegResult::InvalidArgument;

    // The data is checked and converted before any block is touched, so a refused value leaves the
    // document unchanged.
    std::vector<uint8_t> data;
    switch (type) {
    case REG_SZ: {
        if (bytes.size() % 2 != 0)
            return RegResult::InvalidArgument;
        std::u16string text(bytes.size() / 2, u'\0');
        // Copied byte by byte because the caller's bytes need not be aligned for 16-bit units.
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(text.data()));
        // Cut at the first zero before the check below, so a terminator is accepted and only a
        // line break in the text proper is refused.
        text.resize(std::min(text.size(), text.find(u'\0')));
        std::string utf8;
        if (HasLineBreakOrZero(text) || !Utf16ToUtf8(text, utf8))
            return RegResult::InvalidArgument;
        data.assign(utf8.begin(), utf8.end());
        break;
    }
    case REG_DWORD:
    case REG_QWORD:
        if (bytes.size() != (type == REG_DWORD ? 4u : 8u))
            return RegResult::InvalidArgument;
        data = HostOrder(bytes);  // host order to the file's little-endian order
        break;
    case REG_BINARY: data.assign(bytes.begin(), bytes.end()); break;
    default: return RegResult::InvalidArgument;
    }

    const std::u16string foldedPath = FoldRegName(path);
    const std::u16string foldedName = FoldRegName(name);
    Entry* existing = nullptr;
    for (Block& block : blocks_) {
        if (!block.ours || block.foldedPath != foldedPath)
            continue;
        // Changes the last duplicate, the one Query answers. Changing an earlier one would leave
        // the old value in effect.
        for (Entry& entry : block.entries)
            if (entry.isValue && entry.foldedName == foldedName)
                existing = &entry;
    }
    if (existing != nullptr) {
        existing->type = type;
        existing->data = std::move(data);
        // Built from existing->data because data has been moved from. The new text is one line,
        // even where the old hex data ran over several.
        existing->text = ValueLine(existing->name, type, existing->data);  // the name keeps its first form
        return RegResult::Ok;
    }
    if (!HasKey(path))
        return RegResult::NotFound;
    Block* block = FindBlock(foldedPath);
    // The key may exist without a block, as the root does or a parent seen only through its
    // sub-key. It gets its header now.
    if (block == nullptr)
        block = &AppendBlock(path, foldedPath);
    Entry entry;
    entry.isValue = true;
    entry.name = nameText;
    entry.foldedName = foldedName;
    entry.type = type;
    entry.data = std::move(data);
    entry.text = ValueLine(entry.name, type, entry.data);
    // Before the blank lines that end the key.
    auto at = block->entries.end();
    // With the entries "a"=..., blank, the position steps back once and the new value lands
    // between them. A block of blank lines alone takes it right after the header.
    while (at != block->entries.begin() && TrimEnd((at - 1)->text).empty())
        --at;
    block->entries.insert(at, std::move(entry));
    return RegResult::Ok;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

RegResult RegDocument::DeleteKey(std::u16string_view path)
try {
    if (!CheckKeyPath(path) || path.empty())
        return RegResult::InvalidArgument;
    if (!HasKey(path))
        return RegResult::NotFound;
    const std::u16string folded = FoldRegName(path);
    // Checked before anything is erased, so a refusal changes nothing.
    if (HasSubKeys(folded))
        return RegResult::HasSubKeys;
    std::u16string parent = ParentOf(path);
    // Has to run before the erase, which takes the stored spelling away with the block.
    for (const Block& block : blocks_)
        if (block.ours && block.foldedPath == folded)
            parent = ParentOf(block.path);  // keep the parent's own spelling
    // Takes out each block written for this key, along with any comments and unread lines in it.
    // One left behind would keep the key alive.
    std::erase_if(blocks_, [&](const Block& block) { return block.ours && block.foldedPath == folded; });
    // A parent that existed only through this key stays.
    const std::u16string foldedParent = FoldRegName(parent);
    // If "A\B" was the only block, removing it would take "A" away too, so "A" gets a header of
    // its own. The root needs none.
    if (!parent.empty() && !HasKey(parent))
        AppendBlock(parent, foldedParent);
    return RegResult::Ok;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

RegResult RegDocument::DeleteValue(std::u16string_view path, std::u16string_view name)
try {
    if (!CheckKeyPath(path))
        return RegResult::InvalidArgument;
    const std::u16string foldedPath = FoldRegName(path);
    const std::u16string foldedName = FoldRegName(name);
    bool removed = false;
    for (Block& block : blocks_) {
        if (!block.ours || block.foldedPath != foldedPath)
            continue;
        // Removes duplicates in each matching block, or an earlier one would come back into
        // effect. The |= still runs the erase after a first hit, which || would skip. The header
        // stays, so the key outlives its last value.
        removed |= std::erase_if(block.entries, [&](const Entry& entry) {
                       return entry.isValue && entry.foldedName == foldedName;
                   }) > 0;
    }
    return removed ? RegResult::Ok : RegResult::NotFound;
} catch (const std::bad_alloc&) {
    return RegResult::NoMemory;
}

}  // namespace plat
