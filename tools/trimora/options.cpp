// Parsing of the command line. Options may come in any order before, between or after the
// paths; "--" ends them, and "--name=value" is accepted as well as "--name value".
#include "tools/trimora/options.h"

#include <charconv>
#include <string_view>

namespace trimora_cli {

namespace {

// Upper bound for one side of --max-size, itself allowed: 1000000 passes and 1000001 does not.
constexpr uint32_t kMaxSide = 1000000;

// The whole text must be digits. from_chars skips no blanks and accepts no plus sign, it reports a
// number too large for 32 bits through ec, and for "12px" it stops at the "p", so ptr differs from
// end. Zero is refused as well.
std::optional<uint32_t> ParseSide(std::string_view text)
{
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > kMaxSide)
        return std::nullopt;
    return value;
}

// One pass over the arguments. m_index is shared between Run and Value, since an option may use up
// the argument after it. A parser serves for a single Run, because the outcome is moved out at the
// end.
class Parser {
public:
    Parser(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}

    ParseOutcome Run()
    {
        bool optionsEnded = false;
        for (m_index = 1; m_index < m_argc; ++m_index) {
            const std::string_view arg = m_argv[m_index];
            // A lone "-" is shorter than two characters and so counts as a path, as does an empty
            // argument, which Finish refuses later. After "--" even a second "--" is a path.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                m_outcome.options.paths.emplace_back(arg);
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            // The outcome's ok is still false here and Fail has set the error, so the first bad
            // option ends the parse.
            if (!Option(arg))
                return std::move(m_outcome);
        }
        return Finish();
    }

private:
    // Returns false so that a handler can report and leave in one statement.
    bool Fail(std::string message)
    {
        m_outcome.error = std::move(message);
        return false;
    }

    // The value of an option: after "=" in the same argument, else the next argument.
    bool Value(std::string_view name, std::string_view inlineValue, bool hasInline, std::string& value)
    {
        if (hasInline) {
            value = inlineValue;
            return true;
        }
        if (m_index + 1 >= m_argc)
            return Fail("option " + std::string(name) + " needs a value");
        // The next argument is taken whatever it looks like: "--output-dir --json" names a folder
        // called "--json". Stepping m_index keeps Run from reading the value again as a path or
        // option.
        value = m_argv[++m_index];
        return true;
    }

    bool Option(std::string_view arg)
    {
        std::string_view name = arg;
        std::string_view inlineValue;
        const size_t equals = arg.find('=');
        // Only long options are split, at the first "=": "--output-dir=a=b" gives the value "a=b",
        // while "-r=x" stays whole and ends as an unknown option.
        const bool hasInline = arg.starts_with("--") && equals != std::string_view::npos;
        if (hasInline) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        CommandOptions& o = m_outcome.options;
        // An inline value is refused even when empty, so both "--json=1" and "--json=" are errors.
        auto flag = [&](bool& target) {
            if (hasInline)
                return Fail("option " + std::string(name) + " takes no value");
            target = true;
            return true;
        };
        std::string value;
        if (name == "--help" || name == "-h")
            return flag(o.help);
        if (name == "--version")
            return flag(o.version);
        if (name == "--json")
            return flag(o.json);
        if (name == "--progress")
            return flag(o.progress);
        if (name == "--in-place")
            return flag(m_inPlace);
        if (name == "--overwrite")
            return flag(o.overwrite);
        if (name == "--recursive" || name == "-r")
            return flag(o.recursive);
        if (name == "--output-dir") {
            if (!Value(name, inlineValue, hasInline, value))
                return false;
            if (value.empty())
                return Fail("--output-dir needs a folder");
            o.outputDir = value;
            return true;
        }
        if (name == "--settings") {
            if (!Value(name, inlineValue, hasInline, value))
                return false;
            if (value.empty())
                return Fail("--settings needs a file");
            o.settingsFile = value;
            return true;
        }
        if (name == "--quality") {
            if (!Value(name, inlineValue, hasInline, value))
                return false;
            // A repeated option overwrites the earlier value, so the last one counts, but each is
            // checked as it is read and a bad one fails at once.
            o.quality = ParseQuality(value);
            return o.quality ? true : Fail("--quality needs a whole number from 0 to 100, not \"" + value + "\"");
        }
        if (name == "--max-size") {
            if (!Value(name, inlineValue, hasInline, value))
                return false;
            o.maxSize = ParseMaxSize(value);
            return o.maxSize
                       ? true
                       : Fail("--max-size needs WIDTHxHEIGHT in pixels (such as 1024x768), not \"" + value + "\"");
        }
        return Fail("unknown option " + std::string(name));
    }

    ParseOutcome Finish()
    {
        CommandOptions& o = m_outcome.options;
        // Help and version need no paths and skip the checks below. They do not excuse a bad
        // option elsewhere on the line, since that has already ended Run.
        if (o.help || o.version) {
            m_outcome.ok = true;
            return std::move(m_outcome);
        }
        // Conflicts are judged only after the whole line is read, which makes them independent of
        // the order of options. That is why --in-place is held in m_inPlace and not written to
        // naming straight away.
        if (m_inPlace && !o.outputDir.empty()) {
            Fail("--in-place and --output-dir exclude each other");
            return std::move(m_outcome);
        }
        if (m_inPlace && o.overwrite) {
            Fail("--in-place and --overwrite exclude each other (an in-place result replaces only its original)");
            return std::move(m_outcome);
        }
        if (o.paths.empty()) {
            Fail("no file given");
            return std::move(m_outcome);
        }
        for (const std::string& path : o.paths) {
            if (path.empty()) {
                Fail("a path is empty");
                return std::move(m_outcome);
            }
        }
        if (m_inPlace)
            o.naming = NamingMode::InPlace;
        else if (!o.outputDir.empty())
            o.naming = NamingMode::OutputFolder;
        m_outcome.ok = true;
        return std::move(m_outcome);
    }

    int m_argc;
    const char* const* m_argv;
    int m_index = 1;
    bool m_inPlace = false;
    ParseOutcome m_outcome;
};

}  // namespace

// The signed type lets "-5" parse as a number, and the range test then refuses it. "50%" fails
// because parsing stops before the end of the text.
std::optional<int32_t> ParseQuality(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

// Splits at the first "x" of either case: "1024x768" gives 1024 and 768. In "1x2x3" the second
// half is "2x3", which ParseSide refuses, and "x768" fails on its empty first half.
std::optional<MaxSize> ParseMaxSize(const std::string& text)
{
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return std::nullopt;
    const auto width = ParseSide(std::string_view(text).substr(0, x));
    const auto height = ParseSide(std::string_view(text).substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return MaxSize{*width, *height};
}

ParseOutcome ParseCommandLine(int argc, const char* const* argv) { return Parser(argc, argv).Run(); }

}  // namespace trimora_cli
