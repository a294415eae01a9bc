// A small strict JSON reader for checking the command's output. Strings are read into UTF-16
// units, so a "\uDCxx" escape (a lone surrogate) survives as the unit it names.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf.h"

namespace jsontest {

// Turns JSON text into a tree of Value nodes by recursive descent over one shared cursor, m_at.
// Parse builds a Reader and calls ReadDocument, which reads one value and then demands the end of
// the text. ReadValue picks a reader by the first character, and the array and object readers call
// it again for what they hold. A value that fails to parse fails the whole document, so no
// half-filled tree reaches the caller.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::u16string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    // Null when the key is absent, and also for a Value that is not an object, whose map is empty.
    // The pointer leads into this Value and dies with it.
    const Value* Member(const std::string& key) const
    {
        const auto found = members.find(key);
        return found == members.end() ? nullptr : &found->second;
    }
};

class Reader {
public:
    // Only the view is kept, so the characters must outlive the Reader.
    explicit Reader(std::string_view text) : m_text(text) {}

    // The whole text as one value, or nothing when it is not exactly one JSON value.
    std::optional<Value> ReadDocument()
    {
        Value value;
        if (!ReadValue(value, 0))
            return std::nullopt;
        SkipSpace();
        // White space may follow the value, but "[] x" stops at the x and is refused.
        if (m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    // The outermost value has depth 0, so 33 nested arrays pass and a value inside the innermost
    // is refused. This bounds the recursion.
    static constexpr int kMaxDepth = 32;

    void SkipSpace()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Needs m_at within the text, since substr throws beyond the end. Near the end substr gives a
    // shorter piece, which cannot match.
    bool Word(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool ReadValue(Value& value, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        SkipSpace();
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        if (c == '{')
            return ReadObject(value, depth);
        if (c == '[')
            return ReadArray(value, depth);
        if (c == '"') {
            value.kind = Value::Kind::String;
            return ReadString(value.text);
        }
        if (Word("null"))
            return true;
        if (Word("true") || Word("false")) {
            value.kind = Value::Kind::Bool;
            // Word has already moved past the literal: "true" ends in "ue" and "false" in "se", so
            // the last two characters tell them apart.
            value.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
            return true;
        }
        return ReadNumber(value);
    }

    bool ReadNumber(Value& value)
    {
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        while (m_at < m_text.size() && std::string_view("0123456789.eE+-").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
        const std::string digits(m_text.substr(start, m_at - start));
        if (digits.empty() || digits == "-")
            return false;
        size_t used = 0;
        try {
            // std::stod throws when it can convert nothing or the number does not fit a double,
            // such as 1e999.
            value.number = std::stod(digits, &used);
        } catch (...) {
            return false;
        }
        value.kind = Value::Kind::Number;
        // The scan above takes these characters in any order; stod stops where the number ends.
        // "1-2" uses one character of three and is refused.
        return used == digits.size();
    }

    bool ReadHex4(char16_t& unit)
    {
        if (m_at + 4 > m_text.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_at++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            // Each digit shifts the earlier ones up by four bits: "dce9" goes 0xD, 0xDC, 0xDCE,
            // 0xDCE9.
            unit = static_cast<char16_t>(unit * 16 + digit);
        }
        return true;
    }

    bool ReadString(std::u16string& out)
    {
        ++m_at;  // the opening quote
        std::string raw;  // literal UTF-8 between escapes
        // Literal text is converted in runs. A run ends at a quote or a backslash, both ASCII, so
        // no multi-byte character is split.
        auto flush = [&]() {
            std::u16string units;
            if (!plat::Utf8ToUtf16(raw, units))
                return false;
            out += units;
            raw.clear();
            return true;
        };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return flush();
            // The cast matters where char is signed: the bytes of non-ASCII characters would be
            // negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                raw += c;
                continue;
            }
            // The literal run goes out before the escape's unit, which keeps the two in order.
            if (!flush() || m_at >= m_text.size())
                return false;
            const char e = m_text[m_at++];
            char16_t unit = 0;
            switch (e) {
            case '"': unit = u'"'; break;
            case '\\': unit = u'\\'; break;
            case '/': unit = u'/'; break;
            case 'b': unit = u'\b'; break;
            case 'f': unit = u'\f'; break;
            case 'n': unit = u'\n'; break;
            case 'r': unit = u'\r'; break;
            case 't': unit = u'\t'; break;
            case 'u':
                if (!ReadHex4(unit))
                    return false;
                break;
            default: return false;
            }
            out += unit;
        }
        return false;
    }

    bool ReadArray(Value& value, int depth)
    {
        value.kind = Value::Kind::Array;
        ++m_at;
        if (Take(']'))
            return true;
        do {
            // The element is filled in place. After a comma a value must follow, so "[1,]" fails
            // when ReadValue meets the bracket.
            value.items.emplace_back();
            if (!ReadValue(value.items.back(), depth + 1))
                return false;
        } while (Take(','));
        return Take(']');
    }

    bool ReadObject(Value& value, int depth)
    {
        value.kind = Value::Kind::Object;
        ++m_at;
        if (Take('}'))
            return true;
        do {
            SkipSpace();
            std::u16string key;
            if (m_at >= m_text.size() || m_text[m_at] != '"' || !ReadString(key) || !Take(':'))
                return false;
            std::string keyBytes;
            // Keys are kept as UTF-8 so that Member can be asked with a plain string literal.
            plat::Utf16ToUtf8(key, keyBytes);
            if (!ReadValue(value.members[keyBytes], depth + 1))
                return false;
        } while (Take(','));
        return Take('}');
    }

    std::string_view m_text;
    size_t m_at = 0;
};

inline std::optional<Value> Parse(std::string_view text) { return Reader(text).ReadDocument(); }

}  // namespace jsontest
