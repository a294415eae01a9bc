/*
 * Turns the command line into an Options value, or into a reason when it cannot be used.
 * ParseOptions picks the command from the first argument and counts what follows it; only send has
 * options of its own, which ParseSend reads in one pass before it checks that the needed ones were
 * given. Nothing is printed or run while parsing: errors travel back in a string, and the usage
 * and version texts go to whatever stream the caller passes.
 */
#include "tools/mailhost/options.h"

#include <string_view>

#include "mailclient/mime_message.h"
#include "platform/utf.h"

namespace mailhost {

namespace {

// The results are the numbers that Options::answer holds. An unknown word gives nothing rather
// than 0, because 0 there means that the dialog is shown.
std::optional<int32_t> AnswerOf(std::string_view text)
{
    if (text == "send")
        return 1;
    if (text == "cancel")
        return 2;
    if (text == "unchanged")
        return 7;
    return std::nullopt;
}

// Walks the arguments from index at and sorts them into options with a value and files. Files and
// options may be mixed, and a repeated option replaces its earlier value. On false, options may be
// partly filled, and the caller drops it.
bool ParseSend(int argc, char** argv, int at, Options& options, std::string& error)
{
    bool haveTo = false;
    bool haveSubject = false;
    bool optionsEnd = false;
    for (int i = at; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The test for an empty argument comes before argument[0] is read. An empty argument and a
        // lone "-" count as files, and so does everything after "--": in "send -- -a.pdf" the file
        // is "-a.pdf".
        if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
            options.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // The name is checked before the value is looked for, so a mistyped option at the end of
        // the line is reported as unknown and not as lacking a value.
        if (argument != "--outbox" && argument != "--answer" && argument != "--to" && argument != "--subject") {
            error = "unknown option " + std::string(argument);
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(argument) + " needs a value";
            return false;
        }
        // The next argument is the value even if it begins with a dash, and moving the index past
        // it keeps the loop from reading it again as a file or an option.
        const std::string_view value = argv[++i];
        if (argument == "--outbox") {
            options.outbox = value;
        } else if (argument == "--answer") {
            const std::optional<int32_t> answer = AnswerOf(value);
            // The optional is tested before it is read, so options.answer keeps its 0 unless a
            // known word was given.
            if (!answer) {
                error = "--answer takes send, cancel or unchanged";
                return false;
            }
            options.answer = *answer;
        } else {
            // A line break would end the header and start another: refused before anything runs.
            if (value.find_first_of("\r\n") != std::string_view::npos) {
                error = std::string(argument) + " must be one line";
                return false;
            }
            (argument == "--to" ? options.to : options.subject) = value;
            (argument == "--to" ? haveTo : haveSubject) = true;
        }
    }
    // The two needed options differ: an empty recipient list is refused like a missing one, while
    // an empty subject passes as long as --subject was given.
    if (!haveTo || options.to.empty()) {
        error = "send needs --to ADDR";
        return false;
    }
    // An address that is not one would be written as raw 8-bit or misread: refused here.
    std::u16string to;
    if (!plat::Utf8ToUtf16(options.to, to)) {
        error = "--to is not UTF-8";
        return false;
    }
    // An empty problem text means that the list is accepted; otherwise the text becomes the end of
    // the message. The check needs the UTF-16 form made just above.
    if (const std::string problem = mailclient::AddressListProblem(to); !problem.empty()) {
        error = "--to: " + problem;
        return false;
    }
    if (!haveSubject) {
        error = "send needs --subject TEXT";
        return false;
    }
    return true;
}

}  // namespace

// argv[1] names the command and argc counts the program too, so the limits below are one higher
// than they look: argc 3 is a command with one argument. An error is set on each path that returns
// nothing.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error)
{
    Options options;
    if (argc < 2) {
        error = "no command";
        return std::nullopt;
    }
    const std::string_view command = argv[1];
    // Command::Help is the default of Options, so nothing needs to be set. Arguments after a help
    // or version command are ignored.
    if (command == "--help" || command == "-h" || command == "help")
        return options;
    if (command == "--version") {
        options.command = Command::Version;
        return options;
    }
    if (command == "register" || command == "unregister") {
        options.command = command == "register" ? Command::Register : Command::Unregister;
        if (argc > 3) {
            error = std::string(command) + " takes at most one module";
            return std::nullopt;
        }
        // Without an argument the module stays empty, which tells the caller to use the default
        // one.
        if (argc == 3)
            options.module = argv[2];
        return options;
    }
    if (command == "enable" || command == "disable") {
        options.command = command == "enable" ? Command::Enable : Command::Disable;
        if (argc > 2) {
            error = std::string(command) + " takes no arguments";
            return std::nullopt;
        }
        return options;
    }
    if (command == "send") {
        options.command = Command::Send;
        // The options of send start at index 2, after the program and the command.
        if (!ParseSend(argc, argv, 2, options, error))
            return std::nullopt;
        return options;
    }
    error = "unknown command " + std::string(command);
    return std::nullopt;
}

void PrintUsage(std::FILE* to)
{
    // fputs takes the text as it is, so a percent sign in it would need no doubling. The words and
    // defaults named here must be kept in step with ParseSend and AnswerOf by hand.
    std::fputs(
        "usage: mailhost register [MODULE]\n"
        "       mailhost unregister [MODULE]\n"
        "       mailhost enable\n"
        "       mailhost disable\n"
        "       mailhost send [--outbox DIR] [--answer send|cancel|unchanged] --to ADDR --subject TEXT [FILE...]\n"
        "       mailhost --help | --version\n"
        "\n"
        "A small mail client for the mail add-in. register and unregister call the add-in module's\n"
        "registration entry points (MODULE defaults to the built or installed\n"
        "libPdfTrimoraOutlookAddin.so). enable and disable switch the add-in on and off as the\n"
        "desktop program's add-in settings do (the add-in key with LoadBehavior 3 is written or\n"
        "removed through the engine). send loads the add-in through the registry (only when its\n"
        "LoadBehavior is 3), makes a mail with each FILE as an attachment, sends it through the\n"
        "add-in and writes the mail that is sent into the outbox as a MIME message (.eml).\n"
        "\n"
        "  --outbox DIR      the folder of sent messages (default $XDG_DATA_HOME/PdfTrimora/Outbox,\n"
        "                    i.e. ~/.local/share/PdfTrimora/Outbox; made with mode 0700)\n"
        "  --answer ANSWER   answer the add-in's dialog without showing it: send (the slimmed\n"
        "                    attachments), cancel (the send) or unchanged (the original ones);\n"
        "                    without it the dialog is shown, which needs a display\n"
        "  --to ADDR         the recipients (\"Name <addr>, ...\"); one line; each address\n"
        "                    local@domain in ASCII, a name before it in angle brackets\n"
        "  --subject TEXT    the subject; one line\n"
        "\n"
        "When the add-in cannot be loaded, one line says why and the mail is sent unchanged.\n"
        "TRIMORA_DEBUG=1 shows the add-in's trace lines on standard error.\n"
        "Exit status: 0 sent (or registration or switch done); 1 failure; 2 usage error; 3 the\n"
        "send was cancelled (nothing written), by the answer or by the add-in, which then says why.\n"
        "\n"
        "The full reference: share/doc/PdfTrimora/docs/mail-addin.md in the installed tree (beside\n"
        "bin/), docs/mail-addin.md in the source tree.\n",
        to);
}

// TRIMORA_VERSION must be a string literal, as it is joined with its neighbours at compile time.
void PrintVersion(std::FILE* to) { std::fputs("mailhost (PdfTrimora) " TRIMORA_VERSION "\n", to); }

}  // namespace mailhost
